// The date popup in a document: presses open it, choose on it and close it, and the pointer events
// over it go to its input rather than to what lies under it.
#include <gtest/gtest.h>

#include <algorithm>

#include "input_fixture.hpp"
#include "vantor_dom/forms/date_time_picker.hpp"

namespace vantor_dom {
namespace {

using testing::Page;
using testing::Recorder;
using Log = std::vector<std::string>;

Attribute attr(std::string name, std::string value) {
    return {QualName::html(std::move(name)), std::move(value)};
}

class DatePicker : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::outfit_regular().empty()) {
            GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
        }
        // A link lies where the popup opens.
        link = page.add(page.body, "a", {attr("id", "link"), attr("href", "https://example.org/")},
                        {0, 100, 800, 400});
        field = page.add(page.body, "input", {attr("id", "when"), attr("type", "date")}, {10, 20, 200, 30});
        input = std::make_shared<TextInputData>(false);
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        input->editor->set_style(style);
        auto fonts = page.doc.font_context().lock();
        input->set_text_from_value(*fonts, page.doc.layout_context(), "2026-04-15");
        input->relayout_datetime(DateTimeKind::Date, *fonts, page.doc.layout_context());
        page.doc.node(field).expect_element_data().special_data = TextInputSpecificData{input};
    }
    // A press and release at one point, a second apart from the last so that no series builds.
    void click(float x, float y) {
        page.doc.clicks.last_press_time.reset();
        testing::send(page, recorder, testing::press_at(x, y));
        testing::send(page, recorder, testing::release_at(x, y));
    }
    bool open() const { return input->date_time->picker_open; }
    PickerRect geometry_done() const { return focused_picker_geometry(page.doc)->done; }
    std::string text() const { return std::string(input->editor->text()); }
    bool logged(const std::string& entry) const {
        return std::find(recorder.log.begin(), recorder.log.end(), entry) != recorder.log.end();
    }

    Page page;
    Recorder recorder{page};
    NodeId link = 0;
    NodeId field = 0;
    std::shared_ptr<TextInputData> input;
};

TEST_F(DatePicker, APressOnTheInputOpensItAndADayIsChosenOnIt) {
    click(20, 30);
    EXPECT_TRUE(open());
    EXPECT_EQ(page.doc.focus_node_id, field);
    auto geometry = focused_picker_geometry(page.doc);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->popup, (PickerRect{10, 56, 330, 350}));
    recorder.take();

    // April 2026 starts on a Wednesday: the fourth cell holds the first.
    const PickerRect cell = geometry->day_cells[3];
    int redraws = page.shell->redraws;
    click(cell.left + 5, cell.top + 5);
    EXPECT_EQ(text(), "2026-04-01");
    EXPECT_TRUE(open());  // choosing a day keeps the popup open
    EXPECT_GT(page.shell->redraws, redraws);
    EXPECT_TRUE(logged("pointerdown@when"));
    EXPECT_TRUE(logged("click@when"));
    EXPECT_TRUE(logged("input@when"));
    EXPECT_FALSE(logged("pointerdown@link"));
    EXPECT_TRUE(page.navigation->requests.empty());  // the link under the popup is not followed
    const auto& input_event = recorder.events[static_cast<std::size_t>(
        std::find(recorder.log.begin(), recorder.log.end(), "input@when") - recorder.log.begin())];
    EXPECT_EQ(input_event.data.get_if<dom_types::InputEventData>()->value, "2026-04-01");
    recorder.take();

    // A press on the title is no action: no input event and the focus stays.
    click(170, 80);
    EXPECT_FALSE(logged("input@when"));
    EXPECT_EQ(page.doc.focus_node_id, field);
    EXPECT_EQ(text(), "2026-04-01");

    click(geometry->next_month.rect.left, geometry->next_month.rect.top);
    EXPECT_EQ(input->date_time->shown_month(), 5);
    EXPECT_EQ(text(), "2026-04-01");

    click(geometry->done.left + 1, geometry->done.top + 1);
    EXPECT_FALSE(open());
    EXPECT_EQ(page.doc.focus_node_id, field);
}

TEST_F(DatePicker, APressOutsideClosesItAndGoesOnAsAnOrdinaryPress) {
    click(20, 30);
    ASSERT_TRUE(open());
    recorder.take();
    click(500, 450);  // on the link, beyond the popup
    EXPECT_FALSE(open());
    EXPECT_TRUE(logged("pointerdown@link"));
    EXPECT_EQ(page.navigation->requests.size(), 1u);
    EXPECT_FALSE(picker_contains_point(page.doc, testing::press_at(20, 100)));
}

TEST_F(DatePicker, OnlyPointerEventsOfTheFocusedOpenInputAreTaken) {
    click(20, 30);
    ASSERT_TRUE(open());
    EXPECT_EQ(picker_contains_point(page.doc, testing::move_to(10, 56)), field);  // the corner counts
    EXPECT_EQ(picker_contains_point(page.doc, testing::release_at(330, 350)), field);
    EXPECT_FALSE(picker_contains_point(page.doc, testing::move_to(331, 100)));
    EXPECT_FALSE(picker_contains_point(page.doc, testing::key_down(dom_types::Key::named("Enter"))));
    input->date_time->picker_open = false;
    EXPECT_FALSE(picker_contains_point(page.doc, testing::move_to(100, 100)));
}

// Typed characters come as input-method commits: the typed date becomes the value, and the picker
// opens on its month.
TEST_F(DatePicker, ATypedDateIsTheValueThePickerOpensOn) {
    {
        auto fonts = page.doc.font_context().lock();
        input->set_text_from_value(*fonts, page.doc.layout_context(), "");
    }
    ASSERT_FALSE(input->date_time->has_value());
    click(20, 30);
    ASSERT_EQ(page.doc.focus_node_id, field);
    click(geometry_done().left + 1, geometry_done().top + 1);
    ASSERT_FALSE(open());
    testing::send(page, recorder, dom_types::UiEvent::ime(dom_types::ImeCommit{"2024-03-10"}));
    EXPECT_EQ(text(), "2024-03-10");
    ASSERT_TRUE(input->date_time->has_value());
    EXPECT_EQ(input->date_time->value_string(), "2024-03-10");
    click(20, 30);
    ASSERT_TRUE(open());
    EXPECT_EQ(input->date_time->shown_year(), 2024);
    EXPECT_EQ(input->date_time->shown_month(), 3);
}

// Stepping past either end of the years a date is written with would choose a date the input's own
// parser refuses (a year -1 written as "-001"), which a form would still send.
TEST_F(DatePicker, ItsMonthsStayWithinTheYearsItsInputReads) {
    struct End {
        const char* typed;
        bool back;  // the arrow that leads out of the years
        const char* title;
    };
    for (const End& end : {End{"0000-01-01", true, "January 0"}, End{"9999-12-01", false, "December 9999"}}) {
        SCOPED_TRACE(end.typed);
        {
            auto fonts = page.doc.font_context().lock();
            input->set_text_from_value(*fonts, page.doc.layout_context(), "");
        }
        click(20, 30);
        ASSERT_EQ(page.doc.focus_node_id, field);
        testing::send(page, recorder, dom_types::UiEvent::ime(dom_types::ImeCommit{end.typed}));
        ASSERT_EQ(text(), end.typed);
        auto geometry = focused_picker_geometry(page.doc);
        ASSERT_TRUE(geometry && open());
        const PickerRect arrow = end.back ? geometry->previous_month.rect : geometry->next_month.rect;
        click(arrow.left + 1, arrow.top + 1);
        EXPECT_EQ(input->date_time->label(DateTimeInput::kTitle).text(), end.title);
        std::size_t cell = 0;
        while (!input->date_time->day_in_cell(cell).in_month) {
            ++cell;
        }
        click(geometry->day_cells[cell].left + 5, geometry->day_cells[cell].top + 5);
        EXPECT_TRUE(parse_date_text(text())) << text();
        EXPECT_EQ(text().substr(0, 4), std::string(end.typed).substr(0, 4));
        click(geometry->done.left + 1, geometry->done.top + 1);
    }
}

// The picker's labels follow the scale as the input's own text does.
TEST_F(DatePicker, ItsLabelsTakeANewScale) {
    auto viewport = page.doc.viewport();
    viewport.scale = 2;
    page.doc.set_viewport(viewport);
    EXPECT_EQ(input->editor->scale(), 2);
    for (std::size_t i : {DateTimeInput::kTitle, DateTimeInput::kFirstDayCell, DateTimeInput::kDone}) {
        EXPECT_EQ(input->date_time->label(i).scale(), 2) << i;
        EXPECT_EQ(input->date_time->label(i).layout().scale(), 2) << i;
    }
}

}  // namespace
}  // namespace vantor_dom

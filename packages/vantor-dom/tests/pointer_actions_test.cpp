// The document's own reaction to presses, moves and releases: click counting, focus, carets,
// drags, range inputs and touch panning.
#include <gtest/gtest.h>

#include <cmath>

#include "input_fixture.hpp"
#include "vantor_dom/events/pointer_actions.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {
namespace {

using namespace std::chrono_literals;
using testing::Box;
using testing::Page;
using testing::Queue;
using testing::Recorder;
using Log = std::vector<std::string>;

// Nodes given an id show up under it in the event logs, as in "focus@field"; the div without one
// in the last test is logged as "scroll@div".
QualName id_attr() {
    return QualName::html("id");
}

// A second press continues the count when it comes less than 500 ms later and at most 2 px away on
// each axis. So 499 ms with an offset of (2, 2) gives 2, while exactly 500 ms or 2.01 px in either
// direction restarts at 1. A NaN offset also restarts it. Times are passed in, so nothing has to
// sleep.
TEST(PointerDown, ClickCounting) {
    struct Case {
        std::chrono::milliseconds delay;
        float dx;
        float dy;
        std::uint16_t count;
    } cases[] = {
        {499ms, 2.0f, 2.0f, 2},      {500ms, 0, 0, 1}, {10ms, 2.01f, 0, 1}, {10ms, 0, -2.01f, 1},
        {10ms, std::nanf(""), 0, 1},
    };
    for (const auto& c : cases) {
        Page page;
        Queue queue{page};
        auto t0 = PressClock::now();
        handle_pointer_down(page.doc, page.body, 10, 10, {}, queue.sink, t0);
        EXPECT_EQ(page.doc.clicks.click_count, 1);
        handle_pointer_down(page.doc, page.body, 10 + c.dx, 10 + c.dy, {}, queue.sink, t0 + c.delay);
        EXPECT_EQ(page.doc.clicks.click_count, c.count) << c.delay.count() << " " << c.dx << " " << c.dy;
    }
    Page page;
    Queue queue{page};
    auto t0 = PressClock::now();
    // Seeds a previous press at the same point, 1 ms before the next one, with the largest 16-bit
    // count.
    page.doc.clicks = {t0, 10, 10, 65535};
    handle_pointer_down(page.doc, page.body, 10, 10, {}, queue.sink, t0 + 1ms);
    EXPECT_EQ(page.doc.clicks.click_count, 0);  // the count wraps
}

// Puts a text field with "hello world" on a page. The test and the node share one TextInputData,
// so whatever a press does to the caret or selection can be read back through input.
class TextInputPress : public ::testing::Test {
  protected:
    void SetUp() override {
        // Caret positions depend on real glyph widths, so without the font the tests are skipped;
        // a skip in SetUp also keeps the test body from running.
        if (testing::outfit_regular().empty()) {
            GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
        }
        field = page.add(page.body, "input", {{id_attr(), "field"}}, {0, 0, 300, 30});
        input = std::make_shared<TextInputData>(false);
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        input->editor->set_style(style);
        auto fonts = page.doc.font_context().lock();
        input->set_text_from_value(*fonts, page.doc.layout_context(), "hello world");
        page.doc.node(field).expect_element_data().special_data = TextInputSpecificData{input};
    }
    // Times are offsets from one fixed t0, so a test chooses exactly which presses join into a
    // double or triple click. The height 15 is the middle of the 30 px field.
    void press(float x, std::chrono::milliseconds at, std::uint32_t modifiers = 0) {
        handle_pointer_down(page.doc, field, x, 15, {modifiers}, queue.sink, t0 + at);
    }
    // No selection and an empty one both read as an empty string.
    std::string selected() const { return std::string(input->editor->selected_text().value_or("")); }

    // Must stay declared before queue, which is constructed from it; members are initialized in
    // declaration order.
    Page page;
    Queue queue{page};
    NodeId field = 0;
    std::shared_ptr<TextInputData> input;
    PressClock::time_point t0 = PressClock::now();
};

// Index 8 falls after "hello wo". Three presses there, 100 ms apart, count 1, 2 and 3: a caret,
// then the word, then the line. The press at 1000 ms comes 800 ms after the third, so it starts a
// new count and puts the caret at 0. The Shift press then keeps that end and moves the other to 8.
TEST_F(TextInputPress, OneTwoAndThreePressesPlaceSelectAWordAndSelectTheLine) {
    float in_world = 0;
    {
        auto rect = input->editor->layout().cursor_rect(8, rich_text::Affinity::Downstream, 1);
        in_world = rect.x0;  // between "o" and "r" of "world"
    }
    press(in_world, 0ms);
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(input->editor->selection().focus, 8u);
    // take also empties the queue, as later tests rely on when they compare the events of one step
    // at a time.
    EXPECT_EQ(queue.take(), (Log{"focus@field", "focusin@field"}));
    press(in_world, 100ms);
    EXPECT_EQ(selected(), "world");
    press(in_world, 200ms);
    EXPECT_EQ(selected(), "hello world");

    // A fresh press far from the last with Shift extends from the caret.
    press(0, 1000ms);
    press(in_world, 2000ms, dom_types::Modifiers::kShift);
    EXPECT_EQ(selected(), "hello wo");
}

TEST(PointerDown, FocusFollowsThePress) {
    Page page;
    NodeId button = page.add(page.body, "button", {{id_attr(), "button"}}, {0, 0, 100, 30});
    // The span covers the point (10, 10), so the press lands on it and the search for something
    // focusable has to climb to the button.
    page.add(button, "span", {{id_attr(), "label"}}, {5, 5, 50, 20});
    NodeId plain = page.add(page.body, "div", {{id_attr(), "plain"}}, {0, 100, 100, 30});
    NodeId group = page.add(page.body, "div", {{id_attr(), "group"}, {QualName::html("tabindex"), "0"}},
                            {0, 200, 200, 50});
    page.add(group, "input", {{id_attr(), "off"}, {QualName::html("disabled"), ""}}, {0, 0, 100, 30});
    (void)plain;
    Queue queue{page};
    // The target passed in is the body each time, so the node that gains focus must be found from
    // the coordinates.
    auto press = [&](float x, float y) {
        handle_pointer_down(page.doc, page.body, x, y, {}, queue.sink, PressClock::now());
        return queue.take();
    };
    EXPECT_EQ(press(10, 10), (Log{"focus@button", "focusin@button"}));  // through the span to the button
    EXPECT_EQ(press(20, 10), Log{});                                    // already focused
    // Plants a selection by hand so that the next two presses show which of them clears it.
    page.doc.text_selection.anchor = page.doc.text_selection.focus = SelectionEnd{page.body, std::nullopt, 1};
    // On a disabled control: the focus moves to its focusable ancestor, the selection stays.
    EXPECT_EQ(press(10, 210), (Log{"blur@button", "focusout@button", "focus@group", "focusin@group"}));
    EXPECT_TRUE(page.doc.text_selection.anchor);
    EXPECT_EQ(press(900, 900), Log{});  // on nothing: the selection goes, the focus stays
    EXPECT_FALSE(page.doc.text_selection.anchor);
    EXPECT_EQ(page.doc.focus_node_id, group);
    EXPECT_EQ(press(10, 110), (Log{"blur@group", "focusout@group"}));  // nothing focusable there
    EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
}

// A button and the driver, for whole press-move-release sequences.
struct DragPage : Page {
    // Members are initialized after the Page base and in this order, so the button exists before
    // the recorder is attached.
    NodeId go = add(body, "button", {{id_attr(), "go"}}, {0, 0, 200, 100});
    Recorder recorder{*this};
    Log run(std::vector<dom_types::UiEvent> events) {
        for (auto& e : events) {
            testing::send(*this, recorder, std::move(e));
        }
        // The names listed are left out of the result. What remains is click, contextmenu and
        // anything unexpected, which would then fail the comparison.
        return recorder.take({"pointerover", "mouseover", "pointerenter", "mouseenter", "pointerdown",
                              "mousedown", "pointermove", "mousemove", "pointerup", "mouseup", "focus",
                              "focusin"});
    }
};

// Moving 2 px with the primary button held still clicks and 3 px does not. Button 2 produces
// contextmenu in place of a click, and button 1 produces neither.
TEST(PointerUp, ClicksUnlessTheButtonWasDragged) {
    using testing::move_to;
    using testing::press_at;
    using testing::release_at;
    struct Case {
        float moved;
        std::uint8_t button;
        Log expected;
    } cases[] = {
        {2, 0, {"click@go"}},
        {3, 0, {}},  // more than 2 px is a drag
        {0, 2, {"contextmenu@go"}},
        {0, 1, {}},
    };
    for (const auto& c : cases) {
        DragPage page;
        // The mask of held buttons is not in the order of the button numbers: button 0 is bit 1,
        // button 2 is bit 2 and button 1 is bit 4.
        std::uint8_t held = c.button == 0 ? 1 : c.button == 2 ? 2 : 4;
        EXPECT_EQ(page.run({press_at(50, 50, c.button), move_to(50 + c.moved, 50, held),
                            release_at(50 + c.moved, 50, c.button)}),
                  c.expected)
            << c.moved << " " << int(c.button);
    }
}

// The position is turned into a fraction of the width and applied to the range, 0 to 100 by
// default: 50 of 200 px gives 25. Positions outside the track clamp to its ends, and a width of 0
// gives 0 instead of dividing by it. With step 7, 33 is 4.71 steps, which rounds to 5 and gives
// 35. With min 10 and max 0 the middle is still 5. An unreadable max does not stop the valid min
// "+5" from applying.
TEST(RangeInput, ValueAtAPosition) {
    auto attrs = [](std::vector<std::pair<std::string, std::string>> list) {
        Attributes a;
        for (auto& [name, value] : list) {
            a.set(QualName::html(name), value);
        }
        return a;
    };
    struct Case {
        Attributes attrs;
        float width;
        float x;
        double expected;
    } cases[] = {
        {{}, 200, 50, 25},
        {{}, 200, -10, 0},
        {{}, 200, 250, 100},
        {{}, 0, 50, 0},
        {attrs({{"min", "10"}, {"max", "0"}}), 100, 50, 5},
        {attrs({{"step", "0.5"}}), 100, 33, 33},
        {attrs({{"step", "7"}, {"min", "0"}}), 100, 33, 35},
        {attrs({{"min", "+5"}, {"max", "x"}, {"step", "inf"}}), 100, 0, 5},
        {attrs({{"step", "0"}}), 300, 100, 100.0 / 3},  // no snapping
    };
    for (const auto& c : cases) {
        // The width and position are floats, so the results are compared with a tolerance.
        EXPECT_NEAR(range_value_at_x(c.attrs, c.width, c.x), c.expected, 1e-5) << c.width << " " << c.x;
    }
    // Values are written with at most six decimals and without trailing zeros, so 1e-7 becomes a
    // plain "0".
    struct Text {
        double value;
        const char* text;
    } texts[] = {{50, "50"},     {0.25, "0.25"}, {1.0 / 3, "0.333333"},
                 {-2.5, "-2.5"}, {3.5, "3.5"},   {1e-7, "0"}};
    for (const auto& t : texts) {
        EXPECT_EQ(format_range_value(t.value), t.text);
    }
}

// The holder starts at x = 100, so the press at page x 150 is 50 px into the 200 px track and sets
// 25. The drag to 250 is 150 px in and sets 75. The new value is kept in RangeData, and the input
// event is sent before the focus events.
TEST(RangeInput, PressAndDragSetTheValue) {
    Page page;
    NodeId holder = page.add(page.body, "div", {}, {100, 0, 400, 50});
    NodeId range =
        page.add(holder, "input", {{QualName::html("type"), "range"}, {id_attr(), "range"}}, {0, 0, 200, 20});
    page.doc.node(range).expect_element_data().special_data = RangeData{0};
    Queue queue{page};
    handle_pointer_down(page.doc, range, 150, 10, {}, queue.sink, PressClock::now());
    EXPECT_EQ(std::get<RangeData>(page.doc.node(range).expect_element_data().special_data).value, 25);
    EXPECT_TRUE(std::holds_alternative<RangeDrag>(page.doc.drag_state));
    EXPECT_EQ(queue.take(), (Log{"input@range", "focus@range", "focusin@range"}));
    EXPECT_EQ(*page.doc.node(range).attr("type"), "range");
    EXPECT_EQ(page.doc.node(range).attr("value"), nullptr);  // the attribute is not written

    auto drag = testing::mouse_at(250, 10, 0, 1);
    EXPECT_TRUE(handle_pointer_move(page.doc, range, drag, queue.sink));
    EXPECT_EQ(queue.events.back().data.get_if<dom_types::InputEventData>()->value, "75");
    // Empties the queue so that the last check sees just the repeated move, which returns false
    // and sends nothing.
    queue.take();
    EXPECT_FALSE(handle_pointer_move(page.doc, range, drag, queue.sink));  // the same value again
    EXPECT_EQ(queue.take(), Log{});
}

// The loop records times 0 to 490 in steps of 10. The call at 500 returns the movement since the
// previous sample, 60 - 49 = 11 across and 5 down. It also brings the count above fifty, which
// triggers the trimming: times 400 to 500 remain, eleven samples.
TEST(TouchPan, SamplesKeepTheLastTenthOfASecond) {
    PanState pan;
    for (std::uint64_t t = 0; t < 50; ++t) {
        record_pointer_sample(pan, t * 10, static_cast<float>(t), 0);
    }
    EXPECT_EQ(pan.samples.size(), 50u);  // fifty or fewer are never dropped, however old
    auto moved = record_pointer_sample(pan, 500, 60, 5);
    EXPECT_EQ(moved, (std::pair<double, double>{11, 5}));
    // Fifty-one: those more than 100 ms old go; one exactly 100 ms old stays.
    EXPECT_EQ(pan.samples.front().time, 400u);
    EXPECT_EQ(pan.samples.size(), 11u);
}

// Each sample here holds the movement of one event, not a position, so the distances are added up:
// 30 + 20 + 10 = 60 px across against 10 px down. The smaller axis gets a velocity of 0.
TEST(TouchPan, TheFlingTakesTheDominantAxisOfTheRecentMovement) {
    auto pan_of = [](std::vector<PointerSample> samples) {
        PanState pan;
        pan.node = 7;
        pan.samples.assign(samples.begin(), samples.end());
        return pan;
    };
    auto fling = end_pointer_drag(pan_of({{1000, 30, 5}, {1010, 20, 3}, {1030, 10, 2}}), 1030);
    // ASSERT, because the result is an optional that is dereferenced below.
    ASSERT_TRUE(fling);
    EXPECT_EQ(fling->node, 7u);
    EXPECT_EQ(fling->start_time, 1030);
    EXPECT_DOUBLE_EQ(fling->velocity_x, 4.0);  // 2 x 60 px / 30 ms
    EXPECT_EQ(fling->velocity_y, 0);
    // Older samples do not count; the oldest recent one sets the time span.
    fling = end_pointer_drag(pan_of({{800, 500, 0}, {1000, 0, 30}, {1050, 0, 20}}), 1050);
    // The sample at 800 is 250 ms old and is left out; 30 + 20 = 50 px over the 50 ms since 1000,
    // doubled, gives 2.
    EXPECT_DOUBLE_EQ(fling->velocity_y, 2.0);
    EXPECT_FALSE(end_pointer_drag(pan_of({{1000, 30, 0}}), 1100));  // at rest for 100 ms
    EXPECT_FALSE(end_pointer_drag(pan_of({}), 1000));
    EXPECT_FALSE(end_pointer_drag(pan_of({{1000, 30, 0}}), 1000));  // no time has passed
    EXPECT_FALSE(end_pointer_drag(pan_of({{1000, 30, 0}}), 990));   // the clock stepped back
    // Magnitudes are compared, so 10 and -10 tie. The result is still a fling, with both
    // velocities 0, rather than an empty optional.
    fling = end_pointer_drag(pan_of({{1000, 10, -10}, {1010, 0, 0}}), 1010);
    EXPECT_EQ(fling->velocity_x, 0);  // equal movement on both axes picks neither
    EXPECT_EQ(fling->velocity_y, 0);
}

TEST(TouchPan, AFingerPansTheTouchedNodeAndFlingsOnRelease) {
    Page page;
    NodeId box = page.add(page.body, "div", {}, {0, 0, 100, 100});
    // Content 400 px tall in a 100 px box can scroll from 0 to 300, so starting at 200 leaves room
    // and the expected 30 px are not clamped.
    page.doc.node(box).final_layout.content_size = {100, 400};
    page.doc.node(box).scroll_y = 200;
    page.style(box, [](auto& s) { s.box.mut().overflow_y = css_engine::Overflow::Auto; });
    Queue queue{page};
    handle_pointer_down(page.doc, box, 50, 50, {}, queue.sink, PressClock::now());
    auto finger = testing::mouse_at(50, 50, 0, 1);
    // With the mouse kind, the same moves would not stand for a finger; the touch kind is what
    // selects panning.
    finger.id.kind = dom_types::PointerKind::Touch;
    for (float y : {60.0f, 70.0f, 90.0f}) {
        // The time is 1000 plus y, so the moves arrive at 1060, 1070 and 1090 ms. The release at
        // 1095 follows 5 ms after the last, recent enough to fling.
        finger.page_y = finger.screen_y = y;
        handle_pointer_move(page.doc, box, finger, queue.sink, 1000 + static_cast<std::uint64_t>(y));
    }
    // The first move starts the pan at its own position; the next two move the content by 30.
    EXPECT_EQ(page.doc.node(box).scroll_y, 170);
    finger.buttons = 0;
    handle_pointer_up(page.doc, box, finger, queue.sink, 1095);
    EXPECT_TRUE(page.doc.scroll_animation.active);
    EXPECT_EQ(page.doc.scroll_animation.target, box);
    // The velocity has the sign of the finger's movement: positive for a downward swipe, while
    // scroll_y goes down.
    EXPECT_GT(page.doc.scroll_animation.velocity_y, 0);
    EXPECT_TRUE(std::holds_alternative<DragIdle>(page.doc.drag_state));
    EXPECT_EQ(queue.take(), (Log{"scroll@div", "scroll@div"}));  // and no click after a pan
}

}  // namespace
}  // namespace vantor_dom

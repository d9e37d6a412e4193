// Check boxes, radio buttons, ranges and text inputs, checked on the operations the painter records
// for whole documents.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "form_control_hooks.hpp"
#include "paint_steps.hpp"
#include "recording_scene_painter.hpp"
#include "test_document.hpp"
#include "vantor_dom/text_input_data.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_paint/text_painting.hpp"

namespace {

using geometry::Affine2D;
using paint_test::box;
using paint_test::Op;
using paint_test::RecordingScenePainter;
using paint_test::Style;
using paint_test::TestDocument;
using pictorel::RgbaColor;
using vantor_dom::NodeId;
using vantor_dom::QualName;

// The text colour ControlPage::input gives its elements, written #0000ff in the expected traces.
const RgbaColor kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const RgbaColor kWhite{1, 1, 1, 1};

// A document with an input under the body. Tests add the input first and then call paint, which
// draws the one added last.
struct ControlPage {
    TestDocument t;

    // Takes the data by value and moves it into the element, which is why the table-driven tests
    // pass a clone of their constant case.
    NodeId input(std::vector<std::pair<std::string, std::string>> attrs, vantor_dom::NodeLayout layout,
                 vantor_dom::NodeSpecificData data) {
        // A blue text colour differs from the whites and greys in the expected operations, so a
        // trace shows which parts follow the element's colour.
        const NodeId id = t.add(t.body, "input", layout,
                                [](Style& s) { s.text.mut().color = css_engine::Color::rgb(0, 0, 1); });
        auto& element = t.node(id).expect_element_data();
        for (auto& [name, value] : attrs) {
            element.attrs.set(QualName::html(name), value);
        }
        element.special_data = std::move(data);
        last = id;
        return id;
    }
    // The control's own painting steps, as element rendering runs them for it.
    RecordingScenePainter paint() const {
        RecordingScenePainter scene;
        vantor_paint::DocumentPainter painter(t.doc, 1.0, 800, 600, 0, 0);
        const vantor_dom::Node& node = t.doc.node(last);
        const vantor_dom::NodeLayout& layout = node.final_layout;
        // The layout's location is passed as the position without adding any ancestor's offset, so
        // an input at (10, 20) is drawn at (10, 20).
        const auto ctx = vantor_paint::ElementPaintContext::make(painter, node, layout, layout.location.x,
                                                                 layout.location.y);
        vantor_paint::draw_form_control(ctx, scene);
        // Both steps run whatever the input's type, so a trace also shows that the step that does
        // not apply adds nothing. The position is the content box's corner measured from the
        // border box: with 2 px of padding and no border it is (2, 2).
        vantor_paint::draw_text_input(
            ctx, scene, {layout.border.left + layout.padding.left, layout.border.top + layout.padding.top});
        return scene;
    }
    // Set by input; paint reads it, so an input has to be added first.
    NodeId last = 0;
};

// Writes one operation as a line of text: kind, shape, stroke width, solid colour. Parts that an
// operation lacks are left out, for example the colour when the brush is not a solid one.
std::string describe(const Op& op) {
    // The letter is picked by the numeric value of the kind, so this string must keep the order in
    // which Op::Kind declares its values. A new or moved kind needs the same change here.
    std::string out(1, "LCPFSGB"[static_cast<int>(op.kind)]);
    if (const auto* c = std::get_if<geometry::Circle>(&op.shape)) {
        out += fmt::format(" circle ({:g},{:g}) r{:.4g}", c->center.x, c->center.y, c->radius);
    } else if (const auto* r = std::get_if<geometry::RoundedRect>(&op.shape)) {
        // Four significant digits hide the noise of float arithmetic, so an edge prints as 7.6 and
        // not as a long fraction. The top-left radius stands for the corners.
        out += fmt::format(" rrect ({:.4g},{:.4g},{:.4g},{:.4g}) r{:.4g}", r->rect.x0, r->rect.y0, r->rect.x1,
                           r->rect.y1, r->radii.top_left);
    } else if (const auto* p = op.path()) {
        out += " path";
        for (const auto& e : p->elements()) {
            // Prints the first point of an element, which is enough for the straight strokes of
            // the tick; further control points of a curve would not appear.
            out += fmt::format(" ({:g},{:g})", e.points[0].x, e.points[0].y);
        }
    }
    if (op.kind == Op::Kind::Stroke) {
        out += fmt::format(" w{:g}", op.stroke.width);
    }
    if (const auto* c = op.solid()) {
        // Channels are rounded to whole bytes and alpha to three digits, so tiny differences in
        // colour do not break a comparison.
        out += fmt::format(" #{:02x}{:02x}{:02x}/{:.3g}", std::lround(c->r * 255), std::lround(c->g * 255),
                           std::lround(c->b * 255), c->a);
    }
    return out;
}

// Gives full descriptions, unlike the scene's own trace(), which gives one letter per operation.
std::vector<std::string> trace(const RecordingScenePainter& scene) {
    std::vector<std::string> out;
    for (const Op& op : scene.ops) {
        out.push_back(describe(op));
    }
    return out;
}

using Trace = std::vector<std::string>;

TEST(FormControls, CheckBoxesAndRadioButtons) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> attrs;
        float size;
        vantor_dom::NodeSpecificData data;
        Trace ops;
    };
    // The expected numbers fit a unit of (side - 4) / 16, not below 0: 1 at side 20, 2 at 36 and 0
    // at 4. The radio's radii are 8, 6 and 4 units, so 16 and 12 at side 36. A disabled attribute
    // counts by its presence, even with the value "false". A type in another case, or data that
    // does not belong to a check box, gives no operations.
    const Case cases[] = {
        {"checked 20",
         {{"type", "checkbox"}},
         20,
         vantor_dom::CheckboxData{true},
         {"F rrect (0,0,20,20) r2 #0000ff/1", "S path (4,10) (8,14) (16,3) w2 #ffffff/1"}},
        {"unchecked 20",
         {{"type", "checkbox"}},
         20,
         vantor_dom::CheckboxData{false},
         {"F rrect (0,0,20,20) r2 #ffffff/1", "S rrect (0,0,20,20) r2 w1 #0000ff/1"}},
        {"checked 4",
         {{"type", "checkbox"}},
         4,
         vantor_dom::CheckboxData{true},
         {"F rrect (0,0,4,4) r0 #0000ff/1", "S path (0,0) (0,0) (0,0) w0 #ffffff/1"}},
        {"disabled even when false",
         {{"type", "checkbox"}, {"disabled", "false"}},
         20,
         vantor_dom::CheckboxData{false},
         {"F rrect (0,0,20,20) r2 #ffffff/1", "S rrect (0,0,20,20) r2 w1 #d1d1d1/1"}},
        {"radio checked",
         {{"type", "radio"}},
         20,
         vantor_dom::CheckboxData{true},
         {"F circle (10,10) r8 #0000ff/1", "F circle (10,10) r6 #ffffff/1", "F circle (10,10) r4 #0000ff/1"}},
        {"radio unchecked 36",
         {{"type", "radio"}},
         36,
         vantor_dom::CheckboxData{false},
         {"F circle (18,18) r16 #808080/1", "F circle (18,18) r12 #ffffff/1"}},
        {"type in another case", {{"type", "Checkbox"}}, 20, vantor_dom::CheckboxData{true}, {}},
        {"no data", {{"type", "checkbox"}}, 20, vantor_dom::NoSpecificData{}, {}},
        {"range data on a checkbox", {{"type", "checkbox"}}, 20, vantor_dom::RangeData{5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlPage page;
        page.input(c.attrs, box(10, 20, c.size, c.size), vantor_dom::clone_specific_data(c.data));
        const RecordingScenePainter scene = page.paint();
        EXPECT_EQ(trace(scene), c.ops);
        for (const Op& op : scene.ops) {
            // The position is in the transform and the shapes are relative to the box, which is
            // why the traces above start at 0 although the box lies at (10, 20).
            EXPECT_EQ(op.transform, Affine2D::translate(10, 20));
            if (op.kind == Op::Kind::Stroke) {
                EXPECT_EQ(op.stroke.join, pictorel::Join::Round);
                EXPECT_EQ(op.stroke.start_cap, pictorel::Cap::Round);
                EXPECT_EQ(op.stroke.end_cap, pictorel::Cap::Round);
                // The tick is a path and has a miter limit of 10; the box's border is a rounded
                // rectangle and has 4.
                EXPECT_EQ(op.stroke.miter_limit, op.path() ? 10.0 : 4.0);
                EXPECT_TRUE(op.stroke.dash_pattern.empty());
            }
        }
    }
}

TEST(FormControls, RangeInputs) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> attrs;
        vantor_dom::NodeSpecificData data;
        Trace ops;
    };
    using vantor_dom::RangeData;
    // In a box 20 high the track is 4.8 thick about the middle at 10, hence 7.6 to 12.4, with a
    // radius of half its thickness.
    const std::string track = "F rrect (0,7.6,100,12.4) r2.4 #ffffff/0.275";
    // The box is 100 wide, so x equals the percentage of the way from min to max. Without usable
    // attributes the bounds are 0 and 100: a value of 25 lands at 25 even with min "x" and max
    // "inf". Values outside the bounds are held at the nearer end, and equal bounds give 0 where a
    // plain division would be by zero. A filled part of no width has radius 0.
    const Case cases[] = {
        {"middle",
         {{"type", "range"}},
         RangeData{50},
         {track, "F rrect (0,7.6,50,12.4) r2.4 #0000ff/1", "F circle (50,10) r6.8 #ffffff/1"}},
        {"min equals max",
         {{"type", "range"}, {"min", "30"}, {"max", "30"}},
         RangeData{30},
         {track, "F rrect (0,7.6,0,12.4) r0 #0000ff/1", "F circle (0,10) r6.8 #ffffff/1"}},
        {"below min",
         {{"type", "range"}, {"min", "10"}},
         RangeData{-5},
         {track, "F rrect (0,7.6,0,12.4) r0 #0000ff/1", "F circle (0,10) r6.8 #ffffff/1"}},
        {"above max",
         {{"type", "range"}, {"max", "40"}},
         RangeData{70},
         {track, "F rrect (0,7.6,100,12.4) r2.4 #0000ff/1", "F circle (100,10) r6.8 #ffffff/1"}},
        {"attributes that are no numbers",
         {{"type", "range"}, {"min", "x"}, {"max", "inf"}},
         RangeData{25},
         {track, "F rrect (0,7.6,25,12.4) r2.4 #0000ff/1", "F circle (25,10) r6.8 #ffffff/1"}},
        {"disabled",
         {{"type", "range"}, {"disabled", ""}},
         RangeData{50},
         {"F rrect (0,7.6,100,12.4) r2.4 #d2d2d2/0.471", "F rrect (0,7.6,50,12.4) r2.4 #d1d1d1/1",
          "F circle (50,10) r6.8 #ebebeb/1"}},
        {"checkbox data on a range", {{"type", "range"}}, vantor_dom::CheckboxData{true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlPage page;
        page.input(c.attrs, box(0, 0, 100, 20), vantor_dom::clone_specific_data(c.data));
        EXPECT_EQ(trace(page.paint()), c.ops);
    }
    // Track and thumb sizes are held between their bounds.
    ControlPage tall;
    // At height 80 the track is 8 thick and the thumb's radius is 11. Growing in proportion from
    // height 20 they would be 19.2 and 27.2, so the upper bounds apply.
    tall.input({{"type", "range"}}, box(0, 0, 100, 80), vantor_dom::RangeData{0});
    EXPECT_EQ(trace(tall.paint()),
              (Trace{"F rrect (0,36,100,44) r4 #ffffff/0.275", "F rrect (0,36,0,44) r0 #0000ff/1",
                     "F circle (0,40) r11 #ffffff/1"}));
    // With no height there is nothing to draw, not even a thumb at its smallest size.
    ControlPage empty;
    empty.input({{"type", "range"}}, box(0, 0, 100, 0), vantor_dom::RangeData{0});
    EXPECT_TRUE(empty.paint().ops.empty());
}

// Maps a byte offset in the text to the x of a disc boundary, counting characters and not bytes.
TEST(FormControls, PasswordBoundaries) {
    const vantor_paint::PasswordMetrics m{16.0f, 3.0f, 12.0f, 8.8f};
    const std::string text = "a\u00e9b";  // 'é' is two bytes
    struct Case {
        std::size_t offset;
        float x;
    };
    // Boundaries start at 3 and lie 8.8 apart. Offset 3 follows two characters, so it gives 3 + 2
    // * 8.8 = 20.6. Offset 2 falls inside the two-byte character and offset 5 lies past the end of
    // the four bytes; both fall back to the start, 3.
    for (const Case c :
         {Case{0, 3.0f}, Case{1, 11.8f}, Case{2, 3.0f}, Case{3, 20.6f}, Case{4, 29.4f}, Case{5, 3.0f}}) {
        EXPECT_FLOAT_EQ(vantor_paint::password_boundary_x(m, text, c.offset), c.x) << c.offset;
    }
    // The smaller side decides the unit, and a side under 4 gives 0 instead of a negative size
    // that would turn the tick inside out.
    EXPECT_FLOAT_EQ(vantor_paint::checkbox_unit(20, 20), 1.0f);
    EXPECT_FLOAT_EQ(vantor_paint::checkbox_unit(3, 40), 0.0f);
}

// A text input with its editor laid out in the Outfit face, as box construction leaves it.
struct TextPage : ControlPage {
    NodeId id = 0;
    // The page keeps a pointer to the same data it hands to the element, so later changes to the
    // text, selection or popup reach what is painted.
    std::shared_ptr<vantor_dom::TextInputData> data = std::make_shared<vantor_dom::TextInputData>(false);

    // A null type leaves the attribute out altogether, and a null placeholder leaves the
    // placeholder editor unset.
    TextPage(const char* type, const char* text, const char* placeholder = nullptr) {
        std::vector<std::pair<std::string, std::string>> attrs;
        if (type) {
            attrs.emplace_back("type", type);
        }
        // The input must exist before lay_out runs, because the laid-out text carries its node id
        // as the brush.
        id = input(attrs, paint_test::with_padding(box(10, 20, 200, 40), 2),
                   vantor_dom::TextInputSpecificData{data});
        lay_out(*data->editor, text);
        if (placeholder) {
            data->placeholder_editor = std::make_unique<rich_text::PlainEditor>(16.0f);
            lay_out(*data->placeholder_editor, placeholder);
        }
    }
    // Style and text are set first, then the layout is refreshed, as tests read glyph runs and
    // geometry from it. The font context stays locked until the function returns.
    void lay_out(rich_text::PlainEditor& editor, const char* text) {
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        style.font_size = 16;
        // The brush is a node id and not a colour, so a layout need not be rebuilt when the colour
        // changes in the style.
        style.brush = id;
        editor.set_style(style);
        editor.set_text(text);
        auto fonts = t.doc.font_context().lock();
        editor.refresh_layout(*fonts, t.doc.layout_context());
    }
    // Offsets are bytes, not characters. The caret goes to the focus end, and equal offsets
    // collapse the selection to a caret.
    void select(std::size_t anchor, std::size_t focus) {
        auto fonts = t.doc.font_context().lock();
        data->editor->driver(*fonts, t.doc.layout_context()).select_byte_range(anchor, focus);
    }
    // Adds the flag and leaves the element's other state bits as they are.
    void focus() { t.node(id).element_state |= vantor_dom::element_state::kFocus; }
    // The frame the editor's layout is drawn in: content box, centred vertically.
    Affine2D frame() const {
        const double v = t.doc.node(id).text_input_v_centering_offset(1.0);
        return Affine2D::translate(10 + 2, 20 + 2 + v);
    }
};

// Returns a reference into the layout and not a copy, so its address can be compared with the run
// a recorded operation points to. It stays valid while that layout does.
const rich_text::GlyphRun& first_run(const rich_text::TextLayout& layout) {
    for (const auto& line : layout.lines()) {
        for (const auto& item : line.items) {
            if (const auto* run = std::get_if<rich_text::GlyphRun>(&item)) {
                return *run;
            }
        }
    }
    // A failure here does not stop the test, so callers still need something to refer to; the
    // static empty run outlives the call.
    static const rich_text::GlyphRun none;
    ADD_FAILURE() << "no glyph run";
    return none;
}

TEST(TextInputs, SelectionCaretAndTextByFocusAndBlink) {
    struct Case {
        const char* name;
        bool focused;
        bool caret_visible;
        std::size_t anchor, focus;
        std::string kinds;  // F(ill) G(lyphs)
    };
    // The letters give the order: selection, then caret, then text on top of both. An unfocused
    // input keeps its selection from 1 to 4 but does not show it. The blink hides the caret and
    // leaves the selection in place.
    const Case cases[] = {
        {"unfocused", false, true, 1, 4, "G"},
        {"focused, caret hidden by the blink", true, false, 1, 4, "FG"},
        {"focused with a selection", true, true, 1, 4, "FFG"},
        {"focused, collapsed", true, true, 3, 3, "FG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextPage page(nullptr, "Korvane");
        // The style is copied, changed and put back as a new object, not edited where it is. Red
        // for the caret and blue for the text let the test tell which of the two colours was used.
        page.t.node(page.id).style_data->primary = [&] {
            auto s = std::make_shared<Style>(*page.t.node(page.id).style_data->primary);
            s->text.mut().color = css_engine::Color::rgb(0, 0, 1);
            s->ui.mut().caret_color = css_engine::Color::rgb(1, 0, 0);
            return s;
        }();
        page.t.doc.caret_visible = c.caret_visible;
        page.select(c.anchor, c.focus);
        if (c.focused) {
            page.focus();
        }
        const RecordingScenePainter scene = page.paint();
        EXPECT_EQ(scene.trace(), c.kinds);
        const auto fills = scene.fills();
        const auto& editor = *page.data->editor;
        // Steps through the fills in the order they are expected. The comparison with fills.size()
        // at the end catches a fill that none of the branches accounted for.
        std::size_t next = 0;
        if (c.focused && c.anchor != c.focus) {
            // The text is short enough for one line, so the selection is a single rectangle. It is
            // in the editor's coordinates, and the transform moves it to the content box.
            const auto rects = editor.selection_geometry();
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(*fills[next]->solid(), vantor_paint::kSelectionColor);
            EXPECT_EQ(*fills[next]->rect_shape(),
                      (geometry::Rect{rects[0].x0, rects[0].y0, rects[0].x1, rects[0].y1}));
            EXPECT_EQ(fills[next]->transform, page.frame());
            ++next;
        }
        if (c.focused && c.caret_visible) {
            const auto caret = editor.cursor_geometry(1.5f);
            ASSERT_TRUE(caret);
            EXPECT_EQ(*fills[next]->solid(), (RgbaColor{1, 0, 0, 1}));  // caret-color wins over color
            EXPECT_EQ(*fills[next]->rect_shape(),
                      (geometry::Rect{caret->x0, caret->y0, caret->x1, caret->y1}));
            EXPECT_NEAR(caret->width(), 1.5f, 1e-4);
            ++next;
        }
        EXPECT_EQ(next, fills.size());
        const auto glyphs = scene.of_kind(Op::Kind::Glyphs);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(*glyphs[0]->solid(), kBlue);
        EXPECT_EQ(glyphs[0]->transform, page.frame());
        // 22 is the top of the content box, 20 plus 2 px of padding, so anything above it is the
        // offset from centring.
        EXPECT_GT(page.frame().c[5], 22.0);  // a 40 px box centres a 16 px line
    }
}

TEST(TextInputs, PasswordDiscsAndTheirSelection) {
    TextPage page("password", "p\u00e9");  // two characters, three bytes
    // Byte 3 is the end of the text, so both characters are selected and the caret stands after
    // the second.
    page.select(0, 3);
    page.focus();
    const rich_text::GlyphRun& run = first_run(page.data->editor->layout());
    // The distances below hold for a 16 px font, so another size should stop the test here.
    ASSERT_FLOAT_EQ(run.font_size, 16.0f);
    const RecordingScenePainter scene = page.paint();
    EXPECT_EQ(scene.trace(), "FFFF");  // selection, caret, two discs: no glyphs
    const auto fills = scene.fills();
    const geometry::Rect& selection = *fills[0]->rect_shape();
    EXPECT_FLOAT_EQ(static_cast<float>(selection.x0), run.offset);
    // Two characters of 8.8 make 17.6. Three bytes counted as three discs would give 26.4.
    EXPECT_FLOAT_EQ(static_cast<float>(selection.x1), run.offset + 2 * 8.8f);
    const geometry::Rect& caret = *fills[1]->rect_shape();
    EXPECT_FLOAT_EQ(static_cast<float>(caret.x0), run.offset + 2 * 8.8f);
    EXPECT_NEAR(caret.width(), 1.5, 1e-4);
    for (int i = 0; i < 2; ++i) {
        const auto& disc = std::get<geometry::Circle>(fills[2 + i]->shape);
        // Discs sit in the middle of their 8.8 wide cells: 4.4 for the first and 4.4 + 8.8 = 13.2
        // for the second. They are measured from the run's offset and baseline, so the hidden text
        // still has to be laid out.
        EXPECT_NEAR(disc.center.x, run.offset + (i == 0 ? 4.4 : 13.2), 1e-4);
        EXPECT_NEAR(disc.center.y, run.baseline - 4.8, 1e-4);
        EXPECT_NEAR(disc.radius, 2.56, 1e-5);
        EXPECT_EQ(*fills[2 + i]->solid(), kBlue);
        EXPECT_EQ(fills[2 + i]->transform, page.frame());
    }
}

TEST(TextInputs, PlaceholderAtHalfTheTextAlphaOnlyWhileEmpty) {
    // Focus alone does not remove the placeholder; text in the editor does, as the filled page
    // shows.
    for (bool focused : {false, true}) {
        TextPage page(nullptr, "", "Search");
        page.t.doc.caret_visible = false;
        if (focused) {
            page.focus();
        }
        const RecordingScenePainter scene = page.paint();
        const auto glyphs = scene.of_kind(Op::Kind::Glyphs);
        ASSERT_EQ(glyphs.size(), 1u) << focused;
        EXPECT_EQ(*glyphs[0]->solid(), (RgbaColor{0, 0, 1, 0.5f}));
    }
    TextPage filled(nullptr, "x", "Search");
    const RecordingScenePainter scene = filled.paint();
    const auto glyphs = scene.of_kind(Op::Kind::Glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(*glyphs[0]->solid(), kBlue);
    // Comparing addresses shows that the glyphs come from the editor's own layout and not from the
    // placeholder's, which has a run as well.
    EXPECT_EQ(glyphs[0]->glyph_run, &first_run(filled.data->editor->layout()));
}

}  // namespace

namespace {

// A focused date or time input with its popup open, laid out in the Outfit face.
struct PickerPage : TextPage {
    // The base class lays out the value as plain text first. relayout_datetime has to come before
    // picker_open is set, since that flag lives in the date_time data. Focus is needed too,
    // because an open popup on an unfocused input is not drawn.
    PickerPage(const char* type, const char* value, vantor_dom::DateTimeKind kind) : TextPage(type, value) {
        auto fonts = t.doc.font_context().lock();
        data->relayout_datetime(kind, *fonts, t.doc.layout_context());
        data->date_time->picker_open = true;
        focus();
        t.doc.caret_visible = false;
    }
    // Runs the popup step alone, without the input or the rest of the document, so the traces hold
    // nothing but the popup.
    RecordingScenePainter paint_at(double scale) const {
        RecordingScenePainter scene;
        vantor_paint::DocumentPainter painter(t.doc, scale, 800, 600, 0, 0);
        vantor_paint::paint_date_pickers(painter, scene);
        return scene;
    }
};

TEST(DatePickers, DrawnAboveTheTreeFromTheirGeometry) {
    PickerPage page("date", "2026-04-15", vantor_dom::DateTimeKind::Date);
    const RecordingScenePainter scene = page.paint_at(1.0);
    // Shadow, body, border, title, two arrows, seven initials, thirty days (the chosen one filled,
    // the others outlined) and Done.
    std::string cells;
    // A day takes two operations, its cell and its number, whichever way the cell is drawn. The
    // index of the chosen day relies on that.
    for (int day = 1; day <= 30; ++day) {
        cells += day == 15 ? "FG" : "SG";
    }
    EXPECT_EQ(scene.trace(), "FFSG" + std::string("FSGFSG") + std::string(7, 'G') + cells + "FSG");
    const Trace ops = trace(scene);
    // The shadow is the body's rectangle moved down by 8. The body starts at 66, which is 20 + 40
    // for the input's bottom edge and a gap of 6.
    EXPECT_EQ(ops[0], "F rrect (10,74,330,368) r10 #000000/0.275");
    EXPECT_EQ(ops[1], "F rrect (10,66,330,360) r10 #201c28/1");
    EXPECT_EQ(ops[2], "S rrect (10,66,330,360) r10 w1 #7c6f91/0.824");
    EXPECT_EQ(ops[4], "F rrect (24,76,56,108) r6 #3b3448/1");
    // The input's box is 40 high at (10, 20): the popup's top is 66. 1 April 2026 is a Wednesday:
    // the 15th sits in the third row, fourth column.
    const std::size_t chosen = 4 + 6 + 7 + 14 * 2;
    // The index is 4 + 6 + 7 operations before the days and 14 days of two, so 45. Columns are 42
    // apart from x = 24, and the fourth starts at 24 + 3 * 42 = 150.
    EXPECT_EQ(ops[chosen], "F rrect (150,194,190,220) r7 #ca5fa6/1");
    EXPECT_EQ(*scene.ops[chosen + 1].solid(), kWhite);
    // Two operations back is the outline of the 14th, one column to the left at 108.
    EXPECT_EQ(ops[chosen - 2], "S rrect (108,194,148,220) r7 w0.75 #9787ae/0.264");
    // The last three operations are the button's fill, outline and label, so the fill is third
    // from the end.
    EXPECT_EQ(ops[ops.size() - 3], "F rrect (246,316,316,346) r6 #3b3448/1");
    // Shapes are recorded in device coordinates under the identity; glyphs are left out because
    // their position is in the transform.
    for (std::size_t i = 0; i < scene.ops.size(); ++i) {
        if (scene.ops[i].kind != Op::Kind::Glyphs) {
            EXPECT_EQ(scene.ops[i].transform, Affine2D::identity()) << i;
        }
    }
    // Labels are centred: "Done" in its button.
    const Op& done = scene.ops.back();
    const auto& label = page.data->date_time->label(vantor_dom::DateTimeInput::kDone);
    // Coefficients 4 and 5 are the translation. The button is 70 by 30 at (246, 316), and half the
    // space the label leaves goes on each side.
    EXPECT_NEAR(done.transform.c[4], 246 + (70 - label.layout().width()) / 2, 1e-4);
    EXPECT_NEAR(done.transform.c[5], 316 + (30 - label.layout().height()) / 2, 1e-4);

    // At scale 2 every rectangle and radius doubles; the strokes widen with it.
    const Trace doubled = trace(page.paint_at(2.0));
    EXPECT_EQ(doubled[0], "F rrect (20,148,660,736) r20 #000000/0.275");
    EXPECT_EQ(doubled[2], "S rrect (20,132,660,720) r20 w2 #7c6f91/0.824");
}

TEST(DatePickers, ATimePickerHasNoCalendarAndAClosedOneIsNotDrawn) {
    PickerPage page("time", "09:30", vantor_dom::DateTimeKind::Time);
    const RecordingScenePainter scene = page.paint_at(1.0);
    // After shadow, body and border come six groups of fill, outline and label, then the button.
    // There is no title, no weekday initial and no day cell.
    EXPECT_EQ(scene.trace(), "FFS" + std::string("FSGFSGFSGFSGFSGFSG") + "FSG");
    const Trace ops = trace(scene);
    EXPECT_EQ(ops[0], "F rrect (10,74,330,210) r10 #000000/0.275");
    // Operations 0 to 2 are the frame of the popup and 3 to 5 the first group, so 6 is the second
    // group's fill and 8 its label.
    EXPECT_EQ(ops[6], "F rrect (90,114,122,146) r6 #16131d/1");  // the hour's value box
    EXPECT_EQ(*scene.ops[8].solid(), (RgbaColor{187 / 255.0f, 174 / 255.0f, 207 / 255.0f, 1}));

    page.data->date_time->picker_open = false;
    EXPECT_TRUE(page.paint_at(1.0).ops.empty());
    // Opened again so that the missing focus is the one reason left for drawing nothing.
    page.data->date_time->picker_open = true;
    page.t.node(page.id).element_state = 0;  // no longer focused
    EXPECT_TRUE(page.paint_at(1.0).ops.empty());
}

}  // namespace

// Text, selections, replaced content, list markers and sub-documents, checked on the recorded
// operations; and content of scrolled elements and sub-documents at scales other than 1.
#include <gtest/gtest.h>

#include <cmath>

#include "paint_steps.hpp"
#include "recording_scene_painter.hpp"
#include "rich_text/layout_context.hpp"
#include "svg_tree/parse.hpp"
#include "test_document.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_paint/text_painting.hpp"

namespace {

using geometry::Affine2D;
using paint_test::box;
using paint_test::Op;
using paint_test::RecordingScenePainter;
using paint_test::rgb;
using paint_test::Style;
using paint_test::TestDocument;
using vantor_paint::DocumentPainter;

// Paints the whole document into an 800 by 600 viewport with no offset. The operation pointers
// that the tests take from the result point into it, so they keep the returned scene in a local
// variable.
RecordingScenePainter paint(const TestDocument& t, double scale = 1.0) {
    RecordingScenePainter scene;
    DocumentPainter(t.doc, scale, 800, 600, 0, 0).paint_scene(scene);
    return scene;
}

// Returns a reference into the layout, which has to outlive it.
const rich_text::GlyphRun& first_run(const rich_text::TextLayout& layout) {
    for (const auto& line : layout.lines()) {
        for (const auto& item : line.items) {
            if (const auto* run = std::get_if<rich_text::GlyphRun>(&item)) {
                return *run;
            }
        }
    }
    // ADD_FAILURE records the failure but does not leave the function, so a static empty run gives
    // the reference something valid to bind to.
    ADD_FAILURE() << "no glyph run";
    static const rich_text::GlyphRun none;
    return none;
}

// Text of a child of a transformed element is drawn through that transform, its content-box
// offset included: scale(2) from the parent's corner doubles the child's place and its padding.
TEST(Text, TextUnderATransformedAncestorMovesAndScalesWithIt) {
    TestDocument t;
    const auto parent = t.add(t.body, "div", box(10, 20, 200, 100), [](Style& s) {
        s.effects.mut().transform = {{css_engine::TransformFunction::Kind::Scale, {}, {2}, nullptr}};
        // With the origin at the corner instead of the centre, the scale leaves the parent's own
        // corner at (10, 20), which keeps the expected offsets simple.
        s.effects.mut().transform_origin_x = css_engine::LengthPct::from_px(0);
        s.effects.mut().transform_origin_y = css_engine::LengthPct::from_px(0);
    });
    const auto p = t.add(parent, "p", paint_test::with_padding(box(5, 5, 100, 40), 3), [](Style&) {});
    t.set_text(p, "Update", 1.0);
    const RecordingScenePainter scene = paint(t);
    const auto glyphs = scene.of_kind(Op::Kind::Glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    // The child's offset of 5 and its padding of 3 are both doubled: 10 + 16 = 26 across and 20 +
    // 16 = 36 down.
    EXPECT_EQ(glyphs[0]->transform, (Affine2D{{2, 0, 0, 2, 10 + 2 * (5 + 3), 20 + 2 * (5 + 3)}}));
}

// Runs each decoration case through a full paint and compares the strokes with the metrics of the
// run that was laid out, so the expected positions don't depend on fixed font numbers.
TEST(Text, RunsTakeTheirNodesColourAndDecorationsFollowTheGlyphs) {
    struct Case {
        std::string name;
        std::uint8_t lines;
        css_engine::Color decoration;
        std::vector<std::string> strokes;  // "u" underline, "s" line-through, in order
        pictorel::RgbaColor stroke_color;
    };
    const pictorel::RgbaColor text{0, 0.5f, 1, 1};
    // The line values are bit flags: 1 is underline, 2 overline and 4 line-through. An overline
    // alone passes the non-zero check in the painter but must yield no stroke. The last case gives
    // the line a colour of its own, alpha included, to show that it does not fall back to the text
    // colour.
    const Case cases[] = {
        {"both", 1 | 4, css_engine::Color::current(), {"u", "s"}, text},
        {"overline alone", 2, css_engine::Color::current(), {}, text},
        {"explicit colour", 1, css_engine::Color::rgb(1, 0, 0, 0.25f), {"u"}, {1, 0, 0, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument t;
        const auto p = t.add(t.body, "p", box(10, 20, 300, 40), [&](Style& s) {
            s.text.mut().color = css_engine::Color::rgb(text.r, text.g, text.b);
            s.misc.mut().text_decoration_line = c.lines;
            s.misc.mut().text_decoration_color = c.decoration;
        });
        // The run belongs to the layout held by the document, so it can still be read after
        // painting.
        const rich_text::GlyphRun& run = first_run(t.set_text(p, "Update", 1.0));
        const RecordingScenePainter scene = paint(t);
        const auto glyphs = scene.of_kind(Op::Kind::Glyphs);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(*glyphs[0]->solid(), text);
        EXPECT_EQ(glyphs[0]->transform, Affine2D::translate(10, 20));
        EXPECT_FALSE(glyphs[0]->glyph_transform);
        // The trace has one letter per operation. From the first glyph operation on it must be
        // exactly one G and then an S per line, "GSS" for the first case, so nothing may be drawn
        // between or after them.
        EXPECT_EQ(scene.trace().substr(scene.trace().find('G')), "G" + std::string(c.strokes.size(), 'S'));
        const auto strokes = scene.of_kind(Op::Kind::Stroke);
        // This has to stop the test on a mismatch, because the loop indexes the expected list by
        // the recorded strokes.
        ASSERT_EQ(strokes.size(), c.strokes.size());
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const bool under = c.strokes[i] == "u";
            const float offset = under ? run.metrics.underline_offset : run.metrics.strikethrough_offset;
            const float size = under ? run.metrics.underline_size : run.metrics.strikethrough_size;
            const auto& line = std::get<geometry::Line>(strokes[i]->shape);
            // Mirrors the painter's formula: up from the baseline by the offset, then down by half
            // the thickness to reach the middle of the stroke.
            EXPECT_FLOAT_EQ(line.p0.y, run.baseline - offset + size * 0.5f);
            EXPECT_EQ(line.p0.y, line.p1.y);
            EXPECT_FLOAT_EQ(line.p0.x, run.offset);
            EXPECT_FLOAT_EQ(line.p1.x, run.offset + run.advance);
            EXPECT_EQ(strokes[i]->stroke.width, size);
            EXPECT_EQ(strokes[i]->stroke.start_cap, pictorel::Cap::Round);
            EXPECT_EQ(*strokes[i]->solid(), c.stroke_color);
        }
    }
}

// Sets the slant through the text style's font style and expects it back as a glyph transform,
// separate from the transform that places the run.
TEST(Text, SyntheticObliqueFacesAreSkewed) {
    TestDocument t;
    const auto p = t.add(t.body, "p", box(0, 0, 300, 40), [](Style&) {});
    t.set_text(p, "Run", 1.0,
               [](rich_text::TextStyle& s) { s.font_style = rich_text::FontStyle::oblique(14); });
    const RecordingScenePainter scene = paint(t);
    const auto glyphs = scene.of_kind(Op::Kind::Glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    ASSERT_TRUE(glyphs[0]->glyph_transform);
    // The tangent of 14 degrees is about 0.2493, and it sits in the coefficient that shifts x in
    // proportion to y. The horizontal scale stays exactly 1, as a skew does not widen glyphs.
    EXPECT_NEAR(glyphs[0]->glyph_transform->c[2], 0.2493, 1e-4);
    EXPECT_EQ(glyphs[0]->glyph_transform->c[0], 1);
}

TEST(Text, SelectionIsFilledBeforeAnyGlyphOfItsLines) {
    TestDocument t;
    const auto p = t.add(t.body, "p", box(0, 0, 60, 80), [](Style&) {});
    // The width limit of 60 wraps the three words, so that the selection can end on the second
    // line with at least one unselected line left below it.
    const rich_text::TextLayout& layout = t.set_text(p, "Update now please", 1.0, {}, 60.0f);
    ASSERT_GE(layout.lines().size(), 3u);
    // From inside the first line to inside the second, dragged backwards.
    t.doc.text_selection.anchor = vantor_dom::SelectionEnd{p, std::nullopt, layout.lines()[1].text_start + 1};
    t.doc.text_selection.focus = vantor_dom::SelectionEnd{p, std::nullopt, 2};
    const RecordingScenePainter scene = paint(t);
    std::vector<const Op*> highlight;
    // Highlights are told apart from other fills by their colour alone.
    for (const Op* op : scene.fills()) {
        if (op->solid() && *op->solid() == vantor_paint::kSelectionColor) {
            highlight.push_back(op);
        }
    }
    EXPECT_EQ(highlight.size(), 2u);  // one rectangle per line
    const std::string trace = scene.trace();
    // Subtracting the start of the operation list turns the pointer into an index, which matches a
    // position in the trace. If even the last highlight precedes the first glyph, no highlight can
    // cover text.
    EXPECT_LT(highlight.back() - scene.ops.data(), static_cast<std::ptrdiff_t>(trace.find('G')));
    // Equal ends select nothing.
    t.doc.text_selection.anchor->offset = 2;
    const RecordingScenePainter unselected = paint(t);
    // The second paint must lack just the two highlight rectangles, so the other fills are
    // unaffected by the selection.
    EXPECT_EQ(unselected.fills().size(), scene.fills().size() - 2);
}

// Fits intrinsic sizes into a 100 by 100 box without painting anything.
TEST(ReplacedContent, ObjectFitSizes) {
    using css_engine::ObjectFit;
    using vantor_paint::FitSize;
    struct Case {
        ObjectFit fit;
        FitSize intrinsic;
        FitSize expected;
    };
    // For 200 by 100 the axis ratios are 0.5 and 1: contain takes the smaller and gives 100 by 50,
    // cover the larger and stays at 200 by 100. Scale-down acts like contain but does not enlarge,
    // so 50 by 50 is kept, whereas contain doubles 50 by 25. Fill ignores the proportions.
    const Case cases[] = {
        {ObjectFit::Contain, {200, 100}, {100, 50}}, {ObjectFit::Cover, {200, 100}, {200, 100}},
        {ObjectFit::None, {200, 100}, {200, 100}},   {ObjectFit::ScaleDown, {200, 100}, {100, 50}},
        {ObjectFit::ScaleDown, {50, 50}, {50, 50}},  {ObjectFit::Fill, {50, 50}, {100, 100}},
        {ObjectFit::Contain, {50, 25}, {100, 50}},
    };
    for (const Case& c : cases) {
        const FitSize r = vantor_paint::object_fit_size(100, 100, c.intrinsic, c.fit);
        EXPECT_EQ(r.width, c.expected.width) << static_cast<int>(c.fit);
        EXPECT_EQ(r.height, c.expected.height) << static_cast<int>(c.fit);
    }
    // Content without an intrinsic size takes the size of the box, even under contain.
    const FitSize none = vantor_paint::object_fit_size(100, 80, std::nullopt, ObjectFit::Contain);
    EXPECT_EQ(none.width, 100);
    EXPECT_EQ(none.height, 80);
}

TEST(ReplacedContent, ImagesAreFittedIntoTheContentBoxAndClippedToThePaddingBox) {
    struct Case {
        css_engine::ObjectFit fit;
        css_engine::ImageRendering rendering;
        // The content box starts at (15, 10) on the page: the box's place plus 5 of padding.
        // Contain halves the image to 100 by 50 and puts half of the spare 50 above it, so y = 10
        // + 25 = 35. Cover keeps 200 by 100, and half of the 100 overflow goes to the left: x = 15
        // - 50 = -35.
        Affine2D transform;
        pictorel::ImageQuality quality;
    };
    const Case cases[] = {
        // 200 by 100 pixels into a 100 by 100 content box at (5, 5): centred by the default 50% 50%.
        {css_engine::ObjectFit::Contain,
         css_engine::ImageRendering::Auto,
         {{0.5, 0, 0, 0.5, 15, 35}},
         pictorel::ImageQuality::Smooth},
        {css_engine::ObjectFit::Cover,
         css_engine::ImageRendering::Pixelated,
         {{1, 0, 0, 1, -35, 10}},
         pictorel::ImageQuality::Nearest},
    };
    for (const Case& c : cases) {
        TestDocument t;
        const auto img =
            t.add(t.body, "img", paint_test::with_padding(box(10, 5, 110, 110), 5), [&](Style& s) {
                s.misc.mut().object_fit = c.fit;
                s.ui.mut().image_rendering = c.rendering;
            });
        vantor_dom::ImageSpecificData data;
        // Four bytes per pixel; the contents stay zero because the test looks at geometry and
        // paint settings, not at pixels.
        data.image = std::make_unique<vantor_dom::ImageData>(vantor_dom::RasterImageData{
            200, 100, support::SharedBytes(std::vector<std::uint8_t>(200 * 100 * 4))});
        t.node(img).expect_element_data().special_data = std::move(data);
        const RecordingScenePainter scene = paint(t);
        const Op* image = nullptr;
        for (const Op* op : scene.fills()) {
            if (std::holds_alternative<pictorel::ImagePaint>(op->brush)) {
                image = op;
            }
        }
        ASSERT_NE(image, nullptr);
        // The filled rectangle is in image pixels, and fitting is left entirely to the transform.
        EXPECT_EQ(*image->rect_shape(), (geometry::Rect{0, 0, 200, 100}));
        EXPECT_EQ(image->transform, c.transform);
        EXPECT_EQ(std::get<pictorel::ImagePaint>(image->brush).quality, c.quality);
        EXPECT_EQ(std::get<pictorel::ImagePaint>(image->brush).x_extend, pictorel::Extend::Repeat);
        // A raster image clips its content to the padding box.
        const std::string trace = scene.trace();
        // The clip has to be the operation directly before the image fill, so the fill's index is
        // used to look one step back.
        const std::size_t at = static_cast<std::size_t>(image - scene.ops.data());
        EXPECT_EQ(trace[at - 1], 'C');
        // The clip path is in the element's own coordinates. Without a border the padding box is
        // the whole 110 by 110 box, so an image under cover may show in the padding.
        EXPECT_EQ(scene.ops[at - 1].path()->bounding_box(), (geometry::Rect{0, 0, 110, 110}));
    }
}

// Paints the same SVG under contain and cover and expects one result for both.
TEST(ReplacedContent, SvgImagesAreAlwaysContained) {
    auto tree =
        svg_tree::parse(std::string_view("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                                         "<rect width='20' height='10' fill='red'/></svg>"),
                        svg_tree::Options{});
    ASSERT_TRUE(tree);
    // Cover would need a factor of 10 to fill the 100 by 100 content box from 20 by 10; getting
    // the factor 5 in both passes shows that object-fit has no effect here.
    for (css_engine::ObjectFit fit : {css_engine::ObjectFit::Contain, css_engine::ObjectFit::Cover}) {
        TestDocument t;
        const auto img = t.add(t.body, "img", paint_test::with_padding(box(10, 5, 110, 110), 5),
                               [&](Style& s) { s.misc.mut().object_fit = fit; });
        vantor_dom::ImageSpecificData data;
        // The tree is copied, not moved, since the second pass needs it again.
        data.image = std::make_unique<vantor_dom::ImageData>(*tree);
        t.node(img).expect_element_data().special_data = std::move(data);
        const RecordingScenePainter scene = paint(t);
        const Op* red = nullptr;
        for (const Op* op : scene.fills()) {
            // The SVG's rectangle is pure red, which identifies its fill among those of the page.
            if (const auto* c = std::get_if<pictorel::RgbaColor>(&op->brush);
                c && *c == pictorel::RgbaColor{1, 0, 0, 1}) {
                red = op;
            }
        }
        ASSERT_NE(red, nullptr);
        // 20 x 10 into the 100 x 100 content box at (5, 5): 100 x 50, centred vertically.
        EXPECT_EQ(red->transform, (Affine2D{{5, 0, 0, 5, 15, 35}}));
    }
}

// Gives a bordered element an SVG background and checks where two corners of the picture land.
TEST(ReplacedContent, SvgBackgroundsSitOnThePaddingBox) {
    auto tree =
        svg_tree::parse(std::string_view("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                                         "<rect width='20' height='10' fill='red'/></svg>"),
                        svg_tree::Options{});
    ASSERT_TRUE(tree);
    TestDocument t;
    const auto div = t.add(t.body, "div", paint_test::with_border(box(10, 5, 100, 100), 4), [&](Style& s) {
        css_engine::Image image;
        image.kind = css_engine::Image::Kind::Url;
        image.url = "a.svg";
        s.background.mut().images = {image};
    });
    auto& element = t.node(div).expect_element_data();
    // The style names the image by URL and the element holds the loaded result, so both are given
    // the same name and the load status is set to Ok.
    element.background_images.push_back(vantor_dom::BackgroundImageData{
        std::make_shared<const std::string>("a.svg"), vantor_dom::ImageLoadStatus::Ok, *tree});
    const RecordingScenePainter scene = paint(t, 2.0);
    const Op* red = nullptr;
    for (const Op* op : scene.fills()) {
        if (const auto* c = std::get_if<pictorel::RgbaColor>(&op->brush);
            c && *c == pictorel::RgbaColor{1, 0, 0, 1}) {
            red = op;
        }
    }
    ASSERT_NE(red, nullptr);
    // Its own size (auto), at the padding box's corner past the 4 px border, at scale 2.
    EXPECT_EQ(red->transform.apply({0, 0}), (geometry::Point{(10 + 4) * 2, (5 + 4) * 2}));
    // The corners map to (28, 18) and (68, 38), so 20 by 10 becomes 40 by 20 device pixels.
    // Checking two points covers both place and scale, however the transform was put together.
    EXPECT_EQ(red->transform.apply({20, 10}), (geometry::Point{(10 + 4 + 20) * 2, (5 + 4 + 10) * 2}));
}

// A canvas is recorded as a custom paint that carries its source id, its size in device pixels and
// the scale, with the position left to the transform.
TEST(ReplacedContent, CanvasesAskTheirSourceAtTheContentBoxSize) {
    TestDocument t;
    // The fractional width is chosen so that truncating and rounding up would give different pixel
    // counts.
    const auto canvas =
        t.add(t.body, "canvas", paint_test::with_border(box(4, 4, 64.7f, 32), 2), [](Style&) {});
    t.node(canvas).expect_element_data().special_data = vantor_dom::CanvasData{42};
    const RecordingScenePainter scene = paint(t, 1.5);
    const Op* fill = nullptr;
    for (const Op* op : scene.fills()) {
        if (std::holds_alternative<pictorel::CustomPaint>(op->brush)) {
            fill = op;
        }
    }
    ASSERT_NE(fill, nullptr);
    const auto& custom = std::get<pictorel::CustomPaint>(fill->brush);
    EXPECT_EQ(custom.source_id, 42u);
    EXPECT_EQ(custom.width, 91u);  // (64.7 - 4) x 1.5 = 91.05, truncated
    // (32 - 4) x 1.5 = 42 exactly; that it equals the source id is a coincidence.
    EXPECT_EQ(custom.height, 42u);
    EXPECT_EQ(custom.scale, 1.5);
    // The border of 2 is added to the position before scaling: (4 + 2) x 1.5 = 9 on both axes.
    EXPECT_EQ(fill->transform, Affine2D::translate(9, 9));
}

// Covers a bullet character and a numbered string, which differ in the gap kept between marker and
// text.
TEST(ReplacedContent, OutsideMarkersEndLeftOfTheContentBoxOnTheFirstBaseline) {
    for (const bool bullet : {true, false}) {
        TestDocument t;
        const auto li = t.add(t.body, "li", paint_test::with_padding(box(40, 0, 200, 40), 10), [](Style&) {});
        const rich_text::TextLayout& item = t.set_text(li, "Item", 1.0);
        auto fonts = t.doc.font_context().lock();
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        style.brush = li;
        style.font_size = 10;
        auto marker = std::make_unique<rich_text::TextLayout>(rich_text::layout_plain_text(
            *fonts, t.doc.layout_context(), bullet ? "\u2022" : "1. ", style, 1.0f));
        // Width and baseline have to be read now, because the marker layout is moved into the list
        // item below.
        const float marker_width = marker->width();
        // The distance the marker must drop for its first baseline to meet that of the item's
        // first line; it is negative if the marker's baseline is the lower one.
        const float baseline_gap = item.lines()[0].metrics.baseline - marker->lines()[0].metrics.baseline;
        vantor_dom::ListMarker kind = bullet ? vantor_dom::ListMarker{vantor_dom::MarkerChar{U'\u2022'}}
                                             : vantor_dom::ListMarker{vantor_dom::MarkerString{"1. "}};
        t.node(li).expect_element_data().list_item_data.emplace(kind,
                                                                vantor_dom::MarkerOutside{std::move(marker)});
        const RecordingScenePainter scene = paint(t);
        const auto glyphs = scene.of_kind(Op::Kind::Glyphs);
        ASSERT_EQ(glyphs.size(), 2u);  // the item's text, then the marker
        // The content box begins at 50 and the marker ends there. A bullet stands a further 8 to
        // the left, while the string "1. " gets no extra gap, as it brings its own trailing space.
        EXPECT_FLOAT_EQ(glyphs[1]->transform.c[4], 40 + 10 - marker_width - (bullet ? 8 : 0));
        EXPECT_FLOAT_EQ(glyphs[1]->transform.c[5], 10 + baseline_gap);
    }
}

// The flag is set by hand without giving the node any text layout, a state the painter must refuse
// by ending the process. The death test runs the paint in a child process and matches the message
// as part of its error output.
TEST(ReplacedContent, InlineRootWithoutLayoutStops) {
    TestDocument t;
    const auto p = t.add(t.body, "p", box(0, 0, 10, 10), [](Style&) {});
    t.node(p).flags |= vantor_dom::kFlagInlineRoot;
    EXPECT_DEATH(paint(t),
                 "Tried to render node marked as inline root that does not have an inline layout: ");
}

// A scrolled element's own content and its children move together, by the scroll offset in
// device pixels, at any scale.
TEST(Scaling, ScrolledContentMovesWithItsChildren) {
    for (const double scale : {1.0, 1.5}) {
        TestDocument t;
        const auto pane = t.add(t.body, "div", paint_test::with_padding(box(0, 0, 200, 100), 4),
                                [](Style& s) { s.box.mut().overflow_y = css_engine::Overflow::Auto; });
        // Pure red makes this child easy to find among the fills by its red channel.
        t.add(pane, "div", box(4, 30, 50, 50), [](Style& s) { s.background.mut().color = rgb(255, 0, 0); });
        // The text is laid out at the same scale it is painted at.
        t.set_text(pane, "Line", scale);
        // Repaints on each call, so calling it before and after the scroll change gives comparable
        // positions. It returns plain numbers because the scene and its operations end with the
        // call.
        auto positions = [&] {
            const RecordingScenePainter scene = paint(t, scale);
            const Op* child = nullptr;
            for (const Op* op : scene.fills()) {
                if (op->solid() && op->solid()->r == 1) {
                    child = op;
                }
            }
            return std::pair{child->transform.c[5], scene.of_kind(Op::Kind::Glyphs).at(0)->transform.c[5]};
        };
        const auto [child_before, text_before] = positions();
        // The scroll offset is in CSS pixels: 10 moves both child and text up by 10 device pixels
        // at scale 1 and by 15 at scale 1.5.
        t.node(pane).scroll_y = 10;
        const auto [child_after, text_after] = positions();
        EXPECT_DOUBLE_EQ(child_before - child_after, 10 * scale);
        EXPECT_DOUBLE_EQ(text_before - text_after, 10 * scale);
    }
}

// Embeds one document in another and finds the guest's root background to see where the guest was
// placed.
TEST(Scaling, SubDocumentsSitInTheContentBoxAtAnyScale) {
    for (const double scale : {1.0, 2.0}) {
        TestDocument host;
        const auto frame =
            host.add(host.body, "iframe", paint_test::with_padding(box(20, 30, 100, 80), 10), [](Style&) {});
        TestDocument guest;
        // The unusual blue value serves as a marker to search for in the recorded fills.
        guest.set_style(guest.html, [](Style& s) { s.background.mut().color = rgb(0, 0, 77); });
        // The host takes over the guest document here, so the guest has to be fully styled before
        // this move.
        host.node(frame).expect_element_data().special_data =
            vantor_dom::SubDocumentData{std::move(guest.owned)};
        const RecordingScenePainter scene = paint(host, scale);
        const Op* viewport = nullptr;
        for (const Op* op : scene.fills()) {
            // The channel is stored as a fraction of 255, so it is scaled back and rounded before
            // the comparison.
            if (op->solid() && std::lround(op->solid()->b * 255) == 77) {
                viewport = op;
                break;
            }
        }
        ASSERT_NE(viewport, nullptr);
        // The position is read from the rectangle itself, without applying the operation's
        // transform: (30, 40) at scale 1 and (60, 80) at scale 2.
        const geometry::Rect r = *viewport->rect_shape();
        EXPECT_DOUBLE_EQ(r.x0, 30 * scale);  // (20 + 10) CSS px
        EXPECT_DOUBLE_EQ(r.y0, 40 * scale);
        // The guest's viewport is the content box, 80 by 60 CSS px; its root is 800 by 600.
        EXPECT_DOUBLE_EQ(r.width(), 800 * scale);
    }
}

}  // namespace

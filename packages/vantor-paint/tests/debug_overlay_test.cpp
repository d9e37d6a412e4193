// The layout outlines and the node-inspection overlay, checked on the recorded operations.
#include <gtest/gtest.h>

#include <cmath>

#include "box_layout/style.hpp"
#include "recording_scene_painter.hpp"
#include "test_document.hpp"
#include "vantor_paint/document_painter.hpp"

namespace {

using paint_test::box;
using paint_test::Op;
using paint_test::RecordingScenePainter;
using paint_test::TestDocument;
using vantor_paint::DocumentPainter;

// Viewport fixed at 800 by 600. `x` and `y` shift the whole document in CSS pixels before scaling:
// the scroll test passes x = 1 and its box lands 1 CSS pixel further right.
RecordingScenePainter paint(const TestDocument& t, double scale = 1.0, double x = 0, double y = 0) {
    RecordingScenePainter scene;
    DocumentPainter(t.doc, scale, 800, 600, x, y).paint_scene(scene);
    return scene;
}

// Replaces the node's whole layout style, so whatever it held before is lost and only `display` is
// set.
void set_display(TestDocument& t, paint_test::NodeId id, box_layout::Display display) {
    t.node(id).layout_style = std::make_unique<box_layout::LayoutStyle>();
    t.node(id).layout_style->display = display;
}

// The fills in one overlay colour (alpha 128/255 tells them from the document's own).
std::vector<geometry::Rect> overlay_fills(const RecordingScenePainter& scene, int r, int g, int b) {
    std::vector<geometry::Rect> out;
    for (const Op* op : scene.fills()) {
        const pictorel::RgbaColor* c = op->solid();
        // Channels are rounded back to bytes before comparing, which keeps float error out of the
        // match; a fill without a solid brush is skipped.
        if (c != nullptr && std::lround(c->a * 255) == 128 && std::lround(c->r * 255) == r &&
            std::lround(c->g * 255) == g && std::lround(c->b * 255) == b) {
            out.push_back(*op->rect_shape());
        }
    }
    return out;
}

// Overlapping pieces would count twice, so a ring's total fits its expected area only when no
// piece is missing or doubled.
double area(const std::vector<geometry::Rect>& rects) {
    double sum = 0;
    for (const geometry::Rect& r : rects) {
        sum += (r.x1 - r.x0) * (r.y1 - r.y0);
    }
    return sum;
}

// A flex container at (10, 20) holding a block at (5, 6) with border, padding and margin.
struct Fixture {
    TestDocument t;
    paint_test::NodeId flex = 0;
    paint_test::NodeId item = 0;
    Fixture() {
        flex = t.add(t.body, "div", box(10, 20, 300, 200), [](paint_test::Style&) {});
        // Border 2 and padding 3 inside 100 by 50 leave a padding box of 96 by 46 and a content
        // box of 90 by 40.
        vantor_dom::NodeLayout layout =
            paint_test::with_padding(paint_test::with_border(box(5, 6, 100, 50), 2), 3);
        // Margin 4 on each side makes the outermost box 108 by 58.
        layout.margin = {4, 4, 4, 4};
        item = t.add(flex, "p", layout, [](paint_test::Style&) {});
        set_display(t, t.html, box_layout::Display::Block);
        set_display(t, t.body, box_layout::Display::Block);
        set_display(t, flex, box_layout::Display::Flex);
        set_display(t, item, box_layout::Display::Block);
    }
};

}  // namespace

TEST(DebugOverlay, NothingIsDrawnWhileBothFlagsAreOff) {
    Fixture f;
    // A node is hovered on purpose, so that the missing overlay is owed to the flag and not to an
    // empty hover.
    f.t.doc.hover_node_id = f.item;
    const RecordingScenePainter scene = paint(f.t);
    EXPECT_TRUE(scene.of_kind(Op::Kind::Stroke).empty());
    EXPECT_TRUE(overlay_fills(scene, 66, 144, 245).empty());
}

TEST(DebugOverlay, LayoutOutlinesTellTheLayoutKindOneCssPixelWide) {
    for (const double scale : {1.0, 2.0}) {
        Fixture f;
        f.t.doc.layout_outlines_enabled = true;
        const RecordingScenePainter scene = paint(f.t, scale);
        const std::vector<const Op*> strokes = scene.of_kind(Op::Kind::Stroke);
        // Must stop here on a mismatch, since the strokes are indexed up to 3 below.
        ASSERT_EQ(strokes.size(), 4u);  // html, body, the flex container, its child
        const struct {
            std::size_t index;
            pictorel::RgbaColor color;
            geometry::Rect rect;
        } expected[] = {{2, {0, 1, 0, 1}, {0, 0, 300 * scale, 200 * scale}},
                        {3, {1, 0, 0, 1}, {0, 0, 100 * scale, 50 * scale}}};
        for (const auto& e : expected) {
            const Op& op = *strokes[e.index];
            EXPECT_EQ(*op.solid(), e.color);
            EXPECT_EQ(op.stroke.width, scale);
            EXPECT_EQ(op.stroke.join, pictorel::Join::Round);
            EXPECT_EQ(op.stroke.start_cap, pictorel::Cap::Round);
            EXPECT_EQ(*op.rect_shape(), e.rect);
        }
        // Coefficient 4 is the horizontal translation: container 10 plus child 5, so 30 at scale
        // 2.
        EXPECT_EQ(strokes[3]->transform.c[4], (10 + 5) * scale) << "drawn in the element's own frame";
    }
}

TEST(DebugOverlay, BoxModelOfTheHoveredNodeMovesWithItsContainersScroll) {
    Fixture f;
    f.t.doc.node_inspection_enabled = true;
    f.t.doc.hover_node_id = f.item;
    // The container's scroll lifts the child from y = 26 to 19.
    f.t.node(f.flex).scroll_y = 7;
    f.t.node(f.item).scroll_x = 50;  // its own scroll moves only its content
    const double scale = 2;
    const RecordingScenePainter scene = paint(f.t, scale, 1, 0);

    // Border box at (1 + 10 + 5, 20 + 6 - 7) = (16, 19) CSS pixels.
    const auto content = overlay_fills(scene, 66, 144, 245);
    ASSERT_EQ(content.size(), 1u);
    // Border and padding inset the content by 5, which at scale 2 gives (42, 48) to (222, 128).
    EXPECT_EQ(content[0], (geometry::Rect{(16 + 5) * scale, (19 + 5) * scale, (16 + 5 + 90) * scale,
                                          (19 + 5 + 40) * scale}));
    const auto padding = overlay_fills(scene, 81, 144, 66);
    const auto border = overlay_fills(scene, 245, 66, 66);
    const auto margin = overlay_fills(scene, 249, 204, 157);
    ASSERT_EQ(padding.size(), 8u);
    ASSERT_EQ(border.size(), 8u);
    ASSERT_EQ(margin.size(), 8u);
    EXPECT_EQ(border[0], (geometry::Rect{16 * scale, 19 * scale, 18 * scale, 21 * scale}))
        << "top-left corner";
    // Each ring covers exactly its outer box less its inner one.
    EXPECT_DOUBLE_EQ(area(padding), (96.0 * 46 - 90.0 * 40) * scale * scale);
    // Here (5000 - 4416) * 4 = 2336 device pixels; the margin ring below comes to (6264 - 5000) *
    // 4 = 5056.
    EXPECT_DOUBLE_EQ(area(border), (100.0 * 50 - 96.0 * 46) * scale * scale);
    EXPECT_DOUBLE_EQ(area(margin), (108.0 * 58 - 100.0 * 50) * scale * scale);
    EXPECT_EQ(scene.ops.back().kind, Op::Kind::Fill) << "the overlay comes last";
}

TEST(DebugOverlay, AHoveredIdThatNamesNoNodeStops) {
    Fixture f;
    f.t.doc.node_inspection_enabled = true;
    // The fixture holds only a handful of nodes, so this id names none of them. The lookup ends
    // the process, hence a death test that matches the message.
    f.t.doc.hover_node_id = 4242;
    EXPECT_DEATH(paint(f.t), "invalid key");
}

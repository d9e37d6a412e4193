// The frame and the paint order of nodes, checked on the recorded operations.
#include <gtest/gtest.h>

#include "recording_scene_painter.hpp"
#include "test_document.hpp"
#include "vantor_paint/document_painter.hpp"

namespace {

using paint_test::box;
using paint_test::Op;
using paint_test::RecordingScenePainter;
using paint_test::rgb;
using paint_test::Style;
using paint_test::TestDocument;
using vantor_paint::DocumentPainter;

// Paints the document through the full frame path. The scale applies to CSS lengths, while w and h
// are already device pixels; x and y are an offset in CSS pixels.
RecordingScenePainter paint(const TestDocument& t, double scale = 1.0, std::uint32_t w = 800,
                            std::uint32_t h = 600, double x = 0, double y = 0) {
    RecordingScenePainter scene;
    DocumentPainter(t.doc, scale, w, h, x, y).paint_scene(scene);
    return scene;
}

// Captures the colour by value, because the returned function is called after the argument has
// gone.
auto background(css_engine::Color c) {
    return [c](Style& s) { s.background.mut().color = c; };
}

// The visible solid fills, in order (the unstyled test body fills the viewport transparently).
std::vector<const Op*> visible_fills(const RecordingScenePainter& scene) {
    // The pointers refer to operations inside the scene, so the scene must outlive the list.
    std::vector<const Op*> out;
    for (const Op* op : scene.fills()) {
        // A fill whose brush is not a solid colour counts as visible, since there is no single
        // alpha to judge it by.
        if (op->solid() == nullptr || op->solid()->a > 0) {
            out.push_back(op);
        }
    }
    return out;
}

// Their colours as 0-255 red values (each test colours by red).
std::vector<int> fill_reds(const RecordingScenePainter& scene) {
    std::vector<int> out;
    for (const Op* op : visible_fills(scene)) {
        // Fills without a solid colour have no red value and are skipped, so this list can be
        // shorter than visible_fills.
        if (const auto* c = op->solid()) {
            out.push_back(static_cast<int>(std::lround(c->r * 255)));
        }
    }
    return out;
}

TEST(Frame, DocumentWaitingForResourcesPaintsNothingAtAll) {
    TestDocument t;
    t.set_style(t.body, background(rgb(255, 0, 0)));
    // One pending request is enough to hold back the whole frame, including the viewport's
    // background. Once the set is empty, the same document paints.
    t.doc.outstanding_requests.insert(7);
    EXPECT_TRUE(paint(t).ops.empty());
    t.doc.outstanding_requests.clear();
    EXPECT_FALSE(paint(t).ops.empty());
}

TEST(Frame, ViewportTakesTheRootsBackgroundElseTheBodys) {
    struct Case {
        std::string name;
        std::optional<css_engine::Color> root, body;  // none: unstyled (transparent)
        bool body_named_body = true;
        bool body_styled = true;
        std::optional<int> viewport_red;  // none: no viewport fill
    };
    // An alpha of 0.00005 counts as no background, so the body's colour is taken with red 30. A
    // styled body without a colour still causes a fill, a transparent one with red 0. A body
    // renamed to another element, or one without a style, causes none.
    const Case cases[] = {
        {"body colour", std::nullopt, rgb(200, 0, 0), true, true, 200},
        {"root wins", rgb(10, 0, 255), rgb(200, 0, 0), true, true, 10},
        {"no body", std::nullopt, rgb(200, 0, 0), false, true, std::nullopt},
        {"body without style", std::nullopt, std::nullopt, true, false, std::nullopt},
        {"root nearly transparent", css_engine::Color::rgb(0, 0, 0, 0.00005f), rgb(30, 0, 0), true, true, 30},
        {"transparent body still fills", std::nullopt, std::nullopt, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument t;
        if (c.root) {
            t.set_style(t.html, background(*c.root));
        }
        if (c.body) {
            t.set_style(t.body, background(*c.body));
        }
        if (!c.body_named_body) {
            // Keeps the node, its place and its style, so the local name is the one thing that can
            // make the difference.
            t.node(t.body).expect_element_data().name.local = "main";
        }
        if (!c.body_styled) {
            t.node(t.body).style_data.reset();
        }
        const RecordingScenePainter scene = paint(t);
        // The viewport's fill is recognised as the first operation covering exactly the whole
        // viewport. Asking for the first one matters, as the background has to lie beneath
        // everything else.
        const bool viewport_fill = !scene.ops.empty() && scene.ops[0].kind == Op::Kind::Fill &&
                                   scene.ops[0].rect_shape() != nullptr &&
                                   *scene.ops[0].rect_shape() == geometry::Rect{0, 0, 800, 600};
        ASSERT_EQ(viewport_fill, c.viewport_red.has_value());
        if (c.viewport_red) {
            EXPECT_EQ(std::lround(scene.ops[0].solid()->r * 255), *c.viewport_red);
        }
    }
}

TEST(Frame, ViewportFillCoversTheRootAndTheViewportInDevicePixels) {
    struct Case {
        double scale;
        float root_width;
        std::uint32_t width;
        double x;
        geometry::Rect rect;
    };
    // Each side takes the larger of the root's size times the scale and the viewport's size. In
    // the last case 100 * 1.5 = 150 is less than 200, so the width is 200, starting at 10 * 1.5 =
    // 15 and ending at 215.
    const Case cases[] = {
        {1.0, 300, 800, 0, {0, 0, 800, 600}},
        {2.0, 300, 800, 0, {0, 0, 800, 1200}},   // 300 CSS px are 600 device px: the viewport is wider
        {2.0, 500, 800, 0, {0, 0, 1000, 1200}},  // 500 CSS px are 1000 device px
        {1.5, 100, 200, 10, {15, 0, 215, 900}},  // drawn 10 CSS px in
    };
    for (const Case& c : cases) {
        TestDocument t;
        t.set_style(t.html, background(rgb(9, 9, 9)));
        t.node(t.html).final_layout.size.width = c.root_width;
        const RecordingScenePainter scene = paint(t, c.scale, c.width, 600, c.x, 0);
        ASSERT_NE(scene.ops.at(0).rect_shape(), nullptr);
        EXPECT_EQ(*scene.ops[0].rect_shape(), c.rect) << c.scale << " " << c.root_width;
    }
}

TEST(Frame, StackingContextsPaintNegativeThenInFlowThenNonNegative) {
    // The elements are added in the order 1, 2, 3, 4, so the expected order 3, 1, 2, 4 cannot come
    // from document order.
    TestDocument t;
    const auto a = t.add(t.body, "div", box(0, 0, 10, 10), background(rgb(1, 0, 0)));
    const auto b = t.add(t.body, "div", box(0, 0, 10, 10), background(rgb(2, 0, 0)));
    const auto c = t.add(t.body, "div", box(5, 6, 10, 10), background(rgb(3, 0, 0)));
    const auto d = t.add(t.body, "div", box(0, 0, 10, 10), background(rgb(4, 0, 0)));
    // Positioned children leave the in-flow list and sit in the stacking context.
    t.node(t.body).paint_children = std::vector<vantor_dom::NodeId>{b};
    auto& stacking = t.node(t.body).stacking_context = std::make_unique<vantor_dom::StackingContext>();
    // An entry holds the node, its offset in x and y, and its z-index. The list is sorted by
    // z-index, and negative_split is the number of entries below 0: the first two paint before the
    // in-flow children, the rest after them.
    stacking->children = {{c, 100, 200, -2}, {a, 0, 0, -1}, {d, 0, 0, 0}};
    stacking->negative_split = 2;
    const RecordingScenePainter scene = paint(t);
    EXPECT_EQ(fill_reds(scene), (std::vector<int>{3, 1, 2, 4}));
    // An entry is placed from the stacking root's position plus its offset.
    EXPECT_EQ(visible_fills(scene)[0]->transform, geometry::Affine2D::translate(105, 206));
}

// setup changes a plain parent and child before painting; the two flags say whose own background
// must then appear.
struct SkipCase {
    std::string name;
    std::function<void(TestDocument&, vantor_dom::NodeId parent, vantor_dom::NodeId child)> setup;
    bool parent_painted;
    bool child_painted;
};

css_engine::TransformFunction translate_y(float px) {
    return {
        css_engine::TransformFunction::Kind::TranslateY, {css_engine::LengthPct::from_px(px)}, {}, nullptr};
}

TEST(Frame, SkipRulesLeaveOutWholeSubtrees) {
    // Gives the node its colour again along with the change under test, since the expectations
    // find the parent by red 50 and the child by red 60. The parent is told by its node id 3,
    // which the loop asserts.
    auto style_of = [](TestDocument& t, vantor_dom::NodeId id, const std::function<void(Style&)>& more) {
        t.set_style(id, [&](Style& s) {
            s.background.mut().color = rgb(id == 3 ? 50 : 60, 0, 0);
            more(s);
        });
    };
    const SkipCase cases[] = {
        {"plain", [](TestDocument&, auto, auto) {}, true, true},
        {"display none",
         [](TestDocument& t, auto p, auto) { t.node(p).display_kind.outer = vantor_dom::DisplayOuter::None; },
         false, false},
        {"no style", [](TestDocument& t, auto p, auto) { t.node(p).style_data.reset(); }, false, false},
        {"opacity 0 hides opaque children",
         [&](TestDocument& t, auto p, auto) {
             // The child keeps an opacity of 1, but it belongs to the parent's group and vanishes
             // with it.
             style_of(t, p, [](Style& s) { s.effects.mut().opacity = 0; });
         },
         false, false},
        {"visibility hidden hides visible children",
         [&](TestDocument& t, auto p, auto) {
             // The child's style does not ask to be hidden; the whole subtree is left out at the
             // parent.
             style_of(t, p, [](Style& s) { s.ui.mut().visibility = css_engine::Visibility::Hidden; });
         },
         false, false},
        {"collapse",
         [&](TestDocument& t, auto, auto c) {
             style_of(t, c, [](Style& s) { s.ui.mut().visibility = css_engine::Visibility::Collapse; });
         },
         true, false},
        {"hidden input",
         [](TestDocument& t, auto p, auto) {
             t.node(p).expect_element_data().name.local = "input";
             t.node(p).expect_element_data().attrs.set(vantor_dom::QualName::plain("type"), "hidden");
         },
         false, false},
        {"type is compared exactly",
         [](TestDocument& t, auto p, auto) {
             // The attribute value has to be "hidden" in lower case, so this input and its child
             // are painted as usual.
             t.node(p).expect_element_data().name.local = "input";
             t.node(p).expect_element_data().attrs.set(vantor_dom::QualName::plain("type"), "Hidden");
         },
         true, true},
        {"one pixel below the viewport",
         [](TestDocument& t, auto p, auto) { t.node(p).final_layout.location.y = 601; }, false, false},
        {"starting at the bottom edge",
         [](TestDocument& t, auto p, auto) { t.node(p).final_layout.location.y = 600; }, true, true},
        {"above the viewport",
         [](TestDocument& t, auto p, auto) { t.node(p).final_layout.location.y = -101; }, false, false},
        {"above, but its content reaches in",
         [](TestDocument& t, auto p, auto) {
             t.node(p).final_layout.location.y = -101;
             // The content then ends at -101 + 102 = 1, just inside the viewport, so the parent is
             // not culled. The child ends at -101 + 10 = -91 and is.
             t.node(p).final_layout.content_size.height = 102;
         },
         true, false},  // the child itself lies above
        // The layout's boxes know nothing of transforms: a box that lies wholly below the viewport
        // holds a child that a transform draws inside it, unless the box clips it away. The box
        // itself stays out of view and is not drawn.
        {"below, but a transform draws its child inside",
         [&](TestDocument& t, auto p, auto c) {
             t.node(p).final_layout.location.y = 601;
             // The child's box lies at 601 and is drawn at 601 - 200 = 401, inside the viewport of
             // 600.
             style_of(t, c, [](Style& s) { s.effects.mut().transform = {translate_y(-200)}; });
         },
         false, true},
        {"below, with a child a transform moves further down",
         [&](TestDocument& t, auto p, auto c) {
             t.node(p).final_layout.location.y = 601;
             // 601 + 200 = 801, so the transform does not bring the child into view.
             style_of(t, c, [](Style& s) { s.effects.mut().transform = {translate_y(200)}; });
         },
         false, false},
        {"below, clipping what a transform draws inside",
         [&](TestDocument& t, auto p, auto c) {
             t.node(p).final_layout.location.y = 601;
             // Clipping on the y axis means the child cannot show outside the parent's box, and
             // that box lies below the viewport.
             style_of(t, p, [](Style& s) { s.box.mut().overflow_y = css_engine::Overflow::Hidden; });
             style_of(t, c, [](Style& s) { s.effects.mut().transform = {translate_y(-200)}; });
         },
         false, false},
        // Turned a quarter about its corner, the box above the viewport brings what overflows it
        // to the right down into view.
        {"above, turned so that its overflow comes inside",
         [&](TestDocument& t, auto p, auto c) {
             // The parent spans y from -150 to -50 untransformed. Turned about its corner, a point
             // (x, y) in it goes to (300 - y, x - 150). The child at x 200 to 210 therefore lands
             // at y 50 to 60, in view.
             t.node(p).final_layout.location = {300, -150};
             t.node(p).final_layout.content_size.width = 210;
             t.node(c).final_layout.location.x = 200;
             style_of(t, p, [](Style& s) {
                 s.effects.mut().transform = {
                     {css_engine::TransformFunction::Kind::Rotate, {}, {90}, nullptr}};
                 s.effects.mut().transform_origin_x = css_engine::LengthPct::from_px(0);
                 s.effects.mut().transform_origin_y = css_engine::LengthPct::from_px(0);
             });
         },
         true, true},  // its own box is out of view, but it is culled as a whole
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument t;
        const auto parent = t.add(t.body, "div", box(0, 0, 100, 100), background(rgb(50, 0, 0)));
        const auto child = t.add(parent, "div", box(0, 0, 10, 10), background(rgb(60, 0, 0)));
        // style_of picks the colour by this id, so a change in how TestDocument numbers its nodes
        // has to fail here and not as a wrong colour.
        ASSERT_EQ(parent, 3u);
        c.setup(t, parent, child);
        const std::vector<int> reds = fill_reds(paint(t));
        // Counts exactly one fill, so a node painted twice fails as well as one that is missing.
        EXPECT_EQ(std::count(reds.begin(), reds.end(), 50) == 1, c.parent_painted);
        EXPECT_EQ(std::count(reds.begin(), reds.end(), 60) == 1, c.child_painted);
    }
}

TEST(Frame, EmptyClippingBoxPaintsNothingWhileAVisibleOneShowsItsOutline) {
    // Clipping along one axis is enough to leave out an empty box together with its outline.
    // Without clipping, the outline is drawn around the empty box as one fill.
    for (const bool hidden : {true, false}) {
        TestDocument t;
        t.add(t.body, "div", box(10, 10, 0, 0), [hidden](Style& s) {
            s.outline.mut().style = css_engine::BorderStyle::Solid;
            s.outline.mut().width = 2;
            s.outline.mut().color = rgb(0, 200, 0);
            if (hidden) {
                s.box.mut().overflow_x = css_engine::Overflow::Hidden;
            }
        });
        EXPECT_EQ(visible_fills(paint(t)).size(), hidden ? 0u : 1u);
    }
}

TEST(Frame, TranslucentElementsPaintAsOneGroupThatCutsNothingAway) {
    TestDocument t;
    const auto group = t.add(t.body, "div", box(10, 20, 100, 50), [](Style& s) {
        s.effects.mut().opacity = 0.5f;
        s.outline.mut().style = css_engine::BorderStyle::Solid;
        s.outline.mut().width = 2;
        s.outline.mut().color = rgb(0, 0, 0);
    });
    t.add(group, "div", box(0, 0, 60, 50), background(rgb(255, 0, 0)));
    // The children overlap from x 30 to 60. As one group the blue covers the red there before the
    // opacity applies; with opacity applied to each child the red would show through.
    t.add(group, "div", box(30, 0, 60, 50), background(rgb(0, 0, 255)));
    const RecordingScenePainter scene = paint(t);
    // body's and the group's empty background layers each open a clip layer of their own.
    const std::string trace = scene.trace();
    // The trace has one letter per operation, so a position in it is also an index into scene.ops.
    const std::size_t layer = trace.find('L');
    ASSERT_NE(layer, std::string::npos);
    EXPECT_EQ(scene.ops[layer].alpha, 0.5f);
    // Its bounds are the viewport's: what overflows the box shows, at the group's opacity.
    EXPECT_EQ(scene.ops[layer].transform, geometry::Affine2D::identity());
    ASSERT_NE(scene.ops[layer].rect_shape(), nullptr);
    EXPECT_EQ(*scene.ops[layer].rect_shape(), (geometry::Rect{0, 0, 800, 600}));
    // The outline, the group's own empty layer, then both children (colour, empty layer), then
    // the group closes.
    EXPECT_EQ(trace.substr(layer), "LFCPFCPFCPP");
}

TEST(Frame, OnceTheLayerBudgetIsSpentLayersAreDroppedButContentStays) {
    TestDocument t;
    // An unstyled element still opens a clip layer for its empty background layer, so 1100 of them
    // use up the budget before the last element is reached.
    for (int i = 0; i < 1100; ++i) {
        t.add(t.body, "div", box(0, 0, 1, 1), [](Style&) {});
    }
    // Asks for an opacity group and for clipping, both of which need a layer, at a point where
    // none is left.
    const auto translucent = t.add(t.body, "div", box(0, 0, 10, 10), [](Style& s) {
        s.effects.mut().opacity = 0.5f;
        s.box.mut().overflow_x = css_engine::Overflow::Hidden;
        s.background.mut().color = css_engine::Color::rgb(1, 0, 0);
    });
    (void)translucent;
    RecordingScenePainter scene;
    // Named here instead of using paint(), so that its layer count can be read afterwards.
    DocumentPainter painter(t.doc, 1.0, 800, 600, 0, 0);
    painter.paint_scene(scene);
    const std::size_t pushes =
        scene.of_kind(Op::Kind::PushLayer).size() + scene.of_kind(Op::Kind::PushClipLayer).size();
    EXPECT_EQ(pushes, 1025u);
    EXPECT_EQ(painter.layers_pushed(), 1025u);
    // A layer that was not pushed must not be popped either. One pop too many would close a layer
    // that belongs to an ancestor.
    EXPECT_EQ(scene.of_kind(Op::Kind::PopLayer).size(), pushes);
    EXPECT_TRUE(scene.of_kind(Op::Kind::PushLayer).empty());  // the translucent element got no group
    EXPECT_EQ(fill_reds(scene).back(), 255);                  // yet it is painted
}

}  // namespace

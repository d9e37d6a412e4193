#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_document.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_paint/element_paint_context.hpp"

namespace {

using paint_test::box;
using paint_test::Style;
using paint_test::TestDocument;
using vantor_paint::ElementPaintContext;

ElementPaintContext context_of(TestDocument& t, vantor_dom::NodeId id, vantor_paint::DocumentPainter& painter,
                               double x, double y) {
    return ElementPaintContext::make(painter, t.node(id), t.node(id).final_layout, x, y);
}

TEST(ElementPaintContext, BoxInDevicePixelsWithPercentRadii) {
    TestDocument t;
    const auto div =
        t.add(t.body, "div", paint_test::with_padding(paint_test::with_border(box(0, 0, 100, 40), 2), 3),
              [](Style& s) {
                  const css_engine::CornerRadius half{css_engine::LengthPct::from_fraction(0.5f),
                                                      css_engine::LengthPct::from_fraction(0.5f)};
                  auto& b = s.border.mut();
                  b.top_left = b.top_right = b.bottom_right = b.bottom_left = half;
              });
    vantor_paint::DocumentPainter painter(t.doc, 2.0, 800, 600, 0, 0);
    const ElementPaintContext ctx = context_of(t, div, painter, 10, 20);
    EXPECT_EQ(ctx.frame.border_box, (geometry::Rect{0, 0, 200, 80}));
    EXPECT_EQ(ctx.frame.padding_box, (geometry::Rect{4, 4, 196, 76}));
    EXPECT_EQ(ctx.frame.content_box, (geometry::Rect{10, 10, 190, 70}));
    for (const auto& r : ctx.frame.radii) {
        EXPECT_EQ(r, (vantor_paint::CornerRadius{100, 40}));  // every ratio is 1: unchanged
    }
    EXPECT_EQ(ctx.transform, geometry::Affine2D::translate(20, 40));
}

TEST(ElementPaintContext, TransformsActAboutTheBorderBoxCorner) {
    struct Case {
        std::vector<css_engine::TransformFunction> list;
        double scale;
        geometry::Affine2D expected;
    };
    using K = css_engine::TransformFunction::Kind;
    const Case cases[] = {
        {{}, 1.5, {{1, 0, 0, 1, 15, 30}}},
        // translate(5px) at scale 2: five CSS pixels are ten device pixels.
        {{{K::TranslateX, {css_engine::LengthPct::from_px(5)}, {}, nullptr}}, 2.0, {{1, 0, 0, 1, 30, 40}}},
        // rotate(90deg): the box turns about its top-left corner, which stays where it was.
        {{{K::Rotate, {}, {90}, nullptr}}, 1.0, {{0, 1, -1, 0, 10, 20}}},
    };
    for (const Case& c : cases) {
        TestDocument t;
        const auto div =
            t.add(t.body, "div", box(0, 0, 100, 40), [&](Style& s) { s.effects.mut().transform = c.list; });
        vantor_paint::DocumentPainter painter(t.doc, c.scale, 800, 600, 0, 0);
        const ElementPaintContext ctx = context_of(t, div, painter, 10, 20);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(ctx.transform.c[i], c.expected.c[i], 1e-6) << i;
        }
    }
}

TEST(ElementPaintContext, NumericAttributesAreStrictDecimals) {
    struct Case {
        const char* text;  // null: no attribute
        double expected;
    };
    const Case cases[] = {
        {nullptr, -1}, {"", -1},    {" 5", -1},    {"5 ", -1},     {"five", -1},
        {"inf", -1},   {"nan", -1}, {"1e999", -1}, {"++5", -1},    {"0x10", -1},
        {"5", 5},      {"+5.0", 5}, {"0.5e1", 5},  {"-2.5", -2.5}, {"1E2", 100},
    };
    for (const Case& c : cases) {
        TestDocument t;
        const auto input = t.add(t.body, "input", box(0, 0, 10, 10), [](Style&) {});
        if (c.text != nullptr) {
            t.node(input).expect_element_data().attrs.set(vantor_dom::QualName::plain("max"), c.text);
        }
        vantor_paint::DocumentPainter painter(t.doc, 1.0, 800, 600, 0, 0);
        EXPECT_EQ(vantor_paint::numeric_attribute(context_of(t, input, painter, 0, 0), "max", -1), c.expected)
            << (c.text ? c.text : "(none)");
    }
}

TEST(ElementPaintContextDeathTest, TextNodesHaveNoContext) {
    TestDocument t;
    const auto text = t.doc.create_text_node("x");
    vantor_paint::DocumentPainter painter(t.doc, 1.0, 800, 600, 0, 0);
    EXPECT_DEATH(context_of(t, text, painter, 0, 0), "Not an element");
}

}  // namespace

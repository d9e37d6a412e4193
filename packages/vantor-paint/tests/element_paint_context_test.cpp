/*
 * Builds one-element documents and checks what ElementPaintContext::make derives from a node, its
 * layout, a position and the painter's scale. Layout and position go in as CSS pixels, while
 * boxes, radii and the transform come out in device pixels. The cases then cover CSS transforms
 * about their origin, the parsing of numeric attributes, and the refusal of nodes that are not
 * elements. The DocumentPainter is made once the document is set up, and the context is built from
 * both.
 */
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

// x and y are the element's position in CSS pixels, passed by hand here in place of a walk down
// the tree. The layout is the node's own, so styles and boxes must be set before this is called.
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
    // At scale 2 the 2 px border insets the padding box by 4, and border plus 3 px padding insets
    // the content box by 10. The boxes start at 0, 0 because the position goes into the transform
    // instead.
    vantor_paint::DocumentPainter painter(t.doc, 2.0, 800, 600, 0, 0);
    const ElementPaintContext ctx = context_of(t, div, painter, 10, 20);
    EXPECT_EQ(ctx.frame.border_box, (geometry::Rect{0, 0, 200, 80}));
    EXPECT_EQ(ctx.frame.padding_box, (geometry::Rect{4, 4, 196, 76}));
    EXPECT_EQ(ctx.frame.content_box, (geometry::Rect{10, 10, 190, 70}));
    // Half of 200 by 80 gives radii of 100 and 40. Two neighbouring corners then fill their side
    // exactly, so nothing has to shrink.
    for (const auto& r : ctx.frame.radii) {
        EXPECT_EQ(r, (vantor_paint::CornerRadius{100, 40}));  // every ratio is 1: unchanged
    }
    EXPECT_EQ(ctx.transform, geometry::Affine2D::translate(20, 40));
}

TEST(ElementPaintContext, TransformsActAboutTheTransformOrigin) {
    struct Case {
        std::vector<css_engine::TransformFunction> list;
        css_engine::LengthPct origin_x, origin_y;
        double scale;
        geometry::Affine2D expected;
    };
    using K = css_engine::TransformFunction::Kind;
    using css_engine::LengthPct;
    // Fractions are taken of the border box: half of 100 by 40 puts the origin at (50, 20).
    const LengthPct half = LengthPct::from_fraction(0.5f);
    const LengthPct none = LengthPct::from_px(0);
    const Case cases[] = {
        {{}, half, half, 1.5, {{1, 0, 0, 1, 15, 30}}},
        // translate(5px) at scale 2: five CSS pixels are ten device pixels.
        {{{K::TranslateX, {LengthPct::from_px(5)}, {}, nullptr}}, half, half, 2.0, {{1, 0, 0, 1, 30, 40}}},
        // rotate(90deg) turns the 100 by 40 box about its centre (50, 20): its top-left corner
        // goes to (70, -30) from where the box lies.
        {{{K::Rotate, {}, {90}, nullptr}}, half, half, 1.0, {{0, 1, -1, 0, 80, -10}}},
        // The same at scale 2: the corner moves twice as many device pixels.
        {{{K::Rotate, {}, {90}, nullptr}}, half, half, 2.0, {{0, 1, -1, 0, 160, -20}}},
        // With the origin at the corner the corner stays where it was.
        {{{K::Rotate, {}, {90}, nullptr}}, none, none, 1.0, {{0, 1, -1, 0, 10, 20}}},
        // scale(2) about (100%, 0): the right edge stays, the box grows to the left.
        {{{K::Scale, {}, {2}, nullptr}}, LengthPct::from_fraction(1), none, 1.0, {{2, 0, 0, 2, -90, 20}}},
    };
    for (const Case& c : cases) {
        TestDocument t;
        const auto div = t.add(t.body, "div", box(0, 0, 100, 40), [&](Style& s) {
            s.effects.mut().transform = c.list;
            s.effects.mut().transform_origin_x = c.origin_x;
            s.effects.mut().transform_origin_y = c.origin_y;
        });
        vantor_paint::DocumentPainter painter(t.doc, c.scale, 800, 600, 0, 0);
        const ElementPaintContext ctx = context_of(t, div, painter, 10, 20);
        // The six coefficients are compared with a tolerance, since the cosine of 90 degrees does
        // not come out as an exact zero in floating point.
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(ctx.transform.c[i], c.expected.c[i], 1e-5) << i;
        }
    }
}

TEST(ElementPaintContext, NumericAttributesAreStrictDecimals) {
    struct Case {
        const char* text;  // null: no attribute
        double expected;
    };
    // The fallback of -1 marks a rejected text. One leading plus sign and an exponent are
    // accepted; blanks around the number, hexadecimal, infinities and values beyond a double's
    // range are not. The case of -2.5 shows that negative numbers are read and not taken for
    // failures.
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

// The statement runs in a child process that must die with this message, so asking for the context
// of a text node ends the program and does not return an empty context.
TEST(ElementPaintContextDeathTest, TextNodesHaveNoContext) {
    TestDocument t;
    const auto text = t.doc.create_text_node("x");
    vantor_paint::DocumentPainter painter(t.doc, 1.0, 800, 600, 0, 0);
    EXPECT_DEATH(context_of(t, text, painter, 0, 0), "Not an element");
}

}  // namespace

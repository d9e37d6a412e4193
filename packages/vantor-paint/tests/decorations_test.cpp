// Borders, outlines, box shadows and backgrounds of single elements, checked on the recorded operations.
#include <gtest/gtest.h>

#include <cmath>

#include "recording_scene_painter.hpp"
#include "test_document.hpp"
#include "vantor_dom/layout/table_context.hpp"
#include "vantor_paint/background_geometry.hpp"
#include "vantor_paint/document_painter.hpp"

namespace {

using geometry::Rect;
using paint_test::box;
using paint_test::Op;
using paint_test::RecordingScenePainter;
using paint_test::rgb;
using paint_test::Style;
using paint_test::TestDocument;
using vantor_paint::DocumentPainter;

// The operations the one element under test issued (those after the body's).
struct Painted {
    // `ops` points into `scene.ops`, so the scene has to live as long as the pointers are used,
    // and a copy of this struct would still point into the scene it was copied from.
    RecordingScenePainter scene;
    std::vector<const Op*> ops;
};

// Paints one element of `layout` styled by `style` and keeps what it issued.
Painted paint_element(const vantor_dom::NodeLayout& layout, const std::function<void(Style&)>& style,
                      double scale = 1.0) {
    TestDocument t;
    // The document is painted once without the element, only to learn how many operations come
    // before it. This works because the second run starts with the same operations; anything that
    // changed their number would shift the split.
    RecordingScenePainter before;
    DocumentPainter(t.doc, scale, 800, 600, 0, 0).paint_scene(before);
    t.add(t.body, "div", layout, style);
    Painted out;
    DocumentPainter(t.doc, scale, 800, 600, 0, 0).paint_scene(out.scene);
    for (std::size_t i = before.ops.size(); i < out.scene.ops.size(); ++i) {
        // Addresses are taken only after painting has ended, as a recorder that is still growing
        // could move its operations.
        out.ops.push_back(&out.scene.ops[i]);
    }
    return out;
}

// Keeps the order of painting, so index 0 of the result is the first operation of that kind.
std::vector<const Op*> only(const std::vector<const Op*>& ops, Op::Kind kind) {
    std::vector<const Op*> out;
    for (const Op* op : ops) {
        if (op->kind == kind) {
            out.push_back(op);
        }
    }
    return out;
}

// Each MoveTo starts a subpath, so counting them tells how many separate outlines one fill holds;
// an empty path gives 0.
std::size_t subpaths(const geometry::BezierPath& path) {
    return static_cast<std::size_t>(std::count_if(
        path.elements().begin(), path.elements().end(),
        [](const geometry::PathElement& e) { return e.kind == geometry::PathElement::Kind::MoveTo; }));
}

void set_side(css_engine::BorderSide& side, css_engine::BorderStyle style, float width,
              css_engine::Color color) {
    side.style = style;
    side.width = width;
    side.color = std::move(color);
}

TEST(Borders, SidesOfOneColourShareOneFillInColourOrder) {
    using css_engine::BorderStyle;
    struct Case {
        std::string name;
        std::function<void(css_engine::BorderGroup&)> sides;
        // One entry per expected fill, in painting order; its value is the number of sides joined
        // in that fill. {3, 1} means three sides in the first fill and one in the second.
        std::vector<std::size_t> subpaths_per_fill;
    };
    const auto black = rgb(0, 0, 0);
    // Captures by copy, because the returned function runs long after `style` has gone out of
    // scope.
    const auto all = [=](BorderStyle style) {
        return [=](css_engine::BorderGroup& b) {
            for (auto* s : {&b.top, &b.right, &b.bottom, &b.left}) {
                set_side(*s, style, 1, black);
            }
        };
    };
    const Case cases[] = {
        {"four black sides", all(BorderStyle::Solid), {4}},
        {"dashed is solid", all(BorderStyle::Dashed), {4}},
        {"red top",
         [=](css_engine::BorderGroup& b) {
             // Starts from four equal sides and changes one, so the split into two fills comes
             // from the colour alone.
             all(BorderStyle::Solid)(b);
             b.top.color = rgb(255, 0, 0);
         },
         {3, 1}},  // black sorts before red
        {"hidden, none, zero width and transparent sides are left out",
         [=](css_engine::BorderGroup& b) {
             // Each side is ruled out for a different reason, so a single rule that failed would
             // already produce a fill.
             all(BorderStyle::Solid)(b);
             b.top.style = BorderStyle::Hidden;
             b.right.style = BorderStyle::None;
             b.bottom.width = 0;
             b.left.color = css_engine::Color::rgb(0, 0, 0, 0);
         },
         {}},
        {"a faint side still shows",
         [=](css_engine::BorderGroup& b) {
             // Alpha 0.01 is nearly nothing but not zero: only a fully transparent colour drops a
             // side.
             set_side(b.left, BorderStyle::Solid, 1, css_engine::Color::rgb(0, 0, 0, 0.01f));
         },
         {1}},
        {"currentcolor",
         [=](css_engine::BorderGroup& b) {
             // Resolves to the element's text colour, set to green below, so both sides have to
             // end up in one fill of two subpaths.
             set_side(b.top, BorderStyle::Solid, 2, css_engine::Color::current());
             set_side(b.bottom, BorderStyle::Solid, 2, rgb(0, 255, 0));  // the same green as `color`
         },
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout's border stays 1 in every case. Whether a side is drawn is therefore decided
        // by the style, even for the side whose style width is 0.
        const Painted p = paint_element(paint_test::with_border(box(0, 0, 50, 30), 1), [&](Style& s) {
            s.text.mut().color = rgb(0, 255, 0);
            c.sides(s.border.mut());
        });
        const auto fills = only(p.ops, Op::Kind::Fill);
        // Checked before the loop, which indexes `subpaths_per_fill` by the number of fills.
        ASSERT_EQ(fills.size(), c.subpaths_per_fill.size());
        for (std::size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(subpaths(*fills[i]->path()), c.subpaths_per_fill[i]);
        }
    }
}

TEST(Outlines, AutoDrawsNothingAndAZeroWidthOutlineAnEmptyRing) {
    struct Case {
        css_engine::BorderStyle style;
        bool style_auto;
        float width;
        double scale;
        // Outer edge of the ring in device pixels; none means that no outline is drawn at all.
        std::optional<Rect> ring_bounds;
    };
    // An `auto` outline is skipped even with a solid style and a width. Width 0 still gives a ring
    // whose edge is the box itself. In the last case the box is 80 by 40 at scale 2 and the ring
    // reaches 3 * 2 = 6 beyond it.
    const Case cases[] = {
        {css_engine::BorderStyle::Solid, true, 3, 1, std::nullopt},
        {css_engine::BorderStyle::None, false, 3, 1, std::nullopt},
        {css_engine::BorderStyle::Solid, false, 0, 1, Rect{0, 0, 40, 20}},
        {css_engine::BorderStyle::Dotted, false, 3, 2, Rect{-6, -6, 86, 46}},  // 3 CSS px at scale 2
    };
    for (const Case& c : cases) {
        const Painted p = paint_element(
            box(0, 0, 40, 20),
            [&](Style& s) {
                auto& o = s.outline.mut();
                o.style = c.style;
                o.style_auto = c.style_auto;
                o.width = c.width;
                o.color = rgb(200, 0, 0);
                // Opacity below 1 makes the element open a layer, which fixes the order checked
                // below: the layer at 0, then the outline at 1.
                s.effects.mut().opacity = 0.5f;  // the outline is drawn first, in the opacity group
            },
            c.scale);
        const auto fills = only(p.ops, Op::Kind::Fill);
        // Guards the access to index 1 in the cases where no outline is drawn.
        ASSERT_GE(p.ops.size(), 2u);
        ASSERT_EQ(p.ops[0]->kind, Op::Kind::PushLayer);
        ASSERT_EQ(!fills.empty() && p.ops[1]->kind == Op::Kind::Fill, c.ring_bounds.has_value());
        if (c.ring_bounds) {
            EXPECT_EQ(fills[0]->path()->bounding_box(), *c.ring_bounds);
            // Outer and inner edge, both present even when the width is 0 and they coincide.
            EXPECT_EQ(subpaths(*fills[0]->path()), 2u);
        }
    }
}

// The arguments follow the field order of the shadow, as the braces fill it by position.
css_engine::BoxShadow shadow(float x, float y, float blur, float spread, css_engine::Color color,
                             bool inset = false) {
    return {x, y, blur, spread, std::move(color), inset};
}

TEST(Shadows, OuterShadowsPaintLastListedFirstInOneClipLayer) {
    const Painted p = paint_element(
        box(10, 10, 100, 50),
        [](Style& s) {
            // The red channel numbers the shadows so that they can be told apart after recording.
            // Two of the four must not be drawn in this pass: the inset one and the one without
            // any alpha.
            s.effects.mut().box_shadow = {
                shadow(2, 3, 4, 1, rgb(1, 0, 0)), shadow(0, 0, 5, 0, rgb(2, 0, 0), true),
                shadow(-5, 0, 0, 2, rgb(3, 0, 0)), shadow(0, 0, 0, 0, css_engine::Color::rgb(0, 0, 0, 0))};
            // Only one corner is rounded, which makes the averaging of the radii visible further
            // down.
            s.border.mut().top_left = {css_engine::LengthPct::from_px(8), css_engine::LengthPct::from_px(8)};
        },
        2.0);
    ASSERT_EQ(p.ops[0]->kind, Op::Kind::PushClipLayer);
    // The clip is the union of every shadow's reach, the border box cut out of it.
    const Rect bounds = p.ops[0]->path()->bounding_box();
    // The reach of a blur is 2.5 times its radius, so the inset shadow gives 5 * 2.5 * 2 = 25. The
    // third shadow gets only to (5 + 2) * 2 = 14 on this side and does not set the bound.
    EXPECT_NEAR(bounds.x0, -5 * 2.5 * 2, 1e-9);                 // the inset one's blur counts too
    // Offset 2, blur reach 10 and spread 1 make 13 CSS pixels, so the edge is at 226, just past
    // the 225 of the inset shadow.
    EXPECT_NEAR(bounds.x1, 200 + (2 + 4 * 2.5 + 1) * 2, 1e-9);  // the first, blurred
    // One subpath for the joint reach and one for the border box that is cut out of it.
    EXPECT_EQ(subpaths(*p.ops[0]->path()), 2u);
    const auto shadows = only(p.ops, Op::Kind::BoxShadow);
    ASSERT_EQ(shadows.size(), 2u);  // the inset one and the transparent one are not drawn here
    // Red 3 is the last listed of the drawn shadows and comes first, so earlier ones in the list
    // lie on top.
    EXPECT_EQ(std::lround(shadows[0]->color.r * 255), 3);
    // The 200 by 100 border box grown by the spread, 2 * 2 = 4 on each side. The offset is not in
    // the rectangle but in the transform.
    EXPECT_EQ(shadows[0]->rect, (Rect{-4, -4, 204, 104}));
    // The box starts at 10 * 2 = 20 and the offset of -5 takes 10 off horizontally.
    EXPECT_EQ(shadows[0]->transform, geometry::Affine2D::translate(20 - 10, 20));
    EXPECT_EQ(shadows[0]->std_dev, 0);
    EXPECT_EQ(std::lround(shadows[1]->color.r * 255), 1);
    // Blur 4 times scale 2; the recorded deviation is the scaled blur itself.
    EXPECT_EQ(shadows[1]->std_dev, 8);
    // The rounded corner has two components of 8 * 2 = 16 and the other six are 0, so the mean is
    // 32 / 8 = 4.
    EXPECT_EQ(shadows[1]->radius, 16.0 * 2 / 8);  // the mean of the eight radius components
    // Clip, two shadows, pop: nothing else may slip into the layer.
    EXPECT_EQ(p.ops[3]->kind, Op::Kind::PopLayer);
}

TEST(Shadows, InsetShadowsAreHardBandsInsideThePaddingBox) {
    struct Case {
        float blur, spread, x;
        std::optional<Rect> hole;  // none: the whole padding box is filled
    };
    // Blur 10 pulls each edge in by 10. Spread 5 pulls in by 5 and the offset 3 then moves the
    // hole right, giving 8 to 98. Blur 30 would take 60 from a height of 50, so no hole remains.
    const Case cases[] = {
        {10, 0, 0, Rect{10, 10, 90, 40}},
        {0, 5, 3, Rect{8, 5, 98, 45}},
        {30, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const Painted p = paint_element(box(0, 0, 100, 50), [&](Style& s) {
            s.effects.mut().box_shadow = {shadow(c.x, 0, c.blur, c.spread, rgb(0, 0, 200), true)};
        });
        std::string trace;
        for (const Op* op : p.ops) {
            // One letter per operation, picked by the numeric value of its kind. The string has to
            // keep the order of the `Op::Kind` enumerators, or the search below looks for the
            // wrong sequence.
            trace += "LCPFSGB"[static_cast<int>(op->kind)];
        }
        // A clip layer holding exactly one fill is the band; its fill sits one after the match.
        const std::size_t at = trace.find("CFP");
        ASSERT_NE(at, std::string::npos) << trace;
        const Op& band = *p.ops[at + 1];
        // Under the even-odd rule the inner subpath is left unpainted whichever way it is wound,
        // and that is what makes the hole.
        EXPECT_EQ(band.rule, pictorel::FillRule::EvenOdd);
        EXPECT_EQ(band.solid()->b * 255, 200);
        EXPECT_EQ(subpaths(*band.path()), c.hole ? 2u : 1u);
        if (c.hole) {
            // The hole is the second subpath.
            geometry::BezierPath hole;
            bool second = false;
            for (const auto& e : band.path()->elements()) {
                second = second || (e.kind == geometry::PathElement::Kind::MoveTo && !hole.empty()) ||
                         (e.kind == geometry::PathElement::Kind::ClosePath);
                // `second` turns on at the first ClosePath, which ends the outer box, so only
                // later elements are gathered. The ClosePath elements are left out, as they add
                // nothing to the bounds.
                if (second && e.kind != geometry::PathElement::Kind::ClosePath) {
                    hole.push(e);
                }
            }
            EXPECT_EQ(hole.bounding_box(), *c.hole);
        }
    }
}

// Neither stop has a position, which leaves their placement to the painter. Each call builds its
// own gradient, so changing one image does not touch another.
css_engine::Image gradient_image(css_engine::Color from, css_engine::Color to) {
    auto g = std::make_shared<css_engine::Gradient>();
    g->stops = {{std::move(from), std::nullopt, false}, {std::move(to), std::nullopt, false}};
    return css_engine::Image{css_engine::Image::Kind::Gradient, {}, g};
}

css_engine::BackgroundSize size_px(float w, float h) {
    return {css_engine::BackgroundSize::Kind::Explicit,
            css_engine::LengthPctAuto::length(css_engine::LengthPct::from_px(w)),
            css_engine::LengthPctAuto::length(css_engine::LengthPct::from_px(h))};
}

TEST(Backgrounds, ColourFillsTheLastLayersClipBoxUnlessAllZero) {
    struct Case {
        css_engine::Color color;
        css_engine::BackgroundBox clip;
        std::optional<Rect> fill;
    };
    // Only a colour with all four channels at 0 is skipped; (1, 0, 0, 0) is just as invisible but
    // still issues a fill. With border 2 and padding 5 the padding box starts at 2 and the content
    // box at 7.
    const Case cases[] = {
        {css_engine::Color::rgb(0, 0, 0, 0), css_engine::BackgroundBox::BorderBox, std::nullopt},
        {css_engine::Color::rgb(1, 0, 0, 0), css_engine::BackgroundBox::BorderBox,
         Rect{0, 0, 60, 40}},  // invisible
        {rgb(0, 0, 9), css_engine::BackgroundBox::ContentBox, Rect{7, 7, 53, 33}},
        {rgb(0, 0, 9), css_engine::BackgroundBox::PaddingBox, Rect{2, 2, 58, 38}},
    };
    for (const Case& c : cases) {
        const Painted p = paint_element(
            paint_test::with_padding(paint_test::with_border(box(0, 0, 60, 40), 2), 5), [&](Style& s) {
                auto& bg = s.background.mut();
                bg.color = c.color;
                bg.clip = {c.clip};
            });
        const auto fills = only(p.ops, Op::Kind::Fill);
        ASSERT_EQ(fills.size(), c.fill ? 1u : 0u);
        if (c.fill) {
            EXPECT_EQ(fills[0]->path()->bounding_box(), *c.fill);
        }
        // Holds in every case, with or without a colour fill, so the clip layer does not depend on
        // the colour.
        EXPECT_EQ(only(p.ops, Op::Kind::PushClipLayer).size(), 1u);  // the layer "none" still opens one
    }
}

TEST(Backgrounds, LayersPaintLastListedFirstEachInItsOwnClip) {
    const Painted p = paint_element(box(0, 0, 60, 40), [](Style& s) {
        auto& bg = s.background.mut();
        // Each gradient has two equal stops, so the first stop's red value tells which layer a
        // fill belongs to.
        bg.images = {gradient_image(rgb(1, 0, 0), rgb(1, 0, 0)), gradient_image(rgb(2, 0, 0), rgb(2, 0, 0))};
        bg.clip = {css_engine::BackgroundBox::BorderBox, css_engine::BackgroundBox::ContentBox};
    });
    const auto fills = only(p.ops, Op::Kind::Fill);
    ASSERT_EQ(fills.size(), 2u);
    // The second image is painted first and ends up underneath the first one.
    EXPECT_EQ(std::lround(fills[0]->gradient()->stops[0].color.r * 255), 2);
    EXPECT_EQ(std::lround(fills[1]->gradient()->stops[0].color.r * 255), 1);
    EXPECT_EQ(only(p.ops, Op::Kind::PushClipLayer).size(), 2u);
}

TEST(Backgrounds, GradientTilesFollowSizeRepeatAndTheTileLimit) {
    using R = css_engine::BackgroundRepeatKeyword;
    struct Case {
        std::string name;
        float w, h;
        css_engine::BackgroundSize size;
        R repeat;
        R repeat_y;
        float radius;
        // May be shorter than the row or empty; only the starts listed here are compared.
        std::vector<double> xs;  // tile starts along the top row
        std::size_t fills;
    };
    // Space puts three tiles of 30 into 100 and shares the remaining 10 between two gaps, a step
    // of 35. Repeat needs a fourth tile at 90 that runs past the edge. 500 tiles are still
    // painted, while 600 or 900 make the layer draw nothing instead of a part of it. A zero or NaN
    // tile size gives no tiles either.
    const Case cases[] = {
        {"one tile", 100, 50, {}, R::Repeat, R::Repeat, 0, {0}, 1},
        {"space", 100, 30, size_px(30, 30), R::Space, R::NoRepeat, 0, {0, 35, 70}, 3},
        {"repeat", 100, 30, size_px(30, 30), R::Repeat, R::NoRepeat, 0, {0, 30, 60, 90}, 4},
        {"no repeat", 100, 30, size_px(30, 30), R::NoRepeat, R::NoRepeat, 0, {0}, 1},
        {"at the limit", 500, 10, size_px(1, 10), R::Repeat, R::Repeat, 0, {0, 1, 2}, 500},
        {"over the limit", 300, 300, size_px(10, 10), R::Repeat, R::Repeat, 0, {}, 0},          // 900 tiles
        {"spaced over the limit", 6000, 10, size_px(10, 10), R::Space, R::NoRepeat, 0, {}, 0},  // 600
        {"rounded box tiles as a square one",
         100,
         30,
         size_px(10, 10),
         R::Repeat,
         R::Repeat,
         8,
         {0, 10, 20, 30},
         30},
        {"rounded box over the limit", 300, 300, size_px(10, 10), R::Repeat, R::Repeat, 8, {}, 0},
        {"no width", 100, 30, size_px(0, 10), R::Repeat, R::Repeat, 0, {}, 0},
        {"NaN height", 100, 30, size_px(10, std::nanf("")), R::Repeat, R::Repeat, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Painted p = paint_element(box(0, 0, c.w, c.h), [&](Style& s) {
            auto& bg = s.background.mut();
            bg.images = {gradient_image(rgb(1, 0, 0), rgb(2, 0, 0))};
            bg.size = {c.size};
            bg.repeat = {{c.repeat, c.repeat_y}};
            const auto r = css_engine::LengthPct::from_px(c.radius);
            // Two opposite corners share the radius; 0 leaves the box square.
            s.border.mut().top_left = s.border.mut().bottom_right = {r, r};
        });
        const auto fills = only(p.ops, Op::Kind::Fill);
        ASSERT_EQ(fills.size(), c.fills);
        // Relies on the fills running from left to right along the top row first. Their starts are
        // read from the horizontal translation.
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_NEAR(fills[i]->transform.c[4], c.xs[i], 1e-9);
        }
        if (c.radius > 0 && c.fills > 0) {
            // Square tiles, cut to the corners by the layer's clip: the rounded border box.
            EXPECT_TRUE(std::holds_alternative<Rect>(fills[0]->shape));
            const auto clips = only(p.ops, Op::Kind::PushClipLayer);
            ASSERT_EQ(clips.size(), 1u);
            const auto* path = std::get_if<geometry::BezierPath>(&clips[0]->shape);
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->bounding_box(), (Rect{0, 0, c.w, c.h}));
            // A plain rectangle needs five elements: a move, three lines and a close. More than
            // that shows that the corners are curved.
            EXPECT_GT(path->elements().size(), 5u);  // curves at two corners
        }
    }
}

TEST(Backgrounds, AngledGradientsAreCentredOnEachTile) {
    // Stripes: a 45 degree gradient on 20 by 20 tiles of a bordered box.
    const Painted p = paint_element(paint_test::with_border(box(0, 0, 104, 44), 2), [](Style& s) {
        auto& bg = s.background.mut();
        auto image = gradient_image(rgb(1, 0, 0), rgb(2, 0, 0));
        // The image only offers a pointer to const. The cast is allowed because the gradient was
        // created as a mutable object, and it is done before the image is copied into the style.
        std::const_pointer_cast<css_engine::Gradient>(image.gradient)->angle_deg = 45;
        bg.images = {image};
        bg.size = {size_px(20, 20)};
    });
    const auto fills = only(p.ops, Op::Kind::Fill);
    ASSERT_FALSE(fills.empty());
    // Throws, and so fails the test, if the gradient is not a linear one.
    const auto& line = std::get<pictorel::LinearGradient>(fills[0]->gradient()->kind);
    // The midpoint is in the tile's own coordinates, so half of 20 is expected and the border of 2
    // does not enter. It holds for any angle and says nothing about the line's length.
    EXPECT_NEAR((line.start.x + line.end.x) / 2, 10, 1e-9);
    EXPECT_NEAR((line.start.y + line.end.y) / 2, 10, 1e-9);
}

using Repeat = std::pair<css_engine::BackgroundRepeatKeyword, css_engine::BackgroundRepeatKeyword>;
constexpr Repeat kRepeat{css_engine::BackgroundRepeatKeyword::Repeat,
                         css_engine::BackgroundRepeatKeyword::Repeat};

// Paints a 4 by 2 pixel image as the background of a box, in a viewport of `view_w` by `view_h`.
void paint_image_background(pictorel::ScenePainter& scene, geometry::Rect box_rect,
                            const css_engine::BackgroundSize& size, Repeat repeat, std::uint32_t view_w,
                            std::uint32_t view_h) {
    TestDocument t;
    const auto div =
        t.add(t.body, "div",
              box(static_cast<float>(box_rect.x0), static_cast<float>(box_rect.y0),
                  static_cast<float>(box_rect.width()), static_cast<float>(box_rect.height())),
              [&](Style& s) {
                  auto& bg = s.background.mut();
                  // The name is never loaded here; the pixels are attached to the element by hand
                  // below.
                  bg.images = {css_engine::Image{css_engine::Image::Kind::Url, "a.png", nullptr}};
                  bg.size = {size};
                  bg.repeat = {repeat};
              });
    vantor_dom::BackgroundImageData image;
    image.status = vantor_dom::ImageLoadStatus::Ok;
    // 4 * 2 pixels of four bytes each make the 32 bytes; a buffer of another length would not
    // match the stated size.
    image.image = vantor_dom::RasterImageData{4, 2, support::SharedBytes(std::vector<std::uint8_t>(32, 255))};
    // One entry for the one image in the style.
    t.node(div).expect_element_data().background_images = {image};
    // The viewport is a parameter because the number of spaced tiles painted depends on what it
    // shows.
    DocumentPainter(t.doc, 1.0, view_w, view_h, 0, 0).paint_scene(scene);
}

// The image fills of such a box at the origin in an 800 by 600 viewport.
struct ImageFills {
    // The pointers lead into the scene next to them, so both have to be kept together.
    RecordingScenePainter scene;
    std::vector<const Op*> fills;
};
std::unique_ptr<ImageFills> image_fills(float w, float h, const css_engine::BackgroundSize& size,
                                        Repeat repeat = kRepeat) {
    // Built on the heap so that handing the result back does not move the scene the pointers refer
    // to.
    auto out = std::make_unique<ImageFills>();
    paint_image_background(out->scene, {0, 0, w, h}, size, repeat, 800, 600);
    for (const Op* op : out->scene.fills()) {
        // Sorts out the other fills, such as the one for the viewport, by the type of the brush.
        if (std::holds_alternative<pictorel::ImagePaint>(op->brush)) {
            out->fills.push_back(op);
        }
    }
    return out;
}

// Counts image fills and keeps where the last one went, without recording hundreds of thousands.
class ImageFillCounter final : public pictorel::ScenePainter {
  public:
    std::size_t fills = 0;
    // Has a meaning only once `fills` is above 0.
    geometry::Affine2D last;

    void push_layer(pictorel::BlendMode, float, const geometry::Affine2D&, pictorel::ShapeRef) override {}
    void push_clip_layer(const geometry::Affine2D&, pictorel::ShapeRef) override {}
    void pop_layer() override {}
    void fill(pictorel::FillRule, const geometry::Affine2D& transform, pictorel::BrushRef brush,
              const std::optional<geometry::Affine2D>&, pictorel::ShapeRef) override {
        // The brush arrives as a reference and not as a value, so the type to test for is the
        // wrapper and not `ImagePaint` itself, unlike in the recorded operations.
        if (std::holds_alternative<std::reference_wrapper<const pictorel::ImagePaint>>(brush)) {
            ++fills;
            last = transform;
        }
    }
    void stroke(const pictorel::StrokeStyle&, const geometry::Affine2D&, pictorel::BrushRef,
                const std::optional<geometry::Affine2D>&, pictorel::ShapeRef) override {}
    void draw_glyphs(const pictorel::FontData&, float, bool, std::span<const float>, pictorel::GlyphStyle,
                     pictorel::BrushRef, float, const geometry::Affine2D&,
                     const std::optional<geometry::Affine2D>&, pictorel::GlyphsRef) override {}
    void draw_box_shadow(const geometry::Affine2D&, const geometry::Rect&, pictorel::RgbaColor, double,
                         double) override {}
};

TEST(Backgrounds, RasterLayersAreOneRepeatingFillAndZeroSizedTilesNone) {
    struct Case {
        css_engine::BackgroundSize size;
        std::size_t fills;
        Rect shape;  // in image pixels
    };
    // The 100 by 50 box holds 5 by 5 tiles of a 4 by 2 image, so the one fill is 20 by 10 image
    // pixels. A tile with either side 0 leaves nothing to repeat.
    const Case cases[] = {
        {size_px(20, 10), 1, {0, 0, 100.0 / 20 * 4, 50.0 / 10 * 2}},
        {size_px(0, 10), 0, {}},
        {size_px(20, 0), 0, {}},
    };
    for (const Case& c : cases) {
        const auto painted = image_fills(100, 50, c.size);
        const std::vector<const Op*>& images = painted->fills;
        ASSERT_EQ(images.size(), c.fills);
        if (c.fills == 1) {
            // The shape is given before the transform: 20 image pixels times 5 cover the 100
            // pixels of the box.
            EXPECT_EQ(*images[0]->rect_shape(), c.shape);
            EXPECT_EQ(images[0]->transform,
                      (geometry::Affine2D{{5, 0, 0, 5, 0, 0}}));  // 4 pixels stretched to 20
            for (const double v : images[0]->transform.c) {
                EXPECT_TRUE(std::isfinite(v));
            }
        }
    }
}

// Spaced tiles of an image are one fill each for every tile that shows: a long row is painted to its
// end, a full-screen box of small tiles completely, a tall one as far as the viewport reaches, and only
// tiles too small to see in their numbers make the layer draw nothing.
TEST(Backgrounds, SpacedImagesAreOneFillPerVisibleTile) {
    using R = css_engine::BackgroundRepeatKeyword;
    const Repeat both{R::Space, R::Space};
    struct Case {
        std::string name;
        Rect box;
        // Width and height of the viewport, which limits the tiles that are counted.
        std::pair<std::uint32_t, std::uint32_t> view;
        float tile;  // square
        Repeat repeat;
        std::size_t fills;
        geometry::Point last;  // where the last tile starts
    };
    // The bound applies to the tiles in view: 1024 * 512 = 524288 are painted, one more row makes
    // 525312 and drops the layer, yet a box of 1024 * 1024 passes when the viewport shows half of
    // it. In the box that starts at -995, tile 99 starts at -5; the last column in view starts at
    // 795 and the last row at 595, which gives 81 by 61.
    const Case cases[] = {
        {"a long row", {0, 0, 6000, 10}, {6000, 600}, 10, {R::Space, R::NoRepeat}, 600, {5990, 0}},
        {"a long column", {0, 0, 10, 6000}, {800, 6000}, 10, {R::NoRepeat, R::Space}, 600, {0, 5990}},
        {"full HD, 10 px tiles", {0, 0, 1920, 1080}, {1920, 1080}, 10, both, 192 * 108, {1910, 1070}},
        {"a tall page of them", {0, 0, 1920, 20000}, {1920, 1080}, 10, both, 192 * 108, {1910, 1070}},
        // Columns and rows from 99 reach into the viewport, the first and last by 5 px.
        {"past every edge", {-995, -995, 1005, 1005}, {800, 600}, 10, both, 81 * 61, {795, 595}},
        {"at the bound", {0, 0, 1024, 512}, {1024, 512}, 1, both, 1024 * 512, {1023, 511}},
        {"just over the bound", {0, 0, 1024, 513}, {1024, 513}, 1, both, 0, {}},
        {"over it in all, under in view", {0, 0, 1024, 1024}, {1024, 512}, 1, both, 1024 * 512, {1023, 511}},
        {"dust", {0, 0, 1920, 1080}, {1920, 1080}, 0.1f, both, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFillCounter painted;
        paint_image_background(painted, c.box, size_px(c.tile, c.tile), c.repeat, c.view.first,
                               c.view.second);
        // Leaves the whole test on a mismatch, so later cases do not run after a wrong count.
        ASSERT_EQ(painted.fills, c.fills);
        if (c.fills > 0) {
            EXPECT_NEAR(painted.last.c[4], c.last.x, 1e-9);
            EXPECT_NEAR(painted.last.c[5], c.last.y, 1e-9);
        }
    }
    // Tiles that are not square: three across and two down, spaced to the edges.
    ImageFillCounter grid;
    // Across, three tiles of 30 leave 10 for two gaps, a step of 35 and a last start of 70. Down,
    // two tiles of 20 leave 10 for one gap, so the second row starts at 30.
    paint_image_background(grid, {0, 0, 100, 50}, size_px(30, 20), both, 800, 600);
    EXPECT_EQ(grid.fills, 6u);
    EXPECT_NEAR(grid.last.c[4], 70, 1e-9);
    EXPECT_NEAR(grid.last.c[5], 30, 1e-9);
}

TEST(BackgroundGeometry, SizesPositionsAndCounts) {
    css_engine::BackgroundGroup bg;
    // Without a size of its own the image takes the whole area; with one, as in the next check, it
    // keeps that size.
    EXPECT_EQ(vantor_paint::background_layer_size(bg, 100, 50, 0, std::nullopt),
              (std::pair<double, double>{100, 50}));
    EXPECT_EQ(vantor_paint::background_layer_size(bg, 100, 50, 0, vantor_paint::IntrinsicSize{10, 20}),
              (std::pair<double, double>{10, 20}));
    // Cover takes the larger of the two factors, 100 / 10 = 10 against 50 / 20 = 2.5, and
    // overflows the height.
    bg.size = {{css_engine::BackgroundSize::Kind::Cover, {}, {}}};
    EXPECT_EQ(vantor_paint::background_layer_size(bg, 100, 50, 0, vantor_paint::IntrinsicSize{10, 20}),
              (std::pair<double, double>{100, 200}));
    // Contain takes the smaller factor, 2.5, so the height fits exactly and the width is 25.
    bg.size = {{css_engine::BackgroundSize::Kind::Contain, {}, {}}};
    EXPECT_EQ(vantor_paint::background_layer_size(bg, 100, 50, 0, vantor_paint::IntrinsicSize{10, 20}),
              (std::pair<double, double>{25, 50}));
    // The automatic height follows the image's ratio, 30 * 20 / 10 = 60. With no image size to
    // take a ratio from, it falls back to the height of the area, 50.
    bg.size = {{css_engine::BackgroundSize::Kind::Explicit,
                css_engine::LengthPctAuto::length(css_engine::LengthPct::from_px(30)),
                css_engine::LengthPctAuto::auto_()}};
    EXPECT_EQ(vantor_paint::background_layer_size(bg, 100, 50, 0, vantor_paint::IntrinsicSize{10, 20}),
              (std::pair<double, double>{30, 60}));
    EXPECT_EQ(vantor_paint::background_layer_size(bg, 100, 50, 0, std::nullopt),
              (std::pair<double, double>{30, 50}));

    bg.size = {size_px(30, 30)};
    bg.position_x = {css_engine::LengthPct::from_fraction(0.5f)};
    bg.repeat = {{css_engine::BackgroundRepeatKeyword::Round, css_engine::BackgroundRepeatKeyword::Round}};
    // 100 / 30 rounds to three tiles, which are stretched to a third of the width each. Down, 10 /
    // 30 would round to none.
    const auto wide = vantor_paint::background_layer_tile(bg, 100, 10, 0, std::nullopt);
    EXPECT_NEAR(wide.width, 100.0 / 3, 1e-9);
    EXPECT_EQ(wide.height, 10);  // fewer than one tile rounds to one
    // Half of the free space, (100 - 30) / 2 = 35; with the rounded width it would be about 33.3.
    EXPECT_EQ(wide.x, 35);       // positioned with the size before rounding

    struct Count {
        double available, tile;
        std::uint32_t count;
        double step;
    };
    // Three tiles of 30 in 100 get a step of 30 + 10 / 2 = 35. A single tile has no gap to share
    // the rest, so its step is just its size. A tile of 0 must give one tile and not a division by
    // zero.
    for (const Count& c :
         {Count{100, 30, 3, 35}, Count{50, 30, 1, 30}, Count{90, 30, 3, 30}, Count{10, 0, 1, 0}}) {
        const auto r = vantor_paint::background_tile_count(c.available, c.tile);
        EXPECT_EQ(r.count, c.count) << c.available << " " << c.tile;
        EXPECT_DOUBLE_EQ(r.step, c.step);
    }
}

}  // namespace

namespace {

// A 2 by 2 table: columns 50 and 60 wide, rows 20 and 30 high, gutters of 1 on every grid line.
std::shared_ptr<vantor_dom::TableContext> two_by_two(std::vector<vantor_dom::NodeId> rows, bool collapse) {
    // With the gutters the grid is 1 + 50 + 1 + 60 + 1 = 113 wide and 1 + 20 + 1 + 30 + 1 = 53
    // high, the size the table tests give their box.
    auto table = std::make_shared<vantor_dom::TableContext>();
    box_layout::GridDetail grid;
    grid.columns.sizes = {50, 60};
    // One more gutter than there are columns, since the outer edges have one too; the same goes
    // for the rows.
    grid.columns.gutters = {1, 1, 1};
    grid.rows.sizes = {20, 30};
    grid.rows.gutters = {1, 1, 1};
    table->computed_grid = grid;
    for (const auto id : rows) {
        table->rows.emplace_back(id, 0.0f);
    }
    table->border_collapse = collapse;
    // All four sides are solid, black and 1 wide, so they differ from the red, 2 wide top that a
    // test gives the table itself.
    css_engine::GroupRef<css_engine::BorderGroup> cells;
    for (auto* side : {&cells.mut().top, &cells.mut().right, &cells.mut().bottom, &cells.mut().left}) {
        set_side(*side, css_engine::BorderStyle::Solid, 1, rgb(0, 0, 0));
    }
    table->first_cell_border = cells;
    return table;
}

std::vector<Rect> rects_of(const std::vector<const Op*>& fills) {
    std::vector<Rect> out;
    for (const Op* op : fills) {
        // Fills with a path for a shape are passed over silently, so borders drawn as paths do not
        // show up in the result.
        if (const Rect* r = op->rect_shape()) {
            out.push_back(*r);
        }
    }
    return out;
}

TEST(Tables, RowBackgroundsSpanTheTableBetweenTheRowGutters) {
    TestDocument t;
    const auto table = t.add(t.body, "table", box(0, 0, 113, 53), [](Style&) {});
    // The rows have boxes of 0 by 0, so a fill of any size has to come from the table's pass over
    // its grid.
    const auto first =
        t.add(table, "tr", box(0, 0, 0, 0), [](Style& s) { s.background.mut().color = rgb(9, 0, 0); });
    const auto second = t.add(table, "tr", box(0, 0, 0, 0), [](Style&) {});  // transparent: no fill
    // Set after the rows are added, because the context refers to them by their node ids.
    t.node(table).expect_element_data().special_data =
        vantor_dom::TableRootData{two_by_two({first, second}, false)};
    RecordingScenePainter scene;
    DocumentPainter(t.doc, 2.0, 800, 600, 0, 0).paint_scene(scene);
    std::vector<Rect> rows;
    for (const Op* op : scene.fills()) {
        // Red 9 marks the first row, and asking for a rectangle leaves out a background filled as
        // a path.
        if (op->solid() && std::lround(op->solid()->r * 255) == 9 && op->rect_shape()) {
            rows.push_back(*op->rect_shape());
        }
    }
    // The table's own row pass, at scale 2; the row element's own background is its box (0 by 0 here).
    ASSERT_EQ(rows.size(), 1u);
    // The first row lies between its gutters, from 1 to 21, doubled to 2 and 42. Across it spans
    // the full 113 * 2 = 226, outer gutters included.
    EXPECT_EQ(rows[0], (Rect{0, 2, 226, 42}));
}

TEST(Tables, CollapsedBordersDrawInnerLinesAndTheTablesOwnSides) {
    for (const bool collapse : {true, false}) {
        TestDocument t;
        const auto table = t.add(t.body, "table", box(0, 0, 113, 53), [](Style& s) {
            // Wider than the cells' lines and of another colour, so the table's own side can be
            // recognised by its height of 2.
            set_side(s.border.mut().top, css_engine::BorderStyle::Solid, 2, rgb(255, 0, 0));
        });
        t.node(table).expect_element_data().special_data =
            vantor_dom::TableRootData{two_by_two({}, collapse)};
        // Keeps every operation, unlike `paint_element`, so the fill of the viewport is the first
        // entry of both expected lists.
        const Painted p = [&] {
            Painted out;
            DocumentPainter(t.doc, 1.0, 800, 600, 0, 0).paint_scene(out.scene);
            for (const Op& op : out.scene.ops) {
                out.ops.push_back(&op);
            }
            return out;
        }();
        const std::vector<Rect> lines = rects_of(only(p.ops, Op::Kind::Fill));
        // Horizontal lines sit in the row gutters at 0 and 21, vertical ones in the column gutters
        // at 0 and 51, each 1 thick. The table's own top, 2 high, follows the horizontal ones. No
        // line is expected at the far edges, 52 down and 112 across.
        const std::vector<Rect> expected =
            collapse ? std::vector<Rect>{{0, 0, 800, 600},  // the viewport
                                         {0, 0, 113, 1},   {0, 21, 113, 22}, {0, 0, 113, 2},
                                         {0, 0, 1, 53},    {51, 0, 52, 53}}
                     : std::vector<Rect>{{0, 0, 800, 600}};
        // Compares the order as well as the rectangles, so a change in the painting sequence fails
        // here too.
        EXPECT_EQ(lines, expected) << collapse;
    }
}

}  // namespace

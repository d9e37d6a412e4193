// Borders, outlines and box shadows. Every border style that shows is painted as a solid colour.
#include <algorithm>
#include <array>

#include "paint_steps.hpp"
#include "vantor_paint/document_painter.hpp"

namespace vantor_paint {
namespace {

using geometry::Affine2D;
using geometry::Rect;
using pictorel::RgbaColor;

// Orders by red, then green, blue and alpha. The order itself means nothing; it only brings equal
// colours next to each other for draw_borders.
bool color_less(const RgbaColor& a, const RgbaColor& b) {
    if (a.r != b.r) {
        return a.r < b.r;
    }
    if (a.g != b.g) {
        return a.g < b.g;
    }
    if (a.b != b.b) {
        return a.b < b.b;
    }
    return a.a < b.a;
}

}  // namespace

// Collects the sides that show, sorts them by colour and fills each run of equal colours once.
// With top and bottom red and left and right blue, that makes two fills instead of four.
void draw_borders(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const css_engine::BorderGroup& b = *ctx.style.border;
    struct Side {
        const css_engine::BorderSide* side;
        BoxEdge edge;
    };
    const std::array<Side, 4> sides{{{&b.top, BoxEdge::Top},
                                     {&b.right, BoxEdge::Right},
                                     {&b.bottom, BoxEdge::Bottom},
                                     {&b.left, BoxEdge::Left}}};
    struct Contribution {
        RgbaColor color;
        BoxEdge edge;
    };
    std::array<Contribution, 4> visible{};
    std::size_t count = 0;
    for (const Side& s : sides) {
        // Sixty app units make one CSS pixel, so 180 gives 3. The width only decides whether the
        // side shows; its shape comes from the frame.
        const double width = static_cast<double>(s.side->width_app_units()) / 60.0;
        if (auto v = visible_border_side(s.side->style, width, ctx.resolve_color(s.side->color))) {
            visible[count++] = {v->color, s.edge};
        }
    }
    // Only the first count entries are filled in, so the sort must stop there. Being stable, it
    // keeps equal colours in top, right, bottom, left order.
    std::stable_sort(
        visible.begin(), visible.begin() + static_cast<std::ptrdiff_t>(count),
        [](const Contribution& a, const Contribution& c) { return color_less(a.color, c.color); });
    // Sides of one colour share one path, so they meet without a seam and cost one fill.
    for (std::size_t i = 0; i < count;) {
        geometry::BezierPath path = ctx.frame.border_side_path(visible[i].edge);
        std::size_t j = i + 1;
        // Stops at the first different colour, where the next run starts, so the outer loop moves
        // on by at least one side each time.
        for (; j < count && visible[j].color == visible[i].color; ++j) {
            path.extend(ctx.frame.border_side_path(visible[j].edge));
        }
        scene.fill(pictorel::FillRule::NonZero, ctx.transform, visible[i].color, std::nullopt, path);
        i = j;
    }
}

void draw_outline(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const css_engine::OutlineGroup& outline = *ctx.style.outline;
    if (outline.style_auto || outline.style == css_engine::BorderStyle::None ||
        outline.style == css_engine::BorderStyle::Hidden) {
        return;
    }
    // The frame builds the whole outline shape, so neither its width nor the scale is read here.
    scene.fill(pictorel::FillRule::NonZero, ctx.transform, ctx.resolve_color(outline.color), std::nullopt,
               ctx.frame.outline_path());
}

// Paints the shadows that are not inset, all inside a single clip layer whose path is built from
// bounds large enough for each of them.
void draw_outset_box_shadows(ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const std::vector<css_engine::BoxShadow>& shadows = ctx.style.effects->box_shadow;
    // Returning here keeps an element without such shadows from opening a layer and using up the
    // frame's budget.
    if (std::none_of(shadows.begin(), shadows.end(),
                     [](const css_engine::BoxShadow& s) { return !s.inset; })) {
        return;
    }
    const double s = ctx.scale;
    const Rect& box = ctx.frame.border_box;
    Rect bounds{0.0, 0.0, 0.0, 0.0};
    for (const css_engine::BoxShadow& shadow : shadows) {
        // Room for the spread plus two and a half times the blur on each side: blur 4 and spread 2
        // at scale 2 give 24 device pixels. Inset shadows are counted too, which can only enlarge
        // the bounds.
        const double grow = (static_cast<double>(shadow.blur) * 2.5 + shadow.spread) * s;
        bounds =
            bounds.united(box.inflate(grow, grow).translated({shadow.offset_x * s, shadow.offset_y * s}));
    }
    const double radius = ctx.frame.mean_radius();
    // This layer counts in the budget; once that is spent, the shadows are still drawn, but
    // without the clip.
    ctx.painter.with_optional_layer(
        scene, true, 1.0f, ctx.transform, ctx.frame.shadow_clip_path(bounds), [&] {
            // The first listed shadow ends on top.
            for (auto it = shadows.rbegin(); it != shadows.rend(); ++it) {
                if (it->inset) {
                    continue;
                }
                const RgbaColor color = ctx.resolve_color(it->color);
                if (color.a == 0.0f) {
                    continue;
                }
                const double spread = static_cast<double>(it->spread) * s;
                // The offset goes into the transform, after the element's own, so a rotated
                // element's shadow shifts along its rotated axes. The spread resizes the
                // rectangle, while the one mean radius serves every corner.
                scene.draw_box_shadow(ctx.transform * Affine2D::translate(it->offset_x * s, it->offset_y * s),
                                      box.inflate(spread, spread), color, radius,
                                      static_cast<double>(it->blur) * s);
            }
        });
}

// Fills, for each inset shadow, the band between the padding edge and a smaller, shifted hole. The
// blur widens this band, which is filled in one solid colour.
void draw_inset_box_shadows(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const std::vector<css_engine::BoxShadow>& shadows = ctx.style.effects->box_shadow;
    if (std::none_of(shadows.begin(), shadows.end(),
                     [](const css_engine::BoxShadow& s) { return s.inset; })) {
        return;
    }
    const double s = ctx.scale;
    const geometry::BezierPath& padding = ctx.box_path(CssBoxArea::Padding);
    const CornerRadii padding_radii = ctx.frame.area_radii(CssBoxArea::Padding);
    for (const css_engine::BoxShadow& shadow : shadows) {
        if (!shadow.inset) {
            continue;
        }
        const RgbaColor color = ctx.resolve_color(shadow.color);
        if ((color.r == 0.0f && color.g == 0.0f && color.b == 0.0f && color.a == 0.0f) || color.a == 0.0f) {
            continue;
        }
        // Blur 4 and spread 2 at scale 2 give 12 device pixels, so a padding box 100 wide gets a
        // hole 76 wide before the offset moves it.
        const double d = (static_cast<double>(shadow.blur) + shadow.spread) * s;
        const Rect hole =
            ctx.frame.padding_box.inflate(-d, -d).translated({shadow.offset_x * s, shadow.offset_y * s});
        geometry::BezierPath shape = padding;
        // When the band meets itself in the middle no hole is left, and the shadow covers the
        // whole padding area.
        if (hole.width() > 0.0 && hole.height() > 0.0) {
            // The hole's corners follow the padding edge's, each radius shrunk by the band's width,
            // so the band is as wide round a corner as along the sides, whatever the corner's shape.
            CornerRadii radii = padding_radii;
            for (CornerRadius& r : radii) {
                // With a band of 12, a radius of 20 becomes 8 and one of 10 stops at 0, since a
                // radius must not go negative.
                r = {std::max(0.0, r.horizontal - d), std::max(0.0, r.vertical - d)};
            }
            geometry::BezierPath inner;
            CssBox(hole, {}, {}, 0.0, radii).box_path(inner, CssBoxArea::Border, PathDirection::Clockwise);
            inner.close_path();
            shape.extend(inner);
        }
        // Not counted in the layer budget: the band must never spill out of the padding box.
        scene.push_clip_layer(ctx.transform, padding);
        // Even-odd leaves out what lies inside both paths, whichever way they wind. An offset can
        // push the hole past the padding edge; that part lies in one path only and would be
        // filled, but the clip cuts it off.
        scene.fill(pictorel::FillRule::EvenOdd, ctx.transform, color, std::nullopt, shape);
        scene.pop_layer();
    }
}

}  // namespace vantor_paint

// SVG images, inline svg elements and SVG background layers, drawn by the SVG painter.
#include "paint_steps.hpp"
#include "pictorel_svg/svg_painter.hpp"
#include "svg_tree/tree.hpp"
#include "vantor_paint/background_geometry.hpp"

namespace vantor_paint {
namespace {

using geometry::Affine2D;

void paint_tree(const svg_tree::Tree& tree, pictorel::ScenePainter& scene, const Affine2D& outer) {
    pictorel_svg::SvgFontCache cache;
    pictorel_svg::render_svg_group(scene, tree.root, Affine2D::identity(), outer, tree.fonts.get(), cache);
}

}  // namespace

// Always contained, whatever object-fit says, and placed by object-position.
void draw_svg_element(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    if (ctx.svg == nullptr || !(ctx.svg->width > 0) || !(ctx.svg->height > 0)) {
        return;
    }
    const svg_tree::Tree& tree = *ctx.svg;
    const geometry::Rect& content = ctx.frame.content_box;
    const auto w = static_cast<float>(whole_pixels(content.width()));
    const auto h = static_cast<float>(whole_pixels(content.height()));
    const FitSize rendered =
        object_fit_size(w, h, FitSize{tree.width, tree.height}, css_engine::ObjectFit::Contain);
    const double s = ctx.scale;
    const double px = resolve_length_percentage(ctx.style.misc->object_position_x,
                                                static_cast<float>((w - rendered.width) / s));
    const double py = resolve_length_percentage(ctx.style.misc->object_position_y,
                                                static_cast<float>((h - rendered.height) / s));
    // Placed like a raster image: the content offset goes through the element's transform too,
    // so a rotated or scaled element carries its SVG with it.
    const Affine2D outer = ctx.transform * Affine2D::translate(content.x0 + px * s, content.y0 + py * s) *
                           Affine2D::scale(rendered.width / tree.width, rendered.height / tree.height);
    paint_tree(tree, scene, outer);
}

// One copy, never repeated, sized and positioned over the padding box.
void draw_svg_background_layer(const ElementPaintContext& ctx, pictorel::ScenePainter& scene,
                               std::size_t index) {
    const auto& layers = ctx.element.background_images;
    if (index >= layers.size() || !layers[index]) {
        return;
    }
    const auto* held = std::get_if<std::shared_ptr<const vantor_dom::SvgTree>>(&layers[index]->image);
    if (held == nullptr || !*held || !((*held)->width > 0) || !((*held)->height > 0)) {
        return;
    }
    const svg_tree::Tree& tree = **held;
    const css_engine::BackgroundGroup& bg = *ctx.style.background;
    const double g = ctx.scale;
    const geometry::Rect& area = ctx.frame.padding_box;
    const IntrinsicSize intrinsic{tree.width, tree.height};
    const auto [tile_w, tile_h] =
        background_layer_size(bg, area.width() / g, area.height() / g, index, intrinsic);
    if (!tile_has_extent(tile_w, tile_h)) {
        return;
    }
    const auto px = resolve_length_percentage(bg.position_x[index % bg.position_x.size()],
                                              static_cast<float>(area.width() / g - tile_w));
    const auto py = resolve_length_percentage(bg.position_y[index % bg.position_y.size()],
                                              static_cast<float>(area.height() / g - tile_h));
    // Under the element's transform, from the padding box's corner: the layer stays on its box
    // when the element is transformed or has borders.
    const Affine2D outer = ctx.transform * Affine2D::translate(area.x0 + px * g, area.y0 + py * g) *
                           Affine2D::scale(tile_w / tree.width * g, tile_h / tree.height * g);
    paint_tree(tree, scene, outer);
}

}  // namespace vantor_paint

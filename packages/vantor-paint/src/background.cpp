// An element's background: its colour, then its image layers from the last listed to the first,
// each inside a clip layer of its own.
#include <algorithm>
#include <cmath>
#include <limits>

#include "paint_steps.hpp"
#include "vantor_paint/background_geometry.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_paint/gradient.hpp"

namespace vantor_paint {
namespace {

using css_engine::BackgroundBox;
using css_engine::BackgroundRepeatKeyword;
using geometry::Affine2D;
using geometry::Rect;

// More gradient tiles than this in one layer, and the layer draws nothing.
constexpr double kGradientTileLimit = 500.0;
// An image spaced out along an axis costs one fill per tile that shows (about half a microsecond
// each on the CPU, painter and renderer), as its brush repeats only at the image's own size. Only the
// tiles within both the viewport and the layer's clip box count: a screen full of tiles 2 px apart at
// full HD, or 4 px apart at 4K, stays under this. Past it (tiles closer than that over the whole
// screen, or fractions of a pixel), the layer draws nothing rather than spend over a quarter second.
constexpr double kSpacedImageFillLimit = 524288.0;

template <class T>
const T& pick(const std::vector<T>& list, std::size_t index) {
    return list[index % list.size()];
}

const geometry::BezierPath& box_path_for_clip(const ElementPaintContext& ctx, BackgroundBox clip,
                                              bool for_color) {
    switch (clip) {
        case BackgroundBox::BorderBox:
            return ctx.box_path(CssBoxArea::Border);
        case BackgroundBox::PaddingBox:
            return ctx.box_path(CssBoxArea::Padding);
        case BackgroundBox::ContentBox:
            return ctx.box_path(CssBoxArea::Content);
        case BackgroundBox::Text:
            break;
    }
    return ctx.box_path(for_color ? CssBoxArea::Content : CssBoxArea::Border);
}

const Rect& origin_rect(const CssBox& frame, BackgroundBox origin) {
    switch (origin) {
        case BackgroundBox::BorderBox:
            return frame.border_box;
        case BackgroundBox::ContentBox:
            return frame.content_box;
        case BackgroundBox::PaddingBox:
        case BackgroundBox::Text:
            break;
    }
    return frame.padding_box;
}

std::uint32_t clamp_count(double n) {
    if (std::isnan(n)) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        std::clamp(n, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// Tiles along one axis: where the first starts, how far apart they are, how many there are.
struct AxisTiles {
    double start = 0.0;
    double step = 0.0;
    std::uint32_t count = 1;
};

// As many whole tiles as [a0, a1) holds, the first and last at its ends and the rest evenly between;
// a lone tile stays where it is positioned.
AxisTiles spaced_axis(double a0, double a1, double position, double tile) {
    const TileCount c = background_tile_count(a1 - a0, tile);
    return {a0 + (c.count == 1 ? position : 0.0), c.step, c.count};
}

// `area` is the positioning area's [a0, a1), `start_box` the box tiles must cover when repeating.
AxisTiles gradient_axis(BackgroundRepeatKeyword repeat, double a0, double a1, double s0, double s1,
                        double position, double tile) {
    switch (repeat) {
        case BackgroundRepeatKeyword::Repeat:
        case BackgroundRepeatKeyword::Round: {
            const double d = (a0 - s0) + position;
            const double r = std::fmod(d, tile);
            const double offset = r > 0.0 ? tile - r : -r;
            return {s0 - offset, tile, clamp_count(std::ceil((s1 - s0 + offset) / tile))};
        }
        case BackgroundRepeatKeyword::Space:
            return spaced_axis(a0, a1, position, tile);
        case BackgroundRepeatKeyword::NoRepeat:
            break;
    }
    return {a0 + position, tile, 1};
}

// Tiles repeat over a clip box larger than the positioning area, so that they reach into it.
bool clip_exceeds_origin(BackgroundBox clip, BackgroundBox origin) {
    return (clip == BackgroundBox::BorderBox &&
            (origin == BackgroundBox::PaddingBox || origin == BackgroundBox::ContentBox)) ||
           (clip == BackgroundBox::PaddingBox && origin == BackgroundBox::ContentBox);
}

void draw_gradient_background_layer(ElementPaintContext& ctx, pictorel::ScenePainter& scene,
                                    std::size_t index, const css_engine::Gradient& gradient) {
    const css_engine::BackgroundGroup& bg = *ctx.style.background;
    const CssBox& frame = ctx.frame;
    const double g = ctx.scale;
    const css_engine::Rgba current = ctx.style.current_color();
    const BackgroundBox origin = pick(bg.origin, index);
    const BackgroundBox clip = pick(bg.clip, index);
    const Rect& area = origin_rect(frame, origin);
    TileGeometry tile = background_layer_tile(bg, area.width() / g, area.height() / g, index, std::nullopt);
    tile = {tile.x * g, tile.y * g, tile.width * g, tile.height * g};
    if (!tile_has_extent(tile.width, tile.height)) {
        return;
    }
    const Rect& start_box = clip_exceeds_origin(clip, origin) ? origin_rect(frame, clip) : area;
    const auto& [repeat_x, repeat_y] = pick(bg.repeat, index);
    const AxisTiles xs =
        gradient_axis(repeat_x, area.x0, area.x1, start_box.x0, start_box.x1, tile.x, tile.width);
    const AxisTiles ys =
        gradient_axis(repeat_y, area.y0, area.y1, start_box.y0, start_box.y1, tile.y, tile.height);
    if (static_cast<double>(xs.count) * static_cast<double>(ys.count) > kGradientTileLimit) {
        return;
    }
    // Each tile carries the whole gradient, so an angled line is centred on the tile itself.
    const Rect box{0.0, 0.0, tile.width, tile.height};
    const ResolvedGradient resolved = resolve_gradient(gradient, box, box, g, current);
    for (std::uint32_t row = 0; row < ys.count; ++row) {
        for (std::uint32_t column = 0; column < xs.count; ++column) {
            const Affine2D t =
                ctx.transform * Affine2D::translate(xs.start + column * xs.step, ys.start + row * ys.step);
            scene.fill(pictorel::FillRule::NonZero, t, std::cref(resolved.gradient), resolved.brush_transform,
                       box);
        }
    }
}

// One fill per tile along a spaced axis; a single fill, its brush repeating, along any other.
struct RasterAxis {
    AxisTiles fills;
    double extent = 0.0;  // image pixels
};

RasterAxis raster_axis(BackgroundRepeatKeyword repeat, double a0, double a1, double position, double tile,
                       double scale_to_tile, std::uint32_t image_size) {
    switch (repeat) {
        case BackgroundRepeatKeyword::Repeat:
        case BackgroundRepeatKeyword::Round: {
            const double r = std::fmod(position, tile);
            const double offset = r > 0.0 ? tile - r : -r;
            return {{a0 - offset, 0.0, 1}, (a1 - a0 + offset) / scale_to_tile};
        }
        case BackgroundRepeatKeyword::Space:
            return {spaced_axis(a0, a1, position, tile), static_cast<double>(image_size)};
        case BackgroundRepeatKeyword::NoRepeat:
            break;
    }
    return {{a0 + position, 0.0, 1}, static_cast<double>(image_size)};
}

// The tiles of an axis that reach into [v0, v1): from `first` to before `end`.
struct TileRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

TileRange tiles_within(const AxisTiles& axis, double tile, double v0, double v1) {
    if (axis.count <= 1 || !(axis.step > 0.0)) {
        return {0, axis.count};  // one fill, whose shape the layer's clip cuts
    }
    const auto count = static_cast<double>(axis.count);
    const std::uint32_t first =
        clamp_count(std::min(std::floor((v0 - axis.start - tile) / axis.step) + 1.0, count));
    const std::uint32_t end = clamp_count(std::min(std::ceil((v1 - axis.start) / axis.step), count));
    return {first, std::max(first, end)};
}

// The part of `area` (in the element's frame) that can show in the frame's viewport.
Rect visible_part(const ElementPaintContext& ctx, const Rect& area) {
    const std::optional<Affine2D> to_frame = ctx.transform.inverse();
    if (!to_frame) {
        return area;
    }
    return area.intersected(ctx.painter.visible_area().transformed_bounds(*to_frame));
}

void draw_raster_background_layer(ElementPaintContext& ctx, pictorel::ScenePainter& scene, std::size_t index,
                                  const vantor_dom::RasterImageData& image) {
    if (image.width == 0 || image.height == 0) {
        return;
    }
    const css_engine::BackgroundGroup& bg = *ctx.style.background;
    const double g = ctx.scale;
    const Rect& area = origin_rect(ctx.frame, pick(bg.origin, index));
    const IntrinsicSize intrinsic{static_cast<float>(image.width), static_cast<float>(image.height)};
    TileGeometry tile = background_layer_tile(bg, area.width() / g, area.height() / g, index, intrinsic);
    tile = {tile.x * g, tile.y * g, tile.width * g, tile.height * g};
    if (!tile_has_extent(tile.width, tile.height)) {
        return;  // a tile with no extent would scale the image to nothing, or divide by it
    }
    const double sx = tile.width / image.width;
    const double sy = tile.height / image.height;
    const auto& [repeat_x, repeat_y] = pick(bg.repeat, index);
    const RasterAxis xs = raster_axis(repeat_x, area.x0, area.x1, tile.x, tile.width, sx, image.width);
    const RasterAxis ys = raster_axis(repeat_y, area.y0, area.y1, tile.y, tile.height, sy, image.height);
    const Rect shows = visible_part(ctx, box_path_for_clip(ctx, pick(bg.clip, index), false).bounding_box());
    const TileRange columns = tiles_within(xs.fills, tile.width, shows.x0, shows.x1);
    const TileRange rows = tiles_within(ys.fills, tile.height, shows.y0, shows.y1);
    if (static_cast<double>(columns.end - columns.first) * static_cast<double>(rows.end - rows.first) >
        kSpacedImageFillLimit) {
        return;
    }
    const pictorel::ImagePaint paint{image.data,
                                     image.width,
                                     image.height,
                                     pictorel::PixelOrder::Rgba,
                                     1.0f,
                                     pictorel::Extend::Repeat,
                                     pictorel::Extend::Repeat,
                                     ctx.style.ui->image_rendering == css_engine::ImageRendering::Auto
                                         ? pictorel::ImageQuality::Smooth
                                         : pictorel::ImageQuality::Nearest};
    const Rect shape{0.0, 0.0, xs.extent, ys.extent};
    for (std::uint32_t row = rows.first; row < rows.end; ++row) {
        for (std::uint32_t column = columns.first; column < columns.end; ++column) {
            const Affine2D t = ctx.transform *
                               Affine2D::translate(xs.fills.start + column * xs.fills.step,
                                                   ys.fills.start + row * ys.fills.step) *
                               Affine2D::scale(sx, sy);
            scene.fill(pictorel::FillRule::NonZero, t, std::cref(paint), std::nullopt, shape);
        }
    }
}

void draw_background_layer(ElementPaintContext& ctx, pictorel::ScenePainter& scene, std::size_t index) {
    const css_engine::Image& image = ctx.style.background->images[index];
    switch (image.kind) {
        case css_engine::Image::Kind::None:
            return;
        case css_engine::Image::Kind::Gradient:
            if (image.gradient) {
                draw_gradient_background_layer(ctx, scene, index, *image.gradient);
            }
            return;
        case css_engine::Image::Kind::Url:
            break;
    }
    const auto& layers = ctx.element.background_images;
    if (index >= layers.size() || !layers[index]) {
        return;
    }
    if (const auto* raster = std::get_if<vantor_dom::RasterImageData>(&layers[index]->image)) {
        draw_raster_background_layer(ctx, scene, index, *raster);
    }
    draw_svg_background_layer(ctx, scene, index);
}

}  // namespace

void draw_background(ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const css_engine::BackgroundGroup& bg = *ctx.style.background;
    const std::size_t layers = bg.layer_count();
    const pictorel::RgbaColor color = ctx.resolve_color(bg.color);
    if (color.r != 0.0f || color.g != 0.0f || color.b != 0.0f || color.a != 0.0f) {
        const BackgroundBox clip = pick(bg.clip, layers == 0 ? 0 : layers - 1);
        scene.fill(pictorel::FillRule::NonZero, ctx.transform, color, std::nullopt,
                   box_path_for_clip(ctx, clip, true));
    }
    for (std::size_t i = layers; i-- > 0;) {
        const geometry::BezierPath& clip = box_path_for_clip(ctx, pick(bg.clip, i), false);
        ctx.painter.with_optional_layer(scene, true, 1.0f, ctx.transform, clip,
                                        [&] { draw_background_layer(ctx, scene, i); });
    }
}

}  // namespace vantor_paint

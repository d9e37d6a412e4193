/*
 * Sizes and places one background layer's tile within its positioning area, and counts the tiles
 * that fit whole along an axis. background_layer_tile takes its size from background_layer_size,
 * resolves the position against the space that size leaves, then stretches or shrinks the tile
 * where an axis rounds. The caller scales that tile to device pixels before background_tile_count
 * spaces copies of it.
 */
#include "vantor_paint/background_geometry.hpp"

#include <cmath>
#include <limits>

#include "vantor_paint/element_paint_context.hpp"

namespace vantor_paint {
namespace {

template <class T>
const T& pick(const std::vector<T>& list, std::size_t index) {
    // A list shorter than the layers starts over: with two entries, layer 2 reads entry 0. The
    // list must not be empty, as the remainder would divide by zero.
    return list[index % list.size()];
}

double or_zero(double v) {
    return std::isnan(v) ? 0.0 : v;
}

}  // namespace

std::pair<double, double> background_layer_size(const css_engine::BackgroundGroup& background, double width,
                                                double height, std::size_t index,
                                                std::optional<IntrinsicSize> intrinsic) {
    const css_engine::BackgroundSize& size = pick(background.size, index);
    using Kind = css_engine::BackgroundSize::Kind;
    if (size.kind == Kind::Explicit) {
        const std::optional<float> w =
            resolve_length_percentage_or_auto(size.width, static_cast<float>(width));
        const std::optional<float> h =
            resolve_length_percentage_or_auto(size.height, static_cast<float>(height));
        if (w && h) {
            return {*w, *h};
        }
        // The missing side keeps the image's proportions: a 100 by 50 image given width 40 gets
        // height 20. Without an intrinsic size it fills the area.
        if (w) {
            return {*w, intrinsic ? static_cast<double>(intrinsic->height) / intrinsic->width * *w : height};
        }
        if (h) {
            return {intrinsic ? static_cast<double>(intrinsic->width) / intrinsic->height * *h : width, *h};
        }
        if (intrinsic) {
            return {intrinsic->width, intrinsic->height};
        }
        return {width, height};
    }
    if (!intrinsic) {
        return {width, height};
    }
    const double sx = width / intrinsic->width;
    const double sy = height / intrinsic->height;
    // In a 200 by 100 area a 100 by 100 image has factors 2 and 1: cover takes 2, contain takes 1.
    const double s = size.kind == Kind::Cover ? std::max(sx, sy) : std::min(sx, sy);
    return {intrinsic->width * s, intrinsic->height * s};
}

TileGeometry background_layer_tile(const css_engine::BackgroundGroup& background, double width, double height,
                                   std::size_t index, std::optional<IntrinsicSize> intrinsic) {
    const auto [tw, th] = background_layer_size(background, width, height, index, intrinsic);
    TileGeometry tile{0.0, 0.0, tw, th};
    tile.x = or_zero(pick(background.position_x, index).resolve(static_cast<float>(width - tw)));
    tile.y = or_zero(pick(background.position_y, index).resolve(static_cast<float>(height - th)));
    const auto& [repeat_x, repeat_y] = pick(background.repeat, index);
    // Area 100 with tiles of 30 holds 3.33, so 3 tiles of 33.3. At least one is kept, so a tile of
    // 300 shrinks to 100.
    auto rounded = [](double area, double length) {
        const double n = std::max(1.0, std::round(area / length));
        return area / n;
    };
    if (repeat_x == css_engine::BackgroundRepeatKeyword::Round) {
        tile.width = rounded(width, tile.width);
    }
    if (repeat_y == css_engine::BackgroundRepeatKeyword::Round) {
        tile.height = rounded(height, tile.height);
    }
    return tile;
}

TileCount background_tile_count(double available, double tile) {
    if (!(tile > 0.0)) {
        return {1, tile};  // no tiles to count; callers skip such layers before asking
    }
    const double r = std::fmod(available, tile);
    const double n = std::trunc((available - r) / tile);
    const double clamped =
        std::isnan(n) ? 0.0
                      : std::clamp(n, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    // Fewer than two tiles leave no gap to share out, and one tile would make the divisor below
    // zero.
    if (clamped < 2.0) {
        return {1, tile};
    }
    // The remainder is split over the gaps: 100 with tiles of 30 gives 3 tiles and 10 left, so a
    // step of 35 and a last tile ending at 100.
    return {static_cast<std::uint32_t>(clamped), tile + r / (clamped - 1.0)};
}

}  // namespace vantor_paint

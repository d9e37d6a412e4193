// Sizing, positioning and tiling of background layers, in CSS pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "css_engine/computed_style.hpp"

namespace vantor_paint {

struct IntrinsicSize {
    float width = 0.0f;
    float height = 0.0f;
};

struct TileGeometry {
    double x = 0.0;  // relative to the positioning area's top-left corner
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The tile size of layer `index` over an area of width x height.
std::pair<double, double> background_layer_size(const css_engine::BackgroundGroup& background, double width,
                                                double height, std::size_t index,
                                                std::optional<IntrinsicSize> intrinsic);
// Size and position, with `round` applied to the size afterwards.
TileGeometry background_layer_tile(const css_engine::BackgroundGroup& background, double width, double height,
                                   std::size_t index, std::optional<IntrinsicSize> intrinsic);

struct TileCount {
    std::uint32_t count = 1;
    double step = 0.0;  // distance between tile starts
};
// `space` tiling: as many whole tiles as fit, the room left shared out between them.
TileCount background_tile_count(double available, double tile);

// Whether a tile can be laid: a tile with no extent, or a NaN one, paints nothing.
inline bool tile_has_extent(double width, double height) {
    return width > 0.0 && height > 0.0;
}

}  // namespace vantor_paint

// Layered colour glyphs: each layer is an outline filled with a palette colour, composited in order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "font_file.hpp"
#include "nimbra/glyph_atlas.hpp"

namespace nimbra {

// The glyph's layers, each with alpha 1 and its palette index; false when it has none.
bool collect_color_glyph_layers(const FontFile& font, std::uint32_t glyph, std::vector<ColorLayer>& layers);

// The composited premultiplied bitmap, or none when the glyph is no colour glyph (no layers, no
// palette, a layer without outline or a palette index past the palette), so the plain outline serves.
std::optional<RasterizedGlyph> rasterize_color_glyph(const FontFile& font, std::uint32_t glyph,
                                                     float pixel_size, float offset_x, float offset_y);

}  // namespace nimbra

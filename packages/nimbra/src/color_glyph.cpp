/*
 * Builds a single premultiplied RGBA bitmap for a glyph that the font describes as a stack of
 * coloured layers. A first pass turns the layer outlines into coverage masks through
 * rasterize_coverage and settles their colours. The union of the masks then fixes the bitmap's
 * size and origin, and a second pass lays the masks over one another in the font's layer order. A
 * layer that cannot be resolved abandons the whole glyph, so no partly drawn bitmap is returned.
 */
#include "color_glyph.hpp"

#include <algorithm>
#include <cmath>

#include "coverage_rasterizer.hpp"

namespace nimbra {

// On failure `layers` keeps what it held before; on success its old contents are replaced, not
// added to.
bool collect_color_glyph_layers(const FontFile& font, std::uint32_t glyph, std::vector<ColorLayer>& layers) {
    auto found = font.color_layers(glyph);
    if (!found) {
        return false;
    }
    layers = std::move(*found);
    return true;
}

std::optional<RasterizedGlyph> rasterize_color_glyph(const FontFile& font, std::uint32_t glyph,
                                                     float pixel_size, float offset_x, float offset_y) {
    std::vector<ColorLayer> layers;
    if (!collect_color_glyph_layers(font, glyph, layers)) {
        return std::nullopt;
    }
    const auto palette = font.first_palette();
    if (!palette) {
        return std::nullopt;
    }

    // The colour is straight, not premultiplied; `a` already combines the palette's alpha with the
    // layer's.
    struct DrawnLayer {
        CoverageMask mask;
        std::uint8_t r, g, b, a;
    };
    std::vector<DrawnLayer> drawn;
    for (const ColorLayer& layer : layers) {
        const auto outline = font.outline(layer.glyph, pixel_size);
        if (!outline) {
            return std::nullopt;
        }
        PaletteColor color{255, 255, 255, 255};
        // Index 0xFFFF bypasses the palette and keeps opaque white; other indices must lie inside
        // the palette.
        if (layer.palette_index != 0xFFFF) {
            if (layer.palette_index >= palette->size()) {
                return std::nullopt;
            }
            color = (*palette)[layer.palette_index];
        }
        // An empty outline only skips its layer, whereas an absent one ends the glyph. The test
        // follows the palette lookup, so a bad index rejects the glyph even when its layer is
        // blank.
        if (outline->empty()) {
            continue;
        }
        CoverageMask mask = rasterize_coverage(*outline, offset_x, offset_y);
        if (mask.width == 0 || mask.height == 0) {
            continue;
        }
        const long a8 = std::clamp(std::lround(std::clamp(layer.alpha, 0.0f, 1.0f) * 255.0f), 0L, 255L);
        // Adding 127 before dividing by 255 rounds to the nearest value: layer alpha 0.5 becomes
        // 128, and with palette alpha 200 the result is 25727 / 255 = 100.
        const auto alpha = static_cast<std::uint8_t>((color.alpha * a8 + 127) / 255);
        drawn.push_back({std::move(mask), color.red, color.green, color.blue, alpha});
    }
    if (drawn.empty()) {
        return std::nullopt;
    }

    // Right and bottom are exclusive and 64-bit, so adding a width to `left` cannot overflow.
    // Masks covering -2 to 3 and 1 to 7 give left -2 and width 9.
    std::int32_t left = drawn[0].mask.left, top = drawn[0].mask.top;
    std::int64_t right = left + static_cast<std::int64_t>(drawn[0].mask.width);
    std::int64_t bottom = top + static_cast<std::int64_t>(drawn[0].mask.height);
    for (const DrawnLayer& l : drawn) {
        left = std::min(left, l.mask.left);
        top = std::min(top, l.mask.top);
        right = std::max(right, l.mask.left + static_cast<std::int64_t>(l.mask.width));
        bottom = std::max(bottom, l.mask.top + static_cast<std::int64_t>(l.mask.height));
    }
    RasterizedGlyph out;
    out.width = static_cast<std::uint32_t>(right - left);
    out.height = static_cast<std::uint32_t>(bottom - top);
    out.left = left;
    out.top = top;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);

    for (const DrawnLayer& l : drawn) {
        const std::uint32_t components[3] = {l.r, l.g, l.b};
        for (std::uint32_t row = 0; row < l.mask.height; ++row) {
            for (std::uint32_t column = 0; column < l.mask.width; ++column) {
                const std::uint32_t c =
                    l.mask.coverage[static_cast<std::size_t>(row) * l.mask.width + column];
                if (c == 0) {
                    continue;
                }
                const std::uint32_t a = (c * l.a + 127) / 255;
                // `left` and `top` are the minima over the drawn masks, so both offsets into the
                // bitmap are at least 0.
                const std::size_t at =
                    (static_cast<std::size_t>(l.mask.top - top + static_cast<std::int32_t>(row)) * out.width +
                     static_cast<std::size_t>(l.mask.left - left + static_cast<std::int32_t>(column))) *
                    4;
                // Source-over on premultiplied values: d = 200 under a = 128 with component 255
                // gives 100 + 128 = 228. At d = 255 and component 255 the terms are 255 - a and a,
                // so the sum tops out at 255.
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t d = out.pixels[at + static_cast<std::size_t>(k)];
                    out.pixels[at + static_cast<std::size_t>(k)] =
                        static_cast<std::uint8_t>(std::min<std::uint32_t>(
                            255, (d * (255 - a) + 127) / 255 + (a * components[k] + 127) / 255));
                }
                const std::uint32_t d = out.pixels[at + 3];
                out.pixels[at + 3] =
                    static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (d * (255 - a) + 127) / 255 + a));
            }
        }
    }
    return out;
}

}  // namespace nimbra

// The row packer of the glyph atlas and the records of rasterised glyphs and their quads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace nimbra {

// Atlas pixels are 1024 × 1024 premultiplied RGBA, rows of 4096 bytes top-down.
inline constexpr std::uint32_t kAtlasSize = 1024;
inline constexpr std::uint32_t kAtlasStride = kAtlasSize * 4;

// Places glyphs left to right in rows, each with a gap of one pixel to its right and below it.
struct GlyphAtlas {
    std::uint32_t width = kAtlasSize;
    std::uint32_t height = kAtlasSize;
    std::uint32_t cursor_x = 0;
    std::uint32_t cursor_y = 0;
    std::uint32_t row_height = 0;

    // The place for a w × h glyph, or none when the atlas has no room left. A zero size gets (0, 0).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> alloc(std::uint32_t w, std::uint32_t h);
    void reset() { cursor_x = cursor_y = row_height = 0; }
    // The rectangle's bytes out of `pixels` (rows of 4096 bytes), rows tightly packed. A rectangle
    // outside the atlas is a programmer error and stops the program.
    static std::vector<std::uint8_t> copy_region(std::span<const std::uint8_t> pixels, std::uint32_t x,
                                                 std::uint32_t y, std::uint32_t w, std::uint32_t h);
};

// Where a glyph's bitmap sits in the atlas; left and top place its top-left corner relative to the
// glyph origin, y growing downwards. `color` marks a glyph painted from its own colour layers.
struct AtlasGlyph {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    bool color = false;
};

// Premultiplied RGBA, rows tightly packed.
struct RasterizedGlyph {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
};

// Texture coordinates (s, t) and window pixels (x, y) of one glyph's rectangle.
struct GlyphQuad {
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool color = false;
    friend constexpr bool operator==(const GlyphQuad&, const GlyphQuad&) = default;
};

}  // namespace nimbra

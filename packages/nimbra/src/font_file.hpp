// One parsed font file: glyph outlines at a pixel size and its layered colour glyphs with palettes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/bezier_path.hpp"

namespace nimbra {

struct ColorLayer {
    std::uint32_t glyph = 0;
    float alpha = 1.0f;
    std::uint16_t palette_index = 0;
};

// Palette entries as stored in the font: blue, green, red, alpha.
struct PaletteColor {
    std::uint8_t blue = 0, green = 0, red = 0, alpha = 0;
};

class FontFile {
  public:
    // None when the bytes are no single font (a collection counts as no font).
    static std::unique_ptr<FontFile> parse(std::vector<std::uint8_t> bytes);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // The glyph's outline at `pixel_size`, y growing downwards, one closed subpath per contour; none
    // when the glyph has no outline.
    std::optional<geometry::BezierPath> outline(std::uint32_t glyph, float pixel_size) const;
    // The layers of a layered colour glyph in painting order; none when the glyph has no layers.
    std::optional<std::vector<ColorLayer>> color_layers(std::uint32_t glyph) const;
    // Palette 0; none when the font has no colour palettes.
    std::optional<std::vector<PaletteColor>> first_palette() const;

  private:
    struct Handles;
    explicit FontFile(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};

}  // namespace nimbra

// Fonts and glyph positions of a glyph run.
#pragma once

#include <cstdint>

#include "support/font_data.hpp"

namespace pictorel {

using FontData = support::FontData;

struct PositionedGlyph {
    float x = 0.0f;
    float y = 0.0f;
    std::uint16_t id = 0;
    friend constexpr bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;
};

enum class GlyphStyle : std::uint8_t { Fill, Stroke };

}  // namespace pictorel

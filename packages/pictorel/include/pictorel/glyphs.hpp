// Fonts and glyph positions of a glyph run.
#pragma once

#include <cstdint>

#include "support/shared_bytes.hpp"

namespace pictorel {

// A font file as shared immutable bytes and the index of the face within it.
struct FontData {
    support::SharedBytes data;
    std::uint32_t index = 0;
};

struct PositionedGlyph {
    float x = 0.0f;
    float y = 0.0f;
    std::uint16_t id = 0;
    friend constexpr bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;
};

enum class GlyphStyle : std::uint8_t { Fill, Stroke };

}  // namespace pictorel

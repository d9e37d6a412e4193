// One glyph of a run: its index in the font (the low 16 bits of `id`) and its origin.
#pragma once

#include <cstdint>

namespace nimbra {

struct PositionedGlyph {
    std::uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;
};

}  // namespace nimbra

// The drawing state of the vector context: paints, transform, scissor, stroke and text settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nimbra/paint.hpp"
#include "nimbra/transform.hpp"

namespace nimbra {

using FontId = std::size_t;

// A transformed rectangle; `extent` holds half width and half height in the scissor's own space.
// A negative first extent means there is no scissor.
struct NimbraScissor {
    Transform transform{0, 0, 0, 0, 0, 0};
    Vec2f extent{-1.0f, -1.0f};

    bool active() const { return extent.x >= 0.0f; }
    friend bool operator==(const NimbraScissor&, const NimbraScissor&) = default;
};

// Blend factors: 0 zero, 1 one, 2 source colour, 3 one minus source colour, 4 destination colour,
// 5 one minus destination colour, 6 source alpha, 7 one minus source alpha, 8 destination alpha,
// 9 one minus destination alpha, 10 source alpha saturate. The default is premultiplied source-over.
struct BlendState {
    std::uint8_t src_color = 1;
    std::uint8_t dst_color = 7;
    std::uint8_t src_alpha = 1;
    std::uint8_t dst_alpha = 7;
    friend constexpr bool operator==(const BlendState&, const BlendState&) = default;
};

enum class NimbraLineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };
enum class NimbraLineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };

struct NimbraState {
    NimbraPaint fill_paint = NimbraPaint::solid({1.0f, 1.0f, 1.0f, 1.0f});
    NimbraPaint stroke_paint = NimbraPaint::solid({0.0f, 0.0f, 0.0f, 1.0f});
    Transform transform = identity_transform;
    NimbraScissor scissor;
    FontId font = 0;
    BlendState composite_operation;
    float stroke_width = 1.0f;
    float miter_limit = 10.0f;
    float alpha = 1.0f;
    float font_size = 16.0f;
    // Carried and copied by save; nothing reads them yet.
    float letter_spacing = 0.0f;
    float line_height = 1.0f;
    std::uint32_t text_align = 65;
    bool shape_anti_alias = true;
    NimbraLineJoin line_join = NimbraLineJoin::Miter;
    NimbraLineCap line_cap = NimbraLineCap::Butt;

    static NimbraState default_state() { return {}; }
    friend bool operator==(const NimbraState&, const NimbraState&) = default;
};

}  // namespace nimbra

// What a fill, stroke or glyph run is painted with: a colour, a gradient or an image.
#pragma once

#include <cstdint>
#include <optional>

#include "nimbra/color.hpp"
#include "nimbra/transform.hpp"

namespace nimbra {

// A texture of the back end.
using ImageId = std::uint32_t;

// How the colour runs from inner to outer in the paint's own space: across `feather` around a rounded
// box of half size `extent` and corner `radius`, or round the origin from `start_angle` to `end_angle`
// (radians, growing from the x axis towards the y axis).
enum class NimbraPaintKind : std::uint8_t { Box = 0, Sweep = 1 };

// The width of a gradient's colour ramp: texel i holds the colour at i / (width - 1) of the way from
// inner to outer, premultiplied. Wide enough that a hard stop stays within a pixel on a window-wide box.
inline constexpr std::uint32_t kGradientRampWidth = 1024;

// A solid colour has equal inner and outer colours and no image. Gradients and images are evaluated by
// the back end in the paint's own space; `transform` maps it to window pixels.
struct NimbraPaint {
    std::optional<ImageId> image;
    Transform transform = identity_transform;
    Vec2f extent;
    RgbaColor inner_color{1.0f, 1.0f, 1.0f, 1.0f};
    RgbaColor outer_color{1.0f, 1.0f, 1.0f, 1.0f};
    float radius = 0.0f;
    float feather = 1.0f;
    NimbraPaintKind kind = NimbraPaintKind::Box;
    float start_angle = 0.0f;
    float end_angle = 0.0f;
    // A gradient of more than two colours reads them from this one-row texture (see
    // kGradientRampWidth) instead of mixing inner and outer; inner's alpha still scales it.
    std::optional<ImageId> ramp;
    // The ramp's colours repeat past its ends instead of holding the end colours.
    bool repeat = false;

    static NimbraPaint solid(RgbaColor color) {
        NimbraPaint paint;
        paint.inner_color = paint.outer_color = color;
        return paint;
    }
    friend bool operator==(const NimbraPaint&, const NimbraPaint&) = default;
};

}  // namespace nimbra

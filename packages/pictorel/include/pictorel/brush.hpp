// What a scene operation paints with: a solid colour, a gradient, an image or a custom paint.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "geometry/point.hpp"
#include "pictorel/rgba_color.hpp"
#include "support/shared_bytes.hpp"

namespace pictorel {

struct GradientStop {
    float offset = 0.0f;
    RgbaColor color;
    friend constexpr bool operator==(const GradientStop&, const GradientStop&) = default;
};

enum class Extend : std::uint8_t { Pad, Repeat };

struct LinearGradient {
    geometry::Point start;
    geometry::Point end;
};

struct RadialGradient {
    geometry::Point start_center;
    float start_radius = 0.0f;
    geometry::Point end_center;
    float end_radius = 0.0f;
};

// Angles in radians.
struct SweepGradient {
    geometry::Point center;
    float start_angle = 0.0f;
    float end_angle = 0.0f;
};

struct Gradient {
    std::variant<LinearGradient, RadialGradient, SweepGradient> kind;
    std::vector<GradientStop> stops;
    Extend extend = Extend::Pad;
};

enum class PixelOrder : std::uint8_t { Rgba, Bgra };
enum class ImageQuality : std::uint8_t { Smooth, Nearest };

// Four bytes a pixel, straight alpha, rows tightly packed.
struct ImagePaint {
    support::SharedBytes data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelOrder order = PixelOrder::Rgba;
    float alpha = 1.0f;
    Extend x_extend = Extend::Pad;
    Extend y_extend = Extend::Pad;
    ImageQuality quality = ImageQuality::Smooth;
};

// A canvas drawn by a registered custom-paint source at the requested size and scale.
struct CustomPaint {
    std::uint64_t source_id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;
};

// A custom brush carries its payload type-erased; the vector renderer understands a CustomPaint.
using BrushRef =
    std::variant<RgbaColor, std::reference_wrapper<const Gradient>, std::reference_wrapper<const ImagePaint>,
                 std::reference_wrapper<const std::any>>;

}  // namespace pictorel

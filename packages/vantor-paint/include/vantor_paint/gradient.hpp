// Computed CSS gradients (linear, radial, conic, plain or repeating) as scene gradient brushes for
// a gradient box given in device pixels.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "css_engine/computed_values.hpp"
#include "geometry/affine.hpp"
#include "geometry/rect.hpp"
#include "pictorel/brush.hpp"

namespace vantor_paint {

struct ResolvedGradient {
    pictorel::Gradient gradient;
    // Radial and conic gradients are built around the origin; this places them.
    std::optional<geometry::Affine2D> brush_transform;
};

// `reference` is the rectangle whose centre anchors an angle-directed linear gradient; `scale`
// converts the gradient's CSS lengths into device pixels.
ResolvedGradient resolve_gradient(const css_engine::Gradient& gradient, const geometry::Rect& box,
                                  const geometry::Rect& reference, double scale,
                                  const css_engine::Rgba& current_color);

// How stop positions become offsets: lengths over a gradient line of `length` CSS pixels, or
// fractions of a turn.
struct StopPositions {
    bool turn = false;
    float length = 0.0f;
};

// Fills `out.stops` from the items and returns the first and last offsets that the repeating
// forms renormalise by ((0, 1) when nothing was renormalised).
std::pair<float, float> resolve_color_stops(const css_engine::Rgba& current_color,
                                            std::span<const css_engine::ColorStop> items,
                                            StopPositions positions, pictorel::Gradient& out, bool repeating);

// The point at `position` within the rectangle, lengths scaled by `scale`.
geometry::Point resolve_gradient_position(const css_engine::Position2D& position, const geometry::Rect& rect,
                                          double scale);

}  // namespace vantor_paint

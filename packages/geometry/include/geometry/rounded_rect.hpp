// Rectangles with circular corners of their own radius each.
#pragma once

#include "geometry/bezier_path.hpp"
#include "geometry/rect.hpp"

namespace geometry {

struct RoundedRectRadii {
    double top_left = 0.0;
    double top_right = 0.0;
    double bottom_right = 0.0;
    double bottom_left = 0.0;

    static constexpr RoundedRectRadii uniform(double r) { return {r, r, r, r}; }
    friend constexpr bool operator==(const RoundedRectRadii&, const RoundedRectRadii&) = default;
};

struct RoundedRect {
    Rect rect;
    RoundedRectRadii radii;

    static constexpr RoundedRect from_rect(const Rect& rect, double radius) {
        return {rect, RoundedRectRadii::uniform(radius)};
    }

    Rect bounding_box() const { return rect.normalized(); }
    // The radii actually drawn: made non-negative and scaled down together, when two corners of one
    // side would overlap, until they fit (the way CSS shrinks border radii).
    RoundedRectRadii fitted_radii() const;
    // Clockwise on screen (y down), starting after the top-left corner: straight edges as lines,
    // corners as cubic arcs within `tolerance`, closed.
    BezierPath to_path(double tolerance) const;
    // The same outline appended to `path`, starting with its MoveTo.
    void append_to(BezierPath& path, double tolerance) const;
    friend constexpr bool operator==(const RoundedRect&, const RoundedRect&) = default;
};

}  // namespace geometry

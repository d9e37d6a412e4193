// Circles and their outline as cubic Bézier arcs.
#pragma once

#include "geometry/bezier_path.hpp"
#include "geometry/point.hpp"
#include "geometry/rect.hpp"

namespace geometry {

struct Circle {
    Point center;
    double radius = 0.0;

    Rect bounding_box() const;
    // Starts with a MoveTo at (cx + r, cy), runs through cubic arcs of equal angle towards growing
    // angles, ends exactly on the start point and closes. Four arcs serve up to a radius of about
    // 5,100 tolerances; larger circles get more.
    BezierPath to_path(double tolerance) const;
    friend constexpr bool operator==(const Circle&, const Circle&) = default;
};

}  // namespace geometry

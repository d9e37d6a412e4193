// A straight segment between two points.
#pragma once

#include "geometry/point.hpp"
#include "geometry/rect.hpp"

namespace geometry {

struct Line {
    Point p0;
    Point p1;

    double length() const { return (p1 - p0).length(); }
    Rect bounding_box() const;
    friend constexpr bool operator==(const Line&, const Line&) = default;
};

}  // namespace geometry

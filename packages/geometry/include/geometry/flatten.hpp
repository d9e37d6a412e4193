// Flattening of Bézier paths into polylines within a distance tolerance.
#pragma once

#include <vector>

#include "geometry/bezier_path.hpp"
#include "geometry/point.hpp"

namespace geometry {

struct Polyline {
    std::vector<Point> points;
    bool closed = false;
    friend bool operator==(const Polyline&, const Polyline&) = default;
};

// One polyline per subpath, each within `tolerance` of its curves; the end points of every element
// are kept exactly. A tolerance that is not positive is treated as a very fine one (1e-6).
std::vector<Polyline> flatten(const BezierPath& path, double tolerance);

}  // namespace geometry

/*
 * Bounds a circle and draws it as a closed run of equal cubic arcs, more of them as the radius
 * grows against the tolerance.
 */
#include "geometry/circle.hpp"

#include <cmath>
#include <numbers>

namespace geometry {

Rect Circle::bounding_box() const {
    const double r = std::abs(radius);
    return {center.x - r, center.y - r, center.x + r, center.y + r};
}

BezierPath Circle::to_path(double tolerance) const {
    const double r = radius;
    const double tol = tolerance > 0.0 ? tolerance : 1e-6;
    int n = 4;
    // The arm of the four-arc circle is the one that spreads the radial error evenly around each arc.
    double arm = 0.551915024494 * r;
    // Radius 30 at tolerance 0.25 gives 120 and keeps four arcs; radius 2000 gives 8000, and the
    // sixth root of 1.1163 · 8000 is about 4.56, so five.
    if (std::abs(r) / tol >= 5099.959) {
        n = static_cast<int>(std::ceil(std::pow(1.1163 * std::abs(r) / tol, 1.0 / 6.0)));
        arm = 4.0 / 3.0 * std::tan(std::numbers::pi / (2.0 * n)) * r;
    }
    BezierPath path;
    const Point start{center.x + r, center.y};
    path.move_to(start);
    const double step = 2.0 * std::numbers::pi / n;
    for (int i = 0; i < n; ++i) {
        const double a0 = step * i;
        const double a1 = step * (i + 1);
        const Point p0{center.x + r * std::cos(a0), center.y + r * std::sin(a0)};
        // The last arc ends on the start point itself, as sin(2π) rounds to a small nonzero value.
        const Point p1 = i + 1 == n ? start : Point{center.x + r * std::cos(a1), center.y + r * std::sin(a1)};
        const Point c1 = p0 + Point{-std::sin(a0), std::cos(a0)} * arm;
        const Point c2 = p1 - Point{-std::sin(a1), std::cos(a1)} * arm;
        path.curve_to(c1, c2, p1);
    }
    path.close_path();
    return path;
}

}  // namespace geometry

// A point (or vector) of the plane in 64-bit floats.
#pragma once

#include <cmath>

namespace geometry {

struct Point {
    double x = 0.0;
    double y = 0.0;

    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
    friend constexpr Point operator*(double s, Point a) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Point a, Point b) = default;

    double length() const { return std::hypot(x, y); }
    // Linear interpolation: t = 0 gives *this, t = 1 gives `to`.
    constexpr Point lerp(Point to, double t) const { return {x + (to.x - x) * t, y + (to.y - y) * t}; }
};

}  // namespace geometry

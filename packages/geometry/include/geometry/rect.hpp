// Axis-aligned rectangles given by two corners (x0, y0) and (x1, y1).
#pragma once

#include "geometry/affine.hpp"
#include "geometry/point.hpp"

namespace geometry {

struct Rect {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    static constexpr Rect from_points(Point a, Point b) { return {a.x, a.y, b.x, b.y}; }
    static constexpr Rect from_origin_size(Point origin, double width, double height) {
        return {origin.x, origin.y, origin.x + width, origin.y + height};
    }

    constexpr double width() const { return x1 - x0; }
    constexpr double height() const { return y1 - y0; }
    constexpr Point origin() const { return {x0, y0}; }
    constexpr Point center() const { return {(x0 + x1) * 0.5, (y0 + y1) * 0.5}; }
    // Both sides positive.
    constexpr bool has_area() const { return x1 > x0 && y1 > y0; }
    // The same rectangle with x0 <= x1 and y0 <= y1.
    Rect normalized() const;
    // Grows the left and right sides outwards by dx, the top and bottom by dy (shrinks when negative).
    constexpr Rect inflate(double dx, double dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
    constexpr Rect translated(Point by) const { return {x0 + by.x, y0 + by.y, x1 + by.x, y1 + by.y}; }
    Rect united(const Rect& other) const;
    // An empty intersection comes out with zero width or height at the overlap's start.
    Rect intersected(const Rect& other) const;
    constexpr bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    constexpr Rect bounding_box() const { return *this; }
    // Axis-aligned bounds of the four corners under `transform`.
    Rect transformed_bounds(const Affine2D& transform) const;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace geometry

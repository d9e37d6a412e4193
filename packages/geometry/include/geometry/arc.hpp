// Elliptical arcs and their approximation by cubic Bézier segments.
#pragma once

#include <array>
#include <vector>

#include "geometry/bezier_path.hpp"
#include "geometry/point.hpp"

namespace geometry {

struct Arc {
    Point center;
    Point radii;               // horizontal and vertical radius before the rotation
    double start_angle = 0.0;  // radians; angles grow from the x axis towards the y axis
    double sweep_angle = 0.0;  // radians, negative to run the other way
    double x_rotation = 0.0;   // radians the ellipse is turned by

    Point point_at(double angle) const;
    Point start_point() const { return point_at(start_angle); }
    Point end_point() const { return point_at(start_angle + sweep_angle); }

    // The arc as consecutive cubic segments (first control point, second control point, end point),
    // each within `tolerance` of the ellipse; the first starts at start_point() and the last ends at
    // end_point(). No segment for a zero or non-finite sweep.
    std::vector<std::array<Point, 3>> cubic_segments(double tolerance) const;

    // Appends the start point (MoveTo on an empty path, LineTo otherwise, so pieces join) and the
    // cubic segments as CurveTo elements.
    void append_to(BezierPath& path, double tolerance) const;
};

}  // namespace geometry

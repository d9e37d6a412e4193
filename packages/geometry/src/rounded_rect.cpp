/*
 * Draws a rectangle with rounded corners as one closed subpath. The radii are first cleaned and
 * shrunk to fit, then the outline goes round edge by edge, with lines from one lambda and quarter
 * arcs from another. Both share `current`, the last point written, and so must be called in
 * outline order.
 */
#include "geometry/rounded_rect.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "arc_cubics.hpp"
#include "geometry/arc.hpp"

namespace geometry {

RoundedRectRadii RoundedRect::fitted_radii() const {
    auto clean = [](double r) { return std::isfinite(r) ? std::abs(r) : 0.0; };
    RoundedRectRadii r{clean(radii.top_left), clean(radii.top_right), clean(radii.bottom_right),
                       clean(radii.bottom_left)};
    const Rect box = rect.normalized();
    double scale = 1.0;
    // The tightest side sets one scale for all four corners: 40 + 40 on a side of 50 gives 0.625
    // and radii of 25. Two zero radii do not pass the test, so there is no division by zero.
    auto limit = [&](double side, double a, double b) {
        if (a + b > side) {
            scale = std::min(scale, side / (a + b));
        }
    };
    limit(box.width(), r.top_left, r.top_right);
    limit(box.width(), r.bottom_left, r.bottom_right);
    limit(box.height(), r.top_left, r.bottom_left);
    limit(box.height(), r.top_right, r.bottom_right);
    if (scale < 1.0) {
        r.top_left *= scale;
        r.top_right *= scale;
        r.bottom_right *= scale;
        r.bottom_left *= scale;
    }
    return r;
}

BezierPath RoundedRect::to_path(double tolerance) const {
    BezierPath path;
    append_to(path, tolerance);
    return path;
}

void RoundedRect::append_to(BezierPath& path, double tolerance) const {
    const Rect b = rect.normalized();
    const RoundedRectRadii r = fitted_radii();
    constexpr double pi = std::numbers::pi;
    // A move, four edges, four corners of usually one arc each, and the close.
    if (path.empty()) {
        path.reserve(10);
    }
    Point current{b.x0 + r.top_left, b.y0};
    path.move_to(current);
    auto edge_to = [&](Point p) {
        // Skips an edge of no length, as when two corners meet on a side.
        if (p != current) {
            path.line_to(p);
            current = p;
        }
    };
    // `end` is the exact corner end, so the outline meets the next edge without a sliver.
    auto corner = [&](double radius, Point center, double start, Point end) {
        // A square corner adds nothing: the edges already meet at this point.
        if (radius <= 0.0) {
            return;
        }
        // A growing angle turns clockwise with y down, so each corner sweeps +π/2 from its start
        // angle.
        const Arc arc{center, {radius, radius}, start, pi / 2.0, 0.0};
        bool any = false;
        std::array<Point, 3> held{};
        // Each segment goes out once the next one is known, so the last can be given the exact end.
        detail::arc_cubics(arc, tolerance, [&](const std::array<Point, 3>& s) {
            if (any) {
                path.curve_to(held[0], held[1], held[2]);
            }
            held = s;
            any = true;
        });
        if (any) {
            path.curve_to(held[0], held[1], end);
        }
        current = end;
    };
    edge_to({b.x1 - r.top_right, b.y0});
    corner(r.top_right, {b.x1 - r.top_right, b.y0 + r.top_right}, -pi / 2.0, {b.x1, b.y0 + r.top_right});
    edge_to({b.x1, b.y1 - r.bottom_right});
    corner(r.bottom_right, {b.x1 - r.bottom_right, b.y1 - r.bottom_right}, 0.0,
           {b.x1 - r.bottom_right, b.y1});
    edge_to({b.x0 + r.bottom_left, b.y1});
    corner(r.bottom_left, {b.x0 + r.bottom_left, b.y1 - r.bottom_left}, pi / 2.0,
           {b.x0, b.y1 - r.bottom_left});
    // Ends at the MoveTo point itself, where the last corner also ends if it has a radius of zero.
    edge_to({b.x0, b.y0 + r.top_left});
    corner(r.top_left, {b.x0 + r.top_left, b.y0 + r.top_left}, pi, {b.x0 + r.top_left, b.y0});
    path.close_path();
}

}  // namespace geometry

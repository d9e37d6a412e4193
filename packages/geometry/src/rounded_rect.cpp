#include "geometry/rounded_rect.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/arc.hpp"

namespace geometry {

RoundedRectRadii RoundedRect::fitted_radii() const {
    auto clean = [](double r) { return std::isfinite(r) ? std::abs(r) : 0.0; };
    RoundedRectRadii r{clean(radii.top_left), clean(radii.top_right), clean(radii.bottom_right),
                       clean(radii.bottom_left)};
    const Rect box = rect.normalized();
    double scale = 1.0;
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
    const Rect b = rect.normalized();
    const RoundedRectRadii r = fitted_radii();
    constexpr double pi = std::numbers::pi;
    BezierPath path;
    Point current{b.x0 + r.top_left, b.y0};
    path.move_to(current);
    auto edge_to = [&](Point p) {
        if (p != current) {
            path.line_to(p);
            current = p;
        }
    };
    // `end` is the exact corner end, so the outline meets the next edge without a sliver.
    auto corner = [&](double radius, Point center, double start, Point end) {
        if (radius <= 0.0) {
            return;
        }
        const Arc arc{center, {radius, radius}, start, pi / 2.0, 0.0};
        auto segments = arc.cubic_segments(tolerance);
        segments.back()[2] = end;
        for (const auto& s : segments) {
            path.curve_to(s[0], s[1], s[2]);
        }
        current = end;
    };
    edge_to({b.x1 - r.top_right, b.y0});
    corner(r.top_right, {b.x1 - r.top_right, b.y0 + r.top_right}, -pi / 2.0, {b.x1, b.y0 + r.top_right});
    edge_to({b.x1, b.y1 - r.bottom_right});
    corner(r.bottom_right, {b.x1 - r.bottom_right, b.y1 - r.bottom_right}, 0.0, {b.x1 - r.bottom_right, b.y1});
    edge_to({b.x0 + r.bottom_left, b.y1});
    corner(r.bottom_left, {b.x0 + r.bottom_left, b.y1 - r.bottom_left}, pi / 2.0, {b.x0, b.y1 - r.bottom_left});
    edge_to({b.x0, b.y0 + r.top_left});
    corner(r.top_left, {b.x0 + r.top_left, b.y0 + r.top_left}, pi, {b.x0 + r.top_left, b.y0});
    path.close_path();
    return path;
}

}  // namespace geometry

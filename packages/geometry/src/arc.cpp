#include "geometry/arc.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geometry {
namespace {

// Largest distance between a circular arc of `angle` on the unit circle and its cubic with control
// arms of 4/3·tan(angle/4).
double unit_arc_error(double angle) {
    const double s = std::sin(angle / 4.0);
    const double c = std::cos(angle / 4.0);
    return 4.0 / 27.0 * std::pow(s, 6) / (c * c);
}

int segment_count(double sweep, double max_radius, double tolerance) {
    const double magnitude = std::abs(sweep);
    // Never more than a quarter turn per segment, so the arms stay short and the curve well shaped.
    int n = std::max(1, static_cast<int>(std::ceil(magnitude / (std::numbers::pi / 2.0) - 1e-9)));
    if (max_radius <= 0.0 || !std::isfinite(max_radius)) {
        return n;
    }
    const double tol = tolerance > 0.0 ? tolerance : 1e-6;
    const int limit = 1 << 16;
    while (n < limit && max_radius * unit_arc_error(magnitude / n) > tol) {
        n = std::min(limit, n * 2);
    }
    return n;
}

}  // namespace

Point Arc::point_at(double angle) const {
    const double cr = std::cos(x_rotation);
    const double sr = std::sin(x_rotation);
    const double ex = radii.x * std::cos(angle);
    const double ey = radii.y * std::sin(angle);
    return {center.x + ex * cr - ey * sr, center.y + ex * sr + ey * cr};
}

std::vector<std::array<Point, 3>> Arc::cubic_segments(double tolerance) const {
    std::vector<std::array<Point, 3>> out;
    if (sweep_angle == 0.0 || !std::isfinite(sweep_angle) || !std::isfinite(start_angle)) {
        return out;
    }
    const double max_radius = std::max(std::abs(radii.x), std::abs(radii.y));
    const int n = segment_count(sweep_angle, max_radius, tolerance);
    const double step = sweep_angle / n;
    const double arm = 4.0 / 3.0 * std::tan(step / 4.0);
    const double cr = std::cos(x_rotation);
    const double sr = std::sin(x_rotation);
    auto derivative = [&](double angle) {
        const double dx = -radii.x * std::sin(angle);
        const double dy = radii.y * std::cos(angle);
        return Point{dx * cr - dy * sr, dx * sr + dy * cr};
    };
    out.reserve(static_cast<std::size_t>(n));
    Point from = start_point();
    for (int i = 0; i < n; ++i) {
        const double a0 = start_angle + step * i;
        const double a1 = i + 1 == n ? start_angle + sweep_angle : a0 + step;
        const Point to = point_at(a1);
        out.push_back({from + derivative(a0) * arm, to - derivative(a1) * arm, to});
        from = to;
    }
    return out;
}

void Arc::append_to(BezierPath& path, double tolerance) const {
    const Point start = start_point();
    if (path.empty()) {
        path.move_to(start);
    } else {
        path.line_to(start);
    }
    for (const auto& segment : cubic_segments(tolerance)) {
        path.curve_to(segment[0], segment[1], segment[2]);
    }
}

}  // namespace geometry

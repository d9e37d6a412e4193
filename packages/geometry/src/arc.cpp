#include "geometry/arc.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "arc_cubics.hpp"

namespace geometry {
namespace {

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Largest distance between a circular arc of `angle` on the unit circle and its cubic with control
// arms of 4/3·tan(angle/4).
double unit_arc_error(double angle) {
    const double s = std::sin(angle / 4.0);
    const double c = std::cos(angle / 4.0);
    return 4.0 / 27.0 * std::pow(s, 6) / (c * c);
}

double arm_factor(double step) {
    return 4.0 / 3.0 * std::tan(step / 4.0);
}

struct SinCos {
    double sin = 0.0;
    double cos = 1.0;
};

SinCos sin_cos(double angle) {
    return {std::sin(angle), std::cos(angle)};
}

// An angle the compiler cannot see as a constant. Given a constant, it may fold sin, cos and tan at
// build time with exactly rounded arithmetic, while the runtime library called for every other angle
// may round differently (the x87 instructions behind some runtimes are off near multiples of a
// quarter turn), and a table built from folded values would then disagree with the general path.
double at_run_time(double angle) {
    const volatile double opaque = angle;
    return opaque;
}

// Rounded rectangles and circles cut their outlines into quarter turns starting at multiples of a
// quarter turn, every one of them again each frame. Their transcendental values are computed once,
// with the very calls used for any other angle, and found again by the angle's exact bits, so an
// outline comes out the same to the last bit either way.
class QuarterTurns {
  public:
    static const QuarterTurns& get() {
        static const QuarterTurns table;
        return table;
    }

    // The error and arm factor of a segment of `angle` when it is a quarter turn halved k times.
    const double* error_for(double angle) const { return find(angle, error_); }
    const double* arm_for(double angle) const { return find(angle, arm_); }
    const SinCos* sin_cos_for(double angle) const {
        for (std::size_t i = 0; i < kAngles; ++i) {
            if (same_bits(angle, angles_[i])) {
                return &sin_cos_[i];
            }
        }
        return nullptr;
    }

  private:
    static constexpr int kHalvings = 17;  // down to the segment limit of 2^16 per turn
    static constexpr std::size_t kAngles = 6;

    QuarterTurns() {
        for (int k = 0; k < kHalvings; ++k) {
            steps_[k] = kQuarter / static_cast<double>(1 << k);
            error_[k] = unit_arc_error(at_run_time(steps_[k]));
            arm_[k] = arm_factor(at_run_time(steps_[k]));
        }
        // The corner start and end angles of a rounded rectangle, as its outline computes them.
        angles_ = {
            -kQuarter, 0.0, kQuarter, std::numbers::pi, kQuarter + kQuarter, std::numbers::pi + kQuarter};
        for (std::size_t i = 0; i < kAngles; ++i) {
            sin_cos_[i] = sin_cos(at_run_time(angles_[i]));
        }
    }

    const double* find(double step, const std::array<double, kHalvings>& values) const {
        // A quarter turn divided by a power of two differs from it in the exponent only.
        constexpr std::uint64_t mantissa = (std::uint64_t{1} << 52) - 1;
        if ((std::bit_cast<std::uint64_t>(step) & mantissa) !=
            (std::bit_cast<std::uint64_t>(kQuarter) & mantissa)) {
            return nullptr;
        }
        for (int k = 0; k < kHalvings; ++k) {
            if (same_bits(step, steps_[k])) {
                return &values[k];
            }
        }
        return nullptr;
    }

    static constexpr double kQuarter = std::numbers::pi / 2.0;
    std::array<double, kHalvings> steps_{};
    std::array<double, kHalvings> error_{};
    std::array<double, kHalvings> arm_{};
    std::array<double, kAngles> angles_{};
    std::array<SinCos, kAngles> sin_cos_{};
};

double cached_unit_arc_error(double angle) {
    const double* known = QuarterTurns::get().error_for(angle);
    return known ? *known : unit_arc_error(angle);
}

double cached_arm_factor(double step) {
    const double* known = QuarterTurns::get().arm_for(step);
    return known ? *known : arm_factor(step);
}

SinCos cached_sin_cos(double angle) {
    const SinCos* known = QuarterTurns::get().sin_cos_for(angle);
    return known ? *known : sin_cos(angle);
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
    while (n < limit && max_radius * cached_unit_arc_error(magnitude / n) > tol) {
        n = std::min(limit, n * 2);
    }
    return n;
}

// Position and derivative of the (rotated) ellipse at one angle, from its sine and cosine.
struct EllipseFrame {
    Point center;
    Point radii;
    double cr;
    double sr;

    Point point(const SinCos& a) const {
        const double ex = radii.x * a.cos;
        const double ey = radii.y * a.sin;
        return {center.x + ex * cr - ey * sr, center.y + ex * sr + ey * cr};
    }
    Point derivative(const SinCos& a) const {
        const double dx = -radii.x * a.sin;
        const double dy = radii.y * a.cos;
        return {dx * cr - dy * sr, dx * sr + dy * cr};
    }
};

EllipseFrame frame_of(const Arc& arc) {
    const SinCos rotation = cached_sin_cos(arc.x_rotation);
    return {arc.center, arc.radii, rotation.cos, rotation.sin};
}

}  // namespace

namespace detail {

void for_each_arc_cubic(const Arc& arc, double tolerance, void (*emit)(void*, const std::array<Point, 3>&),
                        void* context) {
    if (arc.sweep_angle == 0.0 || !std::isfinite(arc.sweep_angle) || !std::isfinite(arc.start_angle)) {
        return;
    }
    const double max_radius = std::max(std::abs(arc.radii.x), std::abs(arc.radii.y));
    const int n = segment_count(arc.sweep_angle, max_radius, tolerance);
    const double step = arc.sweep_angle / n;
    const double arm = cached_arm_factor(step);
    const EllipseFrame ellipse = frame_of(arc);
    double from_angle = arc.start_angle;
    SinCos from_trig = cached_sin_cos(from_angle);
    Point from = ellipse.point(from_trig);
    for (int i = 0; i < n; ++i) {
        const double a0 = arc.start_angle + step * i;
        const double a1 = i + 1 == n ? arc.start_angle + arc.sweep_angle : a0 + step;
        // Consecutive segments usually share the angle between them; rounding can make the two
        // sums differ, and then each gets its own.
        const SinCos t0 = same_bits(a0, from_angle) ? from_trig : cached_sin_cos(a0);
        const SinCos t1 = cached_sin_cos(a1);
        const Point to = ellipse.point(t1);
        emit(context, {from + ellipse.derivative(t0) * arm, to - ellipse.derivative(t1) * arm, to});
        from = to;
        from_angle = a1;
        from_trig = t1;
    }
}

}  // namespace detail

Point Arc::point_at(double angle) const {
    return frame_of(*this).point(cached_sin_cos(angle));
}

std::vector<std::array<Point, 3>> Arc::cubic_segments(double tolerance) const {
    std::vector<std::array<Point, 3>> out;
    detail::arc_cubics(*this, tolerance,
                       [&](const std::array<Point, 3>& segment) { out.push_back(segment); });
    return out;
}

void Arc::append_to(BezierPath& path, double tolerance) const {
    const Point start = start_point();
    if (path.empty()) {
        path.move_to(start);
    } else {
        path.line_to(start);
    }
    detail::arc_cubics(*this, tolerance,
                       [&](const std::array<Point, 3>& s) { path.curve_to(s[0], s[1], s[2]); });
}

}  // namespace geometry

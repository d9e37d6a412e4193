#include "turning.hpp"

#include <cmath>
#include <numbers>

namespace nimbra::turning {
namespace {

constexpr float kPi = 3.1415927f;

// atan(z) for |z| <= 1 within 1e-5: the odd polynomial of degree nine that spreads the error evenly.
double atan_unit(double z) {
    const double z2 = z * z;
    return z * (0.9998660 + z2 * (-0.3302995 + z2 * (0.1801410 + z2 * (-0.0851330 + z2 * 0.0208351))));
}

// What the single-precision atan2 of the C library may be off by, in radians, for results up to π
// (a few units in the last place).
constexpr double kLibraryError = 1e-6;

// Kept here, inline, for the loop below.
inline double approximate(float cross, float dot) {
    const double c = cross;
    const double d = dot;
    if (std::abs(d) < c) {
        return std::numbers::pi / 2.0 - atan_unit(d / c);
    }
    return (d > 0.0 ? 0.0 : std::numbers::pi) + atan_unit(c / d);
}

}  // namespace

double approximate_turn(float cross, float dot) {
    return approximate(cross, dot);
}

bool turns_left_once(const PathPoint* pts, std::size_t count) {
    if (count == 0) {
        return true;
    }
    const float limit = kPi * 2.0f + 0.1f;

    // The library's atan2 is slow and this runs for every convex fill. A sum of close approximations
    // decides the same comparison whenever it lies clearly on one side of the limit, allowing for the
    // approximations' error, the library's and the rounding of the single-precision sum (every term
    // is positive, so each addition is off by at most 2^-24 of the whole). Outlines that turn left
    // throughout sum to about 2π times a whole number, far from the limit, unless they have
    // thousands of points; those, and any that come close, take the exact sum.
    double sum = 0.0;
    bool finite = true;
    const PathPoint* p0 = &pts[count - 1];
    for (std::size_t k = 0; k < count; ++k) {
        const PathPoint* p1 = &pts[k];
        const float cross = turn_of(*p0, *p1);
        if (!(cross > 0.0f)) {
            return false;
        }
        const float dot = p0->dx * p1->dx + p0->dy * p1->dy;
        if (finite && std::isfinite(cross) && std::isfinite(dot)) {
            sum += approximate(cross, dot);
        } else {
            finite = false;
        }
        p0 = p1;
    }
    if (finite) {
        const auto n = static_cast<double>(count);
        const double term_error = n * (kApproximationError + kLibraryError);
        const double reach = sum + term_error;
        const double margin = term_error + 1.1 * n * 0x1p-24 * reach + 1e-9;
        if (sum + margin < limit) {
            return true;
        }
        if (sum - margin > limit) {
            return false;
        }
    }

    float turning = 0.0f;
    p0 = &pts[count - 1];
    for (std::size_t k = 0; k < count; ++k) {
        const PathPoint* p1 = &pts[k];
        turning += std::atan2(turn_of(*p0, *p1), p0->dx * p1->dx + p0->dy * p1->dy);
        p0 = p1;
    }
    return std::abs(turning) < limit;
}

}  // namespace nimbra::turning

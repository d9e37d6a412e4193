// Whether a closed outline goes round once while turning left at every point: the test that makes a
// fill convex.
#pragma once

#include <cstddef>

#include "nimbra/path_cache.hpp"

namespace nimbra::turning {

// Positive when the outline turns left at p1, coming from p0.
inline float turn_of(const PathPoint& p0, const PathPoint& p1) {
    return p1.dx * p0.dy - p0.dx * p1.dy;
}

// True when every point of the outline (its directions set, the last point leading to the first)
// turns left and the turning angles atan2(turn, dot product) summed in order in single precision
// stay below 2π + 0.1 in magnitude. Turning left everywhere is not enough on its own: a star drawn in
// one stroke does too, but winds round twice. An empty outline counts as turning once.
bool turns_left_once(const PathPoint* pts, std::size_t count);

// atan2(cross, dot) for cross > 0 and both finite, within kApproximationError.
double approximate_turn(float cross, float dot);
inline constexpr double kApproximationError = 2e-5;

}  // namespace nimbra::turning

// The cubic segments of an arc, handed one by one to a callback, so callers that append them to a
// path need no list of their own.
#pragma once

#include <array>

#include "geometry/arc.hpp"

namespace geometry::detail {

// Calls emit(first control, second control, end) for each segment in order; the last segment ends
// at the arc's end point. Nothing for a zero or non-finite sweep.
void for_each_arc_cubic(const Arc& arc, double tolerance, void (*emit)(void*, const std::array<Point, 3>&),
                        void* context);

template <class Emit>
void arc_cubics(const Arc& arc, double tolerance, Emit&& emit) {
    for_each_arc_cubic(
        arc, tolerance,
        [](void* context, const std::array<Point, 3>& segment) { (*static_cast<Emit*>(context))(segment); },
        &emit);
}

}  // namespace geometry::detail

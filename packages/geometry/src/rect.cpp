/*
 * Combines rectangles and finds the box around a transformed rectangle or a line.
 */
#include "geometry/rect.hpp"

#include <algorithm>

#include "geometry/line.hpp"

namespace geometry {

Rect Rect::normalized() const {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Rect Rect::united(const Rect& other) const {
    // Expects both rectangles normalized, as the smaller x is read from x0 alone.
    return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

Rect Rect::intersected(const Rect& other) const {
    const double left = std::max(x0, other.x0);
    const double top = std::max(y0, other.y0);
    // Without overlap the far edge is clamped to the near one: 0..10 against 20..30 gives 20..20,
    // width zero, not negative.
    return {left, top, std::max(left, std::min(x1, other.x1)), std::max(top, std::min(y1, other.y1))};
}

Rect Rect::transformed_bounds(const Affine2D& transform) const {
    // An affine map keeps edges straight, so the four corner images bound the whole result.
    const Point corners[4] = {transform.apply({x0, y0}), transform.apply({x1, y0}), transform.apply({x1, y1}),
                              transform.apply({x0, y1})};
    Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

Rect Line::bounding_box() const {
    return Rect::from_points(p0, p1).normalized();
}

}  // namespace geometry

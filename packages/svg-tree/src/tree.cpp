/*
 * Composes affine transforms and computes the boxes of rectangles and paths under them.
 */
#include <algorithm>

#include "svg_tree/tree.hpp"

namespace svg_tree {

// The right operand acts first: (o * i) applied to a point equals o applied to the result of i, so
// parent * child maps child coordinates outward.
Transform operator*(const Transform& o, const Transform& i) {
    return {o.a * i.a + o.c * i.b, o.b * i.a + o.d * i.b,       o.a * i.c + o.c * i.d,
            o.b * i.c + o.d * i.d, o.a * i.e + o.c * i.f + o.e, o.b * i.e + o.d * i.f + o.f};
}

void Transform::apply(float& x, float& y) const {
    // x is still needed for the new y, so its new value waits in nx.
    const float nx = a * x + c * y + e;
    y = b * x + d * y + f;
    x = nx;
}

// A box with zero width or height still counts, so a horizontal line extends the union; any other
// empty box is ignored.
Rect Rect::united(const Rect& other) const {
    if (other.is_empty() && !(other.width() == 0 || other.height() == 0)) {
        return *this;
    }
    if (is_empty() && !(width() == 0 || height() == 0)) {
        return other;
    }
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

Rect Rect::transformed(const Transform& t) const {
    float xs[4] = {left, right, right, left};
    float ys[4] = {top, top, bottom, bottom};
    Rect out{xs[0], ys[0], xs[0], ys[0]};
    for (int i = 0; i < 4; ++i) {
        t.apply(xs[i], ys[i]);
        // The first mapped corner replaces the starting box, whose untransformed corner would
        // otherwise remain in the result.
        if (i == 0) {
            out = {xs[0], ys[0], xs[0], ys[0]};
        }
        out.left = std::min(out.left, xs[i]);
        out.right = std::max(out.right, xs[i]);
        out.top = std::min(out.top, ys[i]);
        out.bottom = std::max(out.bottom, ys[i]);
    }
    return out;
}

// Control points are included, so the box encloses each curve but can be larger: a quadratic from
// (0, 0) over (5, 5) to (10, 0) gets height 5 although it rises only 2.5. A close adds nothing,
// and a path without points gives the default Rect.
Rect PathData::bounds() const {
    bool any = false;
    Rect r;
    auto add = [&](float x, float y) {
        if (!any) {
            r = {x, y, x, y};
            any = true;
            return;
        }
        r.left = std::min(r.left, x);
        r.right = std::max(r.right, x);
        r.top = std::min(r.top, y);
        r.bottom = std::max(r.bottom, y);
    };
    for (const PathSegment& s : segments) {
        switch (s.kind) {
            case PathSegment::Kind::CubicTo:
                add(s.x2, s.y2);
                [[fallthrough]];
            case PathSegment::Kind::QuadTo:
                add(s.x1, s.y1);
                [[fallthrough]];
            case PathSegment::Kind::MoveTo:
            case PathSegment::Kind::LineTo:
                add(s.x, s.y);
                break;
            case PathSegment::Kind::Close:
                break;
        }
    }
    return r;
}

}  // namespace svg_tree

/*
 * Computes tight bounds of a path and appends or transforms its elements. The bounding box walks
 * the elements in order, carrying the current point and the start of the subpath, since an element
 * stores only the points after its start. For curves it solves where each coordinate turns around
 * and adds the curve points there, so control points off the curve do not widen the box.
 */
#include "geometry/bezier_path.hpp"

#include <algorithm>
#include <cmath>

namespace geometry {
namespace {

// Grows a box point by point; `any` lets the first point replace the zeros, so the origin is not
// counted unless the path touches it.
struct Bounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    void add(Point p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
};

// Parameters in (0, 1) where one coordinate of a quadratic (p0, p1, p2) has its extremum.
void quad_extrema(double p0, double p1, double p2, std::vector<double>& out) {
    // With 0, -10, 0 the denominator is 20 and t = 10 / 20 = 0.5. A zero denominator means the
    // coordinate is linear in t, with no turn inside.
    const double denom = p0 - 2.0 * p1 + p2;
    if (denom != 0.0) {
        const double t = (p0 - p1) / denom;
        if (t > 0.0 && t < 1.0) {
            out.push_back(t);
        }
    }
}

// Parameters in (0, 1) where one coordinate of a cubic has its extrema: roots of the derivative
// a·t² + b·t + c.
void cubic_extrema(double p0, double p1, double p2, double p3, std::vector<double>& out) {
    const double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    const double b = 2.0 * (p0 - 2.0 * p1 + p2);
    const double c = p1 - p0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0) {
            out.push_back(t);
        }
    };
    // Too small a cubic term leaves b·t + c = 0 and avoids dividing by almost zero below. For 0,
    // 10, 10, 0 this gives a = 0, b = -20, c = 10 and t = 0.5.
    if (std::abs(a) < 1e-12) {
        if (b != 0.0) {
            keep(-c / b);
        }
        return;
    }
    const double disc = b * b - 4.0 * a * c;
    // No real root: the coordinate runs one way along the whole curve, and its ends suffice.
    if (disc < 0.0) {
        return;
    }
    const double root = std::sqrt(disc);
    keep((-b + root) / (2.0 * a));
    keep((-b - root) / (2.0 * a));
}

Point quad_at(Point p0, Point p1, Point p2, double t) {
    const double mt = 1.0 - t;
    return p0 * (mt * mt) + p1 * (2.0 * mt * t) + p2 * (t * t);
}

Point cubic_at(Point p0, Point p1, Point p2, Point p3, double t) {
    const double mt = 1.0 - t;
    return p0 * (mt * mt * mt) + p1 * (3.0 * mt * mt * t) + p2 * (3.0 * mt * t * t) + p3 * (t * t * t);
}

}  // namespace

void BezierPath::extend(const BezierPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

Rect BezierPath::bounding_box() const {
    Bounds bounds;
    Point current;
    Point subpath_start;
    std::vector<double> ts;
    for (const PathElement& e : elements_) {
        switch (e.kind) {
            case PathElement::Kind::MoveTo:
                current = subpath_start = e.points[0];
                bounds.add(current);
                break;
            case PathElement::Kind::LineTo:
                // Matters when no MoveTo came first: drawing then starts at the origin, which must
                // count.
                bounds.add(current);
                current = e.points[0];
                bounds.add(current);
                break;
            case PathElement::Kind::QuadTo: {
                bounds.add(current);
                ts.clear();
                quad_extrema(current.x, e.points[0].x, e.points[1].x, ts);
                quad_extrema(current.y, e.points[0].y, e.points[1].y, ts);
                for (double t : ts) {
                    bounds.add(quad_at(current, e.points[0], e.points[1], t));
                }
                current = e.points[1];
                bounds.add(current);
                break;
            }
            case PathElement::Kind::CurveTo: {
                bounds.add(current);
                ts.clear();
                cubic_extrema(current.x, e.points[0].x, e.points[1].x, e.points[2].x, ts);
                cubic_extrema(current.y, e.points[0].y, e.points[1].y, e.points[2].y, ts);
                for (double t : ts) {
                    bounds.add(cubic_at(current, e.points[0], e.points[1], e.points[2], t));
                }
                current = e.points[2];
                bounds.add(current);
                break;
            }
            case PathElement::Kind::ClosePath:
                // The closing edge joins two points already in the box, so only the current point
                // moves.
                current = subpath_start;
                break;
        }
    }
    return {bounds.x0, bounds.y0, bounds.x1, bounds.y1};
}

void BezierPath::apply_affine(const Affine2D& transform) {
    for (PathElement& e : elements_) {
        // Moving the control points is enough, because a Bézier curve of transformed points is the
        // transformed curve.
        for (int i = 0; i < e.point_count(); ++i) {
            e.points[static_cast<std::size_t>(i)] = transform.apply(e.points[static_cast<std::size_t>(i)]);
        }
    }
}

BezierPath BezierPath::transformed(const Affine2D& transform) const {
    BezierPath out = *this;
    out.apply_affine(transform);
    return out;
}

}  // namespace geometry

/*
 * Turns a path into polylines that follow its curves to a tolerance, up to a cap on the steps per
 * curve. A walk over the elements keeps the current point, the subpath start and whether a
 * polyline is open; points go to the last polyline in the output, so one must be opened before a
 * point is added. Curves are cut into equal parameter steps, their number taken from the second
 * differences of the control points.
 */
#include "geometry/flatten.hpp"

#include <algorithm>
#include <cmath>

namespace geometry {
namespace {

// Uniform subdivision whose chord error is bounded by |B''|max / (8 n²).
int segments_for(double second_difference, double factor, double tolerance) {
    const double bound = factor * second_difference / tolerance;
    // Written as a negation so that NaN also yields one segment.
    if (!(bound > 1.0)) {
        return 1;
    }
    // A path of absurd size must not turn into billions of points.
    return static_cast<int>(std::min(std::ceil(std::sqrt(bound)), 65536.0));
}

class Flattener {
  public:
    explicit Flattener(double tolerance) : tolerance_(tolerance > 0.0 ? tolerance : 1e-6) {}

    void run(const BezierPath& path) {
        for (const PathElement& e : path.elements()) {
            switch (e.kind) {
                case PathElement::Kind::MoveTo:
                    finish();
                    start(e.points[0]);
                    break;
                case PathElement::Kind::LineTo:
                    ensure_open();
                    add(e.points[0]);
                    break;
                case PathElement::Kind::QuadTo:
                    ensure_open();
                    quad(e.points[0], e.points[1]);
                    break;
                case PathElement::Kind::CurveTo:
                    ensure_open();
                    cubic(e.points[0], e.points[1], e.points[2]);
                    break;
                case PathElement::Kind::ClosePath:
                    // The start point is not repeated at the end; the flag stands for the closing
                    // edge. A close with nothing open is ignored.
                    if (open_) {
                        out_.back().closed = true;
                        current_ = subpath_start_;
                        open_ = false;
                    }
                    break;
            }
        }
        finish();
    }

    std::vector<Polyline> take() { return std::move(out_); }

  private:
    void start(Point p) {
        out_.push_back({{p}, false});
        subpath_start_ = current_ = p;
        open_ = true;
    }
    void ensure_open() {
        // Drawing after a close starts a new polyline at the closed one's start; with no MoveTo at
        // all it starts at the origin.
        if (!open_) {
            start(current_);
        }
    }
    void finish() { open_ = false; }
    void add(Point p) {
        out_.back().points.push_back(p);
        current_ = p;
    }
    void quad(Point c, Point p) {
        // Kept because add() moves current_ while the loop still needs the start.
        const Point p0 = current_;
        const double dd = (p0 - c * 2.0 + p).length();
        // |B''| of a quadratic is 2·dd, and 2 / 8 gives the factor 0.25.
        const int n = segments_for(dd, 0.25, tolerance_);
        for (int i = 1; i < n; ++i) {
            const double t = static_cast<double>(i) / n;
            const double mt = 1.0 - t;
            add(p0 * (mt * mt) + c * (2.0 * mt * t) + p * (t * t));
        }
        // Added as given, not evaluated at t = 1, so the end is exact.
        add(p);
    }
    void cubic(Point c1, Point c2, Point p) {
        const Point p0 = current_;
        const double dd = std::max((p0 - c1 * 2.0 + c2).length(), (c1 - c2 * 2.0 + p).length());
        // |B''| is at most 6·dd, hence 6 / 8 = 0.75. A second difference of 141.4 at tolerance 1
        // gives √106.1, rounded up to 11 segments.
        const int n = segments_for(dd, 0.75, tolerance_);
        for (int i = 1; i < n; ++i) {
            const double t = static_cast<double>(i) / n;
            const double mt = 1.0 - t;
            add(p0 * (mt * mt * mt) + c1 * (3.0 * mt * mt * t) + c2 * (3.0 * mt * t * t) + p * (t * t * t));
        }
        add(p);
    }

    double tolerance_;
    std::vector<Polyline> out_;
    Point current_;
    Point subpath_start_;
    bool open_ = false;
};

}  // namespace

std::vector<Polyline> flatten(const BezierPath& path, double tolerance) {
    Flattener flattener(tolerance);
    flattener.run(path);
    return flattener.take();
}

}  // namespace geometry

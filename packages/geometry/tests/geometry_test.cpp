/*
 * Checks the geometry types against hand-computed points, closed forms and dense sampling. Curve
 * tests walk the path elements, carry the current point and measure sampled points against a
 * circle or a polyline. Values meant to come out exact are compared as equal, the others within a
 * margin. The arc test for quarter turns goes further and compares bit patterns with a second,
 * table-free calculation.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "geometry/affine.hpp"
#include "geometry/arc.hpp"
#include "geometry/bezier_path.hpp"
#include "geometry/circle.hpp"
#include "geometry/flatten.hpp"
#include "geometry/line.hpp"
#include "geometry/rect.hpp"
#include "geometry/rounded_rect.hpp"

namespace {

using geometry::Affine2D;
using geometry::Arc;
using geometry::BezierPath;
using geometry::Circle;
using geometry::PathElement;
using geometry::Point;
using geometry::Rect;
using geometry::RoundedRect;
using Kind = PathElement::Kind;
constexpr double pi = std::numbers::pi;

// `c` holds the two controls and the end, the layout both of path elements and of arc segments;
// the start is passed apart because neither stores it.
Point cubic_at(Point p0, const std::array<Point, 3>& c, double t) {
    const double mt = 1.0 - t;
    return p0 * (mt * mt * mt) + c[0] * (3 * mt * mt * t) + c[1] * (3 * mt * t * t) + c[2] * (t * t * t);
}

// Largest distance from the curves of `path` (sampled densely) to the circle (center, r).
double max_circle_error(const BezierPath& path, Point center, double r) {
    double worst = 0.0;
    Point current;
    for (const PathElement& e : path.elements()) {
        if (e.kind == Kind::CurveTo) {
            for (int i = 0; i <= 64; ++i) {
                const Point p = cubic_at(current, e.points, i / 64.0);
                worst = std::max(worst, std::abs((p - center).length() - r));
            }
        }
        // An element without points, such as a close, must be skipped, or the index would wrap to
        // a huge value.
        if (e.point_count() > 0) {
            current = e.points[static_cast<std::size_t>(e.point_count() - 1)];
        }
    }
    return worst;
}

double distance_to_segment(Point p, Point a, Point b) {
    const Point ab = b - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    // Projects p on the line and clamps to the segment's ends; a segment of no length counts as
    // the point a.
    const double t = len2 > 0 ? std::clamp(((p - a).x * ab.x + (p - a).y * ab.y) / len2, 0.0, 1.0) : 0.0;
    return (p - a.lerp(b, t)).length();
}

TEST(Affine, ComposesRightToLeftAndInverts) {
    const Affine2D move = Affine2D::translate(10, 0);
    const Affine2D grow = Affine2D::scale(2);
    // (move * grow) scales first, then moves.
    EXPECT_EQ((move * grow).apply({1, 1}), (Point{12, 2}));
    EXPECT_EQ((grow * move).apply({1, 1}), (Point{22, 2}));

    // The determinant is 2·3 - 1·(-1) = 7, so the inverse holds sevenths and the way back is only
    // nearly exact.
    const Affine2D t{{2, 1, -1, 3, 5, 7}};
    const auto inv = t.inverse();
    ASSERT_TRUE(inv);
    const Point back = inv->apply(t.apply({3, -4}));
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);
    EXPECT_FALSE((Affine2D{{1, 2, 2, 4, 0, 0}}).inverse());

    // The centre of a rotation must stay where it is, which fails if the two translations are
    // swapped.
    const Point c{5, 5};
    const Point fixed = Affine2D::rotate_about(1.0, c).apply(c);
    EXPECT_NEAR(fixed.x, 5, 1e-12);
    EXPECT_NEAR(fixed.y, 5, 1e-12);
    const Point turned = Affine2D::rotate(pi / 2).apply({1, 0});
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);  // towards +y: clockwise on a y-down screen
}

TEST(Rect, NormalisesIntersectsAndBoundsUnderTransforms) {
    EXPECT_EQ((Rect{10, 20, 0, 5}.normalized()), (Rect{0, 5, 10, 20}));
    EXPECT_EQ((Rect{0, 0, 10, 10}.intersected({5, 5, 20, 20})), (Rect{5, 5, 10, 10}));
    const Rect apart = Rect{0, 0, 10, 10}.intersected({20, 20, 30, 30});
    EXPECT_FALSE(apart.has_area());
    EXPECT_EQ(apart.width(), 0);

    // The corners lie √2 from the origin, and an eighth of a turn puts them on the axes.
    const Rect rotated = Rect{-1, -1, 1, 1}.transformed_bounds(Affine2D::rotate(pi / 4));
    EXPECT_NEAR(rotated.x0, -std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(rotated.y1, std::sqrt(2.0), 1e-12);
    EXPECT_EQ((geometry::Line{{5, 1}, {2, 7}}.bounding_box()), (Rect{2, 1, 5, 7}));
}

TEST(BezierPath, BoundingBoxFollowsCurveExtremaNotControlPoints) {
    BezierPath cubic;
    cubic.move_to({0, 0});
    // In y the cubic term cancels, which takes the linear branch to t = 0.5, where each control
    // adds 3·0.125·10 = 3.75. In x the roots are exactly 0 and 1, which are left out, so the ends
    // give 10.
    cubic.curve_to({0, 10}, {10, 10}, {10, 0});
    const Rect cb = cubic.bounding_box();
    EXPECT_DOUBLE_EQ(cb.y1, 7.5);  // the curve peaks at t = 1/2
    EXPECT_DOUBLE_EQ(cb.x1, 10);

    BezierPath quad;
    quad.move_to({0, 0});
    // At t = 0.5 the control weighs one half, giving y = -5, while the control itself lies at -10.
    quad.quad_to({5, -10}, {10, 0});
    EXPECT_DOUBLE_EQ(quad.bounding_box().y0, -5);

    BezierPath implicit;  // a drawing element without MoveTo starts at the origin
    implicit.line_to({4, 3});
    EXPECT_EQ(implicit.bounding_box(), (Rect{0, 0, 4, 3}));
    EXPECT_EQ(BezierPath{}.bounding_box(), (Rect{}));

    const BezierPath moved = cubic.transformed(Affine2D::translate(1, 2));
    EXPECT_EQ(moved.elements()[1].points[2], (Point{11, 2}));
}

TEST(Flatten, StaysWithinToleranceAndKeepsElementEnds) {
    BezierPath path;
    path.move_to({0, 0});
    path.curve_to({0, 100}, {100, 100}, {100, 0});
    path.quad_to({150, -80}, {200, 0});
    path.close_path();
    path.line_to({0, 50});  // after a close: a new subpath from the closed one's start

    for (double tolerance : {1.0, 0.25, 0.01}) {
        const auto lines = geometry::flatten(path, tolerance);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].closed);
        EXPECT_FALSE(lines[1].closed);
        EXPECT_EQ(lines[1].points, (std::vector<Point>{{0, 0}, {0, 50}}));
        const auto& pts = lines[0].points;
        EXPECT_EQ(pts.front(), (Point{0, 0}));
        EXPECT_EQ(pts.back(), (Point{200, 0}));
        // The joint between the cubic and the quadratic must appear as an exact point.
        EXPECT_NE(std::find(pts.begin(), pts.end(), Point{100, 0}), pts.end());
        // Every sampled curve point lies near the polyline.
        double worst = 0.0;
        for (int i = 0; i <= 200; ++i) {
            // Only the cubic is sampled, but against all segments of the polyline, so `best` is
            // its distance to the nearest one.
            const Point p = cubic_at({0, 0}, {Point{0, 100}, Point{100, 100}, Point{100, 0}}, i / 200.0);
            double best = 1e9;
            for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                best = std::min(best, distance_to_segment(p, pts[k], pts[k + 1]));
            }
            worst = std::max(worst, best);
        }
        EXPECT_LE(worst, tolerance) << "tolerance " << tolerance;
        if (tolerance == 1.0) {
            // At tolerance 1 the steps come to 11 for the cubic and 7 for the quadratic, 19 points
            // with the start.
            EXPECT_LT(pts.size(), 30u);  // not needlessly fine
        }
    }
}

TEST(Arc, CubicsStayOnTheEllipseAndEndExactly) {
    struct Case {
        double start, sweep, tolerance, radius;
    };
    // A full turn, a quarter turn backwards, and a long sweep that is no multiple of a quarter
    // turn at a tight tolerance.
    for (const Case c :
         {Case{0, 2 * pi, 0.1, 100}, Case{pi, -pi / 2, 0.1, 10}, Case{0.3, 5.0, 0.001, 1000}}) {
        const Arc arc{{50, 50}, {c.radius, c.radius}, c.start, c.sweep, 0};
        BezierPath path;
        arc.append_to(path, c.tolerance);
        ASSERT_EQ(path.elements()[0].kind, Kind::MoveTo);
        EXPECT_EQ(path.elements()[0].points[0], arc.start_point());
        EXPECT_EQ(path.elements().back().points[2], arc.end_point());
        EXPECT_LE(max_circle_error(path, {50, 50}, c.radius), c.tolerance);
        // Runs the way the sweep says: the second point's angle moves in the sweep's direction.
        const Point mid = cubic_at(path.elements()[0].points[0], path.elements()[1].points, 0.5);
        // remainder() wraps the difference into [-π, π], so a start at π does not look like a jump
        // of a full turn.
        const double moved = std::remainder(std::atan2(mid.y - 50, mid.x - 50) - c.start, 2 * pi);
        EXPECT_GT(moved * c.sweep, 0);
    }
    EXPECT_TRUE((Arc{{0, 0}, {5, 5}, 0, 0, 0}.cubic_segments(0.1).empty()));

    BezierPath joined;
    joined.move_to({0, 0});
    // Appending to a path with elements draws a line to the arc's start, (10 + 10, 10), instead of
    // a move.
    Arc{{10, 10}, {10, 5}, 0, pi / 2, 0}.append_to(joined, 0.1);
    EXPECT_EQ(joined.elements()[1].kind, Kind::LineTo);
    EXPECT_EQ(joined.elements()[1].points[0], (Point{20, 10}));
    const Point end = joined.elements().back().points[2];
    EXPECT_NEAR(end.x, 10, 1e-12);
    EXPECT_NEAR(end.y, 15, 1e-12);  // the vertical radius is 5
}

// Quarter turns at multiples of a quarter turn take their trigonometry from a table; the segments
// must be exactly those the plain formulas give, whatever the number of halvings.
TEST(Arc, QuarterTurnsMatchThePlainFormulasExactly) {
    // Repeats the arc code's arithmetic without the table. The order of operations must stay in
    // step with it, as another grouping could round differently and change the last bits.
    auto reference = [](const Arc& arc, double tolerance) {
        const double magnitude = std::abs(arc.sweep_angle);
        const double r = std::max(std::abs(arc.radii.x), std::abs(arc.radii.y));
        int n = std::max(1, static_cast<int>(std::ceil(magnitude / (pi / 2.0) - 1e-9)));
        auto error = [](double a) {
            return 4.0 / 27.0 * std::pow(std::sin(a / 4.0), 6) / (std::cos(a / 4.0) * std::cos(a / 4.0));
        };
        // Same doubling rule as the arc code: at tolerance 0.25 a quarter turn takes one segment
        // at radius 0.5 and sixteen at radius 1e9.
        while (n < (1 << 16) && r * error(magnitude / n) > tolerance) {
            n = std::min(1 << 16, n * 2);
        }
        const double step = arc.sweep_angle / n;
        const double arm = 4.0 / 3.0 * std::tan(step / 4.0);
        const double cr = std::cos(arc.x_rotation), sr = std::sin(arc.x_rotation);
        auto at = [&](double a) {
            const double ex = arc.radii.x * std::cos(a), ey = arc.radii.y * std::sin(a);
            return Point{arc.center.x + ex * cr - ey * sr, arc.center.y + ex * sr + ey * cr};
        };
        auto slope = [&](double a) {
            const double dx = -arc.radii.x * std::sin(a), dy = arc.radii.y * std::cos(a);
            return Point{dx * cr - dy * sr, dx * sr + dy * cr};
        };
        std::vector<std::array<Point, 3>> out;
        Point from = at(arc.start_angle);
        for (int i = 0; i < n; ++i) {
            const double a0 = arc.start_angle + step * i;
            const double a1 = i + 1 == n ? arc.start_angle + arc.sweep_angle : a0 + step;
            const Point to = at(a1);
            out.push_back({from + slope(a0) * arm, to - slope(a1) * arm, to});
            from = to;
        }
        return out;
    };
    // 0.3 is not in the table, and -0.0 differs in bits from the stored 0.0, so both take the
    // plain formulas.
    for (const double start : {-pi / 2.0, 0.0, -0.0, pi / 2.0, pi, pi + pi / 2.0, 0.3}) {
        // A negative sweep gives a negative step, which the table of positive steps does not hold.
        for (const double sweep : {pi / 2.0, -pi / 2.0, 2 * pi, pi}) {
            for (const double radius : {0.5, 10.0, 1e4, 1e9}) {
                for (const double rotation : {0.0, -0.0, pi / 2.0, 0.7}) {
                    const Arc arc{{3, -4}, {radius, radius * 0.5}, start, sweep, rotation};
                    const auto got = arc.cubic_segments(0.25);
                    const auto want = reference(arc, 0.25);
                    // Stops here on a mismatch, as the loop indexes both lists by the first one's
                    // size.
                    ASSERT_EQ(got.size(), want.size()) << start << " " << sweep << " " << radius;
                    for (std::size_t i = 0; i < got.size(); ++i) {
                        for (int k = 0; k < 3; ++k) {
                            // Bit patterns tell 0.0 from -0.0, which == would accept as equal.
                            EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i][k].x),
                                      std::bit_cast<std::uint64_t>(want[i][k].x));
                            EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i][k].y),
                                      std::bit_cast<std::uint64_t>(want[i][k].y));
                        }
                    }
                }
            }
        }
    }
}

TEST(Circle, FourArcsUntilLargeThenMoreWithinTolerance) {
    const Circle small{{10, 20}, 30};
    const BezierPath path = small.to_path(0.25);
    ASSERT_EQ(path.size(), 6u);  // move, four arcs, close
    EXPECT_EQ(path.elements()[0].points[0], (Point{40, 20}));
    EXPECT_EQ(path.elements()[4].points[2], (Point{40, 20}));
    EXPECT_EQ(path.elements()[5].kind, Kind::ClosePath);
    // The tangent at the start points along +y, so the first control is off by the whole arm,
    // 0.5519 · 30.
    EXPECT_NEAR(path.elements()[1].points[0].y - 20, 0.551915024494 * 30, 1e-9);
    EXPECT_NEAR(path.elements()[1].points[2].y, 50, 1e-9);  // growing angle: +y first
    EXPECT_LE(max_circle_error(path, {10, 20}, 30), 0.25 * 0.1);

    const Circle large{{0, 0}, 2000};
    const BezierPath big = large.to_path(0.25);
    const std::size_t arcs = big.size() - 2;
    EXPECT_EQ(arcs, static_cast<std::size_t>(std::ceil(std::pow(1.1163 * 2000 / 0.25, 1.0 / 6.0))));
    EXPECT_GT(arcs, 4u);
    EXPECT_LE(max_circle_error(big, {0, 0}, 2000), 0.25);
    EXPECT_EQ(large.bounding_box(), (Rect{-2000, -2000, 2000, 2000}));
}

TEST(RoundedRect, FitsOverlappingRadiiAndRunsClockwise) {
    const RoundedRect crowded{{0, 0, 100, 50}, geometry::RoundedRectRadii::uniform(40)};
    EXPECT_DOUBLE_EQ(crowded.fitted_radii().top_left, 25);  // 50 / 80 of 40
    const RoundedRect roomy{{0, 0, 100, 100}, geometry::RoundedRectRadii::uniform(40)};
    EXPECT_DOUBLE_EQ(roomy.fitted_radii().bottom_right, 40);

    // Two square and two rounded corners of unequal size; the right side holds 20 + 5 of 50, so
    // none shrink.
    const RoundedRect box{{10, 10, 110, 60}, {0, 20, 5, 0}};
    const BezierPath path = box.to_path(0.1);
    EXPECT_EQ(path.elements()[0].points[0], (Point{10, 10}));
    EXPECT_EQ(path.elements().back().kind, Kind::ClosePath);
    // Equality holds because the corner ends are taken from the rectangle's edges, not from the
    // arcs.
    EXPECT_EQ(path.bounding_box(), (Rect{10, 10, 110, 60}));
    // The flattened outline has positive area in y-down terms, i.e. it turns clockwise on screen.
    const auto lines = geometry::flatten(path, 0.1);
    ASSERT_EQ(lines.size(), 1u);
    double area = 0;
    const auto& p = lines[0].points;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The modulo adds the edge from the last point back to the first, which a polyline leaves
        // implicit.
        const Point a = p[i], b = p[(i + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    area /= 2;
    // A corner of radius r cuts off r² - πr²/4: about 85.8 for 20 and 5.4 for 5, leaving about
    // 4908.8 of 5000.
    const double expected = 100 * 50 - (400 - pi * 100) - (25 - pi * 25 / 4);
    EXPECT_GT(area, 0);
    EXPECT_NEAR(area, expected, 2.0);

    const RoundedRect sharp{{0, 0, 4, 3}, {}};
    // Zero radii add no arcs, and the last line runs back to the start before the close.
    const BezierPath rect = sharp.to_path(0.1);
    EXPECT_EQ(rect.size(), 6u);  // move, four lines, close
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/flatten.hpp"
#include "vantor_paint/css_box.hpp"

namespace {

using geometry::BezierPath;
using geometry::PathElement;
using geometry::Rect;
using vantor_paint::BoxCorner;
using vantor_paint::BoxEdge;
using vantor_paint::BoxSides;
using vantor_paint::CornerRadii;
using vantor_paint::CornerRadius;
using vantor_paint::CssBox;
using vantor_paint::CssBoxArea;

constexpr double kPi = std::numbers::pi;

CornerRadii uniform(double r) {
    return {CornerRadius{r, r}, CornerRadius{r, r}, CornerRadius{r, r}, CornerRadius{r, r}};
}

BoxSides sides(double w) {
    return {w, w, w, w};
}

// Signed area of the filled region, every subpath closed; clockwise on screen counts positive.
double signed_area(const BezierPath& path) {
    double area = 0.0;
    for (const geometry::Polyline& line : geometry::flatten(path, 0.001)) {
        const auto& p = line.points;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            area += a.x * b.y - b.x * a.y;
        }
    }
    return area / 2.0;
}

// Arcs are cubic approximations within 0.1 pixel of their ellipses: areas agree to about that
// distance along the arcs, far below what a misplaced corner or a gap between sides would change.
constexpr double kArcAreaTolerance = 0.5;

// The area of a rectangle with elliptical corners.
double rounded_area(double w, double h, const std::array<std::pair<double, double>, 4>& radii) {
    double area = w * h;
    for (const auto& [rh, rv] : radii) {
        area -= (1.0 - kPi / 4.0) * rh * rv;
    }
    return area;
}

TEST(CssBox, RadiiScaleDownTogetherOnlyWhenASideOverflows) {
    struct Case {
        Rect box;
        CornerRadii radii;
        double factor;
    };
    const Case cases[] = {
        {{0, 0, 100, 50}, uniform(40), 0.625},  // the left and right sides limit: 50 / 80
        {{0, 0, 100, 100}, uniform(40), 1.0},
        {{0, 0, 100, 40}, uniform(20), 1.0},  // exactly fits
        // Only the top side's radii are set: the sides without radii do not limit them.
        {{0, 0, 100, 100},
         {CornerRadius{80, 10}, CornerRadius{80, 10}, CornerRadius{}, CornerRadius{}},
         0.625},
        // A zero-sized box with no radii: every ratio is NaN, nothing changes.
        {{0, 0, 0, 0}, uniform(0), 1.0},
    };
    for (const Case& c : cases) {
        const CssBox b(c.box, {}, {}, 0, c.radii);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(b.radii[i].horizontal, c.radii[i].horizontal * c.factor);
            EXPECT_DOUBLE_EQ(b.radii[i].vertical, c.radii[i].vertical * c.factor);
        }
    }
}

TEST(CssBox, DerivedBoxesStartFromTheNormalisedBorderBoxAndMayInvert) {
    const CssBox b({100, 0, 0, 50}, sides(2), sides(3), 4, uniform(0));
    EXPECT_EQ(b.border_box, (Rect{100, 0, 0, 50}));  // kept as given
    EXPECT_EQ(b.padding_box, (Rect{2, 2, 98, 48}));
    EXPECT_EQ(b.content_box, (Rect{5, 5, 95, 45}));
    EXPECT_EQ(b.outline_box, (Rect{-4, -4, 104, 54}));
    const CssBox narrow({0, 0, 20, 20}, sides(8), sides(8), 0, uniform(0));
    EXPECT_EQ(narrow.content_box.x0, 16);
    EXPECT_EQ(narrow.content_box.x1, 4);
}

TEST(CssBox, CornersAreRoundedOnlyWhereBothRadiiAndTheInsetAllowIt) {
    struct Case {
        CornerRadius radius;
        double border;
        bool border_round, padding_round;
        double padding_h;  // horizontal radius of the padding ellipse when it is round
    };
    const Case cases[] = {
        {{10, 0}, 2, false, false, 0},   // one radius 0: sharp everywhere
        {{10, 10}, 10, true, false, 0},  // the inset test is strict
        {{10.5, 10.5}, 10, true, true, 0.5},    {{12, 12}, 0, true, true, 12},
        {{std::nan(""), 5}, 0, true, false, 0},  // a NaN radius counts as set; no inset is below it
    };
    for (const Case& c : cases) {
        const CssBox b({0, 0, 100, 100}, sides(c.border), {}, 3, {c.radius, c.radius, c.radius, c.radius});
        for (const BoxCorner corner :
             {BoxCorner::TopLeft, BoxCorner::TopRight, BoxCorner::BottomLeft, BoxCorner::BottomRight}) {
            EXPECT_EQ(b.corner_is_rounded(corner, CssBoxArea::Outline), c.border_round);
            EXPECT_EQ(b.corner_is_rounded(corner, CssBoxArea::Border), c.border_round);
            EXPECT_EQ(b.corner_is_rounded(corner, CssBoxArea::Padding), c.padding_round);
            if (c.padding_round) {
                EXPECT_DOUBLE_EQ(b.corner_ellipse(corner, CssBoxArea::Padding).radii.x, c.padding_h);
            }
        }
    }
}

TEST(CssBox, CornerEllipsesShareTheirCentreAcrossAreas) {
    const CssBox b({0, 0, 100, 60}, {4, 6, 8, 10}, {1, 2, 3, 4}, 5, uniform(20));
    const auto outline = b.corner_ellipse(BoxCorner::BottomRight, CssBoxArea::Outline);
    const auto content = b.corner_ellipse(BoxCorner::BottomRight, CssBoxArea::Content);
    EXPECT_EQ(outline.center, (geometry::Point{80, 40}));
    EXPECT_EQ(content.center, outline.center);
    EXPECT_EQ(outline.radii, (geometry::Point{25, 25}));
    EXPECT_EQ(content.radii, (geometry::Point{20 - 8 - 3, 20 - 10 - 4}));  // right and bottom insets
}

TEST(CssBox, BoxPathsRunClockwiseAndCloseWithTheirCornerArcs) {
    const CssBox b({0, 0, 100, 50}, sides(4), sides(6), 0,
                   {CornerRadius{20, 10}, CornerRadius{}, CornerRadius{}, CornerRadius{}});
    const BezierPath border = b.border_box_path();
    EXPECT_EQ(border.elements().front().kind, PathElement::Kind::MoveTo);
    EXPECT_NEAR(border.elements().front().points[0].x, 0, 1e-9);  // the top-left arc's start
    EXPECT_NEAR(border.elements().front().points[0].y, 10, 1e-9);
    EXPECT_EQ(border.elements().back().kind, PathElement::Kind::ClosePath);
    EXPECT_NEAR(signed_area(border), rounded_area(100, 50, {{{20, 10}, {0, 0}, {0, 0}, {0, 0}}}),
                kArcAreaTolerance);
    EXPECT_NEAR(signed_area(b.padding_box_path()), rounded_area(92, 42, {{{16, 6}, {0, 0}, {0, 0}, {0, 0}}}),
                kArcAreaTolerance);
    // The content corner's insets (10 and 10) reach past the vertical radius: sharp.
    EXPECT_NEAR(signed_area(b.content_box_path()), 80.0 * 30.0, 1e-6);
}

TEST(CssBox, OutlineRingAndShadowClipHaveHoles) {
    const CssBox b({0, 0, 100, 50}, {}, {}, 3, uniform(10));
    const double border = rounded_area(100, 50, {{{10, 10}, {10, 10}, {10, 10}, {10, 10}}});
    const double outline = rounded_area(106, 56, {{{13, 13}, {13, 13}, {13, 13}, {13, 13}}});
    EXPECT_NEAR(signed_area(b.outline_path()), outline - border, kArcAreaTolerance);
    const CssBox zero({0, 0, 100, 50}, {}, {}, 0, uniform(10));
    EXPECT_NEAR(signed_area(zero.outline_path()), 0.0, 1e-6);  // two contours that cancel
    const Rect bounds{-20, -20, 130, 80};
    EXPECT_NEAR(signed_area(b.shadow_clip_path(bounds)), 150.0 * 100.0 - border, kArcAreaTolerance);
    const CssBox sharp({0, 0, 100, 50}, {}, {}, 2, uniform(0));
    EXPECT_NEAR(signed_area(sharp.outline_path()), 104.0 * 54.0 - 5000.0, 1e-9);
}

TEST(CssBox, CornerArcsSplitByTheRatioOfTheWidths) {
    struct Case {
        BoxSides widths;
        double theta;  // measured from the left end of the top-left arc towards its top end
    };
    const Case cases[] = {
        {{5, 5, 5, 5}, kPi / 4},
        {{0, 5, 0, 5}, 0.0},                   // no left side: the whole arc belongs to the top
        {{5, 0, 5, 0}, kPi / 2},               // no top side: the whole arc belongs to the left
        {{10, 5, 10, 5}, 2 * std::atan(0.5)},  // k = 2
    };
    for (const Case& c : cases) {
        const CssBox b({0, 0, 100, 100}, c.widths, {}, 0, uniform(20));
        const geometry::Arc top =
            b.corner_arc_segment(BoxCorner::TopLeft, CssBoxArea::Border, BoxEdge::Top, false);
        const geometry::Arc left =
            b.corner_arc_segment(BoxCorner::TopLeft, CssBoxArea::Border, BoxEdge::Left, false);
        EXPECT_NEAR(top.start_angle, kPi + c.theta, 1e-12);
        EXPECT_NEAR(top.sweep_angle, kPi / 2 - c.theta, 1e-12);
        EXPECT_NEAR(left.start_angle, 3 * kPi, 1e-12);
        EXPECT_NEAR(left.sweep_angle, c.theta, 1e-12);
    }
    // Padding pieces run back over the same angles of their own ellipse.
    const CssBox b({0, 0, 100, 100}, sides(5), {}, 0, uniform(20));
    const geometry::Arc inner =
        b.corner_arc_segment(BoxCorner::TopRight, CssBoxArea::Padding, BoxEdge::Top, true);
    EXPECT_NEAR(inner.start_angle, 2 * kPi - kPi / 4, 1e-12);
    EXPECT_NEAR(inner.sweep_angle, -kPi / 4, 1e-12);
    EXPECT_EQ(inner.radii, (geometry::Point{15, 15}));
}

TEST(CssBox, BorderSidesTileTheRingBetweenBorderAndPaddingBoxes) {
    struct Case {
        BoxSides widths;
        CornerRadii radii;
    };
    const Case cases[] = {
        {{4, 4, 4, 4}, uniform(0)},
        {{1, 6, 3, 9}, uniform(0)},
        {{4, 4, 4, 4}, uniform(12)},
        {{2, 8, 5, 3}, {CornerRadius{20, 10}, CornerRadius{6, 6}, CornerRadius{0, 0}, CornerRadius{30, 25}}},
        {{0, 6, 0, 6}, uniform(10)},      // sides without width next to rounded corners
        {{12, 12, 12, 12}, uniform(10)},  // widths past the radii: sharp inner corners
    };
    for (const Case& c : cases) {
        const CssBox b({0, 0, 120, 80}, c.widths, {}, 0, c.radii);
        double sum = 0.0;
        for (const BoxEdge e : {BoxEdge::Top, BoxEdge::Right, BoxEdge::Bottom, BoxEdge::Left}) {
            const double area = signed_area(b.border_side_path(e));
            EXPECT_GE(area, -1e-6);
            sum += area;
        }
        EXPECT_NEAR(sum, signed_area(b.border_box_path()) - signed_area(b.padding_box_path()),
                    kArcAreaTolerance);
    }
    // Sharp corners: the top side is the trapezoid from the inner to the outer corners.
    const CssBox b({0, 0, 100, 50}, {2, 3, 4, 5}, {}, 0, uniform(0));
    const BezierPath top = b.border_side_path(BoxEdge::Top);
    std::vector<geometry::Point> points;
    for (const PathElement& e : top.elements()) {
        points.push_back(e.points[0]);
    }
    EXPECT_EQ(points, (std::vector<geometry::Point>{{2, 3}, {0, 0}, {100, 0}, {96, 3}}));
}

TEST(CssBoxDeathTest, ArcPieceOfACornerOffTheSideStops) {
    const CssBox b({0, 0, 10, 10}, {}, {}, 0, uniform(2));
    EXPECT_DEATH(b.corner_arc_segment(BoxCorner::BottomLeft, CssBoxArea::Border, BoxEdge::Top, false),
                 "Invalid edge/corner combination");
}

}  // namespace

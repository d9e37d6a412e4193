/*
 * Checks how CSS gradients become pictorel gradients, at two levels. The stop tests call
 * resolve_color_stops directly with a line length and read back the offsets and colours it writes.
 * The geometry tests pass a whole Gradient to resolve_gradient and look at the line, radii or
 * angles, and at the brush transform that radial and conic gradients carry. Small builders make
 * the inputs, and each test changes further fields before resolving. Expected offsets are mostly
 * compared exactly, geometry mostly within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vantor_paint/gradient.hpp"

namespace {

using css_engine::ColorStop;
using css_engine::Gradient;
using css_engine::LengthPct;
using geometry::Rect;
using vantor_paint::resolve_gradient;

const css_engine::Rgba kBlack{0, 0, 0, 1};

// Without a position the stop is left for the resolver to place. The last field is what tells a
// colour stop (false) from a hint (true).
ColorStop stop(css_engine::Color color, std::optional<LengthPct> position = std::nullopt) {
    return ColorStop{std::move(color), std::move(position), false};
}
// A hint must have a position, and its colour is mere filler: it moves the midpoint of the
// transition between its neighbours and adds no colour of its own.
ColorStop hint(LengthPct position) {
    return ColorStop{css_engine::Color::transparent(), std::move(position), true};
}
// Red and blue share no channel, so the r and b of a resolved stop show directly how the two were
// mixed: an even mix has 0.5 in both.
const css_engine::Color kRed = css_engine::Color::rgb(1, 0, 0);
const css_engine::Color kBlue = css_engine::Color::rgb(0, 0, 1);

// The angle is in degrees as CSS counts them, 0 pointing up and 90 to the right. The keyword
// fields keep their defaults, so a test of keywords has to set them afterwards.
Gradient linear(float angle, std::vector<ColorStop> stops, bool repeating = false) {
    Gradient g;
    g.kind = Gradient::Kind::Linear;
    g.angle_deg = angle;
    g.stops = std::move(stops);
    g.repeating = repeating;
    return g;
}

// Comparing the whole list checks the number of stops along with their places, so an extra or
// missing end stop fails too.
std::vector<float> offsets(const pictorel::Gradient& g) {
    std::vector<float> out;
    for (const auto& s : g.stops) {
        out.push_back(s.offset);
    }
    return out;
}

// std::get throws if the gradient is of another kind, which fails the test. The reference points
// into `r`, so the resolved gradient must be kept in a variable while it is used.
const pictorel::LinearGradient& line_of(const vantor_paint::ResolvedGradient& r) {
    return std::get<pictorel::LinearGradient>(r.gradient.kind);
}

TEST(Gradient, AngledLinesRunThroughTheReferenceCentre) {
    const Rect box{0, 0, 200, 100};
    const auto right = resolve_gradient(linear(90, {stop(kRed), stop(kBlue)}), box, box, 1.0, kBlack);
    EXPECT_NEAR(line_of(right).start.x, 0, 1e-9);
    EXPECT_NEAR(line_of(right).start.y, 50, 1e-9);
    EXPECT_NEAR(line_of(right).end.x, 200, 1e-9);
    EXPECT_NEAR(line_of(right).end.y, 50, 1e-9);
    // A linear gradient has its geometry in its start and end points, so it needs no transform,
    // unlike the radial and conic ones below.
    EXPECT_FALSE(right.brush_transform);
    const auto diagonal = resolve_gradient(linear(45, {stop(kRed), stop(kBlue)}), box, box, 1.0, kBlack);
    // Half the line's length: half the box's width and height, each projected onto the line's
    // direction. Times 0.7071 it gives 75 along each axis, so the line ends at (175, -25), outside
    // the box; y is subtracted because it grows downwards.
    const double half = 100 * std::sin(M_PI / 4) + 50 * std::cos(M_PI / 4);  // 106.07
    EXPECT_NEAR(line_of(diagonal).end.x, 100 + half * 0.70710678, 1e-6);
    EXPECT_NEAR(line_of(diagonal).end.y, 50 - half * 0.70710678, 1e-6);
}

TEST(Gradient, KeywordsRunEdgeToEdgeAndCornersCornerToCorner) {
    // The box lies away from the origin, so an endpoint that left out the box's own x0 or y0 would
    // show.
    const Rect box{10, 20, 110, 70};
    Gradient g = linear(0, {stop(kRed), stop(kBlue)});
    // With a keyword the angle no longer counts: it stays 0, which would point up, while the first
    // case runs to the right.
    g.uses_keyword = true;
    struct Case {
        std::int8_t x, y;
        geometry::Point start, end;
    };
    const Case cases[] = {
        {1, 0, {10, 45}, {110, 45}},  {-1, 0, {110, 45}, {10, 45}}, {0, 1, {60, 20}, {60, 70}},
        {0, -1, {60, 70}, {60, 20}},  {1, 1, {10, 20}, {110, 70}},  {-1, -1, {110, 70}, {10, 20}},
        {1, -1, {10, 70}, {110, 20}},
    };
    for (const Case& c : cases) {
        g.to_x = c.x;
        g.to_y = c.y;
        // A corner needs a direction on both axes; with one of them 0 the line runs between the
        // middles of two opposite edges.
        g.uses_corner = c.x != 0 && c.y != 0;
        // The second rectangle is a 1 by 1 square at the origin, yet the expected points lie on
        // `box`: keyword lines are laid out on the first rectangle.
        const auto r = resolve_gradient(g, box, {0, 0, 1, 1}, 1.0, kBlack);
        EXPECT_EQ(line_of(r).start, c.start) << int(c.x) << "," << int(c.y);
        EXPECT_EQ(line_of(r).end, c.end) << int(c.x) << "," << int(c.y);
    }
}

TEST(Gradient, StopsFillInOffsetsAndEnds) {
    struct Case {
        std::string name;
        std::vector<ColorStop> items;
        std::vector<float> offsets;
    };
    // Without repeating, the ends are filled up to 0 and 1: stops at 0.2 and 0.8 gain one before
    // and one after. A hint exactly halfway leaves the transition straight, so it adds no stop.
    const Case cases[] = {
        {"unpositioned", {stop(kRed), stop(kBlue), stop(kRed)}, {0, 0.5f, 1}},
        {"inner range",
         {stop(kRed, LengthPct::from_fraction(0.2f)), stop(kBlue, LengthPct::from_fraction(0.8f))},
         {0, 0.2f, 0.8f, 1}},
        {"lengths",
         {stop(kRed, LengthPct::from_px(50)), stop(kBlue, LengthPct::from_px(100))},
         {0, 0.25f, 0.5f, 1}},
        {"hint halfway", {stop(kRed), hint(LengthPct::from_fraction(0.5f)), stop(kBlue)}, {0, 1}},
    };
    for (const Case& c : cases) {
        pictorel::Gradient out;
        // The line is 200 long, which turns 50px into 0.25 and 100px into 0.5; fractions do not
        // depend on it.
        vantor_paint::resolve_color_stops(kBlack, c.items, {false, 200.0f}, out, false);
        EXPECT_EQ(offsets(out), c.offsets) << c.name;
    }
}

// A stop or hint placed before an earlier one sits at the largest earlier position, so offsets
// never run backwards; a hint that lands on a stop makes a hard step there.
TEST(Gradient, PositionsBelowAnEarlierOneAreRaisedToIt) {
    const css_engine::Color kGreen = css_engine::Color::rgb(0, 1, 0);
    const auto at = [](float f) { return LengthPct::from_fraction(f); };
    struct Case {
        std::string name;
        std::vector<ColorStop> items;
        bool repeating;
        std::vector<float> offsets;
        std::vector<char> colors;  // r, g, b: the stops' colours in order
    };
    // In "a hint past its second stop" blue's 0.5 is raised to the hint's 0.7. The hint then lies
    // on blue, so red holds from 0.2 to 0.7 and blue starts there: r at 0.7, then b at 0.7. In "an
    // unpositioned stop after a far one" green, being last, goes to 1 and blue halfway between 0.8
    // and 1.
    const Case cases[] = {
        {"a stop before the one ahead",
         {stop(kRed, at(0.6f)), stop(kBlue, at(0.3f))},
         false,
         {0, 0.6f, 0.6f, 1},
         {'r', 'r', 'b', 'b'}},
        {"an unpositioned stop after a far one",
         {stop(kRed, at(0.8f)), stop(kBlue), stop(kGreen)},
         false,
         {0, 0.8f, 0.9f, 1},
         {'r', 'r', 'b', 'g'}},
        {"a hint before its first stop",
         {stop(kRed, at(0.4f)), hint(at(0.2f)), stop(kBlue, at(0.8f))},
         false,
         {0, 0.4f, 0.4f, 0.8f, 1},
         {'r', 'r', 'b', 'b', 'b'}},
        {"a hint on its first stop, a stop after",
         {stop(kRed, at(0.4f)), hint(at(0.4f)), stop(kBlue, at(0.6f)), stop(kGreen)},
         false,
         {0, 0.4f, 0.4f, 0.6f, 1},
         {'r', 'r', 'b', 'b', 'g'}},
        {"a hint past its second stop",
         {stop(kRed, at(0.2f)), hint(at(0.7f)), stop(kBlue, at(0.5f))},
         false,
         {0, 0.2f, 0.7f, 0.7f, 1},
         {'r', 'r', 'r', 'b', 'b'}},
        {"a repeating one with decreasing stops",
         {stop(kRed, at(0.0f)), stop(kBlue, at(0.5f)), stop(kGreen, at(0.25f)), stop(kRed, at(1.0f))},
         true,
         {0, 0.5f, 0.5f, 1},
         {'r', 'b', 'g', 'r'}},
    };
    for (const Case& c : cases) {
        pictorel::Gradient out;
        vantor_paint::resolve_color_stops(kBlack, c.items, {false, 200.0f}, out, c.repeating);
        EXPECT_EQ(offsets(out), c.offsets) << c.name;
        // Two stops may share an offset, and then only the colours tell which comes first, and so
        // which way the hard step goes.
        std::vector<char> colors;
        for (const pictorel::GradientStop& s : out.stops) {
            // Each input colour has exactly one channel at 1, so a blend of two of them shows up
            // as '?'.
            colors.push_back(s.color.r == 1 ? 'r' : s.color.g == 1 ? 'g' : s.color.b == 1 ? 'b' : '?');
        }
        EXPECT_EQ(colors, c.colors) << c.name;
    }
}

// A stop without a position sits at 0 if it is first, at 1 if it is last, and otherwise evenly
// between the positioned stops before and after its run; hints are no bounds of a run, and a hint
// beyond a spread stop makes a hard step there.
TEST(Gradient, UnpositionedStopsAreSpreadBetweenThePositionedOnesAroundThem) {
    const css_engine::Color kGreen = css_engine::Color::rgb(0, 1, 0);
    const css_engine::Color kYellow = css_engine::Color::rgb(1, 1, 0);
    const css_engine::Color kBlackStop = css_engine::Color::rgb(0, 0, 0);
    const auto at = [](float f) { return LengthPct::from_fraction(f); };
    struct Case {
        std::string name;
        std::vector<ColorStop> items;
        std::vector<float> offsets;
        std::string colors;  // r, g, b, y(ellow), k (black): the stops' colours in order
    };
    // Positions are raised before the runs are spread. In "a run raised to a later hint" green's
    // 0.5 first becomes 0.9, after the hint, and blue then lands halfway between 0 and 0.9, at
    // 0.45. The hint at 0.9 is now beyond blue, which gives the hard step from red to blue at
    // 0.45. A lone stop stays a single stop at 0, with none added at 1.
    const Case cases[] = {
        {"two before a near stop",
         {stop(kRed), stop(kBlue), stop(kGreen, at(0.1f))},
         {0, 0.05f, 0.1f, 1},
         "rbgg"},
        {"one between two positioned",
         {stop(kRed), stop(kBlue, at(0.2f)), stop(kGreen), stop(kYellow, at(0.8f)), stop(kBlackStop)},
         {0, 0.2f, 0.5f, 0.8f, 1},
         "rbgyk"},
        {"a run of three from 0 to 100%",
         {stop(kRed, at(0.0f)), stop(kBlue), stop(kGreen), stop(kYellow), stop(kBlackStop, at(1.0f))},
         {0, 0.25f, 0.5f, 0.75f, 1},
         "rbgyk"},
        {"a run raised to a later hint",
         {stop(kRed), hint(at(0.9f)), stop(kBlue), stop(kGreen, at(0.5f))},
         {0, 0.45f, 0.45f, 0.9f, 1},
         "rrbgg"},
        {"a hint before a spread stop",
         {stop(kRed), stop(kBlue), hint(at(0.1f)), stop(kGreen, at(1.0f))},
         {0, 0.5f, 0.5f, 1},
         "rbgg"},
        {"a lone stop", {stop(kRed)}, {0}, "r"},
    };
    for (const Case& c : cases) {
        pictorel::Gradient out;
        vantor_paint::resolve_color_stops(kBlack, c.items, {false, 200.0f}, out, false);
        EXPECT_EQ(offsets(out), c.offsets) << c.name;
        std::string colors;
        for (const pictorel::GradientStop& s : out.stops) {
            const auto& k = s.color;
            // Yellow has both red and green at 1, so it must be tested before either of them.
            colors += k.r == 1 && k.g == 1               ? 'y'
                      : k.r == 1                         ? 'r'
                      : k.g == 1                         ? 'g'
                      : k.b == 1                         ? 'b'
                      : k.r == 0 && k.g == 0 && k.b == 0 ? 'k'
                                                         : '?';
        }
        EXPECT_EQ(colors, c.colors) << c.name;
    }
}

// A repeating gradient whose stops all meet at one place has no length to repeat over: it shows
// the average of its colours, never offsets divided by zero.
TEST(Gradient, RepeatingStopsAtOnePlaceGiveTheirAverageColour) {
    pictorel::Gradient out;
    // Blue's 0.2 is raised to red's 0.5, so both stops meet there and the span to repeat is 0.
    const std::vector<ColorStop> items{stop(kRed, LengthPct::from_fraction(0.5f)),
                                       stop(kBlue, LengthPct::from_fraction(0.2f))};
    // The returned pair covers the whole line, 0 to 1, rather than the empty span at 0.5. The line
    // resolved below agrees: it still ends at x = 100 and is not shrunk to a point.
    EXPECT_EQ(vantor_paint::resolve_color_stops(kBlack, items, {false, 100.0f}, out, true),
              (std::pair{0.0f, 1.0f}));
    // An ASSERT, because the next lines index the first stop and must not run on an empty list.
    ASSERT_EQ(out.stops.size(), 1u);
    EXPECT_FLOAT_EQ(out.stops[0].color.r, 0.5f);
    EXPECT_FLOAT_EQ(out.stops[0].color.b, 0.5f);
    EXPECT_FLOAT_EQ(out.stops[0].color.a, 1.0f);
    const auto r =
        resolve_gradient(linear(90, items, true), Rect{0, 0, 100, 10}, Rect{0, 0, 100, 10}, 1.0, kBlack);
    EXPECT_EQ(r.gradient.stops.size(), 1u);
    EXPECT_NEAR(line_of(r).end.x, 100, 1e-9);
}

TEST(Gradient, HintsBendTheTransitionWithNineStops) {
    pictorel::Gradient out;
    // CSS bends the mix as p to the power log 0.5 / log h, with h the hint's place between its
    // stops. For h = 0.3 the exponent is about 0.576, and p = 0.3 gives 0.5: the colours are
    // evenly mixed at the hint. For h = 0.5 the exponent is 1, a straight transition.
    const std::vector<ColorStop> items{stop(kRed), hint(LengthPct::from_fraction(0.3f)), stop(kBlue)};
    vantor_paint::resolve_color_stops(kBlack, items, {false, 100.0f}, out, false);
    // Red at 0 and blue at 1, the first and last stops; nine stops between.
    ASSERT_EQ(out.stops.size(), 11u);
    EXPECT_EQ(out.stops.front().offset, 0.0f);
    EXPECT_EQ(out.stops.back().offset, 1.0f);
    EXPECT_NEAR(out.stops[1].offset, 0.1f, 1e-6);
    EXPECT_NEAR(out.stops[2].offset, 0.2f, 1e-6);
    EXPECT_NEAR(out.stops[3].offset, 0.3f, 1e-6);   // the hint itself, j = 0
    EXPECT_NEAR(out.stops[3].color.r, 0.5f, 1e-5);  // halfway there in colour
    EXPECT_NEAR(out.stops[3].color.b, 0.5f, 1e-5);
    // Covers the stops past the hint, whose values are not spelled out: offsets must strictly
    // grow, so no two coincide, and blue must never fall back.
    for (std::size_t i = 1; i < out.stops.size(); ++i) {
        EXPECT_GT(out.stops[i].offset, out.stops[i - 1].offset);
        EXPECT_GE(out.stops[i].color.b, out.stops[i - 1].color.b);
    }
}

TEST(Gradient, ZeroLengthLinesKeepOnlyUnpositionedStops) {
    pictorel::Gradient out;
    // On a line of length 0 a length such as 10px has no fraction, as it would be divided by 0.
    // The hint is dropped as well, though its position is a fraction; the two unpositioned reds
    // remain and take the ends.
    const std::vector<ColorStop> items{stop(kRed), stop(kBlue, LengthPct::from_px(10)),
                                       hint(LengthPct::from_fraction(0.7f)), stop(kRed)};
    vantor_paint::resolve_color_stops(kBlack, items, {false, 0.0f}, out, false);
    EXPECT_EQ(offsets(out), (std::vector<float>{0, 1}));
}

TEST(Gradient, RepeatingLinesShrinkToTheirStops) {
    const Rect box{0, 0, 100, 10};
    const auto r = resolve_gradient(
        linear(90,
               {stop(kRed, LengthPct::from_fraction(0.25f)), stop(kBlue, LengthPct::from_fraction(0.75f))},
               true),
        box, box, 1.0, kBlack);
    EXPECT_NEAR(line_of(r).start.x, 25, 1e-6);
    EXPECT_NEAR(line_of(r).end.x, 75, 1e-6);
    EXPECT_EQ(offsets(r.gradient), (std::vector<float>{0, 1}));
    EXPECT_EQ(r.gradient.extend, pictorel::Extend::Repeat);
}

// The centre is given as fractions of the box. An Explicit extent also needs radius_x and
// radius_y, which its tests set themselves.
Gradient radial(Gradient::Shape shape, Gradient::Extent extent, float px, float py) {
    Gradient g;
    g.kind = Gradient::Kind::Radial;
    g.shape = shape;
    g.extent = extent;
    g.position = {LengthPct::from_fraction(px), LengthPct::from_fraction(py)};
    g.stops = {stop(kRed), stop(kBlue)};
    return g;
}

TEST(Gradient, RadialSizesFollowTheirExtents) {
    using Shape = Gradient::Shape;
    using Extent = Gradient::Extent;
    struct Case {
        Shape shape;
        Extent extent;
        float px, py;
        double rx, ry;
    };
    const double k = 1 / std::sqrt(2.0);
    // A centre at 0.1, 0.4 lies 10 and 90 from the left and right sides and 40 and 60 from the top
    // and bottom. A circle takes one of these four for a side extent, an ellipse one for each
    // axis. The ellipse through the farthest corner keeps the ratio 90 to 60; the factor sqrt 2
    // makes it meet the corner, since 1/2 + 1/2 = 1.
    const Case cases[] = {
        {Shape::Circle, Extent::FarthestCorner, 0.5f, 0.5f, 100 * k, 100 * k},  // 70.71, the corner distance
        {Shape::Circle, Extent::FarthestCorner, 0.1f, 0.4f, 150 * k, 150 * k},  // (90 + 60) / sqrt 2
        {Shape::Circle, Extent::ClosestSide, 0.1f, 0.4f, 10, 10},
        {Shape::Circle, Extent::FarthestSide, 0.1f, 0.4f, 90, 90},
        {Shape::Circle, Extent::ClosestCorner, 0.1f, 0.4f, 50 * k, 50 * k},
        {Shape::Ellipse, Extent::ClosestSide, 0.1f, 0.4f, 10, 40},
        {Shape::Ellipse, Extent::FarthestCorner, 0.1f, 0.4f, 90 * std::sqrt(2.0), 60 * std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        const auto r =
            resolve_gradient(radial(c.shape, c.extent, c.px, c.py), {0, 0, 100, 100}, {}, 1.0, kBlack);
        // The transform is dereferenced right below, which an empty optional does not allow, so
        // the test has to stop here.
        ASSERT_TRUE(r.brush_transform);
        // Entries 0 and 3 scale x and y, and 4 and 5 move the centre. The gradient itself is a
        // circle of radius 1, which the transform stretches to the radii, so an ellipse needs no
        // form of its own.
        const auto& m = r.brush_transform->c;
        EXPECT_NEAR(m[0], c.rx, 1e-4);
        EXPECT_NEAR(m[3], c.ry, 1e-4);
        EXPECT_NEAR(m[4], 100 * c.px, 1e-4);
        EXPECT_NEAR(m[5], 100 * c.py, 1e-4);
        const auto& unit = std::get<pictorel::RadialGradient>(r.gradient.kind);
        EXPECT_EQ(unit.end_radius, 1.0f);
    }
}

TEST(Gradient, RadialLengthsAreScaledToDevicePixelsBeforeTheyMeetTheBox) {
    // A 100 by 100 CSS box at scale 2: "circle 20px at 10px 10px" with a stop at 10px.
    Gradient g = radial(Gradient::Shape::Circle, Gradient::Extent::Explicit, 0, 0);
    g.radius_x = g.radius_y = LengthPct::from_px(20);
    g.position = {LengthPct::from_px(10), LengthPct::from_px(10)};
    g.stops = {stop(kRed), stop(kBlue, LengthPct::from_px(10))};
    const auto r = resolve_gradient(g, {0, 0, 200, 200}, {}, 2.0, kBlack);
    const auto& m = r.brush_transform->c;
    EXPECT_DOUBLE_EQ(m[0], 40);  // 20 CSS px
    EXPECT_DOUBLE_EQ(m[4], 20);  // at 10 CSS px
    EXPECT_DOUBLE_EQ(m[5], 20);
    // Stop and radius must be scaled alike: 20 of 40 device pixels. A stop left in CSS pixels
    // would land at 10 / 40 = 0.25.
    EXPECT_EQ(offsets(r.gradient), (std::vector<float>{0, 0.5f, 1}));  // 10 of the radius's 20 CSS px
}

// Each repeat of a repeating radial gradient is one unit of its circle; the first starts at the
// first stop's radius, not at the centre.
TEST(Gradient, RepeatingRadialsRepeatFromTheirFirstStop) {
    Gradient g = radial(Gradient::Shape::Circle, Gradient::Extent::Explicit, 0.5f, 0.5f);
    g.radius_x = g.radius_y = LengthPct::from_px(20);
    // Of the radius 20 these are 0.25 and 0.75, a span of 0.5, so one repeat is 0.5 * 20 = 10 px
    // and becomes the transform's scale.
    g.stops = {stop(kRed, LengthPct::from_px(5)), stop(kBlue, LengthPct::from_px(15))};
    g.repeating = true;
    const auto r = resolve_gradient(g, {0, 0, 100, 100}, {}, 1.0, kBlack);
    EXPECT_DOUBLE_EQ(r.brush_transform->c[0], 10);  // one repeat: 10 of the radius's 20 px
    const auto& unit = std::get<pictorel::RadialGradient>(r.gradient.kind);
    // The radii are counted in repeats: 0.25 / 0.5 = 0.5 and 0.75 / 0.5 = 1.5. Times the scale of
    // 10 they give back the stops' 5 and 15 px.
    EXPECT_FLOAT_EQ(unit.start_radius, 0.5f);  // 5 px in: half a repeat
    EXPECT_FLOAT_EQ(unit.end_radius, 1.5f);
    EXPECT_EQ(offsets(r.gradient), (std::vector<float>{0, 1}));
}

TEST(Gradient, ConicGradientsTurnAboutTheirCentre) {
    Gradient g;
    g.kind = Gradient::Kind::Conic;
    // CSS counts conic angles from the top, while the sweep starts at the right, a quarter turn
    // on. Starting from 90 degrees makes the two agree, which is why the transform below has no
    // rotation.
    g.from_deg = 90;
    g.stops = {stop(kRed), stop(kBlue, LengthPct::from_fraction(0.25f))};
    // The position is left unset here and the centre comes out in the middle of the box, at (50,
    // 25).
    const auto r = resolve_gradient(g, {0, 0, 100, 50}, {}, 1.0, kBlack);
    const auto& m = r.brush_transform->c;
    EXPECT_NEAR(m[0], 1, 1e-6);  // from 90 degrees: no turn at all
    EXPECT_NEAR(m[1], 0, 1e-6);
    EXPECT_DOUBLE_EQ(m[4], 50);
    EXPECT_DOUBLE_EQ(m[5], 25);
    // Its position's lengths are CSS pixels too.
    g.position = {LengthPct::from_px(10), LengthPct::from_fraction(0.5f)};
    const auto scaled = resolve_gradient(g, {0, 0, 200, 100}, {}, 2.0, kBlack);
    EXPECT_DOUBLE_EQ(scaled.brush_transform->c[4], 20);
    EXPECT_DOUBLE_EQ(scaled.brush_transform->c[5], 50);
    const auto& sweep = std::get<pictorel::SweepGradient>(r.gradient.kind);
    EXPECT_EQ(sweep.start_angle, 0.0f);
    // A full turn in radians. The sweep covers all of it when not repeating, so blue at 0.25 gets
    // a further stop at 1.
    EXPECT_EQ(sweep.end_angle, 6.2831855f);
    EXPECT_EQ(offsets(r.gradient), (std::vector<float>{0, 0.25f, 1}));

    g.repeating = true;
    g.stops = {stop(kRed, LengthPct::from_fraction(0.25f)), stop(kBlue, LengthPct::from_fraction(0.5f))};
    const auto rep = resolve_gradient(g, {0, 0, 100, 50}, {}, 1.0, kBlack);
    const auto& rs = std::get<pictorel::SweepGradient>(rep.gradient.kind);
    // A repeating conic narrows the sweep's angles to its stops, from a quarter turn to a half,
    // where the radial one changes its scale and radii. The offsets again run from 0 to 1 within
    // that part.
    EXPECT_NEAR(rs.start_angle, 0.25f * 6.2831855f, 1e-6);
    EXPECT_NEAR(rs.end_angle, 0.5f * 6.2831855f, 1e-6);
    EXPECT_EQ(offsets(rep.gradient), (std::vector<float>{0, 1}));
}

}  // namespace

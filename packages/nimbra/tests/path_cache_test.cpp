// Flattening, joins and the exact vertex output of fills and strokes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "nimbra/path_cache.hpp"
#include "turning.hpp"

namespace {

using namespace nimbra;

// Aggregate with the four vertex fields in order, so an expected strip can be written as a table
// of brace lists.
struct V {
    float x, y, u, v;
};

// Positions get an absolute slack of 1e-4 because they come out of normalised directions and miter
// scaling; u and v are compared to within a few float steps. The size check returns from this
// helper alone, which keeps the loop in range, while the calling test carries on.
void expect_vertices(std::span<const NimbraVertex> got, const std::vector<V>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(got[i].u, want[i].u) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(got[i].v, want[i].v) << what << " vertex " << i;
    }
}

// The first point becomes the MoveTo and the later ones LineTos. With close = false no Close
// command is added, so any closing seen afterwards comes from the flattening itself.
std::vector<PathCommand> polygon(std::initializer_list<Vec2f> points, bool close = true) {
    std::vector<PathCommand> out;
    for (const Vec2f& p : points) {
        out.push_back(out.empty() ? PathCommand::move_to(p.x, p.y) : PathCommand::line_to(p.x, p.y));
    }
    if (close) {
        out.push_back(PathCommand::close());
    }
    return out;
}

// Shoelace sum over the flattened points, with the modulo joining the last point back to the
// first. For (0,0), (10,0), (10,10), (0,10) the cross terms are 0, 100, 100, 0, so the result is
// -200 / 2 = -100: that input order runs clockwise on screen.
float area_of(const PathCache& cache, const NimbraPath& path) {
    float area = 0;
    for (std::size_t i = 0; i < path.count; ++i) {
        const PathPoint& a = cache.points()[path.first + i];
        const PathPoint& b = cache.points()[path.first + (i + 1) % path.count];
        area += a.x * b.y - b.x * a.y;
    }
    return -area / 2;  // positive: anticlockwise on a y-down screen
}

TEST(Flatten, MergesClosePointsAndDropsTheClosingDuplicate) {
    PathCache cache;
    // Points closer than the distance tolerance merge; a path of one point closes to nothing.
    const std::vector<PathCommand> tiny{PathCommand::move_to(5, 5), PathCommand::line_to(5.001f, 5),
                                        PathCommand::line_to(5, 5.002f)};
    // The two LineTos lie 0.001 and 0.002 from (5, 5), both under the distance tolerance of 0.01.
    // The last argument is the tessellation tolerance, which matters for curves.
    cache.flatten_paths(tiny, 0.01f, 0.25f);
    ASSERT_EQ(cache.paths().size(), 1u);
    // The path entry itself stays in the list with no points, so code that walks the paths has to
    // cope with a count of 0.
    EXPECT_EQ(cache.paths()[0].count, 0u);
    EXPECT_TRUE(cache.paths()[0].closed);

    // A LineTo or BezierTo before any MoveTo adds nothing.
    PathCache fresh;
    const std::vector<PathCommand> orphan{PathCommand::line_to(1, 1),
                                          PathCommand::bezier_to({1, 2}, {2, 2}, {3, 3})};
    fresh.flatten_paths(orphan, 0.01f, 0.25f);
    EXPECT_TRUE(fresh.paths().empty());
    EXPECT_TRUE(fresh.points().empty());

    // The last point on the first one is dropped and closes the path.
    PathCache looped;
    // No Close command is passed here, so the closed flag can come from nothing but the coinciding
    // end points. Four points go in and three stay.
    looped.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}}, false), 0.01f, 0.25f);
    EXPECT_EQ(looped.paths()[0].count, 3u);
    EXPECT_TRUE(looped.paths()[0].closed);
}

TEST(Flatten, CurvesSubdivideToToleranceAndOnlyTheirEndIsACorner) {
    PathCache cache;
    const std::vector<PathCommand> curve{PathCommand::move_to(0, 0),
                                         PathCommand::bezier_to({0, 100}, {100, 100}, {100, 0})};
    cache.flatten_paths(curve, 0.01f, 0.25f);
    const auto& pts = cache.points();
    // Stops the test if the curve was not subdivided, since the loop below would then have few or
    // no inner points to check.
    ASSERT_GT(pts.size(), 8u);
    // Masked because the end point may carry other flags as well; the inner points below must have
    // no flag at all.
    EXPECT_EQ(pts.back().flags & point_flags::Corner, point_flags::Corner);
    // Leaves out the MoveTo point and the curve's end. Writing the bound as i + 1 < size avoids
    // the unsigned wrap that size - 1 would give on an empty list.
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        EXPECT_EQ(pts[i].flags, 0) << i;
    }
    EXPECT_FLOAT_EQ(pts.back().x, 100);
    // Bounds cover the curve's peak at y = 75 (flattened points lie on the curve).
    EXPECT_NEAR(cache.bounds().max_y, 75, 0.5);

    // A curve that is flat at once and ends within the tolerance only marks the last point.
    PathCache flat;
    const std::vector<PathCommand> stub{PathCommand::move_to(0, 0), PathCommand::line_to(10, 0),
                                        PathCommand::bezier_to({10.01f, 0}, {10.02f, 0}, {10.1f, 0})};
    flat.flatten_paths(stub, 0.01f, 0.25f);
    EXPECT_EQ(flat.points().size(), 2u);

    // A curve that never flattens (a loop back onto its start) stops subdividing at level 11.
    PathCache endless;
    const std::vector<PathCommand> loop{PathCommand::move_to(0, 0),
                                        PathCommand::bezier_to({1e30f, 0}, {-1e30f, 0}, {0, 0})};
    endless.flatten_paths(loop, 0.01f, 0.25f);
    // Eleven halvings give at most 2^11 = 2048 pieces, and the MoveTo point makes 2049. Merging
    // close points can lower that number, hence an upper bound instead of an exact count.
    EXPECT_LE(endless.points().size(), 2049u);
}

TEST(Flatten, OrientsContoursButKeepsHolesAgainstTheirOuterContour) {
    // A lone clockwise rectangle turns anticlockwise; the same as an explicit hole does not.
    PathCache solid;
    solid.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
    // The input order has an area of -100, so +100 shows that the contour was reversed. The two
    // checks below confirm it by position: the former last point, (0, 10), now comes first.
    EXPECT_FLOAT_EQ(area_of(solid, solid.paths()[0]), 100);
    EXPECT_FLOAT_EQ(solid.points()[0].x, 0);
    EXPECT_FLOAT_EQ(solid.points()[0].y, 10);

    PathCache hole;
    auto commands = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Goes directly after the MoveTo so that the winding applies to the contour just begun.
    commands.insert(commands.begin() + 1, PathCommand::set_winding(PathWinding::Hole));
    hole.flatten_paths(commands, 0.01f, 0.25f);
    EXPECT_FLOAT_EQ(area_of(hole, hole.paths()[0]), -100);

    // A ring as the document painter draws it: outer clockwise, inner anticlockwise. The inner
    // contour must keep running against the outer one, or the non-zero rule fills the hole.
    PathCache ring;
    // No winding command is given for either contour. As input the outer one has an area of -100
    // and the inner one +16; turning the outer one means the inner one must be turned too, ending
    // at +100 and -16.
    auto ring_commands = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const auto inner = polygon({{3, 3}, {3, 7}, {7, 7}, {7, 3}});
    ring_commands.insert(ring_commands.end(), inner.begin(), inner.end());
    ring.flatten_paths(ring_commands, 0.01f, 0.25f);
    // Has to hold before both paths are indexed below.
    ASSERT_EQ(ring.paths().size(), 2u);
    EXPECT_GT(area_of(ring, ring.paths()[0]), 0);
    EXPECT_LT(area_of(ring, ring.paths()[1]), 0);
    EXPECT_FLOAT_EQ(std::abs(area_of(ring, ring.paths()[1])), 16);
}

TEST(Joins, ExtrusionScalesAndBevelFlags) {
    // 90° corner: d² = 0.5, dm scaled by 2 to reach the miter point.
    PathCache corner;
    corner.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}}, false), 0.01f, 0.25f);
    // Joins work on points that are already flattened, so the flattening comes first. The
    // arguments are the half width, the join and the miter limit.
    corner.calculate_joins(1, NimbraLineJoin::Miter, 10);
    // Index 1 is the corner under test. Even if the flattening reverses a contour of three points,
    // the middle one keeps its index.
    const PathPoint& p = corner.points()[1];
    // The mean of two perpendicular unit normals has length sqrt(0.5), about 0.707; dividing by d²
    // = 0.5 gives 1.414, the distance from the corner to the miter point at width 1.
    EXPECT_NEAR(std::hypot(p.dmx, p.dmy), std::sqrt(2.0f), 1e-5);
    // The miter reaches 1.414 widths, far below the limit of 10, so a miter join leaves this
    // corner uncut.
    EXPECT_EQ(p.flags & point_flags::Bevel, 0);

    // A reversal keeps dm = (0, 0); a sharp spike bevels under miter limit 10 (d² < 0.01).
    PathCache spike;
    // The edges meet at about 0.01 radians, so the mean normal is about 0.005 long and d² is near
    // 0.000025, well under 1 / 10² = 0.01.
    spike.flatten_paths(polygon({{0, 0}, {100, 0}, {0, 1}}, false), 0.01f, 0.25f);
    spike.calculate_joins(1, NimbraLineJoin::Miter, 10);
    EXPECT_NE(spike.points()[1].flags & point_flags::Bevel, 0);
    PathCache back;
    // A distance tolerance of 0 keeps the last point, only 0.0001 from the first, from being
    // dropped as a duplicate. Without it there would be no reversal left at index 1.
    back.flatten_paths(polygon({{0, 0}, {10, 0}, {0, 0.0001f}}, false), 0.0f, 0.25f);
    back.calculate_joins(1, NimbraLineJoin::Miter, 10);
    // The mean normal is about 0.000005 long. If it were scaled by 1 / d² like an ordinary corner,
    // dm would be some 200000 long and throw vertices far away.
    EXPECT_NEAR(back.points()[1].dmx, 0, 1e-3);

    // Round and bevel joins bevel every corner; a square of left turns is convex.
    PathCache square;
    square.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
    square.calculate_joins(1, NimbraLineJoin::Round, 10);
    // All four corners are counted although none is sharp: with a round join the join style alone
    // asks for the bevel.
    EXPECT_EQ(square.paths()[0].bevel_count, 4u);
    EXPECT_TRUE(square.paths()[0].convex);
}

TEST(ExpandFill, ConvexRectangleWithAndWithoutFringe) {
    PathCache cache;
    cache.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
    // The first argument is the fringe width. At 0 the fan is the outline itself, in the
    // anticlockwise order the flattening left, and there is no strip.
    cache.expand_fill(0, NimbraLineJoin::Miter, 2.4f, 1);
    ASSERT_EQ(cache.paths().size(), 1u);
    expect_vertices(cache.paths()[0].fill,
                    {{0, 10, 0.5f, 1}, {10, 10, 0.5f, 1}, {10, 0, 0.5f, 1}, {0, 0, 0.5f, 1}}, "aliased fan");
    EXPECT_TRUE(cache.paths()[0].stroke.empty());
    EXPECT_TRUE(cache.paths()[0].convex);

    // Expands the same flattened points a second time, so the first expansion must leave them
    // usable and its vertices must be replaced, not added to.
    cache.expand_fill(1, NimbraLineJoin::Miter, 2.4f, 1);
    expect_vertices(
        cache.paths()[0].fill,
        {{0.5f, 9.5f, 0.5f, 1}, {9.5f, 9.5f, 0.5f, 1}, {9.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
        "inset fan");
    // The fringe strip is delivered as the path's stroke. Each corner gives an inner vertex with u
    // = 0.5, half a fringe inside, and an outer one with u = 1, half a fringe outside: (0, 10)
    // becomes (0.5, 9.5) and (-0.5, 10.5). Repeating the first pair closes the strip, giving 4 * 2
    // + 2 = 10 vertices.
    expect_vertices(cache.paths()[0].stroke,
                    {{0.5f, 9.5f, 0.5f, 1},
                     {-0.5f, 10.5f, 1, 1},
                     {9.5f, 9.5f, 0.5f, 1},
                     {10.5f, 10.5f, 1, 1},
                     {9.5f, 0.5f, 0.5f, 1},
                     {10.5f, -0.5f, 1, 1},
                     {0.5f, 0.5f, 0.5f, 1},
                     {-0.5f, -0.5f, 1, 1},
                     {0.5f, 9.5f, 0.5f, 1},
                     {-0.5f, 10.5f, 1, 1}},
                    "fringe strip");
}

struct CapCase {
    NimbraLineCap cap;
    std::vector<V> want;
};

// The line runs from (0, 0) to (10, 0), so y shows the half width and x shows how far each cap
// reaches past the ends.
TEST(ExpandStroke, OpenLineWithEachCap) {
    // Half width 1 with a fringe of 1 (w = 1.5); ncap = 3 for half width 1 at tolerance 0.25.
    const std::vector<CapCase> cases{
        {NimbraLineCap::Butt,
         {{-0.5f, -1.5f, 0, 0},
          {-0.5f, 1.5f, 1, 0},
          {0.5f, -1.5f, 0, 1},
          {0.5f, 1.5f, 1, 1},
          {9.5f, -1.5f, 0, 1},
          {9.5f, 1.5f, 1, 1},
          {10.5f, -1.5f, 0, 0},
          {10.5f, 1.5f, 1, 0}}},
        {NimbraLineCap::Square,
         {{-1.5f, -1.5f, 0, 0},
          {-1.5f, 1.5f, 1, 0},
          {-0.5f, -1.5f, 0, 1},
          {-0.5f, 1.5f, 1, 1},
          {10.5f, -1.5f, 0, 1},
          {10.5f, 1.5f, 1, 1},
          {11.5f, -1.5f, 0, 0},
          {11.5f, 1.5f, 1, 0}}},
        {NimbraLineCap::Round,
         {{0, 1.5f, 0, 1},
          {0, 0, 0.5f, 1},
          {-1.5f, 0, 0, 1},
          {0, 0, 0.5f, 1},
          {0, -1.5f, 0, 1},
          {0, 0, 0.5f, 1},
          {0, -1.5f, 0, 1},
          {0, 1.5f, 1, 1},
          {10, -1.5f, 0, 1},
          {10, 1.5f, 1, 1},
          {10, 0, 0.5f, 1},
          {10, 1.5f, 0, 1},
          {10, 0, 0.5f, 1},
          {11.5f, 0, 0, 1},
          {10, 0, 0.5f, 1},
          {10, -1.5f, 0, 1}}},
    };
    for (const CapCase& c : cases) {
        PathCache cache;
        cache.flatten_paths(polygon({{0, 0}, {10, 0}}, false), 0.01f, 0.25f);
        // A butt cap fades v from 0 to 1 over one fringe centred on the end, x = -0.5 to 0.5. A
        // square cap does the same moved out by the half width, -1.5 to -0.5. A round cap puts
        // three arc points at radius 1.5, each paired with the centre, and adds the pair that
        // starts the body: 3 * 2 + 2 = 8 vertices at each end.
        cache.expand_stroke(1, 1, c.cap, NimbraLineJoin::Miter, 10, 0.25f);
        ASSERT_EQ(cache.paths().size(), 1u);
        EXPECT_TRUE(cache.paths()[0].fill.empty());
        expect_vertices(cache.paths()[0].stroke, c.want, "cap");
    }
}

TEST(ExpandStroke, ClosedSquareWithMiterJoinsAndNoFringe) {
    PathCache cache;
    cache.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
    // The cap style has no effect on a closed path. With the fringe at 0 the reach stays at 1, so
    // corner (0, 10) yields (1, 9) and (-1, 11), and four corners plus the repeated first pair
    // make 10 vertices.
    cache.expand_stroke(1, 0, NimbraLineCap::Butt, NimbraLineJoin::Miter, 10, 0.25f);
    // Without a fringe every u is 0.5; the strip ends where it began.
    expect_vertices(cache.paths()[0].stroke,
                    {{1, 9, 0.5f, 1},
                     {-1, 11, 0.5f, 1},
                     {9, 9, 0.5f, 1},
                     {11, 11, 0.5f, 1},
                     {9, 1, 0.5f, 1},
                     {11, -1, 0.5f, 1},
                     {1, 1, 0.5f, 1},
                     {-1, -1, 0.5f, 1},
                     {1, 9, 0.5f, 1},
                     {-1, 11, 0.5f, 1}},
                    "square");
}

TEST(ExpandStroke, BevelAndRoundJoinsStayOnTheStrokeOutline) {
    // The expected size is the vertices per corner times four corners, plus the two that close the
    // strip.
    struct JoinCase {
        NimbraLineJoin join;
        std::size_t vertices;
    };
    // A closed square: bevel joins emit 8 vertices per corner (outer corner cut), round joins an arc
    // of 4 points at half width 10 (ncap 8, a quarter turn).
    for (const JoinCase c :
         {JoinCase{NimbraLineJoin::Bevel, 4 * 8 + 2}, JoinCase{NimbraLineJoin::Round, 4 * 12 + 2}}) {
        PathCache cache;
        cache.flatten_paths(polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), 0.01f, 0.25f);
        cache.expand_stroke(10, 0, NimbraLineCap::Butt, c.join, 10, 0.25f);
        const auto strip = cache.paths()[0].stroke;
        EXPECT_EQ(strip.size(), c.vertices);
        // Every vertex lies within the stroke's reach of the square's outline, never beyond.
        int on_arc = 0;
        for (const NimbraVertex& v : strip) {
            // How far the vertex lies beyond the square's side range, 0 when it is within it.
            // Vertices on the inner side of the stroke therefore measure 0 in both directions and
            // pass the reach check.
            const float dx = std::max({0.0f - v.x, v.x - 100.0f, 0.0f});
            const float dy = std::max({0.0f - v.y, v.y - 100.0f, 0.0f});
            EXPECT_LE(std::hypot(dx, dy), 10.0f + 1e-3f);
            // Both distances are positive only in the regions diagonally outside a corner. A
            // mitred corner would put a vertex there at hypot(10, 10), about 14.1, instead of 10.
            if (dx > 1e-3f && dy > 1e-3f) {
                EXPECT_NEAR(std::hypot(dx, dy), 10.0f, 1e-3f);  // corners are cut or rounded, never mitred
                ++on_arc;
            }
        }
        // The first and last of a corner's four arc points lie straight out from an edge, where
        // one of the distances is 0. That leaves two per corner, 4 * 2 = 8. A bevel has just those
        // two end points, so it counts none.
        EXPECT_EQ(on_arc, c.join == NimbraLineJoin::Round ? 8 : 0);
    }
}

// One contour is a bare MoveTo and the other a MoveTo with a LineTo onto the same spot; both come
// down to a single place with no direction to offset from.
TEST(ExpandStroke, DegeneratePathsEmitNothing) {
    PathCache cache;
    const std::vector<PathCommand> commands{PathCommand::move_to(3, 3), PathCommand::move_to(4, 4),
                                            PathCommand::line_to(4, 4)};
    cache.flatten_paths(commands, 0.01f, 0.25f);
    cache.expand_stroke(1, 1, NimbraLineCap::Round, NimbraLineJoin::Round, 10, 0.25f);
    for (const NimbraPath& path : cache.paths()) {
        EXPECT_TRUE(path.stroke.empty());
    }
    cache.expand_fill(1, NimbraLineJoin::Miter, 2.4f, 1);
    for (const NimbraPath& path : cache.paths()) {
        EXPECT_TRUE(path.fill.empty());
    }
}

// Comparing bit patterns tells -0.0 from 0.0, which == does not, and lets a NaN match an identical
// NaN, which == would reject.
std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

void expect_same_vertices(std::span<const NimbraVertex> got, std::span<const NimbraVertex> want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(bits(got[i].x), bits(want[i].x)) << i;
        EXPECT_EQ(bits(got[i].y), bits(want[i].y)) << i;
        EXPECT_EQ(bits(got[i].u), bits(want[i].u)) << i;
        EXPECT_EQ(bits(got[i].v), bits(want[i].v)) << i;
    }
}

// Everything a flattening and an expansion leave, to the bit.
void expect_same_cache(const PathCache& got, const PathCache& want) {
    ASSERT_EQ(got.points().size(), want.points().size());
    for (std::size_t i = 0; i < want.points().size(); ++i) {
        const PathPoint& a = got.points()[i];
        const PathPoint& b = want.points()[i];
        // Walks the float fields through member pointers. A float field added to PathPoint has to
        // be added to this list too, or differences in it go unnoticed.
        for (auto field : {&PathPoint::x, &PathPoint::y, &PathPoint::dx, &PathPoint::dy, &PathPoint::dmx,
                           &PathPoint::dmy, &PathPoint::len}) {
            EXPECT_EQ(bits(a.*field), bits(b.*field)) << "point " << i;
        }
        EXPECT_EQ(a.flags, b.flags) << "point " << i;
    }
    ASSERT_EQ(got.paths().size(), want.paths().size());
    for (std::size_t i = 0; i < want.paths().size(); ++i) {
        const NimbraPath& a = got.paths()[i];
        const NimbraPath& b = want.paths()[i];
        EXPECT_EQ(a.first, b.first);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.bevel_count, b.bevel_count);
        EXPECT_EQ(a.closed, b.closed);
        EXPECT_EQ(a.winding, b.winding);
        EXPECT_EQ(a.convex, b.convex);
        expect_same_vertices(a.fill, b.fill);
        expect_same_vertices(a.stroke, b.stroke);
    }
    // Unlike the points and vertices, the bounds are compared with their own ==.
    EXPECT_EQ(got.bounds(), want.bounds());
}

TEST(Flatten, TakingBackAKeptFlatteningGivesWhatFlatteningAgainGives) {
    std::vector<PathCommand> box = polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}});
    // Placed after the LineTo to (40, 0), so the box holds a curve and its points depend on the
    // tessellation tolerance.
    box.insert(box.begin() + 2, PathCommand::bezier_to({45, 0}, {45, 5}, {45, 10}));
    std::vector<PathCommand> signed_zero = box;
    // -0.0 equals 0.0 by value, so a kept flattening matched with == would be taken for this
    // outline too and hand back the wrong sign bit.
    signed_zero[0] = PathCommand::move_to(-0.0f, 0);
    const std::vector<PathCommand> star = polygon({{50, 0}, {80, 90}, {5, 35}, {95, 35}, {20, 90}});
    // A Close with no contour before it, to cover flattenings that have no drawable input.
    const std::vector<PathCommand> nothing{PathCommand::close()};
    using Expand = std::function<void(PathCache&)>;
    const Expand fill = [](PathCache& c) { c.expand_fill(1, NimbraLineJoin::Miter, 2.4f, 1); };
    const Expand stroke = [](PathCache& c) {
        c.expand_stroke(2, 1, NimbraLineCap::Round, NimbraLineJoin::Round, 10, 0.25f);
    };
    // One round on the reused cache: clear, flatten, expand. The pointers refer to the outlines
    // and functions above, which live until the test ends.
    struct Step {
        int clears;  // clear_paths calls before the flattenings
        std::vector<const std::vector<PathCommand>*> flattenings;
        float tessellation_tolerance;
        const Expand* expand;
    };
    // One cache through all steps, against a new cache for each step.
    const std::vector<Step> steps{
        {1, {&box}, 0.25f, &fill},
        {1, {&box}, 0.25f, &stroke},
        {1, {&box}, 0.25f, &fill},
        {1, {&box, &box}, 0.25f, &fill},
        {1, {&box}, 0.25f, &stroke},
        {1, {&box}, 0.1f, &stroke},
        {1, {&signed_zero}, 0.1f, &fill},
        {2, {&signed_zero}, 0.1f, &fill},
        {1, {&star}, 0.25f, &stroke},
        {1, {&star}, 0.25f, &fill},
        {1, {&nothing, &nothing}, 0.25f, &fill},
        {1, {&nothing, &nothing}, 0.25f, &fill},
        {1, {&nothing}, 0.25f, &fill},
        {1, {&nothing, &box}, 0.25f, &fill},
        {1, {&box}, 0.25f, &stroke},
        {0, {&box}, 0.25f, &stroke},
    };
    PathCache reused;
    // The outlines given to the reused cache since its last clear, which is what a new cache needs
    // to be fed to reach the same state.
    std::vector<const std::vector<PathCommand>*> since_clear;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Adds the step number to failures reported from inside the comparison helpers.
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        for (int k = 0; k < step.clears; ++k) {
            reused.clear_paths();
            // Has to be emptied together with the cache, or the new cache would replay outlines
            // that the reused one has already dropped.
            since_clear.clear();
        }
        PathCache fresh;
        for (const auto* commands : step.flattenings) {
            reused.flatten_paths(*commands, 0.01f, step.tessellation_tolerance);
            since_clear.push_back(commands);
        }
        for (const auto* commands : since_clear) {
            // Replays everything with this step's tolerance, because the record holds no
            // tolerances. A step with 0 clears must therefore use the same tolerance as the step
            // before it, as the last one does with 0.25.
            fresh.flatten_paths(*commands, 0.01f, step.tessellation_tolerance);
        }
        (*step.expand)(reused);
        (*step.expand)(fresh);
        expect_same_cache(reused, fresh);
    }
}

// The turning test against the plain sum of turning angles over every point, on outlines that turn
// left throughout (convex or not) and on degenerate ones.
TEST(Joins, ConvexOnlyWhenEveryCornerTurnsLeftAndTheOutlineGoesRoundOnce) {
    // Slow but plain counterpart to the convex flag, using atan2 at every corner. It reads the dx
    // and dy of the points, so the joins must be calculated first.
    auto reference = [](const PathCache& cache, const NimbraPath& path) {
        // With no points, first + count - 1 below would not name a point of this path. An empty
        // path counts as convex.
        if (path.count == 0) {
            return true;
        }
        std::size_t left = 0;
        float turning = 0.0f;
        // Starting from the last point makes the first corner the one where the outline closes.
        const PathPoint* p0 = &cache.points()[path.first + path.count - 1];
        for (std::size_t k = 0; k < path.count; ++k) {
            const PathPoint* p1 = &cache.points()[path.first + k];
            // Positive for a left turn on a y-down screen: heading right (1, 0) and then up (0,
            // -1) gives 0 * 0 - 1 * (-1) = 1.
            const float cross = p1->dx * p0->dy - p0->dx * p1->dy;
            left += cross > 0.0f ? 1 : 0;
            turning += std::atan2(cross, p0->dx * p1->dx + p0->dy * p1->dy);
            p0 = p1;
        }
        // Both halves are needed. The star turns left at all five corners but by 144 degrees each,
        // 720 in total or about 12.57 radians, against a limit of about 6.38. The 0.1 absorbs
        // rounding in the sum. A straight or reversing corner with a cross of 0 fails the first
        // half.
        return left == path.count && std::abs(turning) < 3.1415927f * 2.0f + 0.1f;
    };
    // The star must stay at index 1, since the loop at the end picks it out by that number.
    std::vector<std::vector<PathCommand>> shapes{
        polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
        polygon(
            {{50, 0}, {80, 90}, {5, 35}, {95, 35}, {20, 90}}),  // one-stroke star: turns left, winds twice
        polygon({{0, 0}, {10, 0}, {0, 0.0001f}}, false),
        polygon({{0, 0}, {10, 0}, {20, 0}}),
        polygon({{0, 0}, {10, 0}}),
        polygon({{0, 0}}),
        polygon({{0, 0}, {1e30f, 0}, {1e30f, 1e30f}}),
    };
    // Regular polygons walked round once and twice (as stars of turning left), both ways.
    for (int turns : {1, 2, 3}) {
        // Even at 9001 sides, walked once round, neighbouring points are about 0.07 apart on the
        // radius of 100, above the distance tolerance of 0.01, so they do not merge.
        for (int sides : {3, 7, 40, 301, 9001}) {
            // With a common factor the walk retraces its own points: 3 turns over 3 sides would
            // put every point in the same place.
            if (std::gcd(turns, sides) != 1) {
                continue;
            }
            // Negating y mirrors the outline and so reverses the direction it is walked in.
            for (float way : {1.0f, -1.0f}) {
                std::vector<PathCommand> p;
                for (int i = 0; i < sides; ++i) {
                    const double a = 2.0 * 3.141592653589793 * turns * i / sides;
                    const auto x = static_cast<float>(100 * std::cos(a)),
                               y = static_cast<float>(way * 100 * std::sin(a));
                    p.push_back(i == 0 ? PathCommand::move_to(x, y) : PathCommand::line_to(x, y));
                }
                p.push_back(PathCommand::close());
                shapes.push_back(std::move(p));
            }
        }
    }
    // The fixed seed makes the engine give the same number sequence on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    for (int i = 0; i < 200; ++i) {
        // Between 3 and 8 points, cycling with i.
        std::vector<Vec2f> points(3 + i % 6);
        for (Vec2f& p : points) {
            p = {coordinate(random), coordinate(random)};
        }
        // These outlines get no Close command, so open paths are covered as well as closed ones.
        std::vector<PathCommand> p;
        for (const Vec2f& q : points) {
            p.push_back(p.empty() ? PathCommand::move_to(q.x, q.y) : PathCommand::line_to(q.x, q.y));
        }
        shapes.push_back(std::move(p));
    }
    int convex = 0;
    int star = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        PathCache cache;
        cache.flatten_paths(shapes[i], 0.01f, 0.25f);
        // Sets the directions and the convex flag that the comparison below reads.
        cache.calculate_joins(1, NimbraLineJoin::Miter, 10);
        for (const NimbraPath& path : cache.paths()) {
            EXPECT_EQ(path.convex, reference(cache, path)) << "shape " << i;
            convex += path.convex ? 1 : 0;
        }
        star += i == 1 && !cache.paths()[0].convex ? 1 : 0;
    }
    // These two checks keep the comparison from passing emptily: the star must have been judged
    // not convex, and more than ten paths must have been judged convex.
    EXPECT_EQ(star, 1);
    EXPECT_GT(convex, 10);
}

TEST(Joins, ApproximateTurnsStayWithinTheirErrorBound) {
    double worst = 0;
    for (int i = 1; i < 200000; ++i) {
        const double angle = 3.141592653589793 * i / 200000;
        // Scaling cross and dot together leaves the angle unchanged, so the approximation has to
        // give the same accuracy for very short and very long inputs.
        for (const double length : {1.0, 1e-7, 3e5}) {
            const auto cross = static_cast<float>(length * std::sin(angle));
            const auto dot = static_cast<float>(length * std::cos(angle));
            // The approximation is checked for left turns only, where cross is positive; the
            // negated test would also skip a NaN.
            if (!(cross > 0.0f)) {
                continue;
            }
            // Taken from the already rounded floats, so the measured error is the approximation's
            // own and not that of narrowing the inputs.
            const double exact = std::atan2(static_cast<double>(cross), static_cast<double>(dot));
            worst = std::max(worst, std::abs(turning::approximate_turn(cross, dot) - exact));
        }
    }
    EXPECT_LT(worst, turning::kApproximationError);
    // A quarter turn whose dot is negative zero: the sign bit must not push the result away from
    // pi / 2.
    EXPECT_NEAR(turning::approximate_turn(1, -0.0f), 3.141592653589793 / 2, 1e-5);
    // Almost a full reversal: the tiny cross must give an angle near pi, not near 0.
    EXPECT_NEAR(turning::approximate_turn(1e-30f, -1), 3.141592653589793, 1e-5);
}

}  // namespace

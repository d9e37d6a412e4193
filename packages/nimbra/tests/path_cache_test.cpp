// Flattening, joins and the exact vertex output of fills and strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nimbra/path_cache.hpp"

namespace {

using namespace nimbra;

struct V {
    float x, y, u, v;
};

void expect_vertices(std::span<const NimbraVertex> got, const std::vector<V>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(got[i].u, want[i].u) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(got[i].v, want[i].v) << what << " vertex " << i;
    }
}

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
    cache.flatten_paths(tiny, 0.01f, 0.25f);
    ASSERT_EQ(cache.paths().size(), 1u);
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
    ASSERT_GT(pts.size(), 8u);
    EXPECT_EQ(pts.back().flags & point_flags::Corner, point_flags::Corner);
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
    EXPECT_LE(endless.points().size(), 2049u);
}

TEST(Flatten, OrientsContoursButKeepsHolesAgainstTheirOuterContour) {
    // A lone clockwise rectangle turns anticlockwise; the same as an explicit hole does not.
    PathCache solid;
    solid.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
    EXPECT_FLOAT_EQ(area_of(solid, solid.paths()[0]), 100);
    EXPECT_FLOAT_EQ(solid.points()[0].x, 0);
    EXPECT_FLOAT_EQ(solid.points()[0].y, 10);

    PathCache hole;
    auto commands = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    commands.insert(commands.begin() + 1, PathCommand::set_winding(PathWinding::Hole));
    hole.flatten_paths(commands, 0.01f, 0.25f);
    EXPECT_FLOAT_EQ(area_of(hole, hole.paths()[0]), -100);

    // A ring as the document painter draws it: outer clockwise, inner anticlockwise. The inner
    // contour must keep running against the outer one, or the non-zero rule fills the hole.
    PathCache ring;
    auto ring_commands = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const auto inner = polygon({{3, 3}, {3, 7}, {7, 7}, {7, 3}});
    ring_commands.insert(ring_commands.end(), inner.begin(), inner.end());
    ring.flatten_paths(ring_commands, 0.01f, 0.25f);
    ASSERT_EQ(ring.paths().size(), 2u);
    EXPECT_GT(area_of(ring, ring.paths()[0]), 0);
    EXPECT_LT(area_of(ring, ring.paths()[1]), 0);
    EXPECT_FLOAT_EQ(std::abs(area_of(ring, ring.paths()[1])), 16);
}

TEST(Joins, ExtrusionScalesAndBevelFlags) {
    // 90° corner: d² = 0.5, dm scaled by 2 to reach the miter point.
    PathCache corner;
    corner.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}}, false), 0.01f, 0.25f);
    corner.calculate_joins(1, NimbraLineJoin::Miter, 10);
    const PathPoint& p = corner.points()[1];
    EXPECT_NEAR(std::hypot(p.dmx, p.dmy), std::sqrt(2.0f), 1e-5);
    EXPECT_EQ(p.flags & point_flags::Bevel, 0);

    // A reversal keeps dm = (0, 0); a sharp spike bevels under miter limit 10 (d² < 0.01).
    PathCache spike;
    spike.flatten_paths(polygon({{0, 0}, {100, 0}, {0, 1}}, false), 0.01f, 0.25f);
    spike.calculate_joins(1, NimbraLineJoin::Miter, 10);
    EXPECT_NE(spike.points()[1].flags & point_flags::Bevel, 0);
    PathCache back;
    back.flatten_paths(polygon({{0, 0}, {10, 0}, {0, 0.0001f}}, false), 0.0f, 0.25f);
    back.calculate_joins(1, NimbraLineJoin::Miter, 10);
    EXPECT_NEAR(back.points()[1].dmx, 0, 1e-3);

    // Round and bevel joins bevel every corner; a square of left turns is convex.
    PathCache square;
    square.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
    square.calculate_joins(1, NimbraLineJoin::Round, 10);
    EXPECT_EQ(square.paths()[0].bevel_count, 4u);
    EXPECT_TRUE(square.paths()[0].convex);
}

TEST(ExpandFill, ConvexRectangleWithAndWithoutFringe) {
    PathCache cache;
    cache.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
    cache.expand_fill(0, NimbraLineJoin::Miter, 2.4f, 1);
    ASSERT_EQ(cache.paths().size(), 1u);
    expect_vertices(cache.paths()[0].fill, {{0, 10, 0.5f, 1}, {10, 10, 0.5f, 1}, {10, 0, 0.5f, 1}, {0, 0, 0.5f, 1}},
                    "aliased fan");
    EXPECT_TRUE(cache.paths()[0].stroke.empty());
    EXPECT_TRUE(cache.paths()[0].convex);

    cache.expand_fill(1, NimbraLineJoin::Miter, 2.4f, 1);
    expect_vertices(cache.paths()[0].fill,
                    {{0.5f, 9.5f, 0.5f, 1}, {9.5f, 9.5f, 0.5f, 1}, {9.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
                    "inset fan");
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

TEST(ExpandStroke, OpenLineWithEachCap) {
    // Half width 1 with a fringe of 1 (w = 1.5); ncap = 3 for half width 1 at tolerance 0.25.
    const std::vector<CapCase> cases{
        {NimbraLineCap::Butt,
         {{-0.5f, -1.5f, 0, 0}, {-0.5f, 1.5f, 1, 0}, {0.5f, -1.5f, 0, 1}, {0.5f, 1.5f, 1, 1},
          {9.5f, -1.5f, 0, 1}, {9.5f, 1.5f, 1, 1}, {10.5f, -1.5f, 0, 0}, {10.5f, 1.5f, 1, 0}}},
        {NimbraLineCap::Square,
         {{-1.5f, -1.5f, 0, 0}, {-1.5f, 1.5f, 1, 0}, {-0.5f, -1.5f, 0, 1}, {-0.5f, 1.5f, 1, 1},
          {10.5f, -1.5f, 0, 1}, {10.5f, 1.5f, 1, 1}, {11.5f, -1.5f, 0, 0}, {11.5f, 1.5f, 1, 0}}},
        {NimbraLineCap::Round,
         {{0, 1.5f, 0, 1}, {0, 0, 0.5f, 1}, {-1.5f, 0, 0, 1}, {0, 0, 0.5f, 1}, {0, -1.5f, 0, 1}, {0, 0, 0.5f, 1},
          {0, -1.5f, 0, 1}, {0, 1.5f, 1, 1},
          {10, -1.5f, 0, 1}, {10, 1.5f, 1, 1}, {10, 0, 0.5f, 1}, {10, 1.5f, 0, 1}, {10, 0, 0.5f, 1},
          {11.5f, 0, 0, 1}, {10, 0, 0.5f, 1}, {10, -1.5f, 0, 1}}},
    };
    for (const CapCase& c : cases) {
        PathCache cache;
        cache.flatten_paths(polygon({{0, 0}, {10, 0}}, false), 0.01f, 0.25f);
        cache.expand_stroke(1, 1, c.cap, NimbraLineJoin::Miter, 10, 0.25f);
        ASSERT_EQ(cache.paths().size(), 1u);
        EXPECT_TRUE(cache.paths()[0].fill.empty());
        expect_vertices(cache.paths()[0].stroke, c.want, "cap");
    }
}

TEST(ExpandStroke, ClosedSquareWithMiterJoinsAndNoFringe) {
    PathCache cache;
    cache.flatten_paths(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.01f, 0.25f);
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
    struct JoinCase {
        NimbraLineJoin join;
        std::size_t vertices;
    };
    // A closed square: bevel joins emit 8 vertices per corner (outer corner cut), round joins an arc
    // of 4 points at half width 10 (ncap 8, a quarter turn).
    for (const JoinCase c : {JoinCase{NimbraLineJoin::Bevel, 4 * 8 + 2}, JoinCase{NimbraLineJoin::Round, 4 * 12 + 2}}) {
        PathCache cache;
        cache.flatten_paths(polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), 0.01f, 0.25f);
        cache.expand_stroke(10, 0, NimbraLineCap::Butt, c.join, 10, 0.25f);
        const auto strip = cache.paths()[0].stroke;
        EXPECT_EQ(strip.size(), c.vertices);
        // Every vertex lies within the stroke's reach of the square's outline, never beyond.
        int on_arc = 0;
        for (const NimbraVertex& v : strip) {
            const float dx = std::max({0.0f - v.x, v.x - 100.0f, 0.0f});
            const float dy = std::max({0.0f - v.y, v.y - 100.0f, 0.0f});
            EXPECT_LE(std::hypot(dx, dy), 10.0f + 1e-3f);
            if (dx > 1e-3f && dy > 1e-3f) {
                EXPECT_NEAR(std::hypot(dx, dy), 10.0f, 1e-3f);  // corners are cut or rounded, never mitred
                ++on_arc;
            }
        }
        EXPECT_EQ(on_arc, c.join == NimbraLineJoin::Round ? 8 : 0);
    }
}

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

}  // namespace

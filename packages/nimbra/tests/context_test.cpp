// The vector context's state, scissor and the calls it hands to its renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "nimbra/context.hpp"
#include "recording_renderer.hpp"

namespace {

using namespace nimbra;
using nimbra_test::RecordedCall;
using nimbra_test::RecordingRenderer;
using Kind = RecordedCall::Kind;

void expect_transform(const Transform& got, const Transform& want) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-5) << "coefficient " << i;
    }
}

class ContextTest : public ::testing::Test {
  protected:
    RecordingRenderer renderer;
    NimbraContext ctx{NimbraFonts(0)};

    void SetUp() override { ctx.begin_frame(renderer, std::nullopt); }

    void rect(float x0, float y0, float x1, float y1) {
        ctx.begin_path();
        ctx.append_command(PathCommand::move_to(x0, y0));
        ctx.append_command(PathCommand::line_to(x1, y0));
        ctx.append_command(PathCommand::line_to(x1, y1));
        ctx.append_command(PathCommand::line_to(x0, y1));
        ctx.close_path();
    }
};

TEST(Transform, PremultiplyInverseAndAverageScale) {
    Transform t{2, 0, 0, 2, 10, 0};  // scale 2, then move by 10
    transform_premultiply(t, {1, 0, 0, 1, 5, 7});
    expect_transform(t, {2, 0, 0, 2, 15, 7});
    const Transform rotate{0, 1, -1, 0, 3, 4};
    Transform round_trip = rotate;
    transform_premultiply(round_trip, transform_inverse(rotate));
    expect_transform(round_trip, identity_transform);
    expect_transform(transform_inverse({1e-4f, 0, 0, 1e-4f, 3, 3}), identity_transform);
    EXPECT_FLOAT_EQ(transform_average_scale({3, 0, 0, 1, 0, 0}), 2.0f);
}

TEST_F(ContextTest, FrameBeginSetsTolerancesAndLeavesOneDefaultState) {
    renderer.ratio = 2.0f;
    ctx.save();
    ctx.save();
    ctx.set_global_alpha(0.3f);
    ctx.begin_frame(renderer, RgbaColor{0, 0, 0, 1});
    EXPECT_EQ(ctx.state_depth(), 1u);
    EXPECT_EQ(ctx.state(), NimbraState::default_state());
    EXPECT_FLOAT_EQ(ctx.tessellation_tolerance(), 0.125f);
    EXPECT_FLOAT_EQ(ctx.distance_tolerance(), 0.005f);
    EXPECT_FLOAT_EQ(ctx.fringe_width(), 0.5f);
    EXPECT_EQ(renderer.count(Kind::Clear), 1u);

    ctx.restore();  // the last state stays
    EXPECT_EQ(ctx.state_depth(), 1u);
    ctx.save();
    ctx.set_global_alpha(0.5f);
    ctx.set_global_alpha(0.5f);  // replaces, never multiplies
    EXPECT_FLOAT_EQ(ctx.state().alpha, 0.5f);
    ctx.restore();
    EXPECT_FLOAT_EQ(ctx.state().alpha, 1.0f);
}

TEST_F(ContextTest, CommandsAreStoredTransformedAndTheLastPointIsNot) {
    ctx.transform({2, 0, 0, 2, 10, 20});
    ctx.begin_path();
    ctx.append_command(PathCommand::move_to(1, 1));
    ctx.append_command(PathCommand::bezier_to({2, 2}, {3, 3}, {4, 5}));
    EXPECT_EQ(ctx.commands()[0].points[0], (Vec2f{12, 22}));
    EXPECT_EQ(ctx.commands()[1].points[2], (Vec2f{18, 30}));
    EXPECT_EQ(ctx.last_point(), (Vec2f{4, 5}));

    NimbraPaint paint = NimbraPaint::solid({1, 0, 0, 1});
    paint.transform = {1, 0, 0, 1, 1, 0};
    ctx.set_fill_paint(paint);  // the paint's own transform first, then the state's
    expect_transform(ctx.state().fill_paint.transform, {2, 0, 0, 2, 12, 20});
}

TEST_F(ContextTest, ScissorIntersectsInTheCurrentSpace) {
    ctx.intersect_scissor(10, 20, 100, 50);
    expect_transform(ctx.state().scissor.transform, {1, 0, 0, 1, 60, 45});
    EXPECT_EQ(ctx.state().scissor.extent, (Vec2f{50, 25}));

    ctx.intersect_scissor(0, 0, 50, 1000);  // bounds (10, 20) to (50, 70)
    expect_transform(ctx.state().scissor.transform, {1, 0, 0, 1, 30, 45});
    EXPECT_EQ(ctx.state().scissor.extent, (Vec2f{20, 25}));

    ctx.save();
    ctx.intersect_scissor(500, 500, 10, 10);  // no overlap: an empty scissor, not a missing one
    EXPECT_TRUE(ctx.state().scissor.active());
    EXPECT_EQ(ctx.state().scissor.extent, (Vec2f{0, 0}));
    ctx.restore();

    // Under a rotation the old scissor is enclosed by its bounds in the rotated space.
    NimbraState& s = ctx.state_mut();
    s.scissor = NimbraScissor{};
    ctx.intersect_scissor(-5, -5, 10, 10);
    const float c = std::sqrt(0.5f);
    ctx.transform({c, c, -c, c, 0, 0});
    ctx.intersect_scissor(-100, -100, 200, 200);
    EXPECT_NEAR(ctx.state().scissor.extent.x, 10 * c, 1e-4);
    EXPECT_NEAR(ctx.state().scissor.extent.y, 10 * c, 1e-4);
}

TEST_F(ContextTest, ScissorEdgeCases) {
    ctx.intersect_scissor(5, 5, -10, 4);
    EXPECT_EQ(ctx.state().scissor.extent, (Vec2f{0, 2}));

    // A transform that cannot be inverted intersects as if it were the identity.
    ctx.state_mut().scissor = NimbraScissor{};
    ctx.intersect_scissor(0, 0, 10, 10);
    ctx.state_mut().transform = {0, 0, 0, 0, 0, 0};
    ctx.intersect_scissor(2, 2, 100, 100);
    EXPECT_EQ(ctx.state().scissor.extent, (Vec2f{4, 4}));
}

TEST_F(ContextTest, FillHandsPaintAlphaScissorAndGeometryToTheRenderer) {
    ctx.set_fill_paint(NimbraPaint::solid({0, 0, 1, 0.8f}));
    ctx.set_global_alpha(0.5f);
    ctx.intersect_scissor(0, 0, 100, 100);
    rect(10, 10, 20, 30);
    ASSERT_TRUE(ctx.fill(renderer));
    const RecordedCall& call = renderer.last(Kind::Fill);
    EXPECT_FLOAT_EQ(call.paint.inner_color.a, 0.4f);
    EXPECT_FLOAT_EQ(call.paint.outer_color.a, 0.4f);
    EXPECT_EQ(call.scissor, ctx.state().scissor);
    EXPECT_EQ(call.composite, BlendState{});
    EXPECT_FLOAT_EQ(call.fringe, 1.0f);
    EXPECT_EQ(call.bounds, (PathBounds{10, 10, 20, 30}));
    ASSERT_EQ(call.paths.size(), 1u);
    EXPECT_TRUE(call.paths[0].convex);
    EXPECT_EQ(call.paths[0].fill.size(), 4u);
    EXPECT_EQ(call.paths[0].stroke.size(), 10u);  // anti-aliasing fringe

    // Without anti-aliasing there is no fringe, but the renderer still learns the fringe width.
    ctx.set_shape_anti_alias(false);
    ASSERT_TRUE(ctx.fill(renderer));
    const RecordedCall& aliased = renderer.last(Kind::Fill);
    EXPECT_FLOAT_EQ(aliased.fringe, 1.0f);
    // Filling again without begin_path draws the path twice.
    ASSERT_EQ(aliased.paths.size(), 2u);
    EXPECT_TRUE(aliased.paths[0].stroke.empty());
    EXPECT_FALSE(aliased.paths[0].convex && aliased.paths.size() == 1);
    EXPECT_EQ(aliased.paths[0].fill[0].x, 10);
}

TEST_F(ContextTest, StrokeWidthFollowsScaleAndFadesHairlines) {
    struct Case {
        float width;
        Transform transform;
        float drawn_width;
        float alpha;
    };
    const Case cases[] = {
        {0.0f, identity_transform, 1.0f, 0.0f},         // nothing: one fringe wide, invisible
        {1.0f, {0.5f, 0, 0, 0.5f, 0, 0}, 1.0f, 0.25f},  // half a pixel: alpha times 0.5²
        {3.0f, {2, 0, 0, 2, 0, 0}, 6.0f, 1.0f},
        {500.0f, identity_transform, 200.0f, 1.0f},  // clamped
    };
    for (const Case& c : cases) {
        ctx.begin_frame(renderer, std::nullopt);
        ctx.transform(c.transform);
        ctx.set_stroke_width(c.width);
        ctx.begin_path();
        ctx.append_command(PathCommand::move_to(0, 0));
        ctx.append_command(PathCommand::line_to(10, 0));
        ASSERT_TRUE(ctx.stroke(renderer));
        const RecordedCall& call = renderer.last(Kind::Stroke);
        EXPECT_FLOAT_EQ(call.stroke_width, c.drawn_width) << c.width;
        EXPECT_FLOAT_EQ(call.paint.inner_color.a, c.alpha) << c.width;
        ASSERT_EQ(call.paths.size(), 1u);
        // The strip reaches half the drawn width plus half a fringe to each side of the line.
        float reach = 0;
        for (const NimbraVertex& v : call.paths[0].stroke) {
            reach = std::max(reach, std::abs(v.y));
        }
        EXPECT_NEAR(reach, c.drawn_width * 0.5f + 0.5f, 1e-4) << c.width;
    }
}

TEST_F(ContextTest, StrokeJoinsAndCapsComeFromTheState) {
    ctx.set_line_cap(NimbraLineCap::Round);
    ctx.set_line_join(NimbraLineJoin::Round);
    ctx.set_stroke_width(20);
    ctx.begin_path();
    ctx.append_command(PathCommand::move_to(0, 0));
    ctx.append_command(PathCommand::line_to(100, 0));
    ctx.append_command(PathCommand::line_to(100, 100));
    ASSERT_TRUE(ctx.stroke(renderer));
    const auto& strip = renderer.last(Kind::Stroke).paths[0].stroke;
    // Round caps reach out to half the width plus half a fringe beyond both ends (their polygon
    // may fall short of the full radius by the flattening tolerance).
    float min_x = 1e9f, max_y = -1e9f;
    for (const NimbraVertex& v : strip) {
        min_x = std::min(min_x, v.x);
        max_y = std::max(max_y, v.y);
    }
    EXPECT_LT(min_x, -10.2f);
    EXPECT_GE(min_x, -10.5f - 1e-3f);
    EXPECT_GT(max_y, 110.2f);
    EXPECT_LE(max_y, 110.5f + 1e-3f);
}

}  // namespace

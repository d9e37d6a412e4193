// The scene painter's conversions and the window renderer's frame, against a recording back end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pictorel_nimbragl/custom_paint.hpp"
#include "pictorel_nimbragl/run_glyphs.hpp"
#include "pictorel_nimbragl/vector_scene_painter.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "platform/process.hpp"
#include "recording_backend.hpp"
#include "support/path_text.hpp"

namespace {

using namespace pictorel_nimbragl;
using geometry::Affine2D;
using geometry::Rect;
using nimbragl::DrawCallKind;
using nimbragl_test::RecordingBackend;
using pictorel::RgbaColor;

// The window is 620 × 330 units at a pixel ratio of 1, so a unit is a pixel, and the scissors and
// bounds expected below can be read straight from the coordinates of the shapes. Kept groups take
// their targets at this size too.
nimbragl::WindowMetrics fixed_window() {
    return {[] { return std::pair{620.0f, 330.0f}; }, [] { return 1.0f; }};
}

// Runs a painter over a recording back end and lets a test look at each stage: the commands in the
// context, the calls, vertices and uniforms gathered by the renderer, and the back end's own log.
// The members are declared in the order they build on one another, so the painter is destroyed
// before the caches, context and renderers it was made from.
class PainterTest : public ::testing::Test {
  protected:
    RecordingBackend backend;
    std::optional<nimbragl::NimbraGlRenderer> gl;
    std::optional<nimbragl::BoundGlRenderer> bound;
    std::optional<nimbra::NimbraContext> ctx;
    PainterCaches caches;
    std::optional<VectorScenePainter> painter;

    // The order matters: the atlas texture needs the bound renderer, the fonts need the atlas, and
    // the frame must have begun before the painter draws. The log is cleared last, so that the
    // counts in the tests leave out the textures and shaders made here.
    void SetUp() override {
        gl.emplace(nimbragl::NimbraGlRenderer::create(backend).value());
        bound.emplace(*gl, backend, fixed_window());
        const auto atlas = bound->create_texture(nimbra::TextureType::Rgba, 1024, 1024,
                                                 nimbra::image_flags::Premultiplied, std::nullopt);
        ctx.emplace(nimbra::NimbraFonts(atlas.value()));
        ctx->begin_frame(*bound, std::nullopt);
        // With shape anti-aliasing on, a fill would carry extra fringe vertices, and the vertex
        // counts and exact edges checked below would not hold.
        ctx->set_shape_anti_alias(false);
        painter.emplace(*ctx, *bound, caches);
        backend.log.clear();
    }

    // Needs at least one recorded drawing, since back() of an empty list is undefined. The
    // reference points into a growing list: copy the value if another drawing follows before it is
    // read.
    const nimbragl::FragmentUniforms& last_uniforms() const { return gl->uniforms().back(); }
    const nimbragl::DrawCall& last_call() const { return gl->calls().back(); }
    std::vector<nimbra::NimbraVertex> fan_of_last_fill() const {
        const auto& v = gl->vertices();
        return {v.begin() + static_cast<std::ptrdiff_t>(gl->indices()[last_call().fill_index_offset]),
                v.begin() + static_cast<std::ptrdiff_t>(gl->indices()[last_call().fill_index_offset]) + 4};
    }
};

// The translation by 100 moves the rectangle's x from 10 … 30 to 110 … 130 and leaves y at 20 …
// 40, hence the smallest x of 110 and the largest y of 40. The state depth of 1 afterwards shows
// that the fill restored whatever state it saved.
TEST_F(PainterTest, FillsPlaceShapesUnderTheirTransform) {
    const Rect rect{10, 20, 30, 40};
    painter->fill(pictorel::FillRule::NonZero, Affine2D::translate(100, 0), RgbaColor{1, 0, 0, 1},
                  std::nullopt, rect);
    ASSERT_EQ(gl->calls().size(), 1u);
    EXPECT_EQ(last_call().kind, DrawCallKind::ConvexFill);
    float min_x = 1e9f, max_y = -1e9f;
    for (const auto& v : gl->vertices()) {
        min_x = std::min(min_x, v.x);
        max_y = std::max(max_y, v.y);
    }
    EXPECT_EQ(min_x, 110);
    EXPECT_EQ(max_y, 40);
    EXPECT_EQ(gl->vertices().size(), 4u);  // no fringe: anti-aliasing is the framebuffer's business
    EXPECT_EQ(painter->statistics().fills, 1u);
    EXPECT_EQ(ctx->state_depth(), 1u);

    // Circles, rounded rectangles and paths with quadratic segments all become one fill each.
    const geometry::Circle circle{{50, 50}, 10};
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{0, 0, 1, 1}, std::nullopt,
                  circle);
    const geometry::RoundedRect rounded{{0, 0, 40, 20}, geometry::RoundedRectRadii::uniform(5)};
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{0, 0, 1, 1}, std::nullopt,
                  rounded);
    // The curve's height at the middle is half the control point's, 20 / 2 = 10. Raised to a
    // cubic, both control points lie two thirds of the way to it, at y = 13.33, and 0.75 × 13.33
    // is 10 again. Reusing the control point twice unchanged would give 0.75 × 20 = 15.
    geometry::BezierPath quad;
    quad.move_to({0, 0});
    quad.quad_to({10, 20}, {20, 0});
    quad.close_path();
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{0, 0, 1, 1}, std::nullopt,
                  quad);
    EXPECT_EQ(painter->statistics().fills, 4u);
    // The quadratic was raised to a cubic with the same peak (y = 10 at the middle).
    float peak = 0;
    // The cache holds the flattened points of the last path, so the quadratic has to be the last
    // shape filled: the circle before it reaches y = 60 and would hide the peak. The tolerance
    // leaves room for a flattened curve that has no point exactly at its top.
    for (const auto& p : ctx->cache().points()) {
        peak = std::max(peak, p.y);
    }
    EXPECT_NEAR(peak, 10, 0.05);
}

// Follows a layer from push to pop: how alpha passes down to a lone drawing, which clips get by
// with the scissor, and that popping puts back both the state depth and the scissor. Two layers of
// 0.5 about one white fill leave it an alpha of 0.5 × 0.5 = 0.25.
TEST_F(PainterTest, LayersMultiplyAlphaAndClipToTransformedBounds) {
    const Rect clip{0, 0, 100, 100};
    painter->push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), clip);
    painter->push_layer(pictorel::BlendMode::Multiply, 0.5f, Affine2D::identity(), clip);
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{1, 1, 1, 1}, std::nullopt,
                  Rect{0, 0, 10, 10});
    EXPECT_EQ(painter->layer_depth(), 2u);
    painter->pop_layer();
    painter->pop_layer();
    painter->pop_layer();  // nothing open: nothing happens
    EXPECT_EQ(painter->layer_depth(), 0u);
    // A layer that holds one drawing lays it down itself, at its alpha times those around it.
    ASSERT_EQ(gl->calls().size(), 1u);
    EXPECT_FLOAT_EQ(last_uniforms().inner_col[3], 0.25f);
    EXPECT_EQ(ctx->state_depth(), 1u);
    EXPECT_FALSE(ctx->state().scissor.active());

    // A box's clip given as a path of upright edges is the scissor alone; a rounded one, or a
    // rectangle turned by less than a quarter, is marked in the renderer's stencil as well.
    geometry::BezierPath square;
    square.move_to({10, 10});
    square.line_to({90, 10});
    square.line_to({90, 60});
    square.line_to({10, 60});
    square.close_path();
    const std::size_t calls = gl->calls().size();
    // Scaling by 1.5 moves the box's edges to 15 … 135 and 15 … 90 but keeps them upright, so the
    // scissor still describes it exactly. The unchanged number of calls shows that neither the
    // push nor the pop touched the stencil.
    painter->push_clip_layer(Affine2D::scale(1.5), square);
    painter->pop_layer();
    EXPECT_EQ(gl->calls().size(), calls);
    painter->push_clip_layer(Affine2D::identity(),
                             geometry::RoundedRect{{10, 10, 90, 60}, geometry::RoundedRectRadii::uniform(8)});
    EXPECT_EQ(last_call().kind, DrawCallKind::ClipPush);
    painter->pop_layer();
    EXPECT_EQ(last_call().kind, DrawCallKind::ClipPop);

    // A rotated clip clips to the bounds of its rotated bounding box.
    painter->push_clip_layer(Affine2D::rotate_about(std::acos(-1.0) / 4, {50, 50}), Rect{0, 0, 100, 100});
    EXPECT_EQ(last_call().kind, DrawCallKind::ClipPush);
    const auto& scissor = ctx->state().scissor;
    EXPECT_NEAR(scissor.extent.x, 50 * std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(scissor.transform[4], 50, 1e-3);
    painter->pop_layer();
}

// The second fill is what turns the inner layer into a group: two overlapping drawings faded one
// by one would show the red through the blue. The outer layer holds one drawing, the inner group's
// result, so it needs no target and merely passes on its 0.5.
TEST_F(PainterTest, TranslucentLayersOfSeveralDrawingsAreDrawnAsOneGroup) {
    const Rect clip{0, 0, 100, 100};
    painter->push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), clip);
    painter->push_layer(pictorel::BlendMode::Normal, 0.8f, Affine2D::identity(), clip);
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{1, 0, 0, 1}, std::nullopt,
                  Rect{0, 0, 60, 60});
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{0, 0, 1, 1}, std::nullopt,
                  Rect{30, 30, 90, 90});
    painter->pop_layer();
    painter->pop_layer();
    // The inner layer's two drawings at full strength into a target of their own, then laid over the
    // window through the outer layer, which holds that one drawing, at 0.8 × 0.5.
    std::vector<DrawCallKind> kinds;
    for (const auto& call : gl->calls()) {
        kinds.push_back(call.kind);
    }
    EXPECT_EQ(kinds, (std::vector<DrawCallKind>{DrawCallKind::GroupBegin, DrawCallKind::ConvexFill,
                                                DrawCallKind::ConvexFill, DrawCallKind::GroupEnd,
                                                DrawCallKind::Triangles}));
    // The inner group keeps the target of its own depth, which its quad samples, though the outer
    // one is gone.
    EXPECT_EQ(gl->calls()[0].group_depth, 2);
    // Inside the group the fill keeps an alpha of 1, because the fade is applied once, on the quad
    // that lays the target down: 0.8 × 0.5 = 0.4. Fading here as well would count the layer's
    // alpha twice.
    EXPECT_FLOAT_EQ(gl->uniforms()[gl->calls()[1].uniform_offset].inner_col[3], 1.0f);
    EXPECT_FLOAT_EQ(last_uniforms().inner_col[3], 0.4f);
    // The fills span 0 … 60 and 30 … 90, so their union ends at 90 although the layer's clip goes
    // on to 100.
    EXPECT_EQ(last_call().bounds.max_x, 90.0f);  // only what the group drew is laid down
    EXPECT_TRUE(last_call().image);
}

TEST_F(PainterTest, OnlyKeptGroupsHaveTargetsWhichAreClearedWhereTheyDraw) {
    const Rect clip{0, 0, 100, 100};
    auto fill = [&](Rect r) {
        painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{1, 0, 0, 1}, std::nullopt,
                      r);
    };
    painter->push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), clip);
    fill(Rect{0, 0, 60, 60});
    painter->pop_layer();
    EXPECT_EQ(backend.count("new_render_texture"), 0u);  // dissolved: drawn straight into the window

    // Two groups at the same depth, one after the other, show that targets are reused. The
    // fractional edges test the rounding: x from 10.5 to 90.2 grows outwards to 10 … 91, which is
    // 81 wide, and y from 20 to 80 is 60 high, as in the scissor expected below.
    for (int kept = 0; kept < 2; ++kept) {
        painter->push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), clip);
        fill(Rect{10.5f, 20, 60, 60});
        fill(Rect{30, 30, 90.2f, 80});
        painter->pop_layer();
    }
    // One colour target and one stencil at the window's size, shared by both groups at this depth.
    EXPECT_EQ(backend.lines("new_render_texture"),
              (std::vector<std::string>{"new_render_texture 620x330", "new_render_texture 620x330"}));
    // Targets are made while painting, but passes begin at the flush. Each group gives two: one on
    // its target, cleared within the group's bounds because an earlier group may have left pixels
    // there, and one back on the window, which must not clear what is already drawn.
    ASSERT_TRUE(bound->flush());
    EXPECT_EQ(backend.lines("begin_pass"),
              (std::vector<std::string>{
                  "begin_pass clear=true scissor=10,20 81x60", "begin_pass clear=false scissor=none",
                  "begin_pass clear=true scissor=10,20 81x60", "begin_pass clear=false scissor=none"}));
}

// Each gradient is filled into the same box and judged by the uniforms of that one call: the
// shader type tells whether the colours went straight into the uniforms or through a ramp texture,
// the feather tells the length of the ramp, and the paint matrix tells where it lies.
TEST_F(PainterTest, GradientBrushes) {
    using pictorel::Gradient;
    const Rect box{0, 0, 100, 100};
    // Returns a copy of the uniforms, not a reference, so that a result such as the ramp's can
    // still be read after later fills have made the list grow. The brush refers to the caller's
    // gradient, which therefore has to live through the call.
    auto fill_with = [&](const Gradient& g, std::optional<Affine2D> brush_transform = std::nullopt) {
        painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(g), brush_transform, box);
        return last_uniforms();
    };
    // Start and end coincide, so the gradient has neither a direction nor a length to divide by. A
    // fixed direction and a feather of 1 stand in for them and keep the paint matrix invertible.
    Gradient same_point{pictorel::LinearGradient{{5, 5}, {5, 5}}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}};
    const auto flat = fill_with(same_point);
    EXPECT_EQ(flat.feather, 1.0f);
    // Direction (0, 1): the paint's x axis is (1, 0) and its y axis (0, 1), moved back by 1e5 along y.
    EXPECT_EQ(flat.paint_mat,
              nimbragl::transform_to_mat4(nimbra::transform_inverse({1, 0, 0, 1, 5, 5 - 1e5f})));

    Gradient two{pictorel::LinearGradient{{0, 0}, {100, 0}}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}};
    // With exactly two stops, at 0 and 1, the uniforms hold both colours and no texture is needed.
    // The feather is the distance between the end points, here 100.
    const auto ends = fill_with(two);
    EXPECT_EQ(ends.type, nimbragl::shader_type::Gradient);
    EXPECT_EQ(ends.inner_col, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(ends.outer_col, (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(ends.feather, 100.0f);

    // Any other stops are read from a ramp texture, made once for the same stops.
    Gradient three{pictorel::LinearGradient{{0, 0}, {100, 0}},
                   {{0, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}}};
    const auto ramp = fill_with(three);
    fill_with(three);
    EXPECT_EQ(ramp.type, nimbragl::shader_type::GradientRamp);
    EXPECT_EQ(ramp.feather, 100.0f);
    EXPECT_EQ(ramp.inner_col, (std::array<float, 4>{1, 1, 1, 1}));
    // The space after the size matters: without it the line of a 1024x1024 texture would match as
    // well.
    EXPECT_EQ(backend.count("new_texture 1024x1 "), 1u);
    painter->push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), box);
    fill_with(three);
    painter->pop_layer();
    EXPECT_FLOAT_EQ(last_uniforms().inner_col[3], 0.5f);  // the layer's alpha still applies
    // Two stops alone do not make the plain gradient; they must lie at 0 and 1. These leave a flat
    // stretch on either side, before 0.25 and after 0.75, which two colours and one feather over
    // the whole length cannot express.
    Gradient inside{pictorel::LinearGradient{{0, 0}, {100, 0}},
                    {{0.25f, {1, 0, 0, 1}}, {0.75f, {0, 0, 1, 1}}}};
    EXPECT_EQ(fill_with(inside).type, nimbragl::shader_type::GradientRamp);
    // A repeating one is read from a ramp whatever its stops: only the ramp repeats.
    Gradient repeating = two;
    repeating.extend = pictorel::Extend::Repeat;
    EXPECT_EQ(fill_with(repeating).type, nimbragl::shader_type::GradientRampRepeat);
    Gradient repeating_sweep{pictorel::SweepGradient{{0, 0}, 0.0f, 3.0f}, two.stops,
                             pictorel::Extend::Repeat};
    EXPECT_EQ(fill_with(repeating_sweep).type, nimbragl::shader_type::SweepRampRepeat);

    // Conic gradients run round their centre; the brush transform turns them.
    Gradient sweep{pictorel::SweepGradient{{0, 0}, 0.5f, 6.0f}, {{0, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}}};
    const auto conic = fill_with(sweep, Affine2D::translate(50, 40));
    EXPECT_EQ(conic.type, nimbragl::shader_type::Sweep);
    EXPECT_EQ(conic.radius, 0.5f);
    EXPECT_EQ(conic.feather, 6.0f);
    EXPECT_EQ(conic.inner_col, (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(conic.paint_mat, nimbragl::transform_to_mat4({1, 0, 0, 1, -50, -40}));

    // A gradient without stops has no colour to give. It is still drawn as a call, but with an
    // alpha of 0, so nothing shows.
    Gradient none{pictorel::LinearGradient{{0, 0}, {1, 1}}, {}};
    EXPECT_EQ(fill_with(none).inner_col[3], 0.0f);

    // Radial gradients come in unit geometry; the brush transform places and sizes them.
    Gradient radial{pictorel::RadialGradient{{0, 0}, 0, {0, 0}, 1}, {{0, {1, 1, 1, 1}}, {1, {0, 0, 0, 1}}}};
    const auto placed = fill_with(radial, Affine2D{{40, 0, 0, 20, 50, 50}});
    EXPECT_EQ(placed.extent, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(placed.paint_mat,
              nimbragl::transform_to_mat4(nimbra::transform_inverse({40, 0, 0, 20, 50, 50})));

    // Gradients in bounding-box units keep their ramp as given: a ramp is held to at least a pixel
    // wide in the frame, not to a unit of the gradient's own space.
    const Affine2D box_units{{100, 0, 0, 100, 0, 0}};
    Gradient half{pictorel::LinearGradient{{0.25, 0}, {0.75, 0}}, two.stops};
    EXPECT_FLOAT_EQ(fill_with(half, box_units).feather, 0.5f);
    Gradient round{pictorel::RadialGradient{{0.5, 0.5}, 0, {0.5, 0.5}, 0.5f}, two.stops};
    EXPECT_FLOAT_EQ(fill_with(round, box_units).feather, 0.5f);
    // One unit is 100 pixels here, so a ramp 0.001 long covers a tenth of a pixel. Held to one
    // whole pixel it becomes 1 / 100 = 0.01 units, while the 0.5 of the gradients above is 50
    // pixels and needs no floor.
    Gradient sharp{pictorel::LinearGradient{{0, 0}, {0.001, 0}}, two.stops};
    EXPECT_FLOAT_EQ(fill_with(sharp, box_units).feather, 0.01f);

    // The frame's units are device pixels at any pixel ratio: the floor stays one of them.
    nimbragl::BoundGlRenderer scaled(*gl, backend,
                                     {[] {
                                          return std::pair{620.0f, 330.0f};
                                      },
                                      [] { return 1.5f; }});
    ctx->begin_frame(scaled, std::nullopt);
    VectorScenePainter scaled_painter(*ctx, scaled, caches);
    // If the floor were divided by the pixel ratio, the result would be 0.01 / 1.5 = 0.0067. The
    // second painter records into the same renderer, so its uniforms are still found at the end of
    // the same list.
    scaled_painter.fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(sharp), box_units, box);
    EXPECT_FLOAT_EQ(last_uniforms().feather, 0.01f);
}

TEST(GradientRampTexels, HoldTheStopsMixedPremultipliedAndPadded) {
    using pictorel::GradientStop;
    // Position 0 is the first texel and position 1 the last, so positions are scaled by the width
    // less one. Scaling by the width itself would read past the end at 1.
    constexpr std::size_t last = nimbra::kGradientRampWidth - 1;
    auto texel = [](const std::vector<std::uint8_t>& ramp, double t) {
        const auto i = static_cast<std::size_t>(std::lround(t * last)) * 4;
        return std::array<int, 4>{ramp[i], ramp[i + 1], ramp[i + 2], ramp[i + 3]};
    };
    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        double t;
        std::array<int, 4> expected;
    };
    // The transparent stop is white on purpose. Premultiplied it is all zeros, so half way from
    // red gives 128, 0, 0, 128. Mixing first and multiplying afterwards would let the white in and
    // give 128, 64, 64, 128.
    const RgbaColor red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, clear_white{1, 1, 1, 0};
    const std::vector<GradientStop> three{{0, red}, {0.5f, green}, {1, blue}};
    // Two stops at 0.5 make a jump without a blend. The ramp is 1024 texels wide, so the probes at
    // 0.499 and 0.501 read texels 510 and 513, on either side of the jump at 511.5.
    const std::vector<GradientStop> hard{{0.25f, red}, {0.5f, red}, {0.5f, blue}, {0.75f, blue}};
    const Case cases[] = {
        {"first stop", three, 0, {255, 0, 0, 255}},
        {"middle stop", three, 0.5, {0, 255, 0, 255}},
        {"between the middle and the last", three, 0.75, {0, 128, 128, 255}},
        {"last stop", three, 1, {0, 0, 255, 255}},
        {"before the first stop", hard, 0.1, {255, 0, 0, 255}},
        {"just before a hard stop", hard, 0.499, {255, 0, 0, 255}},
        {"just after a hard stop", hard, 0.501, {0, 0, 255, 255}},
        {"after the last stop", hard, 0.9, {0, 0, 255, 255}},
        // Premultiplied: fading to transparent white never passes through a lighter red.
        {"half way to transparent", {{0, red}, {1, clear_white}}, 0.5, {128, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> ramp = gradient_ramp_texels(c.stops);
        ASSERT_EQ(ramp.size(), nimbra::kGradientRampWidth * 4);
        const std::array<int, 4> got = texel(ramp, c.t);
        for (std::size_t j = 0; j < 4; ++j) {
            // One level of slack covers rounding and the probe's texel not lying exactly at its
            // position: 0.5 falls on texel 512 of 1023, where green is already a quarter of a
            // level below 255.
            EXPECT_NEAR(got[j], c.expected[j], 1) << c.name << ", channel " << j;
        }
    }
}

TEST_F(PainterTest, GradientRampsOfEarlierFramesGoOnceManyAreKept) {
    // The red of the first stop is what makes one gradient differ from another, so each value of k
    // needs a ramp of its own. The third stop, in the middle, rules out the form that needs no
    // texture.
    auto gradient = [](float k) {
        return pictorel::Gradient{pictorel::LinearGradient{{0, 0}, {100, 0}},
                                  {{0, {k, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}}};
    };
    const std::size_t many = kKeptGradientRamps + 8;
    for (std::size_t i = 0; i < many; ++i) {
        const pictorel::Gradient g = gradient(static_cast<float>(i) / static_cast<float>(many));
        painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(g), std::nullopt,
                      Rect{0, 0, 10, 10});
    }
    // All are drawn in this frame: none may go before the frame is drawn.
    EXPECT_EQ(backend.count("new_texture 1024x1 "), many);
    EXPECT_EQ(backend.count("delete_texture"), 0u);
    // The next frame draws the first again and a new one: every other ramp of the last frame goes.
    painter.emplace(*ctx, *bound, caches);
    // A k of 0 repeats the stops of the loop's first gradient and must find its ramp still there.
    // A k of 2 lies outside the loop's range of 0 to below 1, so it cannot match any kept ramp. Of
    // the old ramps one stays, hence many - 1 deletions and two ramps left.
    const pictorel::Gradient again = gradient(0), fresh = gradient(2);
    for (const pictorel::Gradient* g : {&again, &fresh}) {
        painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(*g), std::nullopt,
                      Rect{0, 0, 10, 10});
    }
    EXPECT_EQ(backend.count("new_texture 1024x1 "), many + 1);
    EXPECT_EQ(backend.count("delete_texture"), many - 1);
    EXPECT_EQ(caches.ramps.size(), 2u);
}

// The image is two BGRA pixels, eight bytes. Drawn twice unchanged it is uploaded once, which
// shows that the texture is found again by its pixel buffer.
TEST_F(PainterTest, ImagesUploadOncePerPixelBufferAndSize) {
    pictorel::ImagePaint image;
    image.data = support::SharedBytes(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    image.width = 2;
    image.height = 1;
    image.order = pictorel::PixelOrder::Bgra;
    image.alpha = 0.5f;
    const Rect box{0, 0, 2, 1};
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(image), std::nullopt, box);
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(image), std::nullopt, box);
    EXPECT_EQ(backend.count("new_texture "), 1u);
    EXPECT_EQ(last_uniforms().type, nimbragl::shader_type::Image);
    EXPECT_EQ(last_uniforms().tex_type, 1);  // straight alpha
    EXPECT_FLOAT_EQ(last_uniforms().inner_col[3], 0.5f);
    EXPECT_EQ(last_uniforms().extent, (std::array<float, 2>{2, 1}));

    // The same eight bytes are now one pixel wide and two high. The buffer alone would find the
    // old texture and show the wrong shape, so a change of size replaces it: one more texture
    // made, and the old one deleted rather than left behind.
    image.width = 1;
    image.height = 2;
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(image), std::nullopt, box);
    EXPECT_EQ(backend.count("new_texture "), 2u);
    EXPECT_EQ(backend.count("delete_texture"), 1u);
    // Whole pixels swap their first and third bytes and keep green and alpha. The lone 9 at the
    // end is not a full pixel and must pass through untouched.
    EXPECT_EQ(swap_red_blue(std::vector<std::uint8_t>{1, 2, 3, 4, 9}),
              (std::vector<std::uint8_t>{3, 2, 1, 4, 9}));
}

// Returns the frame the test has put in it, whatever size and scale are asked for, and counts the
// calls. A test can therefore swap the frame between two fills and see how the painter's texture
// follows.
class FixedSource final : public CustomPaintSource {
  public:
    CustomPaintFrame frame;
    int renders = 0;
    CustomPaintFrame render(std::uint32_t, std::uint32_t, double) override {
        ++renders;
        return frame;
    }
};

TEST_F(PainterTest, CustomPaintsDrawTheirSourcesFramesFittedAndCentred) {
    const std::any missing = pictorel::CustomPaint{404, 100, 50, 1.0};
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(missing), std::nullopt,
                  Rect{0, 0, 100, 50});
    EXPECT_EQ(last_uniforms().inner_col[3], 0.0f);  // nothing visible, still counted
    EXPECT_EQ(painter->statistics().fills, 1u);

    auto source = std::make_shared<FixedSource>();
    // A frame of 10 × 10 pixels at four bytes each needs the 400 bytes. It is fitted by the
    // smaller of the two ratios, 100 / 10 and 50 / 10, so it grows five times to 50 × 50 and
    // leaves (100 - 50) / 2 = 25 free on each side.
    source->frame = RgbaFrame{10, 10, support::SharedBytes(std::vector<std::uint8_t>(400, 255))};
    CustomPaintRegistry::insert(7, source);
    const std::any canvas = pictorel::CustomPaint{7, 100, 50, 1.0};
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(canvas), std::nullopt,
                  Rect{0, 0, 1, 1});
    EXPECT_EQ(source->renders, 1);
    // A 10 × 10 frame in a 100 × 50 box: 50 × 50, centred at x 25; the frame's rectangle is filled.
    EXPECT_EQ(last_uniforms().extent, (std::array<float, 2>{50, 50}));
    float min_x = 1e9f, max_x = -1e9f;
    for (const auto& v : gl->vertices()) {
        if (v.u == 0.5f && gl->calls().size() == 2) {
            min_x = std::min(min_x, v.x);
            max_x = std::max(max_x, v.x);
        }
    }
    EXPECT_EQ(min_x, 0);  // the first fill's vertices are in the list too: 0 … 100
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(canvas), std::nullopt,
                  Rect{0, 0, 1, 1});
    EXPECT_EQ(backend.count("new_texture "), 1u);  // same size: updated in place
    EXPECT_EQ(backend.count("update_texture_part"), 1u);

    // The source now hands over a texture that already exists, so there are no pixels to upload
    // and the painter's own texture for this source is deleted. No bindings are in the log,
    // because painting only records and nothing has been flushed.
    source->frame = GlTextureFrame{20, 10, 99};
    painter->fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(canvas), std::nullopt,
                  Rect{0, 0, 1, 1});
    EXPECT_EQ(backend.count("delete_texture"), 1u);  // the RGBA texture made way
    EXPECT_EQ(backend.lines("apply_bindings").size(), 0u);
    // The registry is shared by the whole process, so the source is taken out again; otherwise it
    // would still answer to this number in later tests.
    CustomPaintRegistry::remove(7);
}

// A stroke here has one cap for both ends, the start's, although the style names a different one
// for the end. A round cap reaches half the width past the line, to 50 + 2 = 52, where a butt cap
// would stop at 50; the limit of 51.5 allows for an arc made of short segments.
TEST_F(PainterTest, StrokesTakeTheStartCapAndBoxShadowsFillTheirBlurredBox) {
    pictorel::StrokeStyle style;
    style.width = 4;
    style.start_cap = pictorel::Cap::Round;
    style.end_cap = pictorel::Cap::Butt;
    style.join = pictorel::Join::Bevel;
    painter->stroke(style, Affine2D::identity(), RgbaColor{0, 0, 0, 1}, std::nullopt,
                    geometry::Line{{10, 10}, {50, 10}});
    EXPECT_EQ(last_call().kind, DrawCallKind::Stroke);
    float max_x = 0;
    for (const auto& v : gl->vertices()) {
        max_x = std::max(max_x, v.x);
    }
    EXPECT_GT(max_x, 51.5f);  // the end is round too
    EXPECT_EQ(painter->statistics().strokes, 1u);

    // With no blur the feather is still 1, not 0, which keeps the shader from dividing by nothing.
    // The extent is half of the 40 × 20 box, and the outer colour has an alpha of 0 so that the
    // shadow fades out. A shadow counts as a fill.
    painter->draw_box_shadow(Affine2D::identity(), Rect{10, 10, 50, 30}, RgbaColor{0, 0, 0, 0.5f}, 4, 0);
    const auto& u = last_uniforms();
    EXPECT_EQ(u.feather, 1.0f);
    EXPECT_EQ(u.radius, 4.0f);
    EXPECT_EQ(u.extent, (std::array<float, 2>{20, 10}));
    EXPECT_EQ(u.outer_col[3], 0.0f);
    const auto& v = gl->vertices();
    const std::size_t first = gl->indices()[last_call().fill_index_offset];
    EXPECT_EQ(v[first].x, 10);  // σ 0: exactly the rectangle
    EXPECT_EQ(painter->statistics().fills, 1u);
}

TEST_F(PainterTest, RoundedRectanglesDrawnAgainGiveTheSameCommandsAsDrawnFresh) {
    // The painter keeps the last rounded rectangle's outline; every draw must still give exactly the
    // commands of its own shape, also when shapes differ only by the sign of a zero.
    const geometry::RoundedRect a{{0, 0, 40, 20}, geometry::RoundedRectRadii::uniform(5)};
    const geometry::RoundedRect b{{0, 0, 40, 20}, geometry::RoundedRectRadii::uniform(6)};
    // Minus zero and zero compare equal but differ in their bits, so an ordinary comparison of
    // shapes would take this one for the first.
    const geometry::RoundedRect zero{{-0.0, 0, 40, 20}, geometry::RoundedRectRadii::uniform(5)};
    const geometry::RoundedRect square{{0, 0, 40, 20}, {}};
    // The yardstick: a second context that keeps nothing between shapes and builds each path anew
    // under the same transform the painter is given.
    nimbra::NimbraContext fresh(nimbra::NimbraFonts(0));
    fresh.begin_frame(*bound, std::nullopt);
    pictorel::StrokeStyle style;
    int step = 0;
    // The order covers a shape drawn twice running, one that replaces another, a return to an
    // earlier shape, and square corners next to round ones.
    for (const geometry::RoundedRect* shape : {&a, &a, &b, &a, &zero, &a, &square, &square, &b}) {
        SCOPED_TRACE(step);
        // The place changes at each step, so an outline kept with its old position would show at
        // once: the second drawing of the first shape belongs at x = 3, not 0. Fills and strokes
        // alternate, so an outline kept by one is also used by the other.
        const Affine2D place = Affine2D::translate(step * 3.0, 1);
        if (step % 2 == 0) {
            painter->fill(pictorel::FillRule::NonZero, place, RgbaColor{1, 0, 0, 1}, std::nullopt, *shape);
        } else {
            painter->stroke(style, place, RgbaColor{1, 0, 0, 1}, std::nullopt, *shape);
        }
        fresh.save();
        fresh.transform({1, 0, 0, 1, static_cast<float>(step * 3.0), 1});
        append_shape_commands(fresh, *shape);
        fresh.restore();
        ASSERT_EQ(ctx->commands().size(), fresh.commands().size());
        for (std::size_t i = 0; i < fresh.commands().size(); ++i) {
            const nimbra::PathCommand& got = ctx->commands()[i];
            const nimbra::PathCommand& want = fresh.commands()[i];
            EXPECT_EQ(got.kind, want.kind);
            // All bytes of the points are compared, including those a command does not use, so
            // both contexts have to leave the unused points alike.
            EXPECT_EQ(std::memcmp(got.points.data(), want.points.data(), sizeof want.points), 0) << i;
        }
        ++step;
    }
}

// Reads the bytes unchanged, in binary mode. A file that cannot be opened gives an empty list and
// no error, so a missing font shows later, as a run that fails to draw.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(support::utf8_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PainterTest, GlyphRunsLoadEachFontBufferOnce) {
    // Three bytes are no font. The run is skipped without being counted, and nothing is kept for
    // the buffer, so a font that fails to load leaves no entry in the cache.
    const pictorel::FontData broken{support::SharedBytes(std::vector<std::uint8_t>{0, 1, 2}), 0};
    const std::vector<pictorel::PositionedGlyph> glyphs{{0, 20, 36}, {10, 20, 37}};
    painter->draw_glyphs(broken, 16, true, {}, pictorel::GlyphStyle::Fill, RgbaColor{1, 1, 1, 1}, 1,
                         Affine2D::identity(), std::nullopt, glyphs);
    EXPECT_EQ(painter->statistics().glyph_runs, 0u);
    EXPECT_TRUE(caches.fonts.empty());

    const pictorel::FontData font{
        support::SharedBytes(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")), 0};
    for (int i = 0; i < 2; ++i) {
        painter->draw_glyphs(font, 16, true, {}, pictorel::GlyphStyle::Fill, RgbaColor{1, 1, 1, 1}, 1,
                             Affine2D::translate(5, 30), std::nullopt, glyphs);
    }
    EXPECT_EQ(caches.fonts.size(), 1u);
    EXPECT_EQ(painter->statistics().glyph_runs, 2u);
    EXPECT_EQ(painter->statistics().glyphs, 4u);
    ASSERT_FALSE(gl->calls().empty());
    EXPECT_EQ(last_call().kind, DrawCallKind::Triangles);
    // The count is in vertices: two glyphs, each a quad of two triangles with three corners, make
    // 12. It covers the last run alone, while the statistics add both runs up to 4 glyphs.
    EXPECT_EQ(last_call().triangle_count, 12u);
    EXPECT_EQ(backend.count("update_texture_part"), 2u);  // two distinct glyphs, rasterised once each
}

TEST_F(PainterTest, TextLayoutRunsDrawTheirGlyphsInOrder) {
    rich_text::GlyphRun run;
    // A layout's glyph gives its number first and then its place; a painter's glyph gives the
    // place first. Glyph numbers have 16 bits there, so 70000 becomes glyph 0, the missing glyph,
    // and keeps its position. Cutting off the upper bits would give 70000 - 65536 = 4464, an
    // unrelated glyph.
    run.glyphs = {{36, 0, 20}, {70000, 9.5f, 20}, {37, 18, 21}};
    EXPECT_EQ(collect_run_glyphs(run),
              (std::vector<pictorel::PositionedGlyph>{{0, 20, 36}, {9.5f, 20, 0}, {18, 21, 37}}));

    const pictorel::FontData font{
        support::SharedBytes(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")), 0};
    painter->draw_glyphs(font, 16, true, {}, pictorel::GlyphStyle::Fill, RgbaColor{1, 1, 1, 1}, 1,
                         Affine2D::identity(), std::nullopt, run);
    EXPECT_EQ(painter->statistics().glyph_runs, 1u);
    EXPECT_EQ(painter->statistics().glyphs, 3u);
    rich_text::GlyphRun empty;
    painter->draw_glyphs(font, 16, true, {}, pictorel::GlyphStyle::Fill, RgbaColor{1, 1, 1, 1}, 1,
                         Affine2D::identity(), std::nullopt, empty);
    EXPECT_EQ(painter->statistics().glyph_runs, 1u);  // nothing to draw, nothing counted
}

// Follows whole frames through the window renderer: creation makes the atlas, 1024 × 1024 × 4 =
// 4194304 zeroed bytes, and each frame then runs the paint function, flushes and prints its
// statistics on the error stream.
TEST(WindowRendererTest, FramesBeginFlushAndReportStatistics) {
    RecordingBackend backend;
    WindowRenderer renderer = WindowRenderer::create(backend, 620, 330, fixed_window());
    EXPECT_EQ(backend.count("new_texture 1024x1024 bytes=4194304 zero=true"), 1u);
    EXPECT_EQ(backend.textures.back().format, zindle::TextureFormat::RGBA8);
    backend.log.clear();

    // The environment belongs to the whole process, so the variable is set before the first
    // captured frame and unset as soon as the second has been captured.
    platform::set_environment_variable("KORVANE_VANTOR_DRAW_LOG", "");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(renderer.render_with_ctx(backend, [](pictorel::ScenePainter&) {}));
    const std::string quiet = ::testing::internal::GetCapturedStderr();
    // An empty frame spends no time in any drawing, so its whole line is known in advance. The
    // next frame's fill takes a time that varies, which is why just the start of that line is
    // compared.
    EXPECT_EQ(
        quiet,
        "[nimbra-paint] fills=0 fill=0.00ms strokes=0 stroke=0.00ms glyph_runs=0 glyphs=0 glyph=0.00ms\n");
    EXPECT_EQ(backend.count("begin_default_pass"), 0u);  // nothing recorded, nothing drawn

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(renderer.render_with_ctx(backend, [](pictorel::ScenePainter& p) {
        p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{1, 0, 0, 1}, std::nullopt,
               Rect{0, 0, 10, 10});
    }));
    const std::string line = ::testing::internal::GetCapturedStderr();
    platform::set_environment_variable("KORVANE_VANTOR_DRAW_LOG", std::nullopt);
    EXPECT_TRUE(line.starts_with("[nimbra-paint] fills=1 fill=")) << line;
    // The log was not cleared between the two frames, so a single pass in all also confirms that
    // the empty one began none.
    EXPECT_EQ(backend.count("begin_default_pass"), 1u);
    EXPECT_EQ(backend.count("end_render_pass"), 1u);
    renderer.set_size(800, 600);
    EXPECT_EQ(renderer.width(), 800u);
}

TEST(WindowRendererTest, AFailedDrawEndsNeitherTheFrameNorHidesItsError) {
    RecordingBackend backend;
    WindowRenderer renderer = WindowRenderer::create(backend, 620, 330, fixed_window());
    const pictorel::FontData font{
        support::SharedBytes(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")), 0};
    const std::vector<pictorel::PositionedGlyph> glyph{{0, 20, 36}};
    std::vector<pictorel::PositionedGlyph> alphabet;
    // Twenty-six glyphs, all at one place, since only the room they need in the atlas matters.
    // Spread over 1024 × 1024 pixels, that leaves each about 200 × 200, far too little at a size
    // of 500, though any one of them would fit.
    for (std::uint16_t id = 36; id < 62; ++id) {
        alphabet.push_back({0, 20, id});
    }
    // The sizes are captured by value because they are parameters of this outer function and are
    // gone by the time the frame runs the inner one. The font and the glyph lists live in the test
    // and can be captured by reference.
    auto paint = [&](float glyph_size, float alphabet_size) {
        return [&, glyph_size, alphabet_size](pictorel::ScenePainter& p) {
            // A glyph larger than the whole atlas cannot be drawn; a run of glyphs that each fit
            // but not all together fails otherwise. The fill after them is still drawn.
            p.draw_glyphs(font, glyph_size, true, {}, pictorel::GlyphStyle::Fill, RgbaColor{1, 1, 1, 1}, 1,
                          Affine2D::identity(), std::nullopt, glyph);
            p.draw_glyphs(font, alphabet_size, true, {}, pictorel::GlyphStyle::Fill, RgbaColor{1, 1, 1, 1}, 1,
                          Affine2D::identity(), std::nullopt, alphabet);
            p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), RgbaColor{1, 0, 0, 1}, std::nullopt,
                   Rect{0, 0, 10, 10});
        };
    };
    const nimbra::NimbraError too_large = nimbra::NimbraError::font("Glyph too large for atlas");
    const nimbra::NimbraError run_too_large = nimbra::NimbraError::font("Glyph run too large for atlas");
    // Each frame is still drawn to the end: every pass begun is ended, the frame's last included.
    auto drawn_to_the_end = [&](std::size_t passes_before) {
        return backend.count("begin_default_pass") > passes_before &&
               backend.count("end_render_pass") == backend.count("begin_default_pass");
    };
    backend.log.clear();
    const nimbra::Status second_only = renderer.render_with_ctx(backend, paint(16, 500));
    ASSERT_FALSE(second_only);
    EXPECT_EQ(second_only.error().debug_form(), run_too_large.debug_form());
    EXPECT_TRUE(drawn_to_the_end(0));
    const std::size_t passes = backend.count("begin_default_pass");
    // Both runs fail here, each with a different message, so the message returned tells which of
    // the two errors was kept.
    const nimbra::Status both = renderer.render_with_ctx(backend, paint(3000, 500));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().debug_form(), too_large.debug_form());  // the frame's first error, not its last
    EXPECT_TRUE(drawn_to_the_end(passes));
    // Both runs are small again, so success shows that neither the earlier error nor the glyphs
    // that did not fit are carried over into this frame.
    EXPECT_TRUE(renderer.render_with_ctx(backend, paint(16, 16)));  // the next frame starts clean
}

// GoogleTest runs each dying statement in a child process, so the renderer and back end here are
// unharmed by it. The suite's name ends in DeathTest because GoogleTest runs such suites before
// the others.
TEST(WindowRendererDeathTest, StopsWithoutBackEndOrWhenTheShaderFails) {
    RecordingBackend backend;
    WindowRenderer empty = WindowRenderer::create_empty(fixed_window());
    EXPECT_DEATH((void)empty.render_with_ctx(backend, [](pictorel::ScenePainter&) {}),
                 "render_with_ctx called without renderer");
    // The back end reports this error when the shaders are linked, so creation itself stops the
    // program. The expected message is a regular expression, which is why its parenthesis is
    // escaped.
    backend.shader_error = zindle::ShaderLinkError{"bad"};
    EXPECT_DEATH(WindowRenderer::create(backend, 1, 1, fixed_window()),
                 "Failed to create nimbragl renderer: Shader\\(\"");
}

}  // namespace

// The GL back end's recording and flush, against a recording rendering back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "nimbra/context.hpp"
#include "nimbragl/gl_renderer.hpp"
#include "nimbragl/shader.hpp"
#include "platform/process.hpp"
#include "recording_backend.hpp"

namespace {

using namespace nimbra;
using namespace nimbragl;
using nimbragl_test::RecordedPipeline;
using nimbragl_test::RecordingBackend;

// Calls made through `ctx` and `bound` are recorded in `gl`, and a flush turns them into lines in
// the log of `backend`. The members stand in the order they build on one another, so they are
// destroyed in reverse and nothing outlives what it was made from.
class GlRendererTest : public ::testing::Test {
  protected:
    RecordingBackend backend;
    // Read through a captured `this` whenever the renderer asks for the window size, so a test can
    // change it between recording and flushing.
    std::pair<float, float> screen{620.0f, 330.0f};
    std::optional<NimbraGlRenderer> gl;
    std::optional<BoundGlRenderer> bound;
    std::optional<NimbraContext> ctx;

    void SetUp() override {
        // The variable is removed first, so one inherited from the surrounding environment can't
        // switch the flush log on in tests that don't expect it.
        platform::set_environment_variable("KORVANE_NIMBRA_FLUSH_LOG", std::nullopt);
        auto made = NimbraGlRenderer::create(backend);
        ASSERT_TRUE(made);
        gl.emplace(std::move(*made));
        bound.emplace(*gl, backend, WindowMetrics{[this] { return screen; }, [] { return 1.0f; }});
        ctx.emplace(NimbraFonts(0));
        ctx->begin_frame(*bound, std::nullopt);
        // Creation logs its own shader, buffer and texture lines. Once they are dropped, entry 0
        // is the first thing a test causes. The lists of textures and pipelines are kept, so the
        // placeholder texture stays at index 0 of `textures`.
        backend.log.clear();
    }

    // Replaces the current path with one closed outline and draws nothing. The first point is told
    // from the rest by the path still being empty, which is why begin_path has to come first.
    void polygon(std::initializer_list<Vec2f> points) {
        ctx->begin_path();
        for (const Vec2f& p : points) {
            ctx->append_command(ctx->commands().empty() ? PathCommand::move_to(p.x, p.y)
                                                        : PathCommand::line_to(p.x, p.y));
        }
        ctx->close_path();
    }

    const RecordedPipeline& pipeline_of_apply(const std::string& line) {
        // The log line ends in the pipeline's key: "apply_pipeline 3" looks up entry 3. A key that
        // was not recorded makes `at` throw, which fails the test instead of reading something
        // else.
        return backend.pipelines.at(std::stoull(line.substr(std::string("apply_pipeline ").size())));
    }
};

TEST(GlRendererCreate, MakesShaderBuffersAndPlaceholderOrReportsTheShaderError) {
    RecordingBackend backend;
    // The renderer itself is dropped at the end of the statement. The checks that follow read what
    // the back end wrote down while it was being made.
    ASSERT_TRUE(NimbraGlRenderer::create(backend));
    ASSERT_TRUE(backend.shader_meta);
    const auto& meta = *backend.shader_meta;
    // The shader reads the block up to the paint transform, which the vertices carry instead.
    ASSERT_EQ(meta.uniforms.size(), 14u);
    // Summed by type: 2 + 16 + 4 + 4 + 2 + 2 + 2 words for the vectors and the matrix and 7 for
    // the single values make 39 words, or 156 bytes. A uniform added on one side alone breaks this
    // equality.
    std::size_t words = 0;
    for (const auto& u : meta.uniforms) {
        words += zindle::uniform_type_words(u.uniform_type) * u.array_count;
    }
    EXPECT_EQ(words * 4, kShaderUniformBytes);
    EXPECT_EQ(meta.uniforms[1].name, "scissorMat");
    EXPECT_EQ(meta.uniforms[2].name, "innerCol");
    EXPECT_EQ(meta.uniforms[12].name, "type");
    EXPECT_EQ(meta.uniforms[13].name, "clipDepth");
    EXPECT_EQ(meta.images, std::vector<std::string>{"tex"});
    // The buffers take the keys after the one shader compiled at creation.
    const std::size_t vertex_key = 2;
    // Both sizes follow from 16-bit indices: 65,535 indices of 2 bytes are 131,070 bytes, and a
    // third as many vertices, 21,845 of 24 bytes, are 524,280.
    EXPECT_EQ(backend.lines("new_buffer"),
              (std::vector<std::string>{
                  fmt::format("new_buffer {} vertex bytes=524280 element=24", vertex_key),
                  fmt::format("new_buffer {} index bytes=131070 element=2", vertex_key + 1)}));
    // Of the variants, each with what it draws fixed in its source (nine paint types with and
    // without a scissor, and solid colours), only the unscissored solid colour is compiled up front.
    EXPECT_EQ(backend.count("new_shader"), 1u);
    // The match includes the #version line, so it also proves that the defines sit directly behind
    // it and in this order.
    EXPECT_NE(
        nimbra_shader_source_for({0, true, false})
            .fragment.find("#version 100\n#define PAINT_TYPE 0\n#define SOLID_COLOR\n#define NO_SCISSOR\n"),
        std::string::npos);
    EXPECT_EQ(backend.count("new_texture_from_rgba8 4x4 bytes=64"), 1u);

    RecordingBackend broken;
    // With a shader that doesn't link, creation has to hand back the back end's message under its
    // own error kind, and stop before any buffer is made that nobody would own.
    broken.shader_error = zindle::ShaderLinkError{"no main"};
    const auto failed = NimbraGlRenderer::create(broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, NimbraError::Kind::Shader);
    EXPECT_EQ(failed.error().message,
              zindle::to_string(zindle::ShaderError{zindle::ShaderLinkError{"no main"}}));
    EXPECT_EQ(broken.count("new_buffer"), 0u);
}

// Turns paints and scissors into uniform blocks as the renderer does and reads the variant back
// from the block alone, since a block is all that a draw has to choose its shader by.
TEST_F(GlRendererTest, EachBlockPicksTheShaderThatDrawsOnlyWhatItAsks) {
    NimbraScissor scissor;
    scissor.transform = {1, 0, 0, 1, 50, 40};
    scissor.extent = {10, 5};
    NimbraPaint gradient = NimbraPaint::solid({1, 0, 0, 1});
    // The outer colour has to differ from the inner one, or the gradient would count as a solid
    // colour.
    gradient.outer_color = {0, 0, 1, 1};
    struct Case {
        FragmentUniforms block;
        ShaderVariant expected;
    };
    // The expected values read {paint type, solid, scissored}. An empty scissor leaves the matrix
    // at zero, which is what makes the first and third case unscissored.
    const std::vector<Case> cases{
        {gl->paint_to_uniforms(NimbraPaint::solid({1, 0, 0, 1}), {}, 1, 1, -1), {0, true, false}},
        {gl->paint_to_uniforms(NimbraPaint::solid({1, 0, 0, 1}), scissor, 1, 1, -1), {0, true, true}},
        {gl->paint_to_uniforms(gradient, {}, 1, 1, -1), {0, false, false}},
        {gl->paint_to_uniforms(gradient, scissor, 1, 1, -1), {0, false, true}},
    };
    for (const Case& c : cases) {
        const ShaderVariant v = ShaderVariant::of(c.block);
        EXPECT_EQ(v.paint_type, c.expected.paint_type);
        EXPECT_EQ(v.solid, c.expected.solid);
        EXPECT_EQ(v.scissored, c.expected.scissored);
    }
    // Every variant a block can ask for has a slot of its own for its program.
    std::set<std::size_t> slots;
    // The bound keeps each index inside a table of kShaderSlots programs. The set would come out
    // smaller than the list if two variants shared a slot, and one would then draw with the
    // other's program.
    for (const ShaderVariant& v : ShaderVariant::all()) {
        EXPECT_LT(v.index(), kShaderSlots);
        slots.insert(v.index());
    }
    EXPECT_EQ(slots.size(), ShaderVariant::all().size());
}

// A call whose shape lies where the scissor mask is 1 can do without the mask, and then shares a
// shader and a draw with unscissored calls. The cases probe where that stops being true.
TEST_F(GlRendererTest, CallsWithinTheSolidPartOfTheirScissorDrawUnscissored) {
    // Without anti-aliasing no fringe is added round the shape, so the distances in the table are
    // those of the outlines themselves.
    ctx->set_shape_anti_alias(false);
    const float c = std::sqrt(0.5f);
    struct Case {
        const char* what;
        Transform scissor_space;  // the scissor is (0, 0)–(100, 50) there
        std::vector<Vec2f> shape;
        bool stroke;
        bool scissored;
    };
    // The mask is 0.5 plus the distance from the edge, clamped to 1. Two pixels inside give 2.5
    // and so 1, but 0.25 inside gives 0.75, so that shape needs its scissor. For the turned cases,
    // the corner (255, 130) lies at about (60.1, -17.7) in the scissor's space, above its top
    // edge, while the corner (195, 120) lies at about (10.6, 17.7), well inside.
    const Case cases[] = {
        {"well inside", identity_transform, {{10, 10}, {90, 10}, {90, 40}, {10, 40}}, false, false},
        {"a stroke well inside", identity_transform, {{10, 10}, {90, 10}, {90, 40}, {10, 40}}, true, false},
        {"two pixels from the edge", identity_transform, {{2, 2}, {98, 2}, {98, 48}, {2, 48}}, false, false},
        {"within the soft edge",
         identity_transform,
         {{0.25f, 10}, {90, 10}, {90, 40}, {0.25f, 40}},
         false,
         true},
        {"across the edge", identity_transform, {{50, 10}, {150, 10}, {150, 40}, {50, 40}}, false, true},
        {"concave, inside",
         identity_transform,
         {{10, 10}, {90, 10}, {50, 25}, {90, 40}, {10, 40}},
         false,
         false},
        // Turned by 45° round (200, 100). The second box lies inside the scissor's extent round its
        // centre (217.7, 153) as if it were not turned, but outside the turned scissor.
        {"turned scissor, inside",
         {c, c, -c, c, 200, 100},
         {{195, 120}, {205, 120}, {205, 130}, {195, 130}},
         false,
         false},
        {"turned scissor, off its turned edge",
         {c, c, -c, c, 200, 100},
         {{255, 130}, {262, 130}, {262, 137}, {255, 137}},
         false,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ctx->save();
        ctx->transform(k.scissor_space);
        ctx->intersect_scissor(0, 0, 100, 50);
        // The scissor is made under the case's transform and copied out before restore undoes
        // both. Put back without the transform, it stays turned while the shape's points keep
        // their window coordinates.
        const NimbraScissor scissor = ctx->state().scissor;
        ctx->restore();
        ctx->save();
        ctx->state_mut().scissor = scissor;
        ctx->begin_path();
        for (const Vec2f& p : k.shape) {
            ctx->append_command(ctx->commands().empty() ? PathCommand::move_to(p.x, p.y)
                                                        : PathCommand::line_to(p.x, p.y));
        }
        ctx->close_path();
        if (k.stroke) {
            ctx->set_stroke_width(2);
            ASSERT_TRUE(ctx->stroke(*bound));
        } else {
            ASSERT_TRUE(ctx->fill(*bound));
        }
        ctx->restore();
        const DrawCall& call = gl->calls().back();
        // A convex fill has one block. The other kinds drawn here have two: a concave fill one for
        // marking and one for painting, a stroke one for its solid part and one for its edge. Both
        // have to agree on the scissor.
        const std::size_t blocks = call.kind == DrawCallKind::ConvexFill ? 1 : 2;
        for (std::size_t b = 0; b < blocks; ++b) {
            const FragmentUniforms& block = gl->uniforms()[call.uniform_offset + b];
            if (block.type == shader_type::StencilOnly) {
                continue;  // marks whatever the scissor
            }
            EXPECT_EQ(ShaderVariant::of(block).scissored, k.scissored);
            // With the matrix at zero every point maps to 0, which is inside an extent of 1.
            if (!k.scissored) {
                EXPECT_EQ(block.scissor_ext, (std::array<float, 2>{1, 1}));
            }
        }
    }
}

// An id names a slot. Deleting puts the slot on a stack of free ones, so creating and registering
// textures both draw from the slot freed last.
TEST_F(GlRendererTest, TexturesLiveInSlotsThatAreReusedLastFreedFirst) {
    // No pixels are given, so the back end is asked for a zeroed texture of 2 * 2 * 4 = 16 bytes.
    const ImageId a =
        bound->create_texture(TextureType::Rgba, 2, 2, image_flags::Nearest, std::nullopt).value();
    // Six bytes fit a 3 by 2 alpha texture at one byte a pixel. The same six are refused further
    // down for a 2 by 2 RGBA texture, which takes 16.
    const std::vector<std::uint8_t> alpha(6, 7);
    const ImageId b = bound->create_texture(TextureType::Alpha, 3, 2, 0, alpha).value();
    EXPECT_EQ(backend.log[0], "new_texture 2x2 bytes=16 zero=true");
    EXPECT_EQ(backend.textures.back().format, zindle::TextureFormat::Alpha);
    // Index 1, because the renderer's own placeholder is the first texture the back end ever made.
    EXPECT_EQ(backend.textures[1].min_filter, zindle::FilterMode::Nearest);
    EXPECT_EQ(backend.textures.back().mag_filter, zindle::FilterMode::Linear);
    EXPECT_FALSE(bound->create_texture(TextureType::Rgba, 2, 2, 0, alpha));  // wrong byte count

    const ImageId external = bound->register_gl_texture(77, 0);
    // Unknown ids come back as an error value with the id in its text, for deleting and updating
    // alike.
    EXPECT_EQ(bound->delete_texture(99).error(), NimbraError::texture("texture '99' not found"));
    EXPECT_EQ(bound->update_texture(99, 0, 0, 1, 1, alpha).error(),
              NimbraError::texture("texture '99' not found"));
    ASSERT_TRUE(bound->update_texture(a, 1, 0, 1, 1, std::vector<std::uint8_t>(4)));
    EXPECT_EQ(backend.log.back(), "update_texture_part tex:1 1 0 1 1 bytes=4");

    // The order of these two deletions decides what follows: `a` is freed first and `external`
    // last, so the next registration gets the slot of `external` and the next creation the slot of
    // `a`.
    ASSERT_TRUE(bound->delete_texture(a));
    ASSERT_TRUE(bound->delete_texture(external));  // frees the slot, leaves the GL texture alone
    // One deletion reached the back end for two slots freed, the one for the texture the renderer
    // had made itself.
    EXPECT_EQ(backend.count("delete_texture"), 1u);
    EXPECT_EQ(bound->register_gl_texture(5, 0), external);
    EXPECT_EQ(bound->create_texture(TextureType::Rgba, 1, 1, 0, std::nullopt).value(), a);
    // The slot of `b` was in use throughout, so it must not have been handed out again.
    EXPECT_NE(b, a);
}

// Draws the same two boxes in two frames. The first may compile what it lacks, the second has to
// find every program and pipeline ready.
TEST_F(GlRendererTest, AVariantIsCompiledWhenADrawFirstAsksForItAndOnlyOnce) {
    NimbraPaint gradient = NimbraPaint::solid({1, 0, 0, 1});
    gradient.outer_color = {0, 0, 1, 1};
    auto frame = [&] {
        // Clearing here makes each count below belong to a single frame.
        backend.log.clear();
        ctx->set_fill_paint(NimbraPaint::solid({1, 0, 0, 1}));
        polygon({{10, 10}, {110, 10}, {110, 60}, {10, 60}});
        EXPECT_TRUE(ctx->fill(*bound));
        ctx->set_fill_paint(gradient);
        // The second box starts at y 70, under the first one's end at 60. They stay two draws
        // because their shaders differ, not because they overlap.
        polygon({{10, 70}, {110, 70}, {110, 120}, {10, 120}});
        EXPECT_TRUE(ctx->fill(*bound));
        EXPECT_TRUE(bound->flush());
    };
    frame();
    // The solid colour's program was made with the renderer; the two-colour gradient's now, before
    // the pipeline that draws with it.
    ASSERT_EQ(backend.count("new_shader"), 1u);
    const auto shader_at = std::find(backend.log.begin(), backend.log.end(), "new_shader");
    const auto& applies = backend.lines("apply_pipeline");
    ASSERT_EQ(applies.size(), 2u);
    EXPECT_NE(pipeline_of_apply(applies[0]).shader, pipeline_of_apply(applies[1]).shader);
    // A program has to exist before the pipeline built on it is applied, so its line must come
    // earlier in the log.
    EXPECT_LT(shader_at, std::find(backend.log.begin(), backend.log.end(), applies[1]));
    // The counts of zero would rise if programs or pipelines were keyed on something that changes
    // from frame to frame.
    frame();
    EXPECT_EQ(backend.count("new_shader"), 0u);
    EXPECT_EQ(backend.count("new_pipeline"), 0u);
    EXPECT_EQ(backend.count("draw "), 2u);
}

TEST_F(GlRendererTest, AnEmptyFrameFlushesWithoutAPass) {
    // The whole log is compared, not just the pass, so uploads and buffer changes are ruled out
    // too.
    ASSERT_TRUE(bound->flush());
    EXPECT_TRUE(backend.log.empty());
}

// Follows one rectangle from the recorded call to the pipeline it is drawn with. A convex outline
// covers each pixel of its inside once, so no stencil pass is needed to count windings.
TEST_F(GlRendererTest, ConvexFillIsOneDrawWithoutStencil) {
    ctx->set_fill_paint(NimbraPaint::solid({1, 0, 0, 0.5f}));
    polygon({{10, 10}, {110, 10}, {110, 60}, {10, 60}});
    ASSERT_TRUE(ctx->fill(*bound));
    ASSERT_EQ(gl->calls().size(), 1u);
    // This reference, and the one to the uniforms below, are read before the flush, which empties
    // the list of calls.
    const DrawCall& call = gl->calls()[0];
    EXPECT_EQ(call.kind, DrawCallKind::ConvexFill);
    // Fan of 4 points plus the fringe strip of 10: 2 + 8 triangles.
    EXPECT_EQ(call.fill_index_count, (2 + 8) * 3);
    const FragmentUniforms& u = gl->uniforms()[0];
    EXPECT_EQ(u.inner_col, (std::array<float, 4>{0.5f, 0, 0, 0.5f}));  // premultiplied
    EXPECT_EQ(u.scissor_ext, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(u.stroke_thr, -1.0f);

    ASSERT_TRUE(bound->flush());
    EXPECT_EQ(backend.log[0], "begin_default_pass clear=false");
    EXPECT_EQ(backend.count("draw "), 1u);
    // The ten triangles of fan and fringe go out in one draw of 10 * 3 = 30 indices, from index 0.
    EXPECT_EQ(backend.lines("draw ")[0], "draw 0 30 1");
    const auto& params = pipeline_of_apply(backend.lines("apply_pipeline")[0]).params;
    EXPECT_FALSE(params.stencil_test);
    EXPECT_EQ(params.cull_face, zindle::CullFace::Back);
    // One and one minus source alpha is blending for premultiplied colours. The fill's (0.5, 0, 0,
    // 0.5) over white gives 0.5 + 0.5 = 1 in red and 0 + 0.5 = 0.5 in green and blue.
    EXPECT_EQ(params.color_blend->source_factor, zindle::BlendFactor::one());
    EXPECT_EQ(params.color_blend->destination_factor,
              zindle::BlendFactor::one_minus(zindle::BlendValue::SourceAlpha));
    EXPECT_EQ(backend.applied_uniforms[0].view_size, (std::array<float, 2>{620, 330}));
    EXPECT_EQ(backend.log.back(), "end_render_pass");
    EXPECT_TRUE(gl->calls().empty());
}

// Twice the signed area of a triangle.
float twice_area(const NimbraVertex& a, const NimbraVertex& b, const NimbraVertex& c) {
    // The sign tells which way the triangle turns: (0, 0), (1, 0), (0, 1) gives 1, and swapping
    // the last two points gives -1. Three points on a line give 0.
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// How a convex shape is cut is left open. What is checked is that the triangles have no flips,
// gaps or overlaps, whichever way they are chosen.
TEST_F(GlRendererTest, ConvexShapesAreCutIntoTrianglesThatTileThemOnce) {
    ctx->set_shape_anti_alias(false);
    for (int n : {3, 4, 5, 7, 12, 41}) {
        SCOPED_TRACE(n);
        ctx->begin_path();
        for (int i = 0; i < n; ++i) {
            // A regular polygon with its corners on a circle of radius 80 round (100, 100), so it
            // is convex for each n in the list.
            const double a = 2 * M_PI * i / n;
            const auto x = static_cast<float>(100 + 80 * std::cos(a)),
                       y = static_cast<float>(100 + 80 * std::sin(a));
            ctx->append_command(i == 0 ? PathCommand::move_to(x, y) : PathCommand::line_to(x, y));
        }
        ctx->close_path();
        ASSERT_TRUE(ctx->fill(*bound));
        const DrawCall& call = gl->calls().back();
        ASSERT_EQ(call.kind, DrawCallKind::ConvexFill);
        // A polygon of n corners is cut into n - 2 triangles whatever the pattern: 12 corners give
        // 10 triangles and 30 indices.
        ASSERT_EQ(call.fill_index_count, static_cast<std::size_t>(n - 2) * 3);
        const auto& v = gl->vertices();
        const auto& ix = gl->indices();
        // Every triangle turns the way the outline does, and together they cover its area once.
        const float outline = [&] {
            float sum = 0;
            // The reference area comes from a plain fan round the first corner, built from the
            // vertices in outline order and not from the indices under test.
            for (std::size_t i = 1; i + 1 < static_cast<std::size_t>(n); ++i) {
                sum += twice_area(v[call.vertex_offset], v[call.vertex_offset + i],
                                  v[call.vertex_offset + i + 1]);
            }
            return sum;
        }();
        float covered = 0;
        for (std::size_t t = call.fill_index_offset; t < call.fill_index_offset + call.fill_index_count;
             t += 3) {
            const float area = twice_area(v[ix[t]], v[ix[t + 1]], v[ix[t + 2]]);
            // The product is positive when both turn the same way, so a flipped triangle fails
            // here, and so does one without any area.
            EXPECT_GT(area * outline, 0.0f);
            covered += area;
        }
        // Since no triangle counts negatively, an overlap would push the sum above the outline's
        // area and a gap would leave it below. The tolerance is relative because float rounding
        // grows with the area.
        EXPECT_NEAR(covered, outline, std::abs(outline) * 1e-5f);
        // Flushing in each round keeps the recorded vertices and indices of one polygon at a time.
        ASSERT_TRUE(bound->flush());
    }
}

TEST_F(GlRendererTest, ConcaveFillIsStencilThenCoverWithTheNonZeroRule) {
    ctx->set_shape_anti_alias(false);
    // The point (50, 20) cuts a notch into the square's far side, which makes the outline concave.
    polygon({{0, 0}, {100, 0}, {100, 100}, {50, 20}, {0, 100}});
    ASSERT_TRUE(ctx->fill(*bound));
    const DrawCall& call = gl->calls().at(0);
    EXPECT_EQ(call.kind, DrawCallKind::Fill);
    // Five points are fanned into three triangles even though a fan doesn't follow a concave
    // outline. The stencil sorts out what they cover too much.
    EXPECT_EQ(call.fill_index_count, 3u * 3);
    EXPECT_EQ(call.fringe_index_count, 0u);
    EXPECT_EQ(call.cover_index_count, 6u);
    // The marking block comes first and the paint's block right behind it. The passes find them by
    // this order.
    EXPECT_EQ(gl->uniforms()[call.uniform_offset].type, shader_type::StencilOnly);
    EXPECT_EQ(gl->uniforms()[call.uniform_offset + 1].type, shader_type::Gradient);
    // The cover quad spans the bounds.
    const auto& v = gl->vertices();
    // The texture coordinate (0.5, 1) is where the stroke mask has its full value: 1 - |0.5 * 2 -
    // 1| is 1, and so is the second factor. The cover quad is thus painted without any fading.
    EXPECT_EQ(v[call.triangle_offset], (NimbraVertex{100, 100, 0.5f, 1}));
    EXPECT_EQ(v[call.triangle_offset + 3], (NimbraVertex{0, 0, 0.5f, 1}));

    screen = {800, 600};  // the size at flush time is the one the shader gets
    ASSERT_TRUE(bound->flush());
    const auto applies = backend.lines("apply_pipeline");
    // The fringe's pipeline is applied although there is no fringe to draw, so there are three
    // applies for two draws.
    ASSERT_EQ(applies.size(), 3u);
    const auto& stencil = pipeline_of_apply(applies[0]).params;
    // Back faces must not be culled, since they are what takes a winding off again. Fanned from
    // (0, 0), the point (50, 30) in the notch lies in the first triangle, which turns one way, and
    // in the second, which turns the other: +1 - 1 leaves 0 and it stays unpainted.
    EXPECT_EQ(stencil.cull_face, zindle::CullFace::Nothing);
    EXPECT_FALSE(stencil.color_write.r);
    EXPECT_EQ(stencil.stencil_test->front.pass_op, zindle::StencilOp::IncrementWrap);
    EXPECT_EQ(stencil.stencil_test->back.pass_op, zindle::StencilOp::DecrementWrap);
    const auto& fringe = pipeline_of_apply(applies[1]).params;
    EXPECT_EQ(fringe.stencil_test->front.test_func, zindle::StencilComparison::Equal);
    const auto& cover = pipeline_of_apply(applies[2]).params;
    EXPECT_EQ(cover.stencil_test->front.test_func, zindle::StencilComparison::NotEqual);
    // The cover zeroes the counts while it paints, so the next stencilled shape starts from an
    // empty stencil.
    EXPECT_EQ(cover.stencil_test->front.pass_op, zindle::StencilOp::Zero);
    // Fan draw, then no fringe, then the cover quad: three draws counted, two issued.
    EXPECT_EQ(backend.lines("draw "), (std::vector<std::string>{"draw 0 9 1", "draw 9 6 1"}));
    EXPECT_EQ(backend.applied_uniforms.at(1).view_size, (std::array<float, 2>{800, 600}));
}

// Flipping gives parity: a pixel covered twice is back where it started, whichever way the
// triangles turn. Front and back faces therefore need the same operation here, unlike the counting
// of the non-zero rule.
TEST_F(GlRendererTest, EvenOddFillsFlipTheStencilInsteadOfCounting) {
    ctx->set_shape_anti_alias(false);
    polygon({{0, 0}, {100, 0}, {100, 100}, {50, 20}, {0, 100}});
    ASSERT_TRUE(ctx->fill(*bound, FillRule::EvenOdd));
    EXPECT_EQ(gl->calls().at(0).fill_rule, FillRule::EvenOdd);
    ASSERT_TRUE(bound->flush());
    const auto& stencil = pipeline_of_apply(backend.lines("apply_pipeline").at(0)).params;
    EXPECT_EQ(stencil.stencil_test->front.pass_op, zindle::StencilOp::Invert);
    EXPECT_EQ(stencil.stencil_test->back.pass_op, zindle::StencilOp::Invert);
    EXPECT_FALSE(stencil.color_write.r);
}

// Nested clips are kept in the depth buffer, as levels, and windings in the stencil. The test
// records two clips, a fill inside both, the two pops and a fill outside, then checks the calls,
// the pipelines and the depths in turn.
TEST_F(GlRendererTest, ClipsRaiseTheirInsideOneDepthLevelAndLeaveTheWholeStencilToWindings) {
    ctx->set_shape_anti_alias(false);
    polygon({{0, 0}, {100, 0}, {50, 80}});
    ASSERT_TRUE(ctx->clip(*bound));
    polygon({{10, 10}, {90, 10}, {50, 60}});
    ASSERT_TRUE(ctx->clip(*bound));
    polygon({{0, 0}, {100, 0}, {100, 100}, {50, 20}, {0, 100}});  // concave: its windings are counted
    ASSERT_TRUE(ctx->fill(*bound));
    // Pops are recorded as calls of their own, in sequence with the drawing, so the fill after
    // them is drawn with the clips already taken back.
    bound->pop_clip();
    bound->pop_clip();
    polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ASSERT_TRUE(ctx->fill(*bound));
    // A push carries the level it opens and a pop the level it closes, so the levels rise 1, 2 and
    // fall 2, 1, while a fill carries the number of clips open around it.
    std::vector<std::pair<DrawCallKind, int>> recorded;
    for (const DrawCall& call : gl->calls()) {
        recorded.emplace_back(call.kind, call.clip_level);
    }
    EXPECT_EQ(recorded, (std::vector<std::pair<DrawCallKind, int>>{{DrawCallKind::ClipPush, 1},
                                                                   {DrawCallKind::ClipPush, 2},
                                                                   {DrawCallKind::Fill, 2},
                                                                   {DrawCallKind::ClipPop, 2},
                                                                   {DrawCallKind::ClipPop, 1},
                                                                   {DrawCallKind::ConvexFill, 0}}));
    ASSERT_TRUE(bound->flush());
    // The parameters are copied, one entry for each pipeline applied. Two passes in a row with the
    // same pipeline appear as one entry.
    std::vector<zindle::PipelineParams> passes;
    for (const std::string& line : backend.lines("apply_pipeline")) {
        passes.push_back(pipeline_of_apply(line).params);
    }
    // Windings and level for each clip, the fill's three passes, the two pops (one pipeline), the fill.
    ASSERT_EQ(passes.size(), 9u);
    using zindle::DepthComparison;
    // By index: 0 and 1 are the first clip, 2 and 3 the second, 4 to 6 the concave fill, 7 both
    // pops and 8 the last fill.
    auto depth = [&](std::size_t i) { return std::pair(passes[i].depth_test, passes[i].depth_write); };
    EXPECT_EQ(depth(0), std::pair(DepthComparison::Always, false));          // the first clip counts anywhere
    EXPECT_EQ(depth(1), std::pair(DepthComparison::Always, true));           // and writes its level
    EXPECT_EQ(depth(2), std::pair(DepthComparison::GreaterOrEqual, false));  // the second: inside the first
    EXPECT_EQ(depth(3), std::pair(DepthComparison::Always, true));
    EXPECT_EQ(depth(4), std::pair(DepthComparison::GreaterOrEqual, false));  // windings inside both
    EXPECT_EQ(depth(5), std::pair(DepthComparison::GreaterOrEqual, false));  // fringe inside both
    EXPECT_EQ(depth(6), std::pair(DepthComparison::Always, false));          // the cover clears its own marks
    EXPECT_EQ(depth(7), std::pair(DepthComparison::Greater, true));          // a pop lowers what is deeper
    // The whole stencil counts windings, inside clips as outside them.
    for (const std::size_t i : {0, 2, 4}) {
        const auto& windings = passes[i].stencil_test->front;
        EXPECT_EQ(windings.test_func, zindle::StencilComparison::Always) << i;
        EXPECT_EQ(windings.pass_op, zindle::StencilOp::IncrementWrap) << i;
        EXPECT_EQ(windings.write_mask, 0xFFu) << i;
        EXPECT_FALSE(passes[i].color_write.r) << i;
    }
    // The level is written where the count isn't zero, so a clip's shape follows the same rule as
    // a filled one.
    const auto& level = passes[1].stencil_test->front;
    EXPECT_EQ(level.test_func, zindle::StencilComparison::NotEqual);
    EXPECT_EQ(level.pass_op, zindle::StencilOp::Zero);  // the windings are cleared as the level is written
    EXPECT_FALSE(passes[1].color_write.r);
    EXPECT_EQ(passes[5].stencil_test->front.test_mask, 0xFFu);
    EXPECT_FALSE(passes[7].stencil_test);
    EXPECT_FALSE(passes[7].color_write.r);
    // The last fill has no clip open: drawn as it was without them.
    EXPECT_FALSE(passes[8].stencil_test);
    EXPECT_EQ(depth(8), std::pair(DepthComparison::Always, false));
    EXPECT_TRUE(passes[8].color_write.r);
    // The depths the blocks carry, one level apart in the order the levels nest: each clip writes
    // its level, and what is drawn inside n clips compares half a level below level n.
    std::vector<float> depths;
    // One block was applied for each change of uniforms: two for each clip, two for the concave
    // fill, one for each pop and one for the last fill. A pop writes the depth of the level below
    // its own.
    for (const FragmentUniforms& block : backend.applied_uniforms) {
        depths.push_back(block.clip_depth);
    }
    EXPECT_EQ(depths, (std::vector<float>{clip_test_depth(0), clip_level_depth(1), clip_test_depth(1),
                                          clip_level_depth(2), clip_test_depth(2), clip_test_depth(2),
                                          clip_level_depth(1), clip_level_depth(0), clip_test_depth(0)}));
    // Deeper levels have smaller depths, and the test depth of n lies between level n and level n
    // - 1. Inside n clips the stored level n is below the test depth of n, so greater-or-equal
    // passes. Outside the innermost clip the stored depth is level n - 1 or higher, so it fails.
    // If two of these values met, drawing would leak across the edge of a clip.
    for (std::size_t level = 1; level <= kMaxClipLevels; ++level) {
        EXPECT_LT(clip_level_depth(level), clip_test_depth(level));
        EXPECT_LT(clip_test_depth(level), clip_level_depth(level - 1));
        EXPECT_GT(clip_level_depth(level), -1.0f);
    }
    EXPECT_LT(clip_level_depth(0), 1.0f);  // inside the range, above every level

    // Clips nest as deep as there are levels; one more is not taken.
    for (std::size_t i = 0; i < kMaxClipLevels; ++i) {
        ASSERT_TRUE(ctx->clip(*bound));
    }
    // The refusal must not count as an open clip, or pops would no longer match the pushes.
    EXPECT_FALSE(ctx->clip(*bound));
    EXPECT_EQ(bound->open_clips(), kMaxClipLevels);
}

// A translucent stroke that crosses itself would be darker where it overlaps. The stencil keeps a
// pixel from being blended a second time by the solid part, in three passes over the same
// geometry.
TEST_F(GlRendererTest, StrokesBlendEachPixelOnce) {
    // Half alpha is what makes the stencilled passes necessary. An opaque colour could be laid on
    // twice unseen.
    ctx->set_stroke_paint(NimbraPaint::solid({0, 0, 1, 0.5f}));
    ctx->set_stroke_width(6);
    ctx->set_line_join(NimbraLineJoin::Round);
    ctx->begin_path();
    ctx->append_command(PathCommand::move_to(10, 10));
    ctx->append_command(PathCommand::line_to(100, 10));
    ctx->append_command(PathCommand::line_to(12, 14));  // folds back over itself
    ASSERT_TRUE(ctx->stroke(*bound));
    const DrawCall& call = gl->calls().at(0);
    EXPECT_EQ(call.kind, DrawCallKind::Stroke);
    // This is about 0.998, half an 8-bit step under full coverage. The shader discards what lies
    // below it, so the first pass keeps just the pixels that are fully covered.
    EXPECT_FLOAT_EQ(gl->uniforms()[call.uniform_offset + 1].stroke_thr, 1.0f - 0.5f / 255.0f);

    ASSERT_TRUE(bound->flush());
    const auto applies = backend.lines("apply_pipeline");
    ASSERT_EQ(applies.size(), 4u);
    const auto& solid = pipeline_of_apply(applies[0]).params;
    // Equal together with an increment lets a pixel through once: the first fragment raises the
    // count, and the next one on that pixel no longer finds the value it compares with.
    EXPECT_EQ(solid.stencil_test->front.test_func, zindle::StencilComparison::Equal);
    EXPECT_EQ(solid.stencil_test->front.pass_op, zindle::StencilOp::IncrementClamp);
    EXPECT_TRUE(solid.color_write.r);
    const auto& edge = pipeline_of_apply(applies[1]).params;
    EXPECT_EQ(edge.stencil_test->front.test_func, zindle::StencilComparison::Equal);
    // The edge pass tests the stencil but leaves it as it is, so the marks of the solid part keep
    // the fringe from being blended over it.
    EXPECT_EQ(edge.stencil_test->front.pass_op, zindle::StencilOp::Keep);
    const auto& clear = pipeline_of_apply(applies[2]).params;
    EXPECT_FALSE(clear.color_write.r);
    // The last pass wipes the marks without touching colour. Left in place, they would block the
    // next stroke that crosses here.
    EXPECT_EQ(clear.stencil_test->front.pass_op, zindle::StencilOp::Zero);
    // A later clear obeys the colour mask: the flush leaves colour writes on.
    EXPECT_TRUE(pipeline_of_apply(applies[3]).params.color_write.r);
    EXPECT_EQ(backend.log.back(), "end_render_pass");
    // The solid pass discards the fringe; the fringe pass and the clearing pass keep everything.
    ASSERT_EQ(backend.applied_uniforms.size(), 2u);
    EXPECT_GT(backend.applied_uniforms[0].stroke_thr, 0.99f);
    EXPECT_EQ(backend.applied_uniforms[1].stroke_thr, -1.0f);
    const auto draws = backend.lines("draw ");
    ASSERT_EQ(draws.size(), 3u);
    // All three passes go over the same range of indices. They differ in pipeline and threshold
    // alone.
    EXPECT_EQ(draws[0], draws[1]);
    EXPECT_EQ(draws[1], draws[2]);
}

// Laying an opaque colour on the same pixel twice changes nothing, so a stroke without soft edges
// skips the stencil even where it folds back.
TEST_F(GlRendererTest, OpaqueStrokesWithoutFringeNeedOnePass) {
    ctx->set_shape_anti_alias(false);
    ctx->set_stroke_width(4);
    ctx->begin_path();
    ctx->append_command(PathCommand::move_to(10, 10));
    ctx->append_command(PathCommand::line_to(100, 10));
    ctx->append_command(PathCommand::line_to(12, 14));
    ASSERT_TRUE(ctx->stroke(*bound));
    EXPECT_TRUE(gl->calls().back().single_pass);
    // The path is left as it was, so the second stroke differs from the first in its paint alone.
    ctx->set_stroke_paint(NimbraPaint::solid({0, 0, 0, 0.5f}));  // translucent: stencilled passes again
    ASSERT_TRUE(ctx->stroke(*bound));
    EXPECT_FALSE(gl->calls().back().single_pass);
    ASSERT_TRUE(bound->flush());
    // One draw for the opaque stroke and three for the translucent one. The two strokes overlap
    // and use different passes, so they share none.
    EXPECT_EQ(backend.count("draw "), 1u + 3u);
    EXPECT_FALSE(pipeline_of_apply(backend.lines("apply_pipeline")[0]).params.stencil_test);
}

// Drawing without blending gives the same pixels only where every covered pixel gets alpha 1.
TEST_F(GlRendererTest, OnlyCallsThatCoverWithAlphaOneDrawUnblended) {
    // A call is recorded as opaque only if no pixel it touches can end up with alpha below 1. Each
    // row that expects false brings in one source of such pixels: a soft edge, a colour, a
    // scissor, a texture or a thin line.
    struct Case {
        const char* what;
        bool anti_alias;
        NimbraPaint paint;
        bool scissor;
        bool stroke;
        float stroke_width;
        bool opaque;
    };
    const NimbraPaint red = NimbraPaint::solid({1, 0, 0, 1});
    NimbraPaint gradient = NimbraPaint::solid({1, 0, 0, 1});
    gradient.outer_color = {0, 0, 1, 1};
    NimbraPaint half_gradient = gradient;
    // One translucent end is enough, because the colours between the two ends are translucent as
    // well.
    half_gradient.outer_color.a = 0.5f;
    NimbraPaint image = red;
    // A texture's texels may be translucent whatever the paint's colour says, so an image fill is
    // expected to blend.
    image.image = bound->create_texture(TextureType::Rgba, 2, 2, 0, std::nullopt).value();
    const Case cases[] = {
        {"opaque fill", false, red, false, false, 1, true},
        {"opaque gradient fill", false, gradient, false, false, 1, true},
        {"fill with a fringe", true, red, false, false, 1, false},
        {"translucent end of a gradient", false, half_gradient, false, false, 1, false},
        {"fill cut by its scissor", false, red, true, false, 1, false},
        {"fill wholly inside its scissor", false, red, true, false, 3, true},
        {"image fill", false, image, false, false, 1, false},
        {"opaque stroke", false, red, false, true, 2, true},
        {"hairline stroke", false, red, false, true, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx->save();
        ctx->set_shape_anti_alias(c.anti_alias);
        // The box runs from 10 to 110 across and from 10 to 60 down. A scissor of 50 cuts it on
        // both axes, one of 150 has it 40 pixels clear of the nearest far edge.
        if (c.scissor) {
            // The stroke width field doubles as the scissor's scale here: 1 cuts the box, 3 holds it.
            ctx->intersect_scissor(0, 0, 50 * c.stroke_width, 50 * c.stroke_width);
        }
        polygon({{10, 10}, {110, 10}, {110, 60}, {10, 60}});
        if (c.stroke) {
            ctx->set_stroke_paint(c.paint);
            ctx->set_stroke_width(c.stroke_width);
            ASSERT_TRUE(ctx->stroke(*bound));
        } else {
            ctx->set_fill_paint(c.paint);
            ASSERT_TRUE(ctx->fill(*bound));
        }
        ctx->restore();
        EXPECT_EQ(gl->calls().back().opaque, c.opaque);
        ASSERT_TRUE(bound->flush());
        const auto& params = pipeline_of_apply(backend.lines("apply_pipeline").back()).params;
        // The recorded flag has to reach the pipeline: no blending for an opaque call, blending
        // for the rest.
        EXPECT_EQ(params.color_blend.has_value(), !c.opaque);
        backend.log.clear();
    }
    // Two equal fills, one with a fringe: alike in every uniform, yet they must not share a draw.
    ctx->set_fill_paint(red);
    polygon({{10, 10}, {110, 10}, {110, 60}, {10, 60}});
    ASSERT_TRUE(ctx->fill(*bound));
    ctx->set_shape_anti_alias(false);
    polygon({{200, 10}, {300, 10}, {300, 60}, {200, 60}});
    ASSERT_TRUE(ctx->fill(*bound));
    ASSERT_TRUE(bound->flush());
    // The fill with a fringe blends and the other doesn't. Joined in one draw, one of the two
    // would get the wrong pipeline.
    EXPECT_EQ(backend.count("draw "), 2u);
}

TEST_F(GlRendererTest, TrianglesUseTheirImageAndTheTexturedType) {
    const ImageId atlas =
        bound->create_texture(TextureType::Rgba, 4, 4, image_flags::Premultiplied, std::nullopt).value();
    NimbraPaint paint = NimbraPaint::solid({1, 1, 1, 1});
    paint.image = atlas;
    // Two triangles written out in full, since triangle calls take plain lists of three vertices
    // each. The seventh vertex begins a third triangle that has no end.
    const std::vector<NimbraVertex> quad{{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 1, 0}, {0, 0, 0, 0},
                                         {0, 1, 0, 1}, {1, 1, 1, 1}, {5, 5, 0, 0}};
    ASSERT_TRUE(bound->triangles(paint, {}, {}, quad));
    EXPECT_EQ(gl->calls()[0].fill_index_count, 6u);  // the stray seventh vertex makes no triangle
    EXPECT_EQ(gl->uniforms()[0].type, shader_type::Triangles);
    // Texture type 0 means the shader takes the texel as it is, which is right for an image whose
    // colours are already premultiplied.
    EXPECT_EQ(gl->uniforms()[0].tex_type, 0);
    ASSERT_TRUE(bound->flush());
    EXPECT_EQ(backend.lines("apply_bindings")[0], "apply_bindings image=tex:1");
}

// Checks the values a paint and a scissor turn into, by numbers that can be worked out by hand.
// The block carries inverse transforms, since the way needed is from the window into the paint's
// or the scissor's own space.
TEST_F(GlRendererTest, PaintsBecomeUniforms) {
    NimbraScissor scissor;
    // The inverse of a scale of 2 placed at (50, 40) is a scale of 0.5 with the offsets -50 * 0.5
    // = -25 and -40 * 0.5 = -20. The scissor scale is 2, so that its soft edge stays one window
    // pixel wide.
    scissor.transform = {2, 0, 0, 2, 50, 40};
    scissor.extent = {10, 5};
    NimbraPaint gradient;
    gradient.transform = {1, 0, 0, 1, 30, 0};
    gradient.inner_color = {1, 1, 1, 0.25f};
    gradient.radius = 3;
    gradient.feather = 4;
    const FragmentUniforms u = gl->paint_to_uniforms(gradient, scissor, 3, 1, -1);
    EXPECT_EQ(u.scissor_mat, transform_to_mat4({0.5f, 0, 0, 0.5f, -25, -20}));
    EXPECT_EQ(u.scissor_scale, (std::array<float, 2>{2, 2}));
    EXPECT_EQ(u.paint_mat, transform_to_mat4({1, 0, 0, 1, -30, 0}));
    // Premultiplied: each channel of 1 is multiplied by the alpha of 0.25.
    EXPECT_EQ(u.inner_col, (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
    // With a factor of 2 the stroke mask reaches 1 at a quarter of the way across the strip,
    // halfway from its edge to its middle, and stays there.
    EXPECT_FLOAT_EQ(u.stroke_mult, 2.0f);
    EXPECT_EQ(u.radius, 3);
    EXPECT_EQ(u.type, shader_type::Gradient);

    const ImageId straight =
        bound->create_texture(TextureType::Rgba, 8, 8, image_flags::FlipY, std::nullopt).value();
    const ImageId alpha = bound->create_texture(TextureType::Alpha, 8, 8, 0, std::nullopt).value();
    NimbraPaint image;
    image.image = straight;
    image.extent = {8, 8};
    const FragmentUniforms flipped = gl->paint_to_uniforms(image, {}, 1, 1, -1);
    EXPECT_EQ(flipped.type, shader_type::Image);
    // Type 1 makes the shader multiply the texel's colour by its alpha, because this image was
    // created without the premultiplied flag.
    EXPECT_EQ(flipped.tex_type, 1);
    // Flipped: the point (x, y) samples the image at (x, 8 − y).
    EXPECT_EQ(flipped.paint_mat, transform_to_mat4({1, 0, 0, -1, 0, 8}));
    image.image = alpha;
    // Type 2 spreads the red channel over all four, which is how an alpha texture is read.
    EXPECT_EQ(gl->paint_to_uniforms(image, {}, 1, 1, -1).tex_type, 2);
}

// Vertices and indices of a frame share buffers of fixed size. The test fills them up to one
// vertex short of the limit, goes over it, and then records a single call that is larger than the
// buffer.
TEST_F(GlRendererTest, BigFramesFlushEarlyAndGrowTheBuffers) {
    ASSERT_TRUE(bound->triangles({}, {}, {}, std::vector<NimbraVertex>(20001)));
    // 20,001 + 1,843 stays below 21,845; three more reach it, so the earlier calls are drawn first.
    ASSERT_TRUE(bound->triangles({}, {}, {}, std::vector<NimbraVertex>(1843)));
    // A total of 21,844 vertices is still held back. The limit itself, 21,845, is the first number
    // that forces the early pass.
    EXPECT_EQ(backend.count("begin_default_pass"), 0u);
    ASSERT_TRUE(bound->triangles({}, {}, {}, std::vector<NimbraVertex>(3)));
    EXPECT_EQ(backend.count("begin_default_pass"), 1u);
    // The early part is handed to the driver after its pass, while the frame goes on.
    ASSERT_EQ(backend.count("flush_commands"), 1u);
    EXPECT_EQ(backend.log.back(), "flush_commands");
    // The call that went over the limit is not part of the early pass. It is the first one of the
    // next batch, and its offset starts at 0 again.
    EXPECT_EQ(gl->calls().size(), 1u);
    EXPECT_EQ(gl->calls()[0].triangle_offset, 0u);

    // One call of 30,000 vertices grows the vertex buffer to 32,768 at the next flush.
    ASSERT_TRUE(bound->flush());
    ASSERT_TRUE(bound->triangles({}, {}, {}, std::vector<NimbraVertex>(30000)));
    ASSERT_TRUE(bound->flush());
    // 32,768 is the first power of two that holds 30,000. The indices still fit into their 65,535,
    // so the vertex buffer alone is replaced, and key 2 is the one made at creation.
    EXPECT_EQ(gl->vertex_capacity(), 32768u);
    EXPECT_EQ(backend.count("new_buffer"), 1u);
    EXPECT_EQ(backend.count(fmt::format("delete_buffer {}", 2)), 1u);
}

// An index of 16 bits can't reach past vertex 65,535. A call that needs more is left out as a
// whole, because wrapped indices would draw triangles between the wrong points.
TEST_F(GlRendererTest, AFillTooBigForSixteenBitIndicesIsDroppedWhole) {
    ctx->set_shape_anti_alias(false);
    ctx->begin_path();
    // A jagged outline of 70,000 points: not convex, and too many to index.
    for (int i = 0; i < 70000; ++i) {
        const float x = static_cast<float>(i) * 0.01f;
        // Alternating between 0 and 10 makes each point a turn against the last, so the shape
        // can't pass as convex and has to go the stencilled way.
        const float y = (i % 2) ? 10.0f : 0.0f;
        ctx->append_command(i == 0 ? PathCommand::move_to(x, y) : PathCommand::line_to(x, y));
    }
    ctx->append_command(PathCommand::line_to(700, 100));
    ctx->close_path();
    // Filling reports success although nothing will be drawn. The empty lists below show that no
    // half of the shape was left behind for a later call to pick up.
    ASSERT_TRUE(ctx->fill(*bound));
    EXPECT_TRUE(gl->calls().empty());
    EXPECT_TRUE(gl->vertices().empty());

    polygon({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}});  // later fills still draw
    ASSERT_TRUE(ctx->fill(*bound));
    EXPECT_EQ(gl->calls().size(), 1u);
}

// The box of the vertices a draw line ("draw OFFSET COUNT 1") reaches through the uploaded indices.
DrawBounds drawn_box(const RecordingBackend& backend, const std::string& line) {
    // The numbers in the line count indices, not vertices, so each one is looked up in the
    // uploaded indices first. "draw 9 6 1" reaches the indices 9 to 14. If the line didn't parse,
    // the count would stay 0 and the box empty.
    std::size_t offset = 0, count = 0;
    std::sscanf(line.c_str(), "draw %zu %zu", &offset, &count);
    std::vector<NimbraVertex> reached;
    for (std::size_t i = offset; i < offset + count; ++i) {
        reached.push_back(backend.uploaded_vertices.at(backend.uploaded_indices.at(i)).vertex);
    }
    return DrawBounds::of(reached);
}

// The paint position is worked out for each vertex before upload, so the placement is no longer
// part of the uniforms and paints that differ in nothing else can go into one draw.
TEST_F(GlRendererTest, PaintsThatDifferOnlyInPlacementShareADrawAndEachVertexKeepsItsOwnPlace) {
    ctx->set_shape_anti_alias(false);
    const ImageId flipped =
        bound->create_texture(TextureType::Rgba, 8, 8, image_flags::FlipY, std::nullopt).value();
    struct Box {
        float x;
        NimbraPaint paint;
        // Where a window position lies in the box's paint.
        std::function<std::array<float, 2>(float, float)> place;
    };
    std::vector<Box> boxes;
    // The boxes are 20 wide and 30 apart. No two of them touch, so their order leaves them free to
    // join, and a vertex belongs to just one box by its x.
    for (int i = 0; i < 4; ++i) {
        const float x = 30.0f * static_cast<float>(i);
        NimbraPaint gradient = NimbraPaint::solid({1, 0, 0, 1});
        gradient.outer_color = {0, 0, 1, 1};
        gradient.extent = {10, 10};
        gradient.feather = 4;
        // Moved by x and stretched to twice its height: the window point (x + 20, 10) is the paint
        // point (20, 5).
        gradient.transform = {1, 0, 0, 2, x, 0};  // placed on its box and stretched
        boxes.push_back({x, gradient, [x](float wx, float wy) {
                             return std::array<float, 2>{wx - x, wy / 2};
                         }});
    }
    for (int i = 0; i < 2; ++i) {
        const float x = 150.0f + 30.0f * static_cast<float>(i);
        NimbraPaint image = NimbraPaint::solid({1, 1, 1, 1});
        image.image = flipped;
        image.extent = {8, 8};
        image.transform = {1, 0, 0, 1, x, 20};
        // A flipped image counts its rows from the bottom of its extent.
        boxes.push_back({x, image, [x](float wx, float wy) {
                             // The image is placed at y 20 and is 8 high, so the window's y 20 is
                             // its row 8 and y 28 its row 0. A box at y 0 reads 28, past the
                             // extent, which is fine for checking positions.
                             return std::array<float, 2>{wx - x, 8 + 20 - wy};
                         }});
    }
    NimbraPaint sweep = NimbraPaint::solid({1, 0, 0, 1});
    sweep.outer_color = {0, 1, 0, 1};
    sweep.kind = NimbraPaintKind::Sweep;
    sweep.end_angle = 3;
    // The transform takes the paint point (u, v) to (240 - v, 5 + u). Solved for u and v this
    // gives wy - 5 and 240 - wx, as written below.
    sweep.transform = {0, 1, -1, 0, 240, 5};  // turned a quarter
    boxes.push_back({240, sweep, [](float wx, float wy) { return std::array<float, 2>{wy - 5, 240 - wx}; }});
    for (const Box& box : boxes) {
        ctx->set_fill_paint(box.paint);
        polygon({{box.x, 0}, {box.x + 20, 0}, {box.x + 20, 10}, {box.x, 10}});
        ASSERT_TRUE(ctx->fill(*bound));
    }
    // Solid colours read no paint position either, whatever transform they were set under.
    for (int i = 0; i < 2; ++i) {
        ctx->save();
        // The two boxes get different offsets on purpose. A paint position worked out for them
        // would differ and be wasted, so it is expected to be zero.
        ctx->transform({1, 0, 0, 1, 0, 40.0f * static_cast<float>(i + 1)});
        ctx->set_fill_paint(NimbraPaint::solid({0, 1, 0, 1}));
        polygon({{300, 0}, {310, 0}, {310, 9}, {300, 9}});
        ASSERT_TRUE(ctx->fill(*bound));
        ctx->restore();
    }
    // Textured triangles read their texture coordinates, not a paint position.
    NimbraPaint glyphs = NimbraPaint::solid({1, 1, 1, 1});
    glyphs.image = flipped;
    // This offset must leave no trace in the vertices either.
    glyphs.transform = {1, 0, 0, 1, 50, 50};
    ASSERT_TRUE(bound->triangles(glyphs, {}, {},
                                 std::vector<NimbraVertex>{{300, 0, 0, 0}, {310, 0, 1, 0}, {300, 9, 0, 1}}));
    ASSERT_TRUE(bound->flush());

    // Gradients, images, the sweep, the solid boxes and the triangles: one draw each.
    EXPECT_EQ(backend.count("draw "), 5u);
    // Seven placed boxes and two solid ones with four corners each, and one triangle: 28 + 8 + 3 =
    // 39 vertices.
    ASSERT_EQ(backend.uploaded_vertices.size(), boxes.size() * 4 + 2 * 4 + 3);
    std::size_t checked = 0;
    for (const GlVertex& v : backend.uploaded_vertices) {
        // The solid boxes and the triangle start at x 300, beyond the last placed box, which ends
        // at 260.
        if (v.vertex.x >= 300) {
            EXPECT_EQ(v.paint, (PaintPoint{0, 0}));
            continue;
        }
        for (const Box& box : boxes) {
            if (v.vertex.x >= box.x && v.vertex.x <= box.x + 20) {
                const auto [px, py] = box.place(v.vertex.x, v.vertex.y);
                EXPECT_NEAR(v.paint.x, px, 1e-4f) << v.vertex.x << "," << v.vertex.y;
                EXPECT_NEAR(v.paint.y, py, 1e-4f) << v.vertex.x << "," << v.vertex.y;
                ++checked;
            }
        }
    }
    // Without this count, a vertex that lies in none of the boxes would slip through the loop
    // unchecked.
    EXPECT_EQ(checked, boxes.size() * 4);
    // Each vertex is three pairs of floats: position, coverage or texture coordinates, paint position.
    const auto& attributes = pipeline_of_apply(backend.lines("apply_pipeline").front()).attributes;
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[2].name, "ppos");
    for (const auto& attribute : attributes) {
        EXPECT_EQ(attribute.format, zindle::VertexFormat::Float2);
        EXPECT_EQ(attribute.buffer_index, 0u);
    }
    // The shader is handed no placement at all: the gradient block is that of every gradient box.
    std::set<std::int32_t> applied_types;
    for (const FragmentUniforms& block : backend.applied_uniforms) {
        applied_types.insert(block.type);
    }
    // Four types for five blocks, since a solid colour is a Gradient with two equal ends and
    // differs from the real gradient by its colours.
    EXPECT_EQ(applied_types, (std::set<std::int32_t>{shader_type::Gradient, shader_type::Image,
                                                     shader_type::Sweep, shader_type::Triangles}));
    EXPECT_EQ(backend.applied_uniforms.size(), 5u);
}

// Calls may change places as long as no pixel can tell. The first half has boxes that don't touch
// and can be sorted by paint, the second has overlaps that forbid it.
TEST_F(GlRendererTest, CallsThatDrawAlikeShareDrawsWhereOrderAllows) {
    ctx->set_shape_anti_alias(false);
    const NimbraPaint red = NimbraPaint::solid({1, 0, 0, 0.5f});
    const NimbraPaint blue = NimbraPaint::solid({0, 0, 1, 1});
    auto rect = [&](const NimbraPaint& paint, float x0, float y0, float x1, float y1) {
        ctx->set_fill_paint(paint);
        polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        ASSERT_TRUE(ctx->fill(*bound));
    };
    // A row of red boxes, each with a blue one beside it: two draws, in either order.
    for (int i = 0; i < 4; ++i) {
        const float x = 30.0f * static_cast<float>(i);
        rect(red, x, 0, x + 10, 10);
        rect(blue, x + 12, 0, x + 22, 10);
    }
    ASSERT_TRUE(bound->flush());
    auto draws = backend.lines("draw ");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(backend.applied_uniforms.size(), 2u);
    EXPECT_EQ(backend.count("apply_pipeline"), 2u);  // the opaque blue boxes draw unblended
    // Either colour may be drawn first, so the red draw is found by its premultiplied red channel
    // of 0.5. Blue has 0 there.
    const std::size_t red_draw = backend.applied_uniforms[0].inner_col[0] == 0.5f ? 0 : 1;
    EXPECT_EQ(backend.applied_uniforms[red_draw].inner_col[0], 0.5f);
    // The first red box starts at 0 and the last one ends at 90 + 10 = 100, so a draw with these
    // limits spans the whole row.
    const DrawBounds reds = drawn_box(backend, draws[red_draw]);
    EXPECT_EQ(reds.min_x, 0);
    EXPECT_EQ(reds.max_x, 100);
    EXPECT_EQ(drawn_box(backend, draws[1 - red_draw]).min_x, 12);
    // Each draw reaches exactly its own vertices, laid out together.
    EXPECT_EQ(backend.uploaded_indices.size(), 2u * 4 * 6);
    EXPECT_EQ(backend.uploaded_vertices.size(), 8u * 4);

    // Red, blue over it, red over that: the second red must stay above the blue.
    backend.log.clear();
    backend.applied_uniforms.clear();
    // The second red overlaps the blue between 50 and 75. Merged with the first red it would slip
    // under the blue.
    rect(red, 0, 0, 50, 50);
    rect(blue, 25, 25, 75, 75);
    rect(red, 50, 50, 100, 100);
    // This one may move ahead of the red recorded before it, because it overlaps nothing on the
    // way. That saves a fourth draw.
    rect(blue, 200, 0, 210, 10);  // touches nothing: joins the first blue
    ASSERT_TRUE(bound->flush());
    draws = backend.lines("draw ");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(drawn_box(backend, draws[1]).max_x, 210);
    EXPECT_EQ(drawn_box(backend, draws[2]).min_x, 50);
}

// Stencilled fills can run their passes together if no pixel belongs to two of them. Otherwise the
// windings of one would be added to the other's and the covers would paint the wrong areas.
TEST_F(GlRendererTest, StencilledFillsShareTheirPassesOnlyWhenApart) {
    ctx->set_shape_anti_alias(false);
    auto concave = [&](float x) {
        polygon({{x, 0}, {x + 100, 0}, {x + 100, 100}, {x + 50, 20}, {x, 100}});
        ASSERT_TRUE(ctx->fill(*bound));
    };
    concave(0);
    concave(200);  // apart: stencil, fringe and cover passes shared
    concave(250);  // overlaps the second: the counts of one must not meet the other's
    ASSERT_TRUE(bound->flush());
    // Two fills of 9 indices share the marking draw, 18 from index 0, and their cover quads follow
    // as 12 from index 18. The third fill has its 9 and 6 to itself, from 30 and 39.
    EXPECT_EQ(backend.lines("draw "),
              (std::vector<std::string>{"draw 0 18 1", "draw 18 12 1", "draw 30 9 1", "draw 39 6 1"}));
    // Three pipelines for each of the two groups, the one for the fringe among them although no
    // fringe is drawn.
    EXPECT_EQ(backend.count("apply_pipeline"), 6u);
}

// A call without an image depends on the call before it, which sorting could move away. The
// texture has to be settled in recording order before calls are rearranged.
TEST_F(GlRendererTest, SampledTexturesStayThoseOfTheRecordingOrder) {
    const ImageId a =
        bound->create_texture(TextureType::Rgba, 4, 4, image_flags::Premultiplied, std::nullopt).value();
    const ImageId b =
        bound->create_texture(TextureType::Rgba, 4, 4, image_flags::Premultiplied, std::nullopt).value();
    auto quad = [&](std::optional<ImageId> image, float x) {
        NimbraPaint paint = NimbraPaint::solid({1, 1, 1, 1});
        paint.image = image;
        // One triangle, five wide. Its right edge, x + 5, serves as the call's name further down.
        const std::vector<NimbraVertex> v{{x, 0, 0, 0}, {x + 5, 0, 1, 0}, {x, 5, 0, 1}};
        ASSERT_TRUE(bound->triangles(paint, {}, {}, v));
    };
    // A call without an image samples what the call before it left bound, wherever it is drawn.
    quad(a, 0);
    quad(std::nullopt, 10);
    quad(b, 20);
    quad(std::nullopt, 30);
    ASSERT_TRUE(bound->flush());
    std::map<float, std::string> texture_by_right_edge;
    std::string bound_texture;
    // Replays the log as the driver would see it: a binding holds for each draw after it until the
    // next binding.
    for (const std::string& line : backend.log) {
        if (line.starts_with("apply_bindings")) {
            bound_texture = line;
        } else if (line.starts_with("draw ")) {
            texture_by_right_edge[drawn_box(backend, line).max_x] = bound_texture;
        }
    }
    // The calls at 10 and 30 have no image, and share the binding of the calls at 0 and 20 that
    // were recorded just before them.
    EXPECT_EQ(texture_by_right_edge, (std::map<float, std::string>{{5.0f, "apply_bindings image=tex:1"},
                                                                   {15.0f, "apply_bindings image=tex:1"},
                                                                   {25.0f, "apply_bindings image=tex:2"},
                                                                   {35.0f, "apply_bindings image=tex:2"}}));
    EXPECT_EQ(backend.count("apply_bindings"), 2u);  // bound again only when the texture changes
    // The next flush starts from the texture the last call left bound.
    backend.log.clear();
    quad(std::nullopt, 0);
    ASSERT_TRUE(bound->flush());
    EXPECT_EQ(backend.lines("apply_bindings"), (std::vector<std::string>{"apply_bindings image=tex:2"}));
}

// Random frames of overlapping shapes in a few paints: every call lands in one batch, a call comes
// after every earlier call it touches, and the members of a stencilled batch never touch.
TEST_F(GlRendererTest, BatchesKeepTheOrderOfEverythingThatOverlaps) {
    // The fixed seed makes the same frames in each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the low 8 bits are dropped because they repeat soonest
    // in a generator like this.
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const std::array<NimbraPaint, 3> paints{NimbraPaint::solid({1, 0, 0, 0.5f}),
                                            NimbraPaint::solid({0, 1, 0, 1}),
                                            NimbraPaint::solid({0, 0, 1, 0.25f})};
    for (int frame = 0; frame < 20; ++frame) {
        // Every second frame has fringes, which widen the shapes and change which calls are
        // opaque.
        ctx->set_shape_anti_alias(frame % 2 == 0);
        for (int i = 0; i < 60; ++i) {
            const auto x = static_cast<float>(next(300)), y = static_cast<float>(next(300));
            const auto w = static_cast<float>(4 + next(60)), h = static_cast<float>(4 + next(60));
            const NimbraPaint& paint = paints[next(3)];
            if (next(4) == 0) {
                ctx->set_stroke_paint(paint);
                ctx->set_stroke_width(static_cast<float>(1 + next(4)));
                polygon({{x, y}, {x + w, y}, {x + w, y + h}});
                ASSERT_TRUE(ctx->stroke(*bound));
            } else if (next(3) == 0) {
                ctx->set_fill_paint(paint);
                polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x + w / 2, y + h / 3}, {x, y + h}});  // concave
                ASSERT_TRUE(ctx->fill(*bound));
            } else {
                ctx->set_fill_paint(paint);
                polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
                ASSERT_TRUE(ctx->fill(*bound));
            }
        }
        const auto& calls = gl->calls();
        // The same texture for every call, so that textures are no reason to split a batch and
        // just order and overlap are at work.
        const std::vector<zindle::TextureId> textures(calls.size(), zindle::TextureId::managed(0));
        DrawBatcher batcher;
        // The test plans with a batcher of its own, on the recorded calls, before the flush at the
        // end of the frame empties them.
        batcher.plan(calls, gl->uniforms(), textures, gl->vertices(), gl->paint_points(), gl->indices());
        // SIZE_MAX marks a call that no batch has claimed yet. `rank` is the place of a call in
        // the final drawing order.
        std::vector<std::size_t> batch_of(calls.size(), SIZE_MAX), rank(calls.size(), 0);
        std::size_t drawn = 0;
        for (std::size_t b = 0; b < batcher.batches().size(); ++b) {
            const auto members = batcher.members(b);
            for (std::size_t k = 0; k < members.size(); ++k) {
                // No call is claimed twice here, and the total is compared with the number of
                // calls below. Together this proves that each call is drawn exactly once.
                ASSERT_EQ(batch_of[members[k]], SIZE_MAX);
                batch_of[members[k]] = b;
                rank[members[k]] = drawn++;
                if (k > 0) {
                    // Inside a batch the recording order is kept, which is what lets overlapping
                    // members share a one-pass draw.
                    ASSERT_LT(members[k - 1], members[k]);
                }
            }
        }
        ASSERT_EQ(drawn, calls.size());
        for (std::size_t a = 0; a < calls.size(); ++a) {
            for (std::size_t b = a + 1; b < calls.size(); ++b) {
                // Calls that don't touch may be drawn in either order, so they are left out.
                if (!calls[a].bounds.touches(calls[b].bounds)) {
                    continue;
                }
                if (batch_of[a] == batch_of[b]) {
                    // A draw blends its triangles in order, so overlapping members are fine in a
                    // single pass. Shapes with several passes would meet each other's marks in the
                    // stencil.
                    const BatchShape shape = batcher.batches()[batch_of[a]].shape;
                    EXPECT_TRUE(shape == BatchShape::OnePassFill || shape == BatchShape::OnePassTriangles)
                        << a << " and " << b << " share stencil passes";
                } else {
                    EXPECT_LT(batch_of[a], batch_of[b]) << a << " drawn after " << b;
                }
                EXPECT_LT(rank[a], rank[b]);
            }
        }
        // A plan with one batch for each call would meet every check above. This one demands that
        // some calls were really joined.
        EXPECT_LT(batcher.batches().size(), calls.size());
        ASSERT_TRUE(bound->flush());
    }
}

TEST_F(GlRendererTest, FlushLogLineWhenTheVariableExists) {
    // Set after the renderer was made, so the test also shows that the variable is looked up later
    // than creation.
    platform::set_environment_variable("KORVANE_NIMBRA_FLUSH_LOG", "");
    polygon({{0, 0}, {10, 0}, {10, 10}});
    ASSERT_TRUE(ctx->fill(*bound));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(bound->flush());
    const std::string line = ::testing::internal::GetCapturedStderr();
    // Removed before the checks, so that the flush log doesn't stay on for tests that follow.
    platform::set_environment_variable("KORVANE_NIMBRA_FLUSH_LOG", std::nullopt);
    // The times differ from run to run, so the line is matched by the pieces around them.
    EXPECT_TRUE(line.starts_with("[nimbra-flush] begin=")) << line;
    EXPECT_NE(line.find("ms calls=1 draws=1 vertices="), std::string::npos) << line;
    EXPECT_NE(line.find(" indices_cap=65535\n"), std::string::npos) << line;
}

}  // namespace

// The coarse grid may only ever say "apart" for boxes that really are apart.
TEST(CellMask, BoxesThatTouchAlwaysMeet) {
    // A wrong "apart" would let calls be reordered across an overlap and show up on screen, while
    // a wrong "meets" merely costs a draw. So the expectations are strict in one direction.
    const float inf = std::numeric_limits<float>::infinity();
    CellMask mask;
    // The right edge of 64 already belongs to the next column of cells, so the box marks two
    // columns. A box that starts at 64 then finds a common cell, as it must, because touching
    // counts as meeting.
    mask.add({10, 10, 64, 20});  // right edge on a cell boundary
    struct Case {
        DrawBounds box;
        bool meets;
    };
    const Case cases[] = {
        {{64, 10, 80, 20}, true},     // shares the edge at the cell boundary
        {{64.5f, 10, 80, 20}, true},  // apart, but in the same cell: the mask cannot tell
        {{128, 10, 140, 20}, false},  // two cells away
        {{10, 200, 20, 210}, false},     {DrawBounds{}, false},  // empty
        {DrawBounds::unbounded(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask.meets(c.box), c.meets) << c.box.min_x << "," << c.box.min_y;
    }
    // Boxes past the grid, on any side or at infinity, fall into its border cells.
    CellMask far;
    // Both this box and the one at 3000 lie past the last column and row, so they share the border
    // cell although they are far apart, an error on the harmless side. A box on the negative side
    // falls to the opposite border and stays apart.
    far.add({5000, 5000, 6000, 6000});
    EXPECT_TRUE(far.meets({3000, 3000, 3001, 3001}));
    // Converting an infinite float to an integer is undefined in C++, so the coordinate has to be
    // limited before it becomes a cell number.
    EXPECT_TRUE(far.meets({inf, inf, inf, inf}));
    EXPECT_FALSE(far.meets({-100, -100, -50, -50}));
    CellMask nan;
    // Comparisons with NaN are false, which could easily leave such a box without any cell. It has
    // to mark some, or it would count as apart from everything.
    nan.add({std::nanf(""), 0, std::nanf(""), 1});
    EXPECT_TRUE(nan.meets({-10, 0, -5, 1}));
}

// Batching, materials and the per-call drawing of QuadGl, against a recording back end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "grambly/quad_gl.hpp"
#include "recording_backend.hpp"

using namespace grambly;
using grambly_test::RecordingBackend;
using testing::HasSubstr;

namespace {

// Feeds geometry to QuadGl and checks two things: the state it holds between frames (calls,
// vertices, indices, pipeline slots) and the log of what reaches the recording back end. Data
// flows from geometry(), which merges a piece into the current draw call or opens a new one, to
// draw_batches(), which uploads the calls and empties them. Each test gets a fresh QuadGl limited
// to 100 vertices per call. The environment built here fixes the values QuadGl would ask its host
// for, so a screen snapshot comes out as 620 by 330.
QuadGlEnvironment test_environment() {
    return QuadGlEnvironment{[] { return 100.0; },
                             [] {
                                 return std::pair{620.0f, 330.0f};
                             },
                             [](zindle::RenderingBackend&, zindle::TextureId) {},
                             {}};
}

// Only the first coordinate differs between vertices: quad_vertices(4, 10) gives 10, 11, 12 and
// 13.
std::vector<QuadVertex> quad_vertices(std::size_t n, float x = 0) {
    std::vector<QuadVertex> vertices(n);
    for (std::size_t i = 0; i < n; ++i) {
        vertices[i] =
            QuadVertex{{x + static_cast<float>(i), 0, 0}, {0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}};
    }
    return vertices;
}

// These indices count from the start of their own piece; geometry() shifts them when the piece
// joins an earlier one.
const std::uint16_t two_triangles[] = {0, 1, 2, 0, 2, 3};

class QuadGlTest : public testing::Test {
  protected:
    // Must stay declared before quad: members are built in declaration order, and building quad
    // already calls the back end. Those calls are in the log when a test body starts, so tests
    // that compare the log clear it first.
    RecordingBackend backend;
    QuadGl quad{backend, 100, 60, test_environment()};
};

}  // namespace

TEST_F(QuadGlTest, CreatesFourDefaultPipelinesAndTheScreenCopier) {
    // The attribute count tells the two kinds apart in the log: 4 for the default pipelines, 2 for
    // the screen copier.
    EXPECT_EQ(backend.count("new_pipeline attributes=4"), 4u);
    EXPECT_EQ(backend.count("new_pipeline attributes=2"), 1u);
    for (std::size_t slot = 0; slot < 4; ++slot) {
        ASSERT_TRUE(quad.pipeline_slot(slot).has_value());
        // 144 bytes of built-in uniforms. A material's own uniforms start right behind them, which
        // is why UniformMistakesWarnAndKeepTheBytes looks at byte 144.
        EXPECT_EQ(quad.pipeline_slot(slot)->uniform_bytes.size(), 64u + 64u + 16u);
    }
    // Slot 4 is the first one left for materials.
    EXPECT_FALSE(quad.pipeline_slot(4).has_value());
}

TEST_F(QuadGlTest, PiecesWithTheSameStateShareOneCall) {
    quad.geometry(quad_vertices(4), two_triangles);
    quad.geometry(quad_vertices(4, 10), two_triangles);
    ASSERT_EQ(quad.calls_in_use(), 1u);
    EXPECT_EQ(quad.draw_calls()[0].vertices_count, 8u);
    // The second piece starts at vertex 4, so its 0, 1, 2, 0, 2, 3 is stored as 4, 5, 6, 4, 6, 7.
    EXPECT_EQ(quad.indices(), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    // State stays set until changed. The new clip opens the second call, and the primitive alone
    // opens the third, which still has this clip.
    quad.state.clip = QuadRect{0, 0, 10, 10};
    quad.geometry(quad_vertices(4), two_triangles);
    quad.state.primitive = QuadPrimitive::Lines;
    quad.geometry(quad_vertices(2), std::vector<std::uint16_t>{0, 1});
    ASSERT_EQ(quad.calls_in_use(), 3u);
    // The merged first call holds 6 + 6 indices, so the second starts at 12.
    EXPECT_EQ(quad.draw_calls()[1].indices_start, 12u);
    EXPECT_EQ(quad.draw_calls()[2].pipeline, 1u);  // lines without depth
}

TEST_F(QuadGlTest, LimitsAreStrictAndTooLargePiecesAreClamped) {
    quad.geometry(quad_vertices(60), two_triangles);
    // A piece joins only while the total stays below the limit; 60 + 40 = 100 is not below it, so
    // a second call opens.
    quad.geometry(quad_vertices(40), two_triangles);  // would reach exactly 100 vertices
    EXPECT_EQ(quad.calls_in_use(), 2u);

    testing::internal::CaptureStderr();
    quad.geometry(quad_vertices(100), two_triangles);  // exactly the limit: warned, nothing cut
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "geometry() exceeded max drawcall size, clamping\n");
    EXPECT_EQ(quad.draw_calls()[2].vertices_count, 100u);
}

TEST_F(QuadGlTest, ClampingDropsWholeTrianglesThatReachPastTheKeptVertices) {
    // 120 vertices are cut to 100; the middle triangle names vertex 110 and must go whole.
    const std::vector<std::uint16_t> indices = {0, 1, 2, 3, 110, 4, 5, 6, 7};
    // Capturing only keeps the expected warning out of the test output; its text is checked in the
    // test above.
    testing::internal::CaptureStderr();
    quad.geometry(quad_vertices(120), indices);
    testing::internal::GetCapturedStderr();
    // The last triangle survives, so the filter judges each triangle separately instead of
    // stopping at the first bad one.
    EXPECT_EQ(quad.indices(), (std::vector<std::uint16_t>{0, 1, 2, 5, 6, 7}));
    for (const std::uint16_t index : quad.indices()) {
        EXPECT_LT(index, quad.vertices().size());
    }
}

TEST_F(QuadGlTest, DrawBatchesUploadsEachCallWithItsState) {
    backend.calls.clear();
    quad.draw_batches(backend, identity_matrix());
    EXPECT_TRUE(backend.calls.empty()) << "no geometry, no back-end call";

    quad.state.clip = QuadRect{1, 2, 3, 4};
    quad.geometry(quad_vertices(4), two_triangles);
    Mat4 projection = identity_matrix();
    // A marker value: it differs from the identity's 1, so finding it in the uniform block proves
    // that the caller's projection was used.
    projection[0] = 2;
    quad.draw_batches(backend, projection);
    ASSERT_EQ(backend.count("new_buffer"), 2u);
    // The first two entries are the new_buffer calls counted above, made because this draw call
    // had no buffers yet.
    const std::vector<std::string> drawing(backend.calls.begin() + 2, backend.calls.end());
    EXPECT_THAT(drawing, testing::ElementsAre(
                             "begin_pass window scissor=1,2,3,4", testing::StartsWith("buffer_update"),
                             testing::StartsWith("buffer_update"),
                             fmt::format("apply_pipeline {}", quad.pipeline_slot(0)->pipeline.key),
                             testing::StartsWith("apply_bindings"), "apply_uniforms 144", "draw 0 6 1",
                             "end_render_pass"));
    // With no texture selected, both image slots fall back to the white texture.
    EXPECT_EQ(backend.bound_images.back(),
              (std::vector<zindle::TextureId>{quad.white_texture(), quad.white_texture()}));
    const std::vector<std::uint8_t>& block = backend.uniform_blocks.back();
    // The block is raw bytes, so the float is copied out rather than read through a cast pointer.
    float first = 0;
    std::memcpy(&first, block.data(), 4);
    EXPECT_EQ(first, 2.0f);  // Projection leads the block
    EXPECT_EQ(quad.calls_in_use(), 0u);
    EXPECT_TRUE(quad.vertices().empty());

    // The next frame reuses the call's buffers.
    backend.calls.clear();
    quad.geometry(quad_vertices(4), two_triangles);
    quad.draw_batches(backend, projection);
    EXPECT_EQ(backend.count("new_buffer"), 0u);
}

TEST_F(QuadGlTest, MaterialsTakeSlotsAndForceNewCalls) {
    MaterialParams params;
    params.uniforms = {zindle::UniformDesc::make("Tint", zindle::UniformType::Float4)};
    // The name occurs only in a comment of the fragment source, and that is enough to mark the
    // pipeline as reading the screen.
    auto material =
        quad.create_material(backend, zindle::GlslSource{"vs", "// reads _ScreenTexture\nfs"}, params);
    ASSERT_TRUE(material.has_value());
    EXPECT_EQ(material->slot(), 4u);
    EXPECT_TRUE(quad.pipeline_slot(4)->uses_screen_texture);

    // Four pieces give three calls: default, material (two pieces merged), default.
    quad.geometry(quad_vertices(4), two_triangles);
    quad.select_material(*material);
    quad.geometry(quad_vertices(4), two_triangles);
    quad.select_material(*material);  // already selected: no new call
    quad.geometry(quad_vertices(4), two_triangles);
    quad.select_default_material();
    quad.geometry(quad_vertices(4), two_triangles);
    EXPECT_EQ(quad.calls_in_use(), 3u);
    EXPECT_TRUE(quad.draw_calls()[1].uniforms.has_value());
    EXPECT_FALSE(quad.draw_calls()[2].uniforms.has_value());

    // A material reading the screen gets a snapshot before its call.
    backend.calls.clear();
    quad.draw_batches(backend, identity_matrix());
    EXPECT_EQ(backend.count("new_texture 620x330"), 1u);

    // The recording back end refuses a fragment shader containing "syntax error", which is how the
    // failure is provoked.
    auto failed = quad.create_material(backend, zindle::GlslSource{"vs", "syntax error"}, params);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(debug_string(failed.error()), "ShaderError(Fragment shader error:\nsyntax error)");
    { const Material dropped = *material; }
    EXPECT_TRUE(quad.pipeline_slot(4).has_value()) << "another holder remains";
    // Overwriting the result destroys the last Material holding slot 4, and that frees the slot.
    // The copy dropped above did not, since this one was still alive.
    material = tl::unexpected(failed.error());
    EXPECT_FALSE(quad.pipeline_slot(4).has_value());
}

TEST_F(QuadGlTest, UniformMistakesWarnAndKeepTheBytes) {
    MaterialParams params;
    params.uniforms = {zindle::UniformDesc::make("Tint", zindle::UniformType::Float4),
                       zindle::UniformDesc{"Pair", 2, zindle::UniformType::Float1}};
    auto material = quad.create_material(backend, zindle::GlslSource{"vs", "fs"}, params);
    ASSERT_TRUE(material.has_value());
    const std::int32_t four_ints[4] = {1, 2, 3, 4};
    const float one = 1;
    testing::internal::CaptureStderr();
    // Three mistakes in turn: an unknown name, 4 bytes for a 16-byte uniform, and a uniform
    // declared as an array of 2.
    quad.set_uniform(material->slot(), "Missing", {reinterpret_cast<const std::uint8_t*>(&one), 4});
    quad.set_uniform(material->slot(), "Tint", {reinterpret_cast<const std::uint8_t*>(&one), 4});
    quad.set_uniform(material->slot(), "Pair", {reinterpret_cast<const std::uint8_t*>(&one), 4});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Trying to set non-existing uniform: Missing\n"
              "Trying to set uniform Tint sized 16 bytes value of 4 bytes\n"
              "set_uniform do not support uniform arrays\n");
    // Only the size is compared, so four 32-bit integers are accepted for a Float4 and stored bit
    // for bit.
    quad.set_uniform(material->slot(), "Tint", {reinterpret_cast<const std::uint8_t*>(four_ints), 16});
    // On a little-endian machine the integer 1 has 1 as its first byte, whereas the float 1.0
    // would have 0 there.
    EXPECT_EQ(quad.pipeline_slot(material->slot())->uniform_bytes[144], 1);
}

TEST_F(QuadGlTest, ProgrammerErrorsStop) {
    MaterialParams reserved;
    reserved.textures = {"Texture"};
    // EXPECT_DEATH runs its statement in a child process, so this test's own quad is unchanged and
    // uses up no slot.
    EXPECT_DEATH((void)quad.create_material(backend, zindle::GlslSource{"vs", "fs"}, reserved),
                 HasSubstr("you can't use name `Texture` for your texture"));
    reserved.textures = {"_ScreenTexture"};
    EXPECT_DEATH((void)quad.create_material(backend, zindle::GlslSource{"vs", "fs"}, reserved),
                 HasSubstr("you can't use name `_ScreenTexture` for your texture in shaders"));
    // The vector keeps each Material alive; a dropped one would give its slot back and the limit
    // would not be reached. 4 default slots and 28 materials fill 32, so the next one stops the
    // program.
    std::vector<Material> materials;
    for (int i = 0; i < 28; ++i) {
        materials.push_back(*quad.create_material(backend, zindle::GlslSource{"vs", "fs"}, {}));
    }
    EXPECT_DEATH((void)quad.create_material(backend, zindle::GlslSource{"vs", "fs"}, {}),
                 HasSubstr("Pipelines amount exceeded"));
}

// Cameras: the matrix of a 2D camera, and what set/push/pop do to the batches and drawing state.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "framework_test_support.hpp"
#include "grambly/camera.hpp"

using namespace grambly;
using grambly_test::FakeWindow;
using grambly_test::install_test_context;

namespace {

// Multiplies by the point (x, y, 0, 1). The matrix is stored column by column, so elements 12 to
// 15 are the translation.
std::array<float, 4> apply(const Mat4& m, float x, float y) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) {
        out[row] = m[row] * x + m[4 + row] * y + m[12 + row];
    }
    return out;
}

void expect_near(std::array<float, 4> got, std::array<float, 4> want) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
    }
}

// The contents do not matter; the tests only need something in a batch.
const QuadVertex triangle[3] = {};
const std::uint16_t triangle_indices[3] = {0, 1, 2};

}  // namespace

TEST(SceneCamera, MatrixMapsTheTargetOntoTheOffset) {
    const SceneCamera standard;
    // Element 5 is the y scale, which is -1 because a camera drawing to the window flips y.
    EXPECT_EQ(standard.matrix(), (Mat4{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    SceneCamera turned;
    turned.rotation = 90;
    expect_near(apply(turned.matrix(), 1, 0), {0, -1, 0, 1});  // x onto y, then flipped

    SceneCamera moved;
    moved.zoom = {2.0f / 620, 2.0f / 330};
    moved.target = {400, 100};
    moved.offset = {0.25f, -0.5f};
    expect_near(apply(moved.matrix(), 400, 100), {0.25f, -0.5f, 0, 1});
    // 310 * 2 / 620 and 165 * 2 / 330 are both 1, so the point lands one unit from the offset:
    // 0.25 + 1 in x, and -0.5 - 1 in y because of the flip.
    expect_near(apply(moved.matrix(), 400 + 310, 100 + 165), {1.25f, -1.5f, 0, 1});

    EXPECT_EQ(multiply(identity_matrix(), moved.matrix()), moved.matrix());
}

TEST(SceneCamera, DrawingIntoARenderTargetIsNotFlipped) {
    FakeWindow window;
    auto& backend = install_test_context(window);
    SceneCamera camera;
    const zindle::TextureId color = backend.new_render_texture({});
    camera.render_target = RenderTarget{
        color, std::nullopt, std::make_shared<RenderPassHandle>(backend.new_render_pass(color, {}))};
    // With a render target the y scale stays positive.
    EXPECT_EQ(camera.matrix()[5], 1.0f);
    set_camera(camera);
    EXPECT_EQ(get_context().quad_gl.state.render_pass, camera.render_target->render_pass->id);
    // The drawing state received the pass's id, so once the camera lets go of its target, no
    // handle may remain that keeps the pass alive.
    camera.render_target.reset();  // the last holder of the pass deletes it
    EXPECT_EQ(backend.count("delete_render_pass"), 1u);
}

TEST(Camera, SetFlushesWithThePreviousCameraAndPopRestores) {
    FakeWindow window;
    auto& backend = install_test_context(window);
    QuadGl& quad_gl = get_context().quad_gl;

    pop_camera_state();  // empty stack: nothing drawn
    EXPECT_TRUE(backend.calls.empty());

    // Batched before any camera is set, so set_camera has to draw it before changing the matrix.
    quad_gl.geometry(triangle, triangle_indices);
    SceneCamera first;
    first.viewport_rect = QuadRect{1, 2, 3, 4};
    set_camera(first);
    EXPECT_EQ(backend.count("draw "), 1u);
    ASSERT_EQ(backend.uniform_blocks.size(), 1u);
    Mat4 projection;
    // The projection matrix is read from the start of the uniform block recorded for the draw.
    std::memcpy(projection.data(), backend.uniform_blocks[0].data(), sizeof projection);
    EXPECT_EQ(projection, pixel_projection()) << "batches before the first camera use the pixel projection";
    EXPECT_EQ(get_context().camera_matrix, first.matrix());
    EXPECT_EQ(quad_gl.state.viewport, (QuadRect{1, 2, 3, 4}));

    set_camera(first);  // nothing batched in between: nothing drawn
    EXPECT_EQ(backend.count("draw "), 1u);

    // Saves the first camera's matrix, which the pop must bring back.
    push_camera_state();
    SceneCamera second;
    second.zoom = {3, 3};
    second.viewport_rect = QuadRect{5, 6, 7, 8};
    set_camera(second);
    quad_gl.geometry(triangle, triangle_indices);
    pop_camera_state();
    // Setting the second camera found nothing batched, so the second draw comes from the pop.
    EXPECT_EQ(backend.count("draw "), 2u);
    std::memcpy(projection.data(), backend.uniform_blocks[1].data(), sizeof projection);
    EXPECT_EQ(projection, second.matrix()) << "the pop draws with the camera it leaves";
    EXPECT_EQ(get_context().camera_matrix, first.matrix());
    EXPECT_EQ(quad_gl.state.viewport, (QuadRect{5, 6, 7, 8})) << "the viewport is not saved";
}

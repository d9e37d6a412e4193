/*
 * Builds camera matrices and switches the shared drawing state between cameras.
 * SceneCamera::matrix produces a column-major matrix, which set_camera stores in the context along
 * with the camera's pass, viewport and depth setting. push_camera_state and pop_camera_state keep
 * earlier state on a stack. Both set_camera and a pop with something to restore flush the queued
 * draws first.
 */
#include "grambly/camera.hpp"

#include <cmath>

#include "grambly/framework_context.hpp"

namespace grambly {

// Needs the main thread and an installed context, because get_backend stops without them.
RenderPassHandle::~RenderPassHandle() {
    get_backend().delete_render_pass(id);
}

Mat4 multiply(const Mat4& left, const Mat4& right) {
    Mat4 out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += left[k * 4 + row] * right[column * 4 + k];
            }
            out[column * 4 + row] = sum;
        }
    }
    return out;
}

namespace {

Mat4 translation(float x, float y) {
    Mat4 m = identity_matrix();
    m[12] = x;
    m[13] = y;
    return m;
}

}  // namespace

// The rightmost factor applies first: subtract target, rotate by degrees, zoom, add offset.
// Without a render target y is flipped: with rotation 0, zoom 0.01 and offset 0, a point (10, 10)
// past target maps to (0.1, -0.1).
Mat4 SceneCamera::matrix() const {
    const float angle = rotation * 0.017453292f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Mat4 rotate{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float zy = render_target ? zoom.y : -zoom.y;
    const Mat4 scale{zoom.x, 0, 0, 0, 0, zy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return multiply(multiply(multiply(translation(offset.x, offset.y), scale), rotate),
                    translation(-target.x, -target.y));
}

void set_camera(const Camera& camera) {
    FrameworkContext& ctx = get_context();
    // The flush reads camera_matrix as it draws, so it must precede the new matrix.
    perform_render_passes(ctx);
    {
        const std::optional<RenderTarget> target = camera.render_pass();
        ctx.quad_gl.state.render_pass =
            target && target->render_pass ? std::optional(target->render_pass->id) : std::nullopt;
    }
    ctx.quad_gl.state.viewport = camera.viewport();
    ctx.quad_gl.state.depth_test = camera.depth_enabled();
    ctx.camera_matrix = camera.matrix();
}

void push_camera_state() {
    FrameworkContext& ctx = get_context();
    ctx.camera_stack.push_back(
        CameraState{ctx.quad_gl.state.render_pass, ctx.camera_matrix, ctx.quad_gl.state.depth_test});
}

void pop_camera_state() {
    FrameworkContext& ctx = get_context();
    if (ctx.camera_stack.empty()) {
        return;
    }
    const CameraState state = ctx.camera_stack.back();
    ctx.camera_stack.pop_back();
    perform_render_passes(ctx);
    ctx.quad_gl.state.render_pass = state.render_pass;
    ctx.camera_matrix = state.matrix;
    ctx.quad_gl.state.depth_test = state.depth_test;
}

}  // namespace grambly

// Cameras decide how the framework's batched drawing maps onto the screen: the matrix that replaces
// the pixel projection, the render pass that receives the drawing, the viewport and depth testing.
// The context keeps the current camera matrix and a stack of saved camera states.
#pragma once

#include <memory>
#include <optional>

#include "grambly/quad_gl.hpp"
#include "grambly/texture_slots.hpp"

namespace grambly {

// A render pass shared by the render targets that draw into it; the last holder deletes it.
class RenderPassHandle {
  public:
    explicit RenderPassHandle(zindle::RenderPassId id) : id(id) {}
    RenderPassHandle(const RenderPassHandle&) = delete;
    RenderPassHandle& operator=(const RenderPassHandle&) = delete;
    ~RenderPassHandle();
    const zindle::RenderPassId id;
};

struct RenderTarget {
    FrameworkTexture color;
    std::optional<FrameworkTexture> depth;
    std::shared_ptr<RenderPassHandle> render_pass;
};

class Camera {
  public:
    virtual ~Camera() = default;
    virtual Mat4 matrix() const = 0;  // column-major
    virtual bool depth_enabled() const = 0;
    virtual std::optional<RenderTarget> render_pass() const = 0;
    virtual std::optional<QuadRect> viewport() const = 0;  // framebuffer pixels
};

struct Vec2 {
    float x = 0, y = 0;
};

// A 2D camera: `target` lands on `offset` (clip units), scaled by `zoom` and turned by `rotation`
// degrees counter-clockwise. Drawing into the window is flipped so that y grows downwards.
class SceneCamera final : public Camera {
  public:
    Vec2 zoom{1, 1};
    Vec2 target;
    Vec2 offset;
    std::optional<RenderTarget> render_target;
    float rotation = 0;
    std::optional<QuadRect> viewport_rect;

    Mat4 matrix() const override;
    bool depth_enabled() const override { return false; }
    std::optional<RenderTarget> render_pass() const override { return render_target; }
    std::optional<QuadRect> viewport() const override { return viewport_rect; }
};

// What push_camera_state saves; the viewport is not part of it.
struct CameraState {
    std::optional<zindle::RenderPassId> render_pass;
    std::optional<Mat4> matrix;
    bool depth_test = false;
};

// Column j of the result is `left` times column j of `right`.
Mat4 multiply(const Mat4& left, const Mat4& right);

// Draws what was batched so far with the previous camera, then switches to this one.
void set_camera(const Camera& camera);
void push_camera_state();
// Nothing on an empty stack; else draws what was batched, then restores the saved state.
void pop_camera_state();

}  // namespace grambly

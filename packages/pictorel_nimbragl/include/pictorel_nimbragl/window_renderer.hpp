// The window's vector renderer: the GL back end, the vector context with its glyph atlas and the
// scene painter's caches. Each frame it begins the context, hands a scene painter to the caller's
// paint step and flushes what was recorded. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "nimbra/context.hpp"
#include "nimbragl/gl_renderer.hpp"
#include "pictorel/scene_painter.hpp"
#include "pictorel_nimbragl/painter_caches.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace pictorel_nimbragl {

class WindowRenderer {
  public:
    // A renderer with no back end and no context yet; painting it stops the program.
    static WindowRenderer create_empty(nimbragl::WindowMetrics window);
    // A ready renderer over the window layer's current window.
    static WindowRenderer create(zindle::RenderingBackend& backend, std::uint32_t width,
                                 std::uint32_t height);
    static WindowRenderer create(zindle::RenderingBackend& backend, std::uint32_t width, std::uint32_t height,
                                 nimbragl::WindowMetrics window);

    // Creates the GL back end and the context with its atlas texture, replacing any held before.
    void resume(zindle::RenderingBackend& backend, std::uint32_t width, std::uint32_t height);
    // Records the new size; drawing takes its size from the window at every frame.
    void set_size(std::uint32_t width, std::uint32_t height);
    // Paints and flushes one frame. A draw that fails does not end the frame; the first failure of
    // the frame (painting, then flushing) is returned once the frame is flushed.
    [[nodiscard]] nimbra::Status render_with_ctx(zindle::RenderingBackend& backend,
                                                 const std::function<void(pictorel::ScenePainter&)>& paint);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const PainterCaches& caches() const { return caches_; }
    nimbra::NimbraContext* context() { return context_ ? &*context_ : nullptr; }
    nimbragl::NimbraGlRenderer* gl_renderer() { return gl_ ? &*gl_ : nullptr; }

  private:
    explicit WindowRenderer(nimbragl::WindowMetrics window) : window_(std::move(window)) {}

    nimbragl::WindowMetrics window_;
    std::optional<nimbragl::NimbraGlRenderer> gl_;
    std::optional<nimbra::NimbraContext> context_;
    PainterCaches caches_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace pictorel_nimbragl

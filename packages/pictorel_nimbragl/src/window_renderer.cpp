/*
 * Sets up the GL renderer and drawing context behind a window and paints one frame at a time
 * through a callback. A renderer starts empty, and resume fills in the GL renderer and the
 * context; render_with_ctx needs both and calls support::stop without them. Each frame builds a
 * short-lived binding of renderer, backend and window metrics, runs the callback on a painter over
 * it, then flushes. Setup failures end in support::stop, while paint and flush failures come back
 * as a status.
 */
#include "pictorel_nimbragl/window_renderer.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "nimbra/fonts.hpp"
#include "pictorel_nimbragl/vector_scene_painter.hpp"
#include "platform/process.hpp"
#include "support/stop.hpp"
#include "zindle/window_functions.hpp"

namespace pictorel_nimbragl {

WindowRenderer WindowRenderer::create_empty(nimbragl::WindowMetrics window) {
    return WindowRenderer(std::move(window));
}

WindowRenderer WindowRenderer::create(zindle::RenderingBackend& backend, std::uint32_t width,
                                      std::uint32_t height) {
    return create(
        backend, width, height,
        nimbragl::WindowMetrics{[] { return zindle::screen_size(); }, [] { return zindle::dpi_scale(); }});
}

WindowRenderer WindowRenderer::create(zindle::RenderingBackend& backend, std::uint32_t width,
                                      std::uint32_t height, nimbragl::WindowMetrics window) {
    WindowRenderer renderer = create_empty(std::move(window));
    renderer.resume(backend, width, height);
    return renderer;
}

// The members are assigned only once both the renderer and the atlas texture exist. The
// dereferences after each check rely on support::stop not returning. A later call replaces the
// renderer and context held so far.
void WindowRenderer::resume(zindle::RenderingBackend& backend, std::uint32_t width, std::uint32_t height) {
    auto gl = nimbragl::NimbraGlRenderer::create(backend);
    if (!gl) {
        support::stop("Failed to create nimbragl renderer: " + gl.error().debug_form());
    }
    nimbragl::BoundGlRenderer bound(*gl, backend, window_);
    const auto atlas = bound.create_texture(nimbra::TextureType::Rgba, nimbra::kAtlasSize, nimbra::kAtlasSize,
                                            nimbra::image_flags::Premultiplied, std::nullopt);
    if (!atlas) {
        support::stop("Failed to create nimbra context: " + atlas.error().debug_form());
    }
    gl_.emplace(std::move(*gl));
    context_.emplace(nimbra::NimbraFonts(*atlas));
    width_ = width;
    height_ = height;
}

void WindowRenderer::set_size(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    height_ = height;
}

nimbra::Status WindowRenderer::render_with_ctx(zindle::RenderingBackend& backend,
                                               const std::function<void(pictorel::ScenePainter&)>& paint) {
    if (!gl_) {
        support::stop("render_with_ctx called without renderer");
    }
    if (!context_) {
        support::stop("render_with_ctx called without nimbra context");
    }
    nimbragl::BoundGlRenderer bound(*gl_, backend, window_);
    context_->begin_frame(bound, std::nullopt);
    context_->set_shape_anti_alias(false);
    const bool statistics = platform::environment_variable("KORVANE_VANTOR_DRAW_LOG").has_value();
    // The painter lives for one frame, but caches_ belongs to the window renderer and carries over
    // to the next.
    VectorScenePainter painter(*context_, bound, caches_);
    paint(painter);
    painter.close_layers();
    if (statistics) {
        const PaintStatistics& s = painter.statistics();
        std::fputs(
            fmt::format("[nimbra-paint] fills={} fill={:.2f}ms strokes={} stroke={:.2f}ms glyph_runs={} "
                        "glyphs={} glyph={:.2f}ms\n",
                        s.fills, s.fill_time.count(), s.strokes, s.stroke_time.count(), s.glyph_runs,
                        s.glyphs, s.glyph_time.count())
                .c_str(),
            stderr);
    }
    // The flush runs even when painting failed. The painter's first error then wins, so a flush
    // error is returned only if painting had none.
    nimbra::Status flushed = bound.flush();
    if (painter.first_error()) {
        return tl::make_unexpected(*painter.first_error());
    }
    return flushed;
}

}  // namespace pictorel_nimbragl

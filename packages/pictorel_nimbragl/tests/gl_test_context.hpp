// An off-screen OpenGL 3.2 core context on the X server named by DISPLAY, with an RGBA8 frame buffer
// of 8 stencil bits and no multisampling, so drawn edges are exact. Tests and benchmarks only: the
// product's contexts come from the window layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace pixel_test {

class GlTestContext {
  public:
    // None when there is no X display or it offers no suitable configuration.
    static std::unique_ptr<GlTestContext> open(int width, int height);
    // Whether a display is named (the test scripts always start one, under Wine too): then a
    // context that cannot be opened is a fault of the run, not a reason to skip. On Windows itself
    // none is named, and a missing driver skips.
    static bool display_expected() {
        const char* name = std::getenv("DISPLAY");
        return name != nullptr && *name != '\0';
    }
    ~GlTestContext();

    zindle::RenderingBackend& backend() { return *backend_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Colour, depth and stencil of the whole frame buffer.
    void clear(float r, float g, float b) {
        backend_->begin_default_pass(zindle::PassAction::clear(zindle::ClearColor{r, g, b, 1.0f}, 1.0f, 0));
        backend_->end_render_pass();
    }
    // The frame buffer as RGBA rows, top row first.
    std::vector<std::uint8_t> read_pixels() {
        std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(width_) * height_ * 4);
        zindle::gl::glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        std::vector<std::uint8_t> out(bottom_up.size());
        const std::size_t row = static_cast<std::size_t>(width_) * 4;
        for (int y = 0; y < height_; ++y) {
            std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>((height_ - 1 - y) * row), row,
                        out.begin() + static_cast<std::ptrdiff_t>(y * row));
        }
        return out;
    }
    // Waits until the driver has drawn everything submitted.
    void finish() { zindle::gl::glFinish(); }

  private:
    struct Native;
    GlTestContext(std::unique_ptr<Native> native, int width, int height);

    std::unique_ptr<Native> native_;
    int width_;
    int height_;
    std::unique_ptr<zindle::RenderingBackend> backend_;
};

}  // namespace pixel_test

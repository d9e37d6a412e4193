// An off-screen OpenGL 3.2 core context on the X server named by DISPLAY, with an RGBA8 frame buffer
// of 8 stencil bits and no multisampling, so drawn edges are exact. Tests and benchmarks only: the
// product's contexts come from the window layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zindle/graphics/rendering_backend.hpp"

namespace pixel_test {

class GlTestContext {
  public:
    // None when there is no X display or it offers no suitable configuration.
    static std::unique_ptr<GlTestContext> open(int width, int height);
    // Whether a display is named (the test script always starts one): then a context that cannot
    // be opened is a fault of the run, not a reason to skip.
    static bool display_expected();
    ~GlTestContext();

    zindle::RenderingBackend& backend() { return *backend_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Colour, depth and stencil of the whole frame buffer.
    void clear(float r, float g, float b);
    // The frame buffer as RGBA rows, top row first.
    std::vector<std::uint8_t> read_pixels();
    // Waits until the driver has drawn everything submitted.
    void finish();

  private:
    struct Native;
    GlTestContext(std::unique_ptr<Native> native, int width, int height);

    std::unique_ptr<Native> native_;
    int width_;
    int height_;
    std::unique_ptr<zindle::RenderingBackend> backend_;
};

}  // namespace pixel_test

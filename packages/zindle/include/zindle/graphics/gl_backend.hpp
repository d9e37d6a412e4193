// Creation of the OpenGL rendering back end. The GL context must be current and the entry-point table
// installed; the framebuffer bound at creation is taken as the window's from then on.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "zindle/graphics/rendering_backend.hpp"

namespace zindle {

// The window's client size in pixels, asked whenever a pass targets the window itself.
using ScreenSizeSource = std::function<std::pair<float, float>()>;

std::unique_ptr<RenderingBackend> new_gl_backend(ScreenSizeSource screen_size);

// The back end of the window: passes without a target take the window's current client size.
std::unique_ptr<RenderingBackend> new_rendering_backend();

}  // namespace zindle

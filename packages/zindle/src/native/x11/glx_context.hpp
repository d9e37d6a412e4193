// The OpenGL context of the main window through GLX: the framebuffer configuration is chosen
// before the window exists (the window's visual comes from it), then a 3.2 core context is
// created, or a 2.1 one when the driver refuses 3.2.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string_view>

#include "gl_library.hpp"

namespace zindle::x11 {

struct GlxExtensions {
    PFNGLXCREATECONTEXTATTRIBSARBPROC CreateContextAttribsARB = nullptr;
    PFNGLXSWAPINTERVALEXTPROC SwapIntervalEXT = nullptr;
    int (*SwapIntervalMESA)(unsigned int) = nullptr;
    bool ARB_multisample = false;
    bool ARB_create_context = false;
    bool ARB_create_context_profile = false;
    bool EXT_swap_control = false;
    bool MESA_swap_control = false;
};

// A plain substring test, as extension strings are usually searched.
bool has_glx_extension(std::string_view extensions, std::string_view name);

// Nothing when the display offers no GLX 1.3 (a server without OpenGL): no window could draw there.
std::optional<GlxExtensions> glx_init(Display* display, int screen, const OpenGlLibrary& gl);

struct ChosenConfig {
    GLXFBConfig config = nullptr;
    XVisualInfo* visual = nullptr;  // owned by the caller (XFree)
};

ChosenConfig choose_fb_config(Display* display, int screen, const OpenGlLibrary& gl, const GlxExtensions& ext,
                              int sample_count);

struct GlxContext {
    GLXContext context = nullptr;
    bool swap_control = false;  // a swap interval was set
};

// Creates the context and makes it current on `window`.
GlxContext create_glx_context(Display* display, Window window, GLXFBConfig config, const OpenGlLibrary& gl,
                              const GlxExtensions& ext, int swap_interval);

}  // namespace zindle::x11

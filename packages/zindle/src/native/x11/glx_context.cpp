/*
 * Turns a display and a loaded GL table into a current context in three steps that build on each
 * other. glx_init checks the GLX version and gathers extension pointers and flags;
 * choose_fb_config filters the configurations and hands the survivors to choose_pixel_format;
 * create_glx_context tries its attribute lists, makes the result current and sets the swap
 * interval. The flags from the first step steer the other two. X errors raised during creation
 * land in last_x_error, which also selects the final failure message.
 */
#include "glx_context.hpp"

#include <GL/glxext.h>

#include <cstdio>
#include <vector>

#include "pixel_format.hpp"
#include "support/stop.hpp"

namespace zindle::x11 {

namespace {

// File-wide because an Xlib error handler receives no user pointer. It keeps the outcome of the
// latest create_with call, where 0 means no error.
int last_x_error = 0;

// Xlib's default handler ends the process on a protocol error; this one records the code, so a
// refused context can be retried. Xlib ignores the return value.
int remember_x_error(Display*, XErrorEvent* event) {
    last_x_error = event->error_code;
    return 0;
}

template <class Fn>
Fn proc(const OpenGlLibrary& gl, const char* name) {
    return reinterpret_cast<Fn>(gl.GetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

int config_attribute(Display* display, const OpenGlLibrary& gl, GLXFBConfig config, int attribute) {
    int value = 0;
    if (gl.GetFBConfigAttrib(display, config, attribute, &value) != Success) {
        support::stop("GLX: Failed to retrieve pixel format attribute");
    }
    return value;
}

GLXContext create_with(Display* display, GLXFBConfig config, const GlxExtensions& ext,
                       const int* attributes) {
    // Flushes earlier requests, so that their errors still go to the previous handler and are not
    // blamed on the context.
    XSync(display, False);
    last_x_error = 0;
    auto previous = XSetErrorHandler(&remember_x_error);
    GLXContext context = ext.CreateContextAttribsARB(display, config, nullptr, True, attributes);
    // Errors arrive asynchronously; without this round trip one could come after the old handler
    // is back, and the check below would still see 0.
    XSync(display, False);
    XSetErrorHandler(previous);
    return last_x_error == 0 ? context : nullptr;
}

}  // namespace

bool has_glx_extension(std::string_view extensions, std::string_view name) {
    return extensions.find(name) != std::string_view::npos;
}

std::optional<GlxExtensions> glx_init(Display* display, int screen, const OpenGlLibrary& gl) {
    int major = 0;
    int minor = 0;
    // Version 1.2 is turned away, 1.3 and 1.4 pass: the framebuffer configuration calls used below
    // entered GLX with 1.3.
    if (!gl.QueryVersion(display, &major, &minor) || (major == 1 && minor < 3)) {
        return std::nullopt;
    }
    GlxExtensions ext;
    // glXGetProcAddressARB can return a non-null pointer even for a function the driver does not
    // support, so these pointers are used only together with the extension flags set below.
    ext.CreateContextAttribsARB = proc<PFNGLXCREATECONTEXTATTRIBSARBPROC>(gl, "glXCreateContextAttribsARB");
    ext.SwapIntervalEXT = proc<PFNGLXSWAPINTERVALEXTPROC>(gl, "glXSwapIntervalEXT");
    ext.SwapIntervalMESA = proc<int (*)(unsigned int)>(gl, "glXSwapIntervalMESA");
    const char* raw = gl.QueryExtensionsString(display, screen);
    const std::string_view extensions = raw ? raw : "";
    ext.ARB_multisample = has_glx_extension(extensions, "GLX_ARB_multisample");
    ext.ARB_create_context = has_glx_extension(extensions, "GLX_ARB_create_context");
    ext.ARB_create_context_profile = has_glx_extension(extensions, "GLX_ARB_create_context_profile");
    ext.EXT_swap_control = has_glx_extension(extensions, "GLX_EXT_swap_control");
    ext.MESA_swap_control = has_glx_extension(extensions, "GLX_MESA_swap_control");
    return ext;
}

ChosenConfig choose_fb_config(Display* display, int screen, const OpenGlLibrary& gl, const GlxExtensions& ext,
                              int sample_count) {
    int count = 0;
    GLXFBConfig* configs = gl.GetFBConfigs(display, screen, &count);
    if (configs == nullptr || count <= 0) {
        support::stop("GLX: Failed to retrieve pixel format attribute");
    }
    std::vector<PixelFormatCandidate> candidates;
    candidates.reserve(static_cast<std::size_t>(count));
    const int default_depth = DefaultDepth(display, screen);
    for (int i = 0; i < count; ++i) {
        GLXFBConfig config = configs[i];
        // Drawable type and render type are bit masks, hence the bit tests; the other two
        // attributes are single values.
        if ((config_attribute(display, gl, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) == 0 ||
            (config_attribute(display, gl, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT) == 0 ||
            config_attribute(display, gl, config, GLX_X_RENDERABLE) == 0 ||
            config_attribute(display, gl, config, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG) {
            continue;
        }
        // Only visuals of the screen's own depth: a 32-bit visual would let a compositor show
        // the desktop through wherever the frame's alpha is below 1.
        XVisualInfo* visual = gl.GetVisualFromFBConfig(display, config);
        const bool plain_visual = visual != nullptr && visual->depth == default_depth;
        if (visual != nullptr) {
            XFree(visual);
        }
        if (!plain_visual) {
            continue;
        }
        PixelFormatCandidate c;
        c.red_bits = config_attribute(display, gl, config, GLX_RED_SIZE);
        c.green_bits = config_attribute(display, gl, config, GLX_GREEN_SIZE);
        c.blue_bits = config_attribute(display, gl, config, GLX_BLUE_SIZE);
        c.alpha_bits = config_attribute(display, gl, config, GLX_ALPHA_SIZE);
        c.depth_bits = config_attribute(display, gl, config, GLX_DEPTH_SIZE);
        c.stencil_bits = config_attribute(display, gl, config, GLX_STENCIL_SIZE);
        c.double_buffered = config_attribute(display, gl, config, GLX_DOUBLEBUFFER) != 0;
        if (ext.ARB_multisample) {
            c.samples = config_attribute(display, gl, config, GLX_SAMPLES);
        }
        // An index into configs, not into candidates: if entries 0 and 1 were skipped, the first
        // candidate carries 2, and choosing it takes configs[2].
        c.format = i;
        candidates.push_back(c);
    }
    if (candidates.empty()) {
        support::stop("GLX: no framebuffer configuration can draw to a window");
    }
    const auto choice = choose_pixel_format(candidates, sample_count);
    if (!choice) {
        support::stop("GLX: Didn't find matching pixel format.");
    }
    ChosenConfig chosen;
    chosen.config = configs[choice->format];
    // Frees only the array; the handle copied out above belongs to the display and stays valid.
    XFree(configs);
    // Fetched anew because the loop freed each visual it looked at; this one passes to the caller.
    chosen.visual = gl.GetVisualFromFBConfig(display, chosen.config);
    if (chosen.visual == nullptr) {
        support::stop("GLX: Failed to retrieve PFD for selected pixel format!");
    }
    return chosen;
}

GlxContext create_glx_context(Display* display, Window window, GLXFBConfig config, const OpenGlLibrary& gl,
                              const GlxExtensions& ext, int swap_interval) {
    if (!ext.ARB_create_context) {
        support::stop("GLX: ARB_create_context required!\n");
    }
    if (!ext.ARB_create_context_profile) {
        support::stop("GLX: ARB_create_context_profile required!");
    }
    if (ext.CreateContextAttribsARB == nullptr) {
        support::stop("GLX: glXCreateContextAttribsARB is not available");
    }
    const int core[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                        3,
                        GLX_CONTEXT_MINOR_VERSION_ARB,
                        2,
                        GLX_CONTEXT_FLAGS_ARB,
                        GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                        GLX_CONTEXT_PROFILE_MASK_ARB,
                        GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                        None};
    GLXContext context = create_with(display, config, ext, core);
    if (context == nullptr) {
        std::fputs("GLX: failed to create 3.2 context, trying 2.1\n", stderr);
        // No profile mask here, since profiles exist only from OpenGL 3.2 on.
        const int legacy[] = {
            GLX_CONTEXT_MAJOR_VERSION_ARB, 2,   GLX_CONTEXT_MINOR_VERSION_ARB, 1, GLX_CONTEXT_FLAGS_ARB,
            GLX_CONTEXT_DEBUG_BIT_ARB,     None};
        context = create_with(display, config, ext, legacy);
    }
    if (context == nullptr) {
        // GLX error codes are relative to a base the server assigns: with a base of 150,
        // GLXBadFBConfig arrives as 159 and GLXBadProfileARB as 163. BadMatch is a core X error
        // and is compared directly. The code examined is that of the 2.1 attempt, as create_with
        // clears the earlier one.
        int opcode = 0;
        int event_base = 0;
        int error_base = 0;
        XQueryExtension(display, "GLX", &opcode, &event_base, &error_base);
        constexpr int bad_fb_config = 9;  // GLXBadFBConfig
        constexpr int bad_profile = 13;   // GLXBadProfileARB
        if (last_x_error == BadMatch) {
            support::stop("GLX: The share context is not compatible with the requested context");
        } else if (last_x_error == error_base + bad_fb_config) {
            support::stop("GLX: Driver does not support OpenGL version 3.3");
        } else if (last_x_error == error_base + bad_profile) {
            support::stop("GLX: Driver does not support the requested OpenGL profile");
        }
        support::stop("GLX: Failed to create OpenGL context");
    }
    // Has to come before the swap interval: the MESA function takes no drawable and acts on the
    // current context.
    gl.MakeCurrent(display, window, context);
    GlxContext result{context, false};
    if (ext.EXT_swap_control && ext.SwapIntervalEXT != nullptr) {
        ext.SwapIntervalEXT(display, window, swap_interval);
        result.swap_control = true;
    } else if (ext.MESA_swap_control && ext.SwapIntervalMESA != nullptr) {
        ext.SwapIntervalMESA(static_cast<unsigned int>(swap_interval));
        result.swap_control = true;
    }
    return result;
}

}  // namespace zindle::x11

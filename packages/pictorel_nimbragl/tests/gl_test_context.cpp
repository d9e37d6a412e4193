// X11 and GLX stay in this file: their macros (None, Always, ...) clash with ordinary names elsewhere.
#include "gl_test_context.hpp"

#include <GL/glx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/graphics/gl_backend.hpp"

namespace pixel_test {

struct GlTestContext::Native {
    Display* display = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
};

GlTestContext::GlTestContext(std::unique_ptr<Native> native, int width, int height)
    : native_(std::move(native)), width_(width), height_(height) {}

std::unique_ptr<GlTestContext> GlTestContext::open(int width, int height) {
    // A busy X server sometimes refuses a connection for a moment: try for about a second.
    Display* display = nullptr;
    const bool named = std::getenv("DISPLAY") != nullptr;
    for (int attempt = 0; attempt < (named ? 20 : 1) && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!display) {
        return nullptr;
    }
    // Double-buffered like the launcher's window: drawing goes to the back buffer, so a flush hands
    // work to the driver without copying the buffer out. Single-buffered only if nothing else exists.
    int count = 0;
    GLXFBConfig* configs = nullptr;
    for (const int double_buffer : {True, False}) {
        const int attributes[] = {GLX_DRAWABLE_TYPE,
                                  GLX_PBUFFER_BIT,
                                  GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT,
                                  GLX_RED_SIZE,
                                  8,
                                  GLX_GREEN_SIZE,
                                  8,
                                  GLX_BLUE_SIZE,
                                  8,
                                  GLX_ALPHA_SIZE,
                                  8,
                                  GLX_DEPTH_SIZE,
                                  16,
                                  GLX_STENCIL_SIZE,
                                  8,
                                  GLX_SAMPLE_BUFFERS,
                                  0,
                                  GLX_DOUBLEBUFFER,
                                  double_buffer,
                                  None};
        configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (configs && count > 0) {
            break;
        }
        if (configs) {
            XFree(configs);
            configs = nullptr;
        }
    }
    using CreateContext = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const auto create_context = reinterpret_cast<CreateContext>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!configs || count == 0 || !create_context) {
        XCloseDisplay(display);
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->display = display;
    const int size[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
    native->pbuffer = glXCreatePbuffer(display, configs[0], size);
    const int version[] = {
        GLX_CONTEXT_MAJOR_VERSION_ARB,    3,   GLX_CONTEXT_MINOR_VERSION_ARB, 2, GLX_CONTEXT_PROFILE_MASK_ARB,
        GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    native->context = create_context(display, configs[0], nullptr, True, version);
    XFree(configs);
    if (!native->context ||
        !glXMakeContextCurrent(display, native->pbuffer, native->pbuffer, native->context)) {
        if (native->pbuffer) {
            glXDestroyPbuffer(display, native->pbuffer);
        }
        XCloseDisplay(display);
        return nullptr;
    }
    // Mesa's software driver copies a pbuffer out through shared-memory images when it finishes or
    // releases it, and the server refuses those copies for pbuffers. Nothing is shown from a pbuffer,
    // so such refusals are ignored while the context lives; the frame buffer itself is unaffected.
    XSetErrorHandler(
        [](Display*, XErrorEvent* error) { return error->error_code == BadMatch ? 0 : (std::abort(), 0); });
    zindle::gl::set_gl_entry_points(zindle::gl::load_gl_entry_points([](const char* name) {
        return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
    }));
    auto out = std::unique_ptr<GlTestContext>(new GlTestContext(std::move(native), width, height));
    out->backend_ = zindle::new_gl_backend([width, height] {
        return std::pair{static_cast<float>(width), static_cast<float>(height)};
    });
    return out;
}

GlTestContext::~GlTestContext() {
    backend_.reset();
    glXMakeContextCurrent(native_->display, None, None, nullptr);
    glXDestroyContext(native_->display, native_->context);
    glXDestroyPbuffer(native_->display, native_->pbuffer);
    XSync(native_->display, False);
    XSetErrorHandler(nullptr);
    XCloseDisplay(native_->display);
}

}  // namespace pixel_test

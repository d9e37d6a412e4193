// WGL stays in this file, as GLX stays in the X display's one: an off-screen pbuffer, made through a
// hidden window whose first context only serves to reach the WGL extensions.
#include "../gl_test_context.hpp"

#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <utility>

#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/graphics/gl_backend.hpp"

namespace pixel_test {

namespace {

constexpr wchar_t kWindowClass[] = L"KorvaneGlTestContext";

template <class Fn>
Fn wgl_proc(const char* name) {
    // wglGetProcAddress answers only while a context is current, so open() looks these names up
    // between making the helper current and deleting it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::wglGetProcAddress(name)));
}

// Core entry points come from wglGetProcAddress, those of OpenGL 1.1 from the library itself.
void* gl_proc(const char* name) {
    void* address = reinterpret_cast<void*>(::wglGetProcAddress(name));
    const auto value = reinterpret_cast<std::intptr_t>(address);
    // A failed lookup may come back as -1, 1, 2 or 3 as well as null, and the signed cast lets one
    // range test catch them all. An OpenGL 1.1 name such as glClear typically gives 0 here and is
    // then found in opengl32.dll.
    if (value >= -1 && value <= 3) {
        address = reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"opengl32.dll"), name));
    }
    return address;
}

}  // namespace

// Owns the handles as open() collects them. Each starts null, so an early return at any step frees
// just what exists by then.
struct GlTestContext::Native {
    HWND window = nullptr;
    HDC window_dc = nullptr;
    HPBUFFERARB pbuffer = nullptr;
    HDC pbuffer_dc = nullptr;
    HGLRC context = nullptr;
    // Both release functions are kept from setup because the destructor first drops the current
    // context, after which they could no longer be looked up.
    PFNWGLRELEASEPBUFFERDCARBPROC release_pbuffer_dc = nullptr;
    PFNWGLDESTROYPBUFFERARBPROC destroy_pbuffer = nullptr;

    // Teardown runs against the order of creation: the context goes before the device context it
    // draws to, the pbuffer's device context before the pbuffer, and the window last.
    ~Native() {
        ::wglMakeCurrent(nullptr, nullptr);
        if (context) {
            ::wglDeleteContext(context);
        }
        // A pbuffer or its device context exists only if every extension function was found, so
        // neither pointer called here can be null.
        if (pbuffer_dc) {
            release_pbuffer_dc(pbuffer, pbuffer_dc);
        }
        if (pbuffer) {
            destroy_pbuffer(pbuffer);
        }
        if (window_dc) {
            ::ReleaseDC(window, window_dc);
        }
        if (window) {
            ::DestroyWindow(window);
        }
    }
};

GlTestContext::GlTestContext(std::unique_ptr<Native> native, int width, int height)
    : native_(std::move(native)), width_(width), height_(height) {}

// Returns null when a checked step fails. On success the new context stays current on the calling
// thread.
std::unique_ptr<GlTestContext> GlTestContext::open(int width, int height) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    // Gives the window a device context of its own, which keeps its pixel format for as long as
    // the helper needs it.
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassW(&window_class);  // fails harmlessly when an earlier context registered it

    auto native = std::make_unique<Native>();
    native->window = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr,
                                       nullptr, instance, nullptr);
    if (!native->window) {
        return nullptr;
    }
    native->window_dc = ::GetDC(native->window);
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    const int helper_format = ::ChoosePixelFormat(native->window_dc, &descriptor);
    // A window's pixel format can be set only once and must be set before wglCreateContext. The
    // format the tests draw with is therefore chosen later, for the pbuffer.
    if (helper_format == 0 || !::SetPixelFormat(native->window_dc, helper_format, &descriptor)) {
        return nullptr;
    }
    // Native does not own the helper, so the failure path below and the common path after the
    // pbuffer setup each delete it by hand.
    const HGLRC helper = ::wglCreateContext(native->window_dc);
    if (!helper || !::wglMakeCurrent(native->window_dc, helper)) {
        if (helper) {
            ::wglDeleteContext(helper);
        }
        return nullptr;
    }
    const auto choose_format = wgl_proc<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    const auto create_pbuffer = wgl_proc<PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
    const auto pbuffer_dc = wgl_proc<PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
    const auto create_context = wgl_proc<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    native->release_pbuffer_dc = wgl_proc<PFNWGLRELEASEPBUFFERDCARBPROC>("wglReleasePbufferDCARB");
    native->destroy_pbuffer = wgl_proc<PFNWGLDESTROYPBUFFERARBPROC>("wglDestroyPbufferARB");
    // A missing extension does not return here: format then stays 0, the later steps are skipped,
    // and control still reaches the helper's deletion.
    const bool have_all = choose_format && create_pbuffer && pbuffer_dc && create_context &&
                          native->release_pbuffer_dc && native->destroy_pbuffer;

    // Double-buffered like the launcher's window, single-buffered only if nothing else exists.
    int format = 0;
    for (const int double_buffer : {1, 0}) {
        const int attributes[] = {WGL_DRAW_TO_PBUFFER_ARB,
                                  1,
                                  WGL_SUPPORT_OPENGL_ARB,
                                  1,
                                  WGL_PIXEL_TYPE_ARB,
                                  WGL_TYPE_RGBA_ARB,
                                  WGL_RED_BITS_ARB,
                                  8,
                                  WGL_GREEN_BITS_ARB,
                                  8,
                                  WGL_BLUE_BITS_ARB,
                                  8,
                                  WGL_ALPHA_BITS_ARB,
                                  8,
                                  WGL_DEPTH_BITS_ARB,
                                  16,
                                  WGL_STENCIL_BITS_ARB,
                                  8,
                                  WGL_SAMPLE_BUFFERS_ARB,
                                  0,
                                  WGL_DOUBLE_BUFFER_ARB,
                                  double_buffer,
                                  0};
        UINT count = 0;
        // The call can succeed with no match, so count is checked too. With no double-buffered
        // format, the first pass ends with format 0 and the second asks again with 0 for double
        // buffering.
        if (have_all && choose_format(native->window_dc, attributes, nullptr, 1, &format, &count) &&
            count > 0) {
            break;
        }
        format = 0;
    }
    if (format != 0) {
        // Holds just the terminator, meaning no optional pbuffer attributes.
        const int size[] = {0};
        native->pbuffer = create_pbuffer(native->window_dc, format, width, height, size);
    }
    if (native->pbuffer) {
        native->pbuffer_dc = pbuffer_dc(native->pbuffer);
    }
    if (native->pbuffer_dc) {
        // Name and value pairs ended by 0, asking for a 3.2 core profile. The null argument below
        // means that no objects are shared with another context.
        const int version[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                               3,
                               WGL_CONTEXT_MINOR_VERSION_ARB,
                               2,
                               WGL_CONTEXT_PROFILE_MASK_ARB,
                               WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                               0};
        native->context = create_context(native->pbuffer_dc, nullptr, version);
    }
    ::wglMakeCurrent(nullptr, nullptr);
    ::wglDeleteContext(helper);
    // Also catches the skipped steps above, since each of them leaves context null.
    if (!native->context || !::wglMakeCurrent(native->pbuffer_dc, native->context)) {
        return nullptr;
    }
    // Must follow wglMakeCurrent, because gl_proc asks the driver through the current context, and
    // must come before the backend is built.
    zindle::gl::set_gl_entry_points(zindle::gl::load_gl_entry_points(gl_proc));
    auto out = std::unique_ptr<GlTestContext>(new GlTestContext(std::move(native), width, height));
    // The size is captured by value, since the callback may be called after open() has returned. A
    // 640 by 480 context reports 640.0f and 480.0f.
    out->backend_ = zindle::new_gl_backend([width, height] {
        return std::pair{static_cast<float>(width), static_cast<float>(height)};
    });
    return out;
}

GlTestContext::~GlTestContext() {
    // Drops the backend before the members are destroyed, while native_ still holds the context
    // that its GL objects belong to.
    backend_.reset();
}

}  // namespace pixel_test

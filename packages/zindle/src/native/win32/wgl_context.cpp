/*
 * Finds the WGL functions, probes the driver's extensions and builds the main window's context.
 * The calls depend on each other: load_opengl32 fills the table that the rest call through,
 * wgl_init needs it to make a dummy context, and wgl_create_context needs the extensions found
 * there. Apart from a missing opengl32.dll or a single unknown GL name, which are reported to the
 * caller, a failed check goes to support::stop with a message naming the step.
 */
#include "wgl_context.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "pixel_format.hpp"
#include "support/stop.hpp"

namespace zindle::win32 {

namespace {

// Reads an export of the DLL itself, which works without a context, unlike wgl_proc below. The
// slot's own type decides the cast.
template <class Fn>
void take_symbol(HMODULE module, const char* name, Fn& slot) {
    FARPROC address = ::GetProcAddress(module, name);
    if (address == nullptr) {
        support::stop(std::string("opengl32.dll has no ") + name);
    }
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

// Asks the driver, so a context must be current. The result may be null; wrap it in `required`
// where the function is about to be called.
template <class Fn>
Fn wgl_proc(const OpenGlLibrary& gl, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(gl.GetProcAddress(name)));
}

template <class Fn>
Fn required(Fn fn, const char* name) {
    if (fn == nullptr) {
        support::stop(std::string("WGL: ") + name + " is not available");
    }
    return fn;
}

// Reads one attribute of one format on layer plane 0, the main plane. One driver call per value
// keeps the callers simple.
int pixel_format_attribute(const WglExtensions& ext, HDC dc, int format, int attribute) {
    int value = 0;
    if (!ext.GetPixelFormatAttribivARB(dc, format, 0, 1, &attribute, &value)) {
        support::stop("WGL: Failed to retrieve pixel format attribute");
    }
    return value;
}

}  // namespace

std::optional<OpenGlLibrary> load_opengl32() {
    HMODULE module = ::LoadLibraryA("opengl32.dll");
    if (module == nullptr) {
        return std::nullopt;
    }
    OpenGlLibrary library;
    library.module = module;
    take_symbol(module, "wglCreateContext", library.CreateContext);
    take_symbol(module, "wglDeleteContext", library.DeleteContext);
    take_symbol(module, "wglGetProcAddress", library.GetProcAddress);
    take_symbol(module, "wglGetCurrentDC", library.GetCurrentDC);
    take_symbol(module, "wglMakeCurrent", library.MakeCurrent);
    return library;
}

// wglGetProcAddress answers null for the OpenGL 1.1 functions, which opengl32.dll exports itself,
// hence the second lookup.
void* load_gl_function(const OpenGlLibrary& library, const char* name) {
    void* address = reinterpret_cast<void*>(library.GetProcAddress(name));
    if (address == nullptr) {
        address = reinterpret_cast<void*>(::GetProcAddress(library.module, name));
    }
    if (address == nullptr) {
        std::fprintf(stderr, "Load GL func \"%s\" failed.\n", name);
    }
    return address;
}

// A miss in the EXT string is not final, since the ARB string may still list the name. The ARB
// form takes a DC, so a context has to be current when this runs.
bool has_wgl_extension(const WglExtensions& ext, const OpenGlLibrary& gl, std::string_view name) {
    if (ext.GetExtensionsStringEXT != nullptr) {
        const char* extensions = ext.GetExtensionsStringEXT();
        if (extensions != nullptr && std::string_view(extensions).find(name) != std::string_view::npos) {
            return true;
        }
    }
    if (ext.GetExtensionsStringARB != nullptr) {
        const char* extensions = ext.GetExtensionsStringARB(gl.GetCurrentDC());
        if (extensions != nullptr) {
            return std::string_view(extensions).find(name) != std::string_view::npos;
        }
    }
    return false;
}

// The extension functions can be looked up only while some context is current, yet the main
// context needs them for its own creation. A plain context on the helper window breaks that
// circle.
WglExtensions wgl_init(HDC helper_dc, const OpenGlLibrary& gl) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    if (!::SetPixelFormat(helper_dc, ::ChoosePixelFormat(helper_dc, &pfd), &pfd)) {
        support::stop("WGL: failed to set pixel format for dummy context");
    }
    HGLRC dummy = gl.CreateContext(helper_dc);
    if (dummy == nullptr) {
        support::stop("WGL: Failed to create dummy context");
    }
    if (!gl.MakeCurrent(helper_dc, dummy)) {
        support::stop("WGL: Failed to make context current");
    }
    // From here the dummy context is current, and the order matters: has_wgl_extension reads the
    // two string functions, so they are filled in before the flags are computed.
    WglExtensions ext;
    ext.GetExtensionsStringEXT = wgl_proc<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(gl, "wglGetExtensionsStringEXT");
    ext.GetExtensionsStringARB = wgl_proc<PFNWGLGETEXTENSIONSSTRINGARBPROC>(gl, "wglGetExtensionsStringARB");
    ext.CreateContextAttribsARB =
        wgl_proc<PFNWGLCREATECONTEXTATTRIBSARBPROC>(gl, "wglCreateContextAttribsARB");
    ext.SwapIntervalEXT = wgl_proc<PFNWGLSWAPINTERVALEXTPROC>(gl, "wglSwapIntervalEXT");
    ext.GetPixelFormatAttribivARB =
        wgl_proc<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(gl, "wglGetPixelFormatAttribivARB");
    ext.ARB_multisample = has_wgl_extension(ext, gl, "WGL_ARB_multisample");
    ext.ARB_create_context = has_wgl_extension(ext, gl, "WGL_ARB_create_context");
    ext.ARB_create_context_profile = has_wgl_extension(ext, gl, "WGL_ARB_create_context_profile");
    ext.EXT_swap_control = has_wgl_extension(ext, gl, "WGL_EXT_swap_control");
    ext.ARB_pixel_format = has_wgl_extension(ext, gl, "WGL_ARB_pixel_format");
    if (!ext.ARB_pixel_format) {
        support::stop("WGL_ARB_pixel_format is required");
    }
    // wglDeleteContext also makes the context non-current if it is current on this thread, so no
    // separate release is needed. The function pointers are kept for the main window.
    gl.DeleteContext(dummy);
    return ext;
}

// Codes outside the three listed ones get the general text.
const char* context_failure_text(DWORD last_error) {
    switch (last_error) {
        case 0xC0072054:
            return "WGL: The share context is not compatible with the requested context";
        case 0xC0072095:
            return "WGL: Driver does not support OpenGL version 3.3";
        case 0xC0072096:
            return "WGL: Driver does not support the requested OpenGL profile";
        default:
            return "WGL: Failed to create OpenGL context";
    }
}

// The pixel format must be set on `dc` before any context can be created for it, and it cannot be
// changed afterwards, so the choice is made once, from all usable formats.
WglContext wgl_create_context(const WglExtensions& ext, const OpenGlLibrary& gl, HDC dc, int sample_count,
                              int swap_interval) {
    required(ext.GetPixelFormatAttribivARB, "wglGetPixelFormatAttribivARB");
    // For this attribute the driver ignores the format index; 1 is just a valid value to pass.
    const int count = pixel_format_attribute(ext, dc, 1, WGL_NUMBER_PIXEL_FORMATS_ARB);
    std::vector<PixelFormatCandidate> candidates;
    candidates.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    // Pixel formats are numbered from 1 to `count` inclusive.
    for (int n = 1; n <= count; ++n) {
        // Formats without OpenGL, window drawing, RGBA pixels or hardware acceleration never
        // become candidates, so the scoring need not know about them.
        if (pixel_format_attribute(ext, dc, n, WGL_SUPPORT_OPENGL_ARB) == 0 ||
            pixel_format_attribute(ext, dc, n, WGL_DRAW_TO_WINDOW_ARB) == 0 ||
            pixel_format_attribute(ext, dc, n, WGL_PIXEL_TYPE_ARB) != WGL_TYPE_RGBA_ARB ||
            pixel_format_attribute(ext, dc, n, WGL_ACCELERATION_ARB) == WGL_NO_ACCELERATION_ARB) {
            continue;
        }
        PixelFormatCandidate c;
        c.red_bits = pixel_format_attribute(ext, dc, n, WGL_RED_BITS_ARB);
        c.green_bits = pixel_format_attribute(ext, dc, n, WGL_GREEN_BITS_ARB);
        c.blue_bits = pixel_format_attribute(ext, dc, n, WGL_BLUE_BITS_ARB);
        c.alpha_bits = pixel_format_attribute(ext, dc, n, WGL_ALPHA_BITS_ARB);
        c.depth_bits = pixel_format_attribute(ext, dc, n, WGL_DEPTH_BITS_ARB);
        c.stencil_bits = pixel_format_attribute(ext, dc, n, WGL_STENCIL_BITS_ARB);
        c.double_buffered = pixel_format_attribute(ext, dc, n, WGL_DOUBLE_BUFFER_ARB) != 0;
        // The sample attribute belongs to the multisample extension; without it `samples` keeps
        // its default.
        if (ext.ARB_multisample) {
            c.samples = pixel_format_attribute(ext, dc, n, WGL_SAMPLES_ARB);
        }
        // The index has to travel with the candidate: skipped formats make its position in the
        // vector differ from its format number.
        c.format = n;
        candidates.push_back(c);
    }
    if (candidates.empty()) {
        support::stop("WGL: no accelerated RGBA pixel format can draw to a window");
    }
    const auto choice = choose_pixel_format(candidates, sample_count);
    if (!choice) {
        support::stop("WGL: Didn't find matching pixel format.");
    }
    // SetPixelFormat wants a descriptor along with the index, so Windows fills one in for the
    // chosen format.
    PIXELFORMATDESCRIPTOR pfd{};
    if (::DescribePixelFormat(dc, choice->format, sizeof pfd, &pfd) == 0) {
        support::stop("WGL: Failed to retrieve PFD for selected pixel format!");
    }
    if (!::SetPixelFormat(dc, choice->format, &pfd)) {
        support::stop("WGL: Failed to set selected pixel format!");
    }
    if (!ext.ARB_create_context) {
        support::stop("WGL: ARB_create_context required!\n");
    }
    if (!ext.ARB_create_context_profile) {
        support::stop("WGL: ARB_create_context_profile required!");
    }
    const auto create = required(ext.CreateContextAttribsARB, "wglCreateContextAttribsARB");
    // Attribute names and values alternate, and a single 0 ends the list.
    const int core[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                        3,
                        WGL_CONTEXT_MINOR_VERSION_ARB,
                        2,
                        WGL_CONTEXT_FLAGS_ARB,
                        WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                        WGL_CONTEXT_PROFILE_MASK_ARB,
                        WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                        0};
    HGLRC context = create(dc, nullptr, core);
    if (context == nullptr) {
        std::fputs("WGL: failed to create 3.2 context, trying 2.1\n", stderr);
        // The second attempt names no profile, because profiles exist only from version 3.2 on.
        const int legacy[] = {
            WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_MINOR_VERSION_ARB, 1, WGL_CONTEXT_FLAGS_ARB,
            WGL_CONTEXT_DEBUG_BIT_ARB,     0};
        context = create(dc, nullptr, legacy);
    }
    // The error code read here belongs to the 2.1 attempt, the last one made.
    if (context == nullptr) {
        support::stop(context_failure_text(::GetLastError()));
    }
    gl.MakeCurrent(dc, context);
    WglContext result{context, false};
    // The interval applies to the current context, so it is set only after MakeCurrent. An
    // interval of 1 waits for one vertical refresh per swap, 0 for none.
    if (ext.EXT_swap_control) {
        required(ext.SwapIntervalEXT, "wglSwapIntervalEXT")(swap_interval);
        result.swap_control = true;
    }
    return result;
}

}  // namespace zindle::win32

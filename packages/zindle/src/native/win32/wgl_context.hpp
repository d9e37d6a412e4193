// The OpenGL context of the main window through WGL: opengl32.dll is opened by name, a throw-away
// context on the hidden helper window reveals the WGL extensions, then every accelerated RGBA
// format of the main window is scored and a 3.2 core context is created, or a 2.1 one when the
// driver refuses 3.2.
#pragma once

#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <optional>
#include <string_view>

namespace zindle::win32 {

// opengl32.dll and the five WGL functions taken from it; freeing the library is the owner's.
struct OpenGlLibrary {
    decltype(&::wglCreateContext) CreateContext = nullptr;
    decltype(&::wglDeleteContext) DeleteContext = nullptr;
    decltype(&::wglGetProcAddress) GetProcAddress = nullptr;
    decltype(&::wglGetCurrentDC) GetCurrentDC = nullptr;
    decltype(&::wglMakeCurrent) MakeCurrent = nullptr;
    HMODULE module = nullptr;
};

// Nothing when the library cannot be opened; a library without one of the functions stops.
std::optional<OpenGlLibrary> load_opengl32();

// A GL or WGL function by name: the driver's lookup first, then the library's exports. Writes a
// line and answers null when neither knows the name.
void* load_gl_function(const OpenGlLibrary& library, const char* name);

struct WglExtensions {
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC GetPixelFormatAttribivARB = nullptr;
    PFNWGLGETEXTENSIONSSTRINGEXTPROC GetExtensionsStringEXT = nullptr;
    PFNWGLGETEXTENSIONSSTRINGARBPROC GetExtensionsStringARB = nullptr;
    PFNWGLCREATECONTEXTATTRIBSARBPROC CreateContextAttribsARB = nullptr;
    PFNWGLSWAPINTERVALEXTPROC SwapIntervalEXT = nullptr;
    bool ARB_multisample = false;
    bool ARB_create_context = false;
    bool ARB_create_context_profile = false;
    bool EXT_swap_control = false;
    bool ARB_pixel_format = false;
};

// Discovers the extensions through a dummy context on `helper_dc`; stops without
// WGL_ARB_pixel_format.
WglExtensions wgl_init(HDC helper_dc, const OpenGlLibrary& gl);

// A plain substring search of the current context's extension strings, EXT form first.
bool has_wgl_extension(const WglExtensions& ext, const OpenGlLibrary& gl, std::string_view name);

struct WglContext {
    HGLRC context = nullptr;
    bool swap_control = false;  // a swap interval was set
};

// Chooses and sets the pixel format of `dc`, creates the context and makes it current on `dc`.
WglContext wgl_create_context(const WglExtensions& ext, const OpenGlLibrary& gl, HDC dc, int sample_count,
                              int swap_interval);

// The stop message for a context creation that failed with `last_error`.
const char* context_failure_text(DWORD last_error);

}  // namespace zindle::win32

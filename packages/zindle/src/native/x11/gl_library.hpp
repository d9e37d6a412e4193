// libGL.so.1, opened by name at start-up, and the GLX functions the window layer needs from it.
#pragma once

#include <GL/glx.h>

#include <optional>

namespace zindle::x11 {

struct OpenGlLibrary {
    OpenGlLibrary() = default;
    OpenGlLibrary(const OpenGlLibrary&) = delete;
    OpenGlLibrary& operator=(const OpenGlLibrary&) = delete;
    OpenGlLibrary(OpenGlLibrary&&) = default;

    decltype(&::glXGetProcAddressARB) GetProcAddress = nullptr;
    decltype(&::glXQueryVersion) QueryVersion = nullptr;
    decltype(&::glXQueryExtensionsString) QueryExtensionsString = nullptr;
    decltype(&::glXGetFBConfigs) GetFBConfigs = nullptr;
    decltype(&::glXGetFBConfigAttrib) GetFBConfigAttrib = nullptr;
    decltype(&::glXGetVisualFromFBConfig) GetVisualFromFBConfig = nullptr;
    decltype(&::glXMakeCurrent) MakeCurrent = nullptr;
    decltype(&::glXDestroyContext) DestroyContext = nullptr;
    decltype(&::glXSwapBuffers) SwapBuffers = nullptr;
    void* module = nullptr;
};

// Nothing when the library cannot be opened; a library without one of the functions stops.
std::optional<OpenGlLibrary> load_opengl_library();

// A GL or GLX function by name: the driver's lookup first, then the library's exports. Writes a
// line and answers null when neither knows the name.
void* load_gl_function(const OpenGlLibrary& library, const char* name);

}  // namespace zindle::x11

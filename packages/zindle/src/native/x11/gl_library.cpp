/*
 * Opens the GL library at run time and fills a table with its GLX entry points; later lookups by
 * name go through that table and the module handle kept in it.
 */
#include "gl_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "support/stop.hpp"

namespace zindle::x11 {

namespace {

// Fn is deduced from the slot, so the cast follows the type declared in the table.
template <class Fn>
void take_symbol(void* module, const char* name, Fn& slot) {
    void* address = dlsym(module, name);
    if (address == nullptr) {
        support::stop(std::string("libGL.so.1 has no ") + name);
    }
    slot = reinterpret_cast<Fn>(address);
}

}  // namespace

std::optional<OpenGlLibrary> load_opengl_library() {
    // RTLD_NOW resolves the library's undefined symbols here, so a broken installation gives a
    // null module now instead of failing inside a later call.
    void* module = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return std::nullopt;
    }
    OpenGlLibrary library;
    // The handle stays open, since the pointers taken below are valid only while the module is
    // loaded.
    library.module = module;
    take_symbol(module, "glXGetProcAddressARB", library.GetProcAddress);
    take_symbol(module, "glXQueryVersion", library.QueryVersion);
    take_symbol(module, "glXQueryExtensionsString", library.QueryExtensionsString);
    take_symbol(module, "glXGetFBConfigs", library.GetFBConfigs);
    take_symbol(module, "glXGetFBConfigAttrib", library.GetFBConfigAttrib);
    take_symbol(module, "glXGetVisualFromFBConfig", library.GetVisualFromFBConfig);
    take_symbol(module, "glXMakeCurrent", library.MakeCurrent);
    take_symbol(module, "glXDestroyContext", library.DestroyContext);
    take_symbol(module, "glXSwapBuffers", library.SwapBuffers);
    return library;
}

void* load_gl_function(const OpenGlLibrary& library, const char* name) {
    void* address = reinterpret_cast<void*>(library.GetProcAddress(reinterpret_cast<const GLubyte*>(name)));
    if (address == nullptr) {
        address = dlsym(library.module, name);
    }
    if (address == nullptr) {
        std::fprintf(stderr, "Load GL func \"%s\" failed.\n", name);
    }
    return address;
}

}  // namespace zindle::x11

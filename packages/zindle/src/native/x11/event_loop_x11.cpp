// start_event_loop on X11 with GLX.
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "gl_library.hpp"
#include "glx_context.hpp"
#include "support/channel.hpp"
#include "support/stop.hpp"
#include "window_display.hpp"
#include "x11_clipboard.hpp"
#include "x11_errors.hpp"
#include "x11_window.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle {

namespace {

// Why no display could be opened, in the words of the variable that names it.
std::string no_display_reason() {
    const char* name = XDisplayName(nullptr);
    if (name == nullptr || *name == '\0') {
        return "no X display is set (the DISPLAY variable is empty)";
    }
    return fmt::format("cannot connect to the X display \"{}\"", name);
}

}  // namespace

tl::expected<void, std::string> start_event_loop(const WindowConf& conf, const StartRoutine& start) {
    // The window functions may be called from any thread, and the clipboard talks to the server.
    XInitThreads();
    Display* xdisplay = XOpenDisplay(nullptr);
    if (xdisplay == nullptr) {
        return tl::unexpected(no_display_reason());
    }
    x11::tolerate_foreign_window_errors();
    const int screen = DefaultScreen(xdisplay);

    auto library = x11::load_opengl_library();
    if (!library) {
        support::stop("Failed to load libGL.so.1.");
    }
    const x11::OpenGlLibrary& gl = *library;
    const std::optional<x11::GlxExtensions> glx = x11::glx_init(xdisplay, screen, gl);
    if (!glx) {
        // A server without OpenGL (one started without its GLX extension, some remote ones): the
        // user can meet it as they meet no display at all.
        std::string reason =
            fmt::format("the X display \"{}\" offers no OpenGL (GLX 1.3 or later)", XDisplayString(xdisplay));
        XCloseDisplay(xdisplay);
        return tl::unexpected(std::move(reason));
    }
    const x11::GlxExtensions& extensions = *glx;
    // The window's visual is fixed when it is created, so the framebuffer is chosen first.
    const x11::ChosenConfig chosen =
        x11::choose_fb_config(xdisplay, screen, gl, extensions, conf.sample_count);

    auto owned_window = std::make_unique<x11::X11Window>(
        xdisplay, *chosen.visual,
        x11::X11WindowOptions{conf.title, conf.width, conf.height, conf.fullscreen, conf.window_resizable,
                              conf.class_name});
    x11::X11Window& window = *owned_window;
    XFree(chosen.visual);
    if (conf.icon) {
        window.set_icon(*conf.icon);
    }

    WindowDisplay display(window);
    display.window_resizable = conf.window_resizable;
    init_dpi(display, conf.high_dpi, x11::x11_display_scale(xdisplay));

    auto requests = install_native_display(
        display, conf,
        std::make_unique<x11::X11Clipboard>(xdisplay, window.helper_window(), window.selection_offer()),
        [wake = window.loop_wake()] { wake->wake(); });
    update_dimensions(display);

    const x11::GlxContext context = x11::create_glx_context(xdisplay, window.window(), chosen.config, gl,
                                                            extensions, conf.swap_interval.value_or(1));
    window.set_swap(&gl, context.swap_control);
    gl::set_gl_entry_points(
        gl::load_gl_entry_points([&](const char* name) { return x11::load_gl_function(gl, name); }));

    display.event_handler = start();
    window.discard_pending_messages();
    const bool non_blocking = !conf.blocking_event_loop;

    while (run_pass(display, requests, non_blocking) == PassResult::Continue) {
    }

    gl.MakeCurrent(xdisplay, None, nullptr);
    gl.DestroyContext(xdisplay, context.context);
    owned_window.reset();
    { auto ended = std::move(requests); }
    // The library stays loaded: unloading a GL driver while the process runs on is not safe. The
    // helper window and the display connection stay with the installed state, which serves the
    // clipboard until the process ends.
    display.event_handler.reset();
    return {};
}

}  // namespace zindle

// start_event_loop on Windows with WGL.
#include <windows.h>

#include <memory>

#include "support/channel.hpp"
#include "support/stop.hpp"
#include "wgl_context.hpp"
#include "win32_clipboard.hpp"
#include "win32_window.hpp"
#include "window_display.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle {

// Sets everything up in dependency order, runs passes until one asks to stop, then tears it down.
// The setup failures checked here go through support::stop, so the returned value is always
// success.
tl::expected<void, std::string> start_event_loop(const WindowConf& conf, const StartRoutine& start) {
    // DPI awareness has to be declared before the first window exists, or Windows would go on
    // scaling its coordinates.
    if (conf.high_dpi) {
        ::SetProcessDPIAware();
    }
    auto owned_window = std::make_unique<win32::Win32Window>(win32::Win32WindowOptions{
        conf.title, conf.width, conf.height, conf.fullscreen, conf.window_resizable});
    win32::Win32Window& window = *owned_window;
    if (conf.icon) {
        window.set_icon(*conf.icon);
    }
    auto library = win32::load_opengl32();
    if (!library) {
        support::stop("Failed to load opengl32.dll.");
    }
    const win32::OpenGlLibrary& gl = *library;

    WindowDisplay display(window);
    display.window_resizable = conf.window_resizable;
    init_dpi(display, conf.high_dpi, conf.high_dpi ? win32::win32_display_scale() : 1.0f);

    auto requests =
        install_native_display(display, conf, std::make_unique<win32::Win32Clipboard>(window.helper_window()),
                               [wake = window.loop_wake()] { wake->wake(); });
    update_dimensions(display);

    // The extension lookup uses the helper window's DC, because a window's pixel format can be set
    // only once and the main window's is still to be chosen.
    const win32::WglExtensions extensions = win32::wgl_init(window.helper_dc(), gl);
    const win32::WglContext context = win32::wgl_create_context(
        extensions, gl, window.dc(), conf.sample_count, conf.swap_interval.value_or(1));
    window.set_swap_control(context.swap_control);
    // The lookup asks the driver through wglGetProcAddress, which needs the current context that
    // wgl_create_context left behind.
    gl::set_gl_entry_points(
        gl::load_gl_entry_points([&](const char* name) { return win32::load_gl_function(gl, name); }));

    // The start routine runs with the context current and the entry points loaded. Only afterwards
    // is the window attached, so a modal frame finds the handler in place.
    display.event_handler = start();
    window.attach(
        [&display](std::deque<WindowMessage>& translated) { run_modal_frame(display, translated); });
    const bool non_blocking = !conf.blocking_event_loop;

    while (run_pass(display, requests, non_blocking) == PassResult::Continue) {
    }

    // The context goes before the window whose DC it was current on, and the library is freed only
    // after the last call through `gl`.
    gl.MakeCurrent(nullptr, nullptr);
    gl.DeleteContext(context.context);
    owned_window.reset();
    { auto ended = std::move(requests); }
    ::FreeLibrary(gl.module);
    display.event_handler.reset();
    return {};
}

}  // namespace zindle

/*
 * Takes the window size and a 48-pixel margin off the primary screen's size, asked from Win32 or
 * Xlib.
 */
#include "far_corner.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#endif

namespace zindle_test {

ScreenPoint far_corner(int width, int height) {
    constexpr int margin = 48;
    int screen_width = 0;
    int screen_height = 0;
#ifdef _WIN32
    screen_width = ::GetSystemMetrics(SM_CXSCREEN);
    screen_height = ::GetSystemMetrics(SM_CYSCREEN);
#else
    if (Display* display = XOpenDisplay(nullptr)) {
        screen_width = DisplayWidth(display, DefaultScreen(display));
        screen_height = DisplayHeight(display, DefaultScreen(display));
        XCloseDisplay(display);
    }
#endif
    const int x = screen_width - width - margin;
    const int y = screen_height - height - margin;
    // With no display both sizes stay 0 and the corner is 0, 0; 1920 across and a 620 window give
    // 1252.
    return {x > 0 ? x : 0, y > 0 ? y : 0};
}

}  // namespace zindle_test

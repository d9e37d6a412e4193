// What the application asks of its window at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zindle/window_icon.hpp"

namespace zindle {

struct WindowConf {
    std::string title;
    std::int32_t width = 800;  // client area, physical pixels; never enlarged for the monitor scale
    std::int32_t height = 600;
    std::int32_t sample_count = 1;              // wanted samples per pixel; -1 means no preference
    std::optional<std::int32_t> swap_interval;  // absent means 1
    bool high_dpi = false;                      // scale by the display's DPI
    bool fullscreen = false;
    bool window_resizable = true;
    bool blocking_event_loop = false;  // wait for messages and draw only on request
    std::optional<WindowIcon> icon = builtin_window_icon();
    // The application's own name, by which desktops group and label its windows: both parts of
    // X11's WM_CLASS. Empty keeps the window layer's name. A Windows window class is always the
    // window layer's.
    std::string class_name;

    // The defaults above; the same as a value-initialised WindowConf.
    static WindowConf defaults() { return WindowConf{}; }
};

}  // namespace zindle

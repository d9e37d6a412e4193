/*
 * Supplies the window settings and the input triggers that the launcher is started with. Because
 * the event loop blocks, these triggers and the frame loop's own requests decide when another
 * frame runs.
 */
#include "korvane_launcher/launcher_window.hpp"

namespace korvane_launcher {

namespace {
#include "launcher_icons.inc"
}  // namespace

zindle::WindowIcon launcher_window_icon() {
    return zindle::WindowIcon{{std::begin(kIcon16), std::end(kIcon16)},
                              {std::begin(kIcon32), std::end(kIcon32)},
                              {std::begin(kIcon64), std::end(kIcon64)}};
}

zindle::WindowConf launcher_window_conf() {
    zindle::WindowConf conf = zindle::WindowConf::defaults();
    conf.title = "Korvane World Launcher";
    // The document tests lay the interface out at this same 620 by 330, so a new size must be
    // carried over to them.
    conf.width = 620;
    conf.height = 330;
    conf.high_dpi = true;
    conf.window_resizable = false;
    // An idle launcher sleeps: frames come for input and when its interface asks for them.
    conf.blocking_event_loop = true;
    conf.icon = launcher_window_icon();
    conf.class_name = "korvane-launcher";
    return conf;
}

grambly::UpdateTrigger launcher_update_triggers() {
    grambly::UpdateTrigger triggers;
    triggers.key_down = true;
    triggers.mouse_down = true;
    triggers.mouse_up = true;
    // Hover styles follow the pointer only if its movement wakes the sleeping loop.
    triggers.mouse_motion = true;
    triggers.mouse_wheel = true;
    return triggers;
}

}  // namespace korvane_launcher

// The launcher's window: its configuration for the window layer and its embedded icons.
#pragma once

#include "grambly/framework_conf.hpp"
#include "zindle/window_conf.hpp"
#include "zindle/window_icon.hpp"

namespace korvane_launcher {

// "Korvane World Launcher", 620 by 330 physical pixels, drawn at the display's scale, fixed size,
// with the launcher's icons, drawing only when asked; everything else as the window layer's
// defaults.
zindle::WindowConf launcher_window_conf();

// The input that asks for a frame: key presses and every mouse event.
grambly::UpdateTrigger launcher_update_triggers();

// The brand mark at 16, 32 and 64 pixels.
zindle::WindowIcon launcher_window_icon();

}  // namespace korvane_launcher

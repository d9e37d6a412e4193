// The window layer's entry point: it takes over the calling (main) thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "zindle/event_handler.hpp"
#include "zindle/window_conf.hpp"

namespace zindle {

// Called once, on the main thread, once the OpenGL context is current and the GL entry points
// are loaded; returns the handler that receives every later call.
using StartRoutine = std::function<std::unique_ptr<EventHandler>()>;

// Opens the window and its OpenGL context, runs the loop until a quit ends it, and returns once
// the window is destroyed. The failures a user can meet, no display to open the window on or one
// without OpenGL, are returned with their reason before anything is created; other set-up failures
// stop the program with their message.
tl::expected<void, std::string> start_event_loop(const WindowConf& conf, const StartRoutine& start);

}  // namespace zindle

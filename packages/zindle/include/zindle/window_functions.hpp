// The window layer's services for the rest of the system. Each function locks the native display
// state for exactly its own access. Requests take effect at the start of the run loop's next pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zindle/cursor_icon.hpp"

namespace zindle {

// Client width and height in physical pixels.
std::pair<float, float> screen_size();
// The factor the application draws with: the display's DPI / 96 in high-DPI mode, else 1.
float dpi_scale();

std::optional<std::string> clipboard_get();
bool clipboard_set(std::string_view text);

void show_mouse(bool shown);
void set_mouse_cursor(CursorIcon icon);
void set_cursor_grab(bool grab);
// Makes the next pass update and draw even in blocking mode. Any thread may call it; once the run
// loop has ended it does nothing, where every other request stops the program.
void schedule_update();
// The frame being drawn puts nothing new on the screen: this pass ends without presenting it, and
// the window keeps showing the last frame presented. Only for a pass that drew nothing since its
// start, or whose frame buffer holds no picture worth showing.
void keep_shown_frame();
// Whether the window may no longer show the last frame presented: none has been presented yet, or
// the window has been exposed or resized since. A pass that finds it so must draw and present.
bool shown_frame_lost();
void set_ime_enabled(bool enabled);
void set_ime_cursor_area(float x, float y, float width, float height);

// The run loop ends at the start of its next pass.
void order_quit();
// Refuses a close; meant for EventHandler::quit_requested_event.
void cancel_quit();

// Returns each pending link once.
std::vector<std::string> take_pending_links();

std::size_t dropped_file_count();
std::optional<std::filesystem::path> dropped_file_path(std::size_t index);
std::optional<std::vector<std::uint8_t>> dropped_file_bytes(std::size_t index);

bool blocking_event_loop();

}  // namespace zindle

/*
 * Free functions that read the shared window state or ask for a change to the window. Reads lock
 * the state for one call and return values, not references into it. Changes that need the native
 * window travel as requests through a channel, and the run loop carries them out when it next
 * empties it. The quit and frame flags are written straight into the state.
 */
#include "zindle/window_functions.hpp"

#include "support/stop.hpp"
#include "zindle/native_display.hpp"

namespace zindle {

namespace {

// Returns false when the run loop has ended.
bool try_send_request(WindowRequest request) {
    auto display = native_display();
    if (!display->request_sender.send(std::move(request))) {
        return false;
    }
    // Runs with the state still locked, so a wake function that called back into these functions
    // would deadlock.
    if (display->wake_run_loop) {
        display->wake_run_loop();
    }
    return true;
}

void send_request(WindowRequest request) {
    if (!try_send_request(std::move(request))) {
        support::stop("window request sent after the run loop ended");
    }
}

}  // namespace

std::pair<float, float> screen_size() {
    auto display = native_display();
    return {static_cast<float>(display->client_width), static_cast<float>(display->client_height)};
}

float dpi_scale() {
    return native_display()->dpi_scale;
}

std::optional<std::string> clipboard_get() {
    auto display = native_display();
    return display->clipboard ? display->clipboard->get() : std::nullopt;
}

bool clipboard_set(std::string_view text) {
    auto display = native_display();
    return display->clipboard ? display->clipboard->set(text) : false;
}

void show_mouse(bool shown) {
    send_request(request::ShowMouse{shown});
}
void set_mouse_cursor(CursorIcon icon) {
    send_request(request::SetMouseCursor{icon});
}
void set_cursor_grab(bool grab) {
    send_request(request::SetCursorGrab{grab});
}
void schedule_update() {
    // Other threads wake the window with it (the launcher's worker with its news), and one can do
    // so while the window closes: a pass asked for after the last one is simply not run.
    try_send_request(request::ScheduleUpdate{});
}
void keep_shown_frame() {
    // Good for one frame, because present resets it.
    native_display()->keep_shown_frame = true;
}
bool shown_frame_lost() {
    return native_display()->shown_frame_lost;
}
void set_ime_enabled(bool enabled) {
    send_request(request::SetImeEnabled{enabled});
}
void set_ime_cursor_area(float x, float y, float width, float height) {
    send_request(request::SetImeCursorArea{x, y, width, height});
}

void order_quit() {
    // Does not wake the loop: a pass that is waiting for a message goes on waiting, and the next
    // one sees the flag.
    native_display()->quit_ordered = true;
}
void cancel_quit() {
    // Takes effect when called from quit_requested_event, since close_protocol reads the flag as
    // soon as that returns. It does not take back an order_quit.
    native_display()->quit_requested = false;
}

std::vector<std::string> take_pending_links() {
    std::vector<std::string> links;
    // The swap empties the shared list under the lock, so each link is handed out once.
    links.swap(native_display()->pending_links);
    return links;
}

std::size_t dropped_file_count() {
    // Paths and contents are added in pairs, so this count bounds the index for both lookups.
    return native_display()->dropped_contents.size();
}

std::optional<std::filesystem::path> dropped_file_path(std::size_t index) {
    auto display = native_display();
    if (index >= display->dropped_paths.size()) {
        return std::nullopt;
    }
    return display->dropped_paths[index];
}

std::optional<std::vector<std::uint8_t>> dropped_file_bytes(std::size_t index) {
    auto display = native_display();
    if (index >= display->dropped_contents.size()) {
        return std::nullopt;
    }
    // Copies the file's bytes, so the result outlives the lock.
    return display->dropped_contents[index];
}

bool blocking_event_loop() {
    return native_display()->blocking_event_loop;
}

}  // namespace zindle

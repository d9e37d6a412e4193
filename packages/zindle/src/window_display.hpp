// The run loop's record of the window, and the platform-neutral parts of the loop: one pass,
// request execution, message handling (the close protocol, input reports) and size bookkeeping.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "frame_pacer.hpp"
#include "native_window.hpp"
#include "support/channel.hpp"
#include "window_message.hpp"
#include "zindle/clipboard_handler.hpp"
#include "zindle/event_handler.hpp"
#include "zindle/window_conf.hpp"
#include "zindle/window_request.hpp"

namespace zindle {

struct WindowDisplay {
    explicit WindowDisplay(NativeWindow& window) : native(&window) {}

    std::unique_ptr<EventHandler> event_handler;
    NativeWindow* native;
    CursorIcon cursor = CursorIcon::Default;
    float window_scale = 1.0f;   // content pixels to window pixels
    float content_scale = 1.0f;  // the display's scale
    float mouse_scale = 1.0f;    // applied to pointer coordinates
    float mouse_x = 0.0f;
    float mouse_y = 0.0f;
    bool fullscreen = false;
    bool high_dpi = false;
    bool window_resizable = true;
    bool cursor_grabbed = false;
    bool minimized = false;
    bool mouse_shown = true;
    bool custom_cursor = false;
    bool update_requested = true;

    // Messages posted to ourselves: a repeated close, and the end of the loop.
    std::deque<WindowMessage> posted;
    bool quit_posted = false;
    FramePacer pacer;
};

// Sets the scales from the display's scale (DPI / 96); read once at start-up.
void init_dpi(WindowDisplay& display, bool high_dpi, float display_scale);

// Installs the process-wide state for the run loop about to start, from the configuration and the
// scale init_dpi set, with the platform's clipboard and a way to end the loop's wait. Returns the
// end the window functions' requests arrive at.
support::Receiver<WindowRequest> install_native_display(const WindowDisplay& display, const WindowConf& conf,
                                                        std::unique_ptr<ClipboardHandler> clipboard,
                                                        std::function<void()> wake_run_loop);

// Measures the window into the native display state; true when the client size or the window's
// position changed.
bool update_dimensions(WindowDisplay& display);

void process_window_request(WindowDisplay& display, const WindowRequest& request);

// Handles one message: reports it to the event handler, or runs the close protocol.
void handle_message(WindowDisplay& display, const WindowMessage& message);

// A frame while the system's own loop for a drag, a resize or a menu holds the thread: handles
// the messages translated so far, then updates, draws, presents and reports a size change as a
// pass does, whatever the blocking mode and leaving update_requested as it is.
void run_modal_frame(WindowDisplay& display, std::deque<WindowMessage>& translated);

enum class PassResult { Continue, Leave };

// One pass of the loop. `non_blocking` drains messages and draws every pass; otherwise the pass
// waits for one message and draws only when an update was requested.
PassResult run_pass(WindowDisplay& display, support::Receiver<WindowRequest>& requests, bool non_blocking);

}  // namespace zindle

/*
 * Runs the window's loop one pass at a time: requests from the window functions come out of a
 * channel, native events come in as messages, and both change the window record before the event
 * handler updates and draws. Size, quit flags and dropped files live in the shared native display
 * state. Its guard is released before the event handler or the native window is called, because
 * the window functions a handler may use take the same guard. That state and the event handler
 * must both be installed before the first pass.
 */
#include "window_display.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>

#include "key_table.hpp"
#include "support/stop.hpp"
#include "zindle/native_display.hpp"

namespace zindle {

namespace {

// Float to 32-bit integer, truncating, saturating at the limits, NaN as 0.
std::int32_t saturating_trunc(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<float>(lo)) {
        return lo;
    }
    // As a float, hi rounds up to 2147483648, so this comparison catches each value whose cast
    // would overflow.
    if (value >= static_cast<float>(hi)) {
        return hi;
    }
    return static_cast<std::int32_t>(value);
}

// Turns client pixels into the size the handler sees. The content size is truncated before the
// window scale is applied, so with both scales at 1.5 a client of 1001 becomes 667 and then 1000.
// The result is at least 1, even for the empty client area of a minimised window.
std::int32_t scaled_extent(std::int32_t client, const WindowDisplay& display) {
    const float content =
        static_cast<float>(saturating_trunc(static_cast<float>(client) / display.content_scale));
    return std::max(1, saturating_trunc(content * display.window_scale));
}

EventHandler& handler(WindowDisplay& display) {
    if (!display.event_handler) {
        support::stop("window message arrived before the event handler was installed");
    }
    return *display.event_handler;
}

#ifdef _WIN32
constexpr const char* show_keyboard_text = "Not implemented for windows\n";
#else
constexpr const char* show_keyboard_text = "Not implemented for linux\n";
#endif

// Zero is refused along with surrogates and values past the Unicode range, so a NUL never reaches
// char_event.
bool is_scalar_value(std::uint32_t c) {
    return c != 0 && c < 0x110000 && (c < 0xD800 || c > 0xDFFF);
}

// Only raises a flag. run_pass looks at it after handling messages and answers Leave at its end,
// so a pass that was going to draw still does.
void post_quit(WindowDisplay& display) {
    display.quit_posted = true;
}

// Lets the handler decide on a close. The request flag is raised first; if the handler leaves it
// up, the quit becomes ordered. If the handler calls cancel_quit, the window stays open unless it
// also called order_quit. A quit that was already ordered skips the question.
void close_protocol(WindowDisplay& display) {
    {
        auto state = native_display();
        if (state->quit_ordered) {
            post_quit(display);
            return;
        }
        state->quit_requested = true;
    }
    // The block above has released the guard, so the handler can call cancel_quit or order_quit,
    // which lock the same mutex.
    handler(display).quit_requested_event();
    auto state = native_display();
    if (state->quit_requested) {
        state->quit_ordered = true;
        post_quit(display);
    } else if (state->quit_ordered) {
        post_quit(display);
    }
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload answers false for a vanished path instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Files that cannot be read (folders, vanished or unreadable files) are left out, so the path
// and content lists stay parallel.
void collect_dropped_files(const message::Drop& drop) {
    // Held for the whole drop, so a reader on another thread never finds contents without their
    // path. Other users of the state wait while the files are read.
    auto state = native_display();
    for (const auto& path : drop.paths) {
        if (auto bytes = read_whole_file(path)) {
            state->dropped_contents.push_back(std::move(*bytes));
            state->dropped_paths.push_back(path);
        }
    }
}

// Copies the size out under the guard and reports it afterwards, so resize_event can call
// screen_size without deadlock.
void report_resize(WindowDisplay& display) {
    std::pair<float, float> size;
    {
        auto state = native_display();
        size = {static_cast<float>(state->client_width), static_cast<float>(state->client_height)};
    }
    handler(display).resize_event(size.first, size.second);
}

// Joins lambdas into one callable, from which std::visit picks by the alternative held. A message
// or request kind without a matching lambda does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void init_dpi(WindowDisplay& display, bool high_dpi, float display_scale) {
    display.high_dpi = high_dpi;
    if (high_dpi) {
        display.window_scale = display_scale;
        display.content_scale = display_scale;
        display.mouse_scale = 1.0f;
    } else {
        display.window_scale = 1.0f;
        display.mouse_scale = 1.0f / display.content_scale;
    }
}

support::Receiver<WindowRequest> install_native_display(const WindowDisplay& display, const WindowConf& conf,
                                                        std::unique_ptr<ClipboardHandler> clipboard,
                                                        std::function<void()> wake_run_loop) {
    // The sender goes into the shared state for the window functions, while the receiver goes back
    // to the caller to be passed to run_pass.
    auto [sender, requests] = support::make_channel<WindowRequest>();
    NativeDisplayState state(std::move(sender));
    state.clipboard = std::move(clipboard);
    state.client_width = conf.width;
    state.client_height = conf.height;
    // Copied once, so init_dpi has to run before this for the value to be current.
    state.dpi_scale = display.content_scale;
    state.blocking_event_loop = conf.blocking_event_loop;
    state.wake_run_loop = std::move(wake_run_loop);
    // The state is moved away here, so each field must be filled above this line. A second install
    // in the same process stops.
    set_native_display(std::move(state));
    // A structured binding is not moved implicitly on return, so the move has to be written out.
    return std::move(requests);
}

bool update_dimensions(WindowDisplay& display) {
    const auto position = display.native->window_position();
    // The size is not queried when the position could not be read. Both queries finish before the
    // guard is taken.
    const auto client = position ? display.native->client_size() : std::nullopt;
    auto state = native_display();
    if (!position) {
        state->window_x = 0;
        state->window_y = 0;
        return false;
    }
    if (!client) {
        state->client_width = 1;
        state->client_height = 1;
        return false;
    }
    const std::int32_t width = scaled_extent(client->width, display);
    const std::int32_t height = scaled_extent(client->height, display);
    // Size is compared before position. When the size changed, the stored position is left alone
    // and the next call picks up a move.
    if (width != state->client_width || height != state->client_height) {
        state->client_width = width;
        state->client_height = height;
        return true;
    }
    if (position->x != state->window_x || position->y != state->window_y) {
        state->window_x = position->x;
        state->window_y = position->y;
        return true;
    }
    return false;
}

void process_window_request(WindowDisplay& display, const WindowRequest& request) {
    NativeWindow& native = *display.native;
    std::visit(Overloaded{
                   [&](const request::ScheduleUpdate&) { display.update_requested = true; },
                   [&](const request::SetCursorGrab& r) {
                       // Remembered because handle_message confines the cursor again after each
                       // move or size message while the grab is on.
                       display.cursor_grabbed = r.grab;
                       native.confine_cursor(r.grab);
                   },
                   [&](const request::ShowMouse& r) {
                       // A request that repeats the current state is dropped, so the native call
                       // is made only on a change.
                       if (r.shown != display.mouse_shown) {
                           display.mouse_shown = r.shown;
                           native.show_cursor(r.shown);
                       }
                   },
                   [&](const request::SetMouseCursor& r) {
                       display.cursor = r.icon;
                       native.set_cursor(r.icon);
                       display.custom_cursor = r.icon != CursorIcon::Default;
                   },
                   [&](const request::SetWindowSize& r) { native.set_client_size(r.width, r.height); },
                   [&](const request::SetWindowPosition& r) {
                       // The size itself is not used; being able to read it is the condition for
                       // moving the window.
                       if (native.client_size()) {
                           native.set_position(r.x, r.y);
                       }
                   },
                   [&](const request::SetFullscreen& r) {
                       display.fullscreen = r.fullscreen;
                       std::int32_t width = 0;
                       std::int32_t height = 0;
                       {
                           // Copies the last measured size in a block of its own, so the native
                           // call below does not run under the lock.
                           auto state = native_display();
                           width = state->client_width;
                           height = state->client_height;
                       }
                       native.set_fullscreen(r.fullscreen, width, height);
                   },
                   [&](const request::ShowKeyboard&) { std::fputs(show_keyboard_text, stderr); },
                   [&](const request::SetImeEnabled&) {},
                   [&](const request::SetImeCursorArea&) {},
               },
               request);
}

void handle_message(WindowDisplay& display, const WindowMessage& message) {
    // Fetched before the message is looked at, so even kinds that report nothing to the handler
    // need it installed.
    EventHandler& h = handler(display);
    std::visit(
        Overloaded{
            [&](const message::Move&) {
                if (display.cursor_grabbed) {
                    display.native->confine_cursor(true);
                }
            },
            [&](const message::Size& m) {
                // Each size message marks the frame on screen as lost, which tells code using
                // keep_shown_frame that it has to draw again. present clears the mark when it next
                // swaps.
                native_display()->shown_frame_lost = true;
                if (display.cursor_grabbed) {
                    display.native->confine_cursor(true);
                }
                // Reports only a change of state, so ordinary resizing does not send a stream of
                // restored events.
                if (m.minimized != display.minimized) {
                    display.minimized = m.minimized;
                    if (m.minimized) {
                        h.window_minimized_event();
                    } else {
                        h.window_restored_event();
                    }
                }
            },
            [&](const message::Close&) { close_protocol(display); },
            // The pass still handles what else is queued and draws once before the loop ends.
            [&](const message::Quit&) { post_quit(display); },
            [&](const message::KeyDown& m) {
                h.key_down_event(scan_code_to_key_code(m.scan_code), m.mods, m.repeat);
            },
            [&](const message::KeyUp& m) { h.key_up_event(scan_code_to_key_code(m.scan_code), m.mods); },
            [&](const message::Char& m) {
                if (is_scalar_value(m.character)) {
                    h.char_event(static_cast<char32_t>(m.character), m.mods, m.repeat);
                }
            },
            [&](const message::MouseMove& m) {
                // Stored as well as reported, because button messages carry no position and use
                // the last one seen here.
                display.mouse_x = static_cast<float>(m.x) * display.mouse_scale;
                display.mouse_y = static_cast<float>(m.y) * display.mouse_scale;
                h.mouse_motion_event(display.mouse_x, display.mouse_y);
            },
            [&](const message::MouseLeave&) { h.mouse_leave_event(); },
            [&](const message::ButtonDown& m) {
                h.mouse_button_down_event(m.button, display.mouse_x, display.mouse_y);
            },
            [&](const message::ButtonUp& m) {
                h.mouse_button_up_event(m.button, display.mouse_x, display.mouse_y);
            },
            [&](const message::Wheel& m) { h.mouse_wheel_event(0.0f, m.delta); },
            [&](const message::HWheel& m) { h.mouse_wheel_event(m.delta, 0.0f); },
            [&](const message::RawMotion& m) {
                float dx = m.dx * display.mouse_scale;
                float dy = m.dy * display.mouse_scale;
                if (m.absolute) {
                    // Maps the 0 to 65535 scale onto the client area: with a mouse scale of 1,
                    // 13107 on an 800 wide client becomes 160. The guard ends with this block,
                    // before the handler is called.
                    auto state = native_display();
                    dx = dx / 65535.0f * static_cast<float>(state->client_width);
                    dy = dy / 65535.0f * static_cast<float>(state->client_height);
                }
                h.raw_mouse_motion(dx, dy);
            },
            [&](const message::Drop& m) { collect_dropped_files(m); },
        },
        message);
}

namespace {

// Swaps the frame just drawn in, unless the pass asked to keep the one shown; whether it did.
bool present(WindowDisplay& display) {
    {
        auto state = native_display();
        // Reads and clears the wish in one step, so it holds for a single frame. On this path
        // shown_frame_lost keeps its value, since nothing new was shown.
        if (std::exchange(state->keep_shown_frame, false)) {
            return false;
        }
        state->shown_frame_lost = false;
    }
    display.native->swap_buffers();
    return true;
}

}  // namespace

void run_modal_frame(WindowDisplay& display, std::deque<WindowMessage>& translated) {
    while (!translated.empty()) {
        // Taken off the queue before it is handled, so a nested call during handling cannot see it
        // a second time.
        WindowMessage message = std::move(translated.front());
        translated.pop_front();
        handle_message(display, message);
    }
    // A quit raised by the messages above does not cut this frame short; the next run_pass answers
    // Leave.
    handler(display).update();
    handler(display).draw();
    present(display);
    if (update_dimensions(display)) {
        report_resize(display);
    }
}

PassResult run_pass(WindowDisplay& display, support::Receiver<WindowRequest>& requests, bool non_blocking) {
    // A quit ordered since the last pass ends the loop here, before any request, message or
    // drawing.
    if (native_display()->quit_ordered) {
        return PassResult::Leave;
    }
    // Requests are emptied before the choice to draw is made, so a ScheduleUpdate already in the
    // channel makes this pass draw instead of wait.
    while (auto request = requests.try_recv()) {
        process_window_request(display, *request);
    }

    bool done = false;
    auto next = [&](bool wait) -> std::optional<WindowMessage> {
        // Messages posted to ourselves go ahead of native ones and are returned at once even with
        // `wait`, so they never sit behind a blocking call.
        if (!display.posted.empty()) {
            WindowMessage m = std::move(display.posted.front());
            display.posted.pop_front();
            return m;
        }
        return display.native->next_message(wait);
    };
    const bool draw = non_blocking || display.update_requested;
    if (draw) {
        while (auto message = next(false)) {
            handle_message(display, *message);
        }
    } else if (!display.quit_posted) {
        // Handles at most one message. wake_run_loop can end the wait with none, and the next pass
        // then takes the request that came with it.
        if (auto message = next(true)) {
            handle_message(display, *message);
        }
    }
    if (display.quit_posted) {
        display.quit_posted = false;
        done = true;
    }

    if (draw) {
        // Cleared before the handler runs. A schedule_update made while updating or drawing waits
        // in the channel and sets the flag again on the next pass.
        display.update_requested = false;
        handler(display).update();
        handler(display).draw();
        const bool presented = present(display);
        // Without a swap, a swap interval, or with a minimised window whose swaps the driver need
        // not wait for, nothing else would keep the loop from spinning a core.
        if (!presented || !display.native->has_swap_control() || display.minimized) {
            display.pacer.after_swap();
        }
    }
    // Measured after drawing, so a new size reaches the handler before the next frame is drawn.
    if (update_dimensions(display)) {
        report_resize(display);
    }
    if (native_display()->quit_requested) {
        display.posted.push_back(message::Close{});
    }
    return done ? PassResult::Leave : PassResult::Continue;
}

}  // namespace zindle

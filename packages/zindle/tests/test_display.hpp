// The process-wide native display state for tests: installed once per test process (it can only
// be set once), with a request channel whose receiving end the tests share, and a recording event
// handler whose log interleaves with the fake window's.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_native_window.hpp"
#include "zindle/event_handler.hpp"
#include "zindle/native_display.hpp"

namespace zindle::testing {

// Keeps the clipboard's text in the process, so tests neither read nor change the desktop's
// clipboard. Setting it cannot be refused: set replaces the text and returns true.
class MemoryClipboard : public ClipboardHandler {
  public:
    std::optional<std::string> get() override { return text; }
    bool set(std::string_view t) override {
        text = std::string(t);
        return true;
    }
    // Empty until the first set. reset_test_display does not clear it, so text set by one test is
    // still there for the next one in the same process.
    std::optional<std::string> text;
};

// The first call builds the state and installs it. Later calls skip the lambda, because a
// function-local static is initialised once, and return the same receiver, which lives until the
// process ends.
inline support::Receiver<WindowRequest>& test_requests() {
    static support::Receiver<WindowRequest> receiver = [] {
        auto [sender, rx] = support::make_channel<WindowRequest>();
        NativeDisplayState state(std::move(sender));
        // The clipboard goes in before the state is moved into set_native_display.
        state.clipboard = std::make_unique<MemoryClipboard>();
        set_native_display(std::move(state));
        return std::move(rx);
    }();
    return receiver;
}

// Fresh state for one test: client size as given, flags clear, nothing queued.
inline support::Receiver<WindowRequest>& reset_test_display(std::int32_t width = 620,
                                                            std::int32_t height = 330) {
    // This installs the state on first use, so it must come before native_display() below. Fields
    // not listed here, such as dpi_scale and the clipboard, keep what an earlier test gave them.
    auto& requests = test_requests();
    // Throws away requests an earlier test left in the shared channel; otherwise the next test
    // would read them as its own.
    while (requests.try_recv()) {
    }
    auto state = native_display();
    state->client_width = width;
    state->client_height = height;
    state->window_x = 0;
    state->window_y = 0;
    state->quit_requested = false;
    state->quit_ordered = false;
    state->keep_shown_frame = false;
    // The one flag here that starts out true.
    state->shown_frame_lost = true;
    state->pending_links.clear();
    state->dropped_paths.clear();
    state->dropped_contents.clear();
    return requests;
}

class RecordingHandler : public EventHandler {
  public:
    // Keeps a reference, so the log must outlive the handler. Sharing one vector with another
    // recorder is what puts both sets of entries in one order.
    explicit RecordingHandler(std::vector<std::string>& log) : log_(log) {}

    void update() override { log_.push_back("update"); }
    void draw() override {
        log_.push_back("draw");
        // The entry is written before the hook runs, so whatever the hook logs comes after "draw".
        if (on_draw) {
            on_draw();
        }
    }
    void resize_event(float w, float h) override { log_.push_back(fmt::format("resize {}x{}", w, h)); }
    void mouse_motion_event(float x, float y) override { log_.push_back(fmt::format("motion {},{}", x, y)); }
    void mouse_leave_event() override { log_.push_back("leave"); }
    void mouse_wheel_event(float x, float y) override { log_.push_back(fmt::format("wheel {},{}", x, y)); }
    void mouse_button_down_event(MouseButton b, float x, float y) override {
        log_.push_back(fmt::format("down {} {},{}", int(b), x, y));
    }
    void mouse_button_up_event(MouseButton b, float x, float y) override {
        log_.push_back(fmt::format("up {} {},{}", int(b), x, y));
    }
    // The code point is written in hexadecimal: a shifted A is logged as "char 41 S---", and as
    // "char 41 S--- repeat" when the key is held.
    void char_event(char32_t c, KeyMods m, bool repeat) override {
        log_.push_back(fmt::format("char {:X} {}{}", std::uint32_t(c), mods(m), repeat ? " repeat" : ""));
    }
    void key_down_event(KeyCode k, KeyMods m, bool repeat) override {
        log_.push_back(fmt::format("key_down {:X} {}{}", int(k), mods(m), repeat ? " repeat" : ""));
    }
    void key_up_event(KeyCode k, KeyMods m) override {
        log_.push_back(fmt::format("key_up {:X} {}", int(k), mods(m)));
    }
    void raw_mouse_motion(float dx, float dy) override { log_.push_back(fmt::format("raw {},{}", dx, dy)); }
    void window_minimized_event() override { log_.push_back("minimized"); }
    void window_restored_event() override { log_.push_back("restored"); }
    void quit_requested_event() override {
        log_.push_back("quit_requested");
        if (on_quit_requested) {
            on_quit_requested();
        }
    }

    std::function<void()> on_draw;
    std::function<void()> on_quit_requested;

  private:
    // Four fixed places for shift, ctrl, alt and logo, with a dash for a key that is up: ctrl with
    // alt gives "-CA-".
    static std::string mods(KeyMods m) {
        return fmt::format("{}{}{}{}", m.shift ? "S" : "-", m.ctrl ? "C" : "-", m.alt ? "A" : "-",
                           m.logo ? "L" : "-");
    }
    std::vector<std::string>& log_;
};

}  // namespace zindle::testing

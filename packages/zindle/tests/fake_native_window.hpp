// A scripted platform window for testing the run loop and message handling without X: tests
// queue messages and window geometry, and read back what the loop asked of the window.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "native_window.hpp"

namespace zindle::testing {

// Played as a plain queue and a plain log: next_message() hands out `queue` from the front, and
// the void requests each append one text line to `log`, so a test can check their order across
// different kinds of call. The position and size queries answer from fields that a test may change
// between two turns of the loop.
class FakeNativeWindow : public NativeWindow {
  public:
    std::optional<WindowMessage> next_message(bool wait) override {
        if (queue.empty()) {
            // An empty queue does not block even when asked to wait; the wait is only counted, so
            // a loop under test cannot hang.
            if (wait) {
                ++waits;
            }
            return std::nullopt;
        }
        WindowMessage m = std::move(queue.front());
        queue.pop_front();
        return m;
    }
    void swap_buffers() override { log.push_back("swap"); }
    bool has_swap_control() const override { return true; }
    std::optional<WindowPoint> window_position() override { return position; }
    std::optional<ClientSize> client_size() override { return client; }
    void confine_cursor(bool confine) override { log.push_back(confine ? "confine" : "release"); }
    void show_cursor(bool shown) override { log.push_back(shown ? "show" : "hide"); }
    void set_cursor(CursorIcon icon) override { log.push_back("cursor " + std::to_string(int(icon))); }
    void set_client_size(std::int32_t w, std::int32_t h) override {
        log.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void set_position(std::int32_t x, std::int32_t y) override {
        log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    // The windowed size is dropped from the log.
    void set_fullscreen(bool on, std::int32_t, std::int32_t) override {
        log.push_back(on ? "fullscreen" : "windowed");
    }

    std::deque<WindowMessage> queue;
    std::optional<WindowPoint> position = WindowPoint{0, 0};
    std::optional<ClientSize> client = ClientSize{620, 330};
    std::vector<std::string> log;
    int waits = 0;
};

}  // namespace zindle::testing

// The window layer's process-wide state for tests that need no real window: installed once per
// test process, with a clipboard in memory and the request channel's receiving end for the tests
// to read what was asked of the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zindle/native_display.hpp"

namespace vantor_shell_zindle::testing {

class MemoryClipboard : public zindle::ClipboardHandler {
  public:
    std::optional<std::string> get() override { return text; }
    bool set(std::string_view t) override {
        text = std::string(t);
        return true;
    }
    std::optional<std::string> text;
};

inline support::Receiver<zindle::WindowRequest>& window_requests() {
    static support::Receiver<zindle::WindowRequest> receiver = [] {
        auto [sender, rx] = support::make_channel<zindle::WindowRequest>();
        zindle::NativeDisplayState state(std::move(sender));
        state.clipboard = std::make_unique<MemoryClipboard>();
        zindle::set_native_display(std::move(state));
        return std::move(rx);
    }();
    return receiver;
}

// A fresh window state: nothing queued, an empty clipboard, the given scale.
inline support::Receiver<zindle::WindowRequest>& reset_window(float dpi_scale = 1.0f) {
    auto& requests = window_requests();
    while (requests.try_recv()) {
    }
    auto state = zindle::native_display();
    state->dpi_scale = dpi_scale;
    state->client_width = 620;
    state->client_height = 330;
    static_cast<MemoryClipboard&>(*state->clipboard).text.reset();
    return requests;
}

inline std::vector<zindle::WindowRequest> drain(support::Receiver<zindle::WindowRequest>& requests) {
    std::vector<zindle::WindowRequest> out;
    while (auto r = requests.try_recv()) {
        out.push_back(std::move(*r));
    }
    return out;
}

}  // namespace vantor_shell_zindle::testing

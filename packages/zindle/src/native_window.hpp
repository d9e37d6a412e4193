// The seam between the platform-neutral run loop and one platform's window. The platform turns
// its events into WindowMessages and carries out what the run loop asks of the window.
#pragma once

#include <cstdint>
#include <optional>

#include "window_message.hpp"
#include "zindle/cursor_icon.hpp"

namespace zindle {

struct WindowPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct ClientSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class NativeWindow {
  public:
    virtual ~NativeWindow() = default;

    // The next translated message. When nothing is queued: with `wait`, blocks until one native
    // event arrives (it may translate to no message); without, answers nothing at once.
    virtual std::optional<WindowMessage> next_message(bool wait) = 0;
    virtual void swap_buffers() = 0;
    // Whether swaps wait for the display (a swap interval could be set).
    virtual bool has_swap_control() const = 0;

    // Outer top-left corner on the screen, or nothing when it cannot be read.
    virtual std::optional<WindowPoint> window_position() = 0;
    // Client area size, or nothing when it cannot be read; empty while minimised.
    virtual std::optional<ClientSize> client_size() = 0;

    virtual void confine_cursor(bool confine) = 0;
    virtual void show_cursor(bool shown) = 0;
    virtual void set_cursor(CursorIcon icon) = 0;
    virtual void set_client_size(std::int32_t width, std::int32_t height) = 0;
    virtual void set_position(std::int32_t x, std::int32_t y) = 0;
    virtual void set_fullscreen(bool fullscreen, std::int32_t width, std::int32_t height) = 0;
};

}  // namespace zindle

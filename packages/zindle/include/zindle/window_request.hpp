// Window changes asked for through the window functions; the run loop carries them out in the
// order sent, at the start of its next pass.
#pragma once

#include <cstdint>
#include <variant>

#include "zindle/cursor_icon.hpp"

namespace zindle::request {

struct ScheduleUpdate {};
struct SetCursorGrab {
    bool grab = false;
};
struct ShowMouse {
    bool shown = true;
};
struct SetMouseCursor {
    CursorIcon icon = CursorIcon::Default;
};
struct SetWindowSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
struct SetWindowPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
struct SetFullscreen {
    bool fullscreen = false;
};
struct ShowKeyboard {
    bool shown = false;
};
struct SetImeEnabled {
    bool enabled = false;
};
struct SetImeCursorArea {
    float x = 0, y = 0, width = 0, height = 0;
};

}  // namespace zindle::request

namespace zindle {

using WindowRequest =
    std::variant<request::ScheduleUpdate, request::SetCursorGrab, request::ShowMouse, request::SetMouseCursor,
                 request::SetWindowSize, request::SetWindowPosition, request::SetFullscreen,
                 request::ShowKeyboard, request::SetImeEnabled, request::SetImeCursorArea>;

}  // namespace zindle

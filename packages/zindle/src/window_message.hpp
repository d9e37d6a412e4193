// The platform-neutral messages that the native translation feeds to message handling. Each
// mirrors one kind of window message; positions are client pixels as the platform reports them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include "zindle/key_mods.hpp"
#include "zindle/mouse_button.hpp"

namespace zindle::message {

struct Move {};  // the window may have moved
struct Size {
    bool minimized = false;
};
struct Close {};  // the user asked to close the window
struct Quit {};   // the system asked the loop to end, bypassing the close protocol
struct KeyDown {
    std::uint16_t scan_code = 0;
    KeyMods mods;
    bool repeat = false;
};
struct KeyUp {
    std::uint16_t scan_code = 0;
    KeyMods mods;
};
struct Char {
    std::uint32_t character = 0;
    KeyMods mods;
    bool repeat = false;
};
struct MouseMove {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
struct MouseLeave {};  // the pointer left the client area
struct ButtonDown {
    MouseButton button = MouseButton::Left;
};
struct ButtonUp {
    MouseButton button = MouseButton::Left;
};
struct Wheel {
    float delta = 0;  // 120 per notch, positive away from the user
};
struct HWheel {
    float delta = 0;  // 120 per notch, positive to the right
};
struct RawMotion {
    float dx = 0;
    float dy = 0;
    bool absolute = false;  // positions on a 0 to 65535 scale instead of deltas
};
struct Drop {
    std::vector<std::filesystem::path> paths;
};

}  // namespace zindle::message

namespace zindle {

using WindowMessage =
    std::variant<message::Move, message::Size, message::Close, message::Quit, message::KeyDown,
                 message::KeyUp, message::Char, message::MouseMove, message::MouseLeave, message::ButtonDown,
                 message::ButtonUp, message::Wheel, message::HWheel, message::RawMotion, message::Drop>;

}  // namespace zindle

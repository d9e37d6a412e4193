// One queued input record, as every input subscriber receives it.
#pragma once

#include <cstdint>
#include <variant>

#include "zindle/key_code.hpp"
#include "zindle/key_mods.hpp"
#include "zindle/mouse_button.hpp"
#include "zindle/text_input_record.hpp"
#include "zindle/touch_phase.hpp"

namespace grambly::input {

// Positions are window-layer pixels (physical pixels in high-DPI mode).
struct MouseMotion {
    float x, y;
};
struct MouseLeave {};  // the pointer left the window
struct MouseWheel {
    float x, y;
};
struct MouseButtonDown {
    float x, y;
    zindle::MouseButton button;
};
struct MouseButtonUp {
    float x, y;
    zindle::MouseButton button;
};
struct Char {
    char32_t character;
    zindle::KeyMods modifiers;
    bool repeat;
};
struct KeyDown {
    zindle::KeyCode key;
    zindle::KeyMods modifiers;
    bool repeat;
};
struct KeyUp {
    zindle::KeyCode key;
    zindle::KeyMods modifiers;
};
struct TextInput {
    zindle::TextInputRecord record;
};
struct WindowMinimized {};
struct WindowRestored {};
struct Touch {
    std::uint64_t id;
    float x, y;
    zindle::TouchPhase phase;
};

}  // namespace grambly::input

namespace grambly {

using InputEvent =
    std::variant<input::MouseMotion, input::MouseLeave, input::MouseWheel, input::MouseButtonDown,
                 input::MouseButtonUp, input::Char, input::KeyDown, input::KeyUp, input::TextInput,
                 input::WindowMinimized, input::WindowRestored, input::Touch>;

}  // namespace grambly

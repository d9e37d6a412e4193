/*
 * Turns a key event of the window layer into the document's key event data. map_window_key()
 * splits the codes at 0x60: up to there printable() treats them as ASCII characters, and above it
 * named_key() looks up keys such as arrows and modifiers. Both fall back to "Unidentified", so an
 * unknown key still gives an event. The key value ignores Shift, which shows only in the
 * modifiers.
 */
#include "vantor_shell_zindle/key_mapping.hpp"

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace vantor_shell_zindle {

namespace {

using dom_types::Key;

// The two strings an event needs: the key value, such as "a", and the code of the key's place,
// such as "KeyA".
struct Mapped {
    Key key;
    std::string code;
};

Mapped character(char c, std::string code) {
    return {Key::character(std::string(1, c)), std::move(code)};
}

// For keys whose value and code are the same word, such as "Home". The name is used twice, so it
// is copied and not moved.
Mapped named(std::string name) {
    return {Key::named(name), name};
}

Mapped named(std::string name, std::string code) {
    return {Key::named(std::move(name)), std::move(code)};
}

Mapped unidentified() {
    return named("Unidentified");
}

Mapped printable(std::uint16_t code) {
    if (code >= '0' && code <= '9') {
        return character(static_cast<char>(code), fmt::format("Digit{}", static_cast<char>(code)));
    }
    // Letters come as capitals but give a lower-case key value: 0x41 becomes "a" with the code
    // "KeyA".
    if (code >= 'A' && code <= 'Z') {
        return character(static_cast<char>(code - 'A' + 'a'), fmt::format("Key{}", static_cast<char>(code)));
    }
    switch (code) {
        case 0x20:
            return character(' ', "Space");
        case 0x27:
            return character('\'', "Quote");
        case 0x2C:
            return character(',', "Comma");
        case 0x2D:
            return character('-', "Minus");
        case 0x2E:
            return character('.', "Period");
        case 0x2F:
            return character('/', "Slash");
        case 0x3B:
            return character(';', "Semicolon");
        case 0x3D:
            return character('=', "Equal");
        case 0x5B:
            return character('[', "BracketLeft");
        case 0x5C:
            return character('\\', "Backslash");
        case 0x5D:
            return character(']', "BracketRight");
        case 0x60:
            return character('`', "Backquote");
        default:
            return unidentified();
    }
}

Mapped named_key(std::uint16_t code) {
    // F1 to F12: 0xFFBE gives 0 + 1 = 1, and 0xFFC9 gives 11 + 1 = 12.
    if (code >= 0xFFBE && code <= 0xFFC9) {
        return named(fmt::format("F{}", code - 0xFFBE + 1));
    }
    switch (code) {
        case 0xFF08:
            return named("Backspace");
        case 0xFF09:
            return named("Tab");
        case 0xFF0D:
            return named("Enter");
        case 0xFF1B:
            return named("Escape");
        case 0xFF50:
            return named("Home");
        case 0xFF51:
            return named("ArrowLeft");
        case 0xFF52:
            return named("ArrowUp");
        case 0xFF53:
            return named("ArrowRight");
        case 0xFF54:
            return named("ArrowDown");
        case 0xFF55:
            return named("PageUp");
        case 0xFF56:
            return named("PageDown");
        case 0xFF57:
            return named("End");
        case 0xFF63:
            return named("Insert");
        // The key value equals that of the main Enter; the code and the location tell the two
        // apart.
        case 0xFF8D:
            return named("Enter", "NumpadEnter");
        case 0xFFE1:
        case 0xFFE2:
            return named("Shift", "ShiftLeft");
        case 0xFFE3:
        case 0xFFE4:
            return named("Control", "ControlLeft");
        case 0xFFE5:
            return named("CapsLock");
        case 0xFFE9:
        case 0xFFEA:
            return named("Alt", "AltLeft");
        case 0xFFEB:
        case 0xFFEC:
            return named("Meta", "MetaLeft");
        case 0xFFFF:
            return named("Delete");
        default:
            return unidentified();
    }
}

// Decides the location only, apart from the key value: 0xFF8D and 0xFF0D are both "Enter", but
// only the first is on the keypad.
bool on_keypad(std::uint16_t code) {
    return code == 0xFF8D || code == 0xFFAA || code == 0xFFAB || (code >= 0xFFAD && code <= 0xFFB9) ||
           code == 0xFFBD;
}

}  // namespace

// The flags add up: Shift held with Ctrl sets both kShift and kControl.
dom_types::Modifiers to_modifiers(zindle::KeyMods mods) {
    dom_types::Modifiers m;
    if (mods.shift) {
        m.bits |= dom_types::Modifiers::kShift;
    }
    if (mods.ctrl) {
        m.bits |= dom_types::Modifiers::kControl;
    }
    if (mods.alt) {
        m.bits |= dom_types::Modifiers::kAlt;
    }
    if (mods.logo) {
        m.bits |= dom_types::Modifiers::kMeta;
    }
    return m;
}

dom_types::KeyEventData map_window_key(zindle::KeyCode key, zindle::KeyMods mods, bool released,
                                       bool repeat) {
    const auto code = static_cast<std::uint16_t>(key);
    Mapped mapped = code <= 0x60 ? printable(code) : named_key(code);
    dom_types::KeyEventData data;
    data.key = std::move(mapped.key);
    data.code = std::move(mapped.code);
    data.modifiers = to_modifiers(mods);
    data.repeat = repeat;
    data.composing = false;
    // A release is state 1 and a press 0. Location 3 is the DOM's number for the keypad, and 0 its
    // standard location.
    data.state = released ? 1 : 0;
    data.location = on_keypad(code) ? 3 : 0;
    return data;
}

}  // namespace vantor_shell_zindle

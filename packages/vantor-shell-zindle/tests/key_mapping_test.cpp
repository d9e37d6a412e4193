/*
 * Checks how map_window_key turns a window key code, the held modifiers and two flags into key
 * event data. The first test walks a table of raw codes and compares the result field by field,
 * with no modifiers and with all four. The second keeps to two keys and varies the modifiers and
 * the flags instead. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "vantor_shell_zindle/key_mapping.hpp"

namespace {

using dom_types::Key;
using dom_types::Modifiers;
using vantor_shell_zindle::map_window_key;
using zindle::KeyCode;
using zindle::KeyMods;

TEST(MapWindowKey, FixedTableWhateverTheModifiers) {
    struct Case {
        std::uint16_t code;
        Key key;
        std::string dom_code;
        std::uint8_t location;
    };
    // The codes are raw numbers so that rows can sit just outside a mapped range: 0xFFBD and
    // 0xFFCA are the neighbours of F1 (0xFFBE) and F12 (0xFFC9). An unmapped code can still carry
    // location 3, as 0xFFAA does. 0xFFE1 and 0xFFE2 both expect ShiftLeft, so the code field does
    // not tell them apart.
    const Case cases[] = {
        {0x41, Key::character("a"), "KeyA", 0},
        {0x5A, Key::character("z"), "KeyZ", 0},
        {0x31, Key::character("1"), "Digit1", 0},
        {0x20, Key::character(" "), "Space", 0},
        {0x27, Key::character("'"), "Quote", 0},
        {0x5C, Key::character("\\"), "Backslash", 0},
        {0x60, Key::character("`"), "Backquote", 0},
        {0xFF08, Key::named("Backspace"), "Backspace", 0},
        {0xFF51, Key::named("ArrowLeft"), "ArrowLeft", 0},
        {0xFF63, Key::named("Insert"), "Insert", 0},
        {0xFF8D, Key::named("Enter"), "NumpadEnter", 3},
        {0xFFB5, Key::named("Unidentified"), "Unidentified", 3},
        {0xFFAA, Key::named("Unidentified"), "Unidentified", 3},
        {0xFFAC, Key::named("Unidentified"), "Unidentified", 0},  // keypad separator is not in the table
        {0xFFBD, Key::named("Unidentified"), "Unidentified", 3},
        {0xFFBE, Key::named("F1"), "F1", 0},
        {0xFFC9, Key::named("F12"), "F12", 0},
        {0xFFCA, Key::named("Unidentified"), "Unidentified", 0},
        {0xFFE1, Key::named("Shift"), "ShiftLeft", 0},
        {0xFFE2, Key::named("Shift"), "ShiftLeft", 0},
        {0xFFE4, Key::named("Control"), "ControlLeft", 0},
        {0xFFEA, Key::named("Alt"), "AltLeft", 0},
        {0xFFEC, Key::named("Meta"), "MetaLeft", 0},
        {0xFFE5, Key::named("CapsLock"), "CapsLock", 0},
        {0xFFFF, Key::named("Delete"), "Delete", 0},
        {0x101, Key::named("Unidentified"), "Unidentified", 0},
        {0x1FF, Key::named("Unidentified"), "Unidentified", 0},
        {0x1F, Key::named("Unidentified"), "Unidentified", 0},
        {0xFF7F, Key::named("Unidentified"), "Unidentified", 0},
    };
    for (const Case& c : cases) {
        for (const KeyMods mods : {KeyMods{}, KeyMods{true, true, true, true}}) {
            auto data = map_window_key(static_cast<KeyCode>(c.code), mods, false, false);
            // The code is streamed in hex because a bare mismatch in this loop would not say which
            // row failed.
            EXPECT_EQ(data.key, c.key) << std::hex << c.code;
            EXPECT_EQ(data.code, c.dom_code) << std::hex << c.code;
            EXPECT_EQ(data.location, c.location) << std::hex << c.code;
            EXPECT_FALSE(data.text.has_value());
            EXPECT_FALSE(data.composing);
        }
    }
}

TEST(MapWindowKey, ModifiersStateAndRepeat) {
    // Shift sets its modifier bit but leaves the key as the lower-case "a".
    auto shift_a = map_window_key(KeyCode::A, KeyMods{.shift = true}, false, false);
    EXPECT_EQ(shift_a.key, Key::character("a"));
    EXPECT_EQ(shift_a.modifiers.bits, Modifiers::kShift);
    EXPECT_EQ(map_window_key(KeyCode::A, KeyMods{false, true, true, true}, false, false).modifiers.bits,
              Modifiers::kControl | Modifiers::kAlt | Modifiers::kMeta);

    // The third argument selects the state, true giving 1 and false giving 0, and the fourth comes
    // back as repeat.
    auto released = map_window_key(static_cast<KeyCode>(0xFF1B), KeyMods{}, true, false);
    EXPECT_EQ(released.key, Key::named("Escape"));
    EXPECT_EQ(released.state, 1);
    EXPECT_FALSE(released.repeat);
    auto held = map_window_key(static_cast<KeyCode>(0xFF1B), KeyMods{}, false, true);
    EXPECT_EQ(held.state, 0);
    EXPECT_TRUE(held.repeat);
}

}  // namespace

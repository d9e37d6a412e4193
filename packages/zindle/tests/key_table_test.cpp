/*
 * Checks the platform-independent half of keyboard input: scan codes to key codes, modifier flags
 * after a key event, repeat detection from held keys, and UTF-8 text to code points. The functions
 * are called directly with literal values, so no window or event loop is needed. HeldKeys is the
 * one piece that keeps state between calls, which makes the order of steps in its test matter.
 */
#include <gtest/gtest.h>

#include "key_table.hpp"

namespace {

using zindle::KeyCode;
using zindle::KeyMods;

TEST(KeyTable, MapsPhysicalKeysToKeyCodes) {
    // Plain integers let a row give its key as a character or a number; the result is cast to
    // match. Codes 0x100 apart are separate entries, such as 0x1C for 0xFF0D and 0x11C for 0xFF8D,
    // and two codes may share a key, as 0x45 and 0x146 do.
    struct Case {
        std::uint16_t scan;
        std::uint16_t key;
    };
    const Case cases[] = {
        {0x01, 0xFF1B},
        {0x02, '1'},
        {0x0A, '9'},
        {0x0B, '0'},
        {0x0C, '-'},
        {0x0D, '='},
        {0x0E, 0xFF08},
        {0x0F, 0xFF09},
        {0x10, 'Q'},
        {0x19, 'P'},
        {0x1A, '['},
        {0x1B, ']'},
        {0x1C, 0xFF0D},
        {0x1D, 0xFFE3},
        {0x1E, 'A'},
        {0x26, 'L'},
        {0x27, ';'},
        {0x28, '\''},
        {0x29, '`'},
        {0x2A, 0xFFE1},
        {0x2B, '\\'},
        {0x2C, 'Z'},
        {0x32, 'M'},
        {0x33, ','},
        {0x34, '.'},
        {0x35, '/'},
        {0x36, 0xFFE2},
        {0x37, 0xFFAA},
        {0x38, 0xFFE9},
        {0x39, ' '},
        {0x3A, 0xFFE5},
        {0x3B, 0xFFBE},
        {0x44, 0xFFC7},
        {0x45, 0xFF13},
        {0x46, 0xFF14},
        {0x47, 0xFFB7},
        {0x4A, 0xFFAD},
        {0x4C, 0xFFB5},
        {0x4E, 0xFFAB},
        {0x4F, 0xFFB1},
        {0x52, 0xFFB0},
        {0x53, 0xFFAE},
        {0x56, 0x101},
        {0x57, 0xFFC8},
        {0x58, 0xFFC9},
        {0x64, 0xFFCA},
        {0x6E, 0xFFD4},
        {0x76, 0xFFD5},
        {0x11C, 0xFF8D},
        {0x11D, 0xFFE4},
        {0x135, 0xFFAF},
        {0x137, 0xFD1D},
        {0x138, 0xFFEA},
        {0x145, 0xFF7F},
        {0x146, 0xFF13},
        {0x147, 0xFF50},
        {0x148, 0xFF52},
        {0x149, 0xFF55},
        {0x14B, 0xFF51},
        {0x14D, 0xFF53},
        {0x14F, 0xFF57},
        {0x150, 0xFF54},
        {0x151, 0xFF56},
        {0x152, 0xFF63},
        {0x153, 0xFFFF},
        {0x15B, 0xFFEB},
        {0x15C, 0xFFEC},
        {0x15D, 0xFF67},
        // outside the table
        {0x00, 0x1FF},
        {0x54, 0x1FF},
        {0x59, 0x1FF},
        {0x6F, 0x1FF},
        {0x11A, 0x1FF},
        {0x14A, 0x1FF},
        {0x1FF, 0x1FF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<std::uint16_t>(zindle::scan_code_to_key_code(c.scan)), c.key)
            << "scan code " << std::hex << c.scan;
    }
}

// Walks all 512 codes from 0 to 0x1FF, so an entry added or lost outside the sampled rows above
// still shows. It counts scan codes, not distinct keys.
TEST(KeyTable, TheTableHoldsExactly118Codes) {
    int known = 0;
    for (std::uint16_t scan = 0; scan < 0x200; ++scan) {
        known += zindle::scan_code_to_key_code(scan) != KeyCode::Unknown ? 1 : 0;
    }
    EXPECT_EQ(known, 118);
}

// The flags stand in the order shift, control, alt, logo. The first argument is the state before
// the event, and the last tells a press from a release.
TEST(KeyMods, TheModifierKeyItselfCountsOnceItsEventHappened) {
    const KeyMods none{};
    EXPECT_EQ(zindle::mods_after_key(none, KeyCode::LeftShift, true), (KeyMods{true, false, false, false}));
    // Left and right share one flag, so releasing the right Shift clears it whichever side set it.
    EXPECT_EQ(zindle::mods_after_key({true, false, false, false}, KeyCode::RightShift, false), none);
    EXPECT_EQ(zindle::mods_after_key(none, KeyCode::RightControl, true),
              (KeyMods{false, true, false, false}));
    EXPECT_EQ(zindle::mods_after_key(none, KeyCode::RightAlt, true), (KeyMods{false, false, true, false}));
    EXPECT_EQ(zindle::mods_after_key(none, KeyCode::LeftSuper, true), (KeyMods{false, false, false, true}));
    EXPECT_EQ(zindle::mods_after_key({false, true, false, false}, KeyCode::A, true),
              (KeyMods{false, true, false, false}));
}

TEST(HeldKeys, APressOfAHeldKeyIsARepeat) {
    zindle::HeldKeys held;
    EXPECT_FALSE(held.press(0x1E));
    EXPECT_TRUE(held.press(0x1E));
    // 0x11D is a key of its own, and it stays held until the clear() below.
    EXPECT_FALSE(held.press(0x11D));
    held.release(0x1E);
    EXPECT_FALSE(held.press(0x1E));
    held.clear();  // focus lost: releases elsewhere are never seen
    // Both keys were still down before clear(), so without it these two presses would count as
    // repeats.
    EXPECT_FALSE(held.press(0x1E));
    EXPECT_FALSE(held.press(0x11D));
}

TEST(TypedCharacters, DecodesEveryCodePointAndNoneWhileAltIsHeld) {
    using V = std::vector<std::uint32_t>;
    EXPECT_EQ(zindle::typed_characters("a", {}), V{0x61});
    // Sequences of two, three and four bytes: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    EXPECT_EQ(zindle::typed_characters("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {}),
              (V{0xE9, 0x20AC, 0x1F600}));
    // The literal is split because a hex escape would take the b as another digit. Each bad byte
    // gives its own 0xFFFD, so the cut-off E2 82 gives two, and the valid b between them survives.
    EXPECT_EQ(zindle::typed_characters("\xFF"
                                       "b\xE2\x82",
                                       {}),
              (V{0xFFFD, 0x62, 0xFFFD, 0xFFFD}));
    // These bytes would decode to 0xD800, which is no character on its own, so all three are
    // replaced one by one.
    EXPECT_EQ(zindle::typed_characters("\xED\xA0\x80", {}),
              (V{0xFFFD, 0xFFFD, 0xFFFD}));  // encoded surrogate
    EXPECT_TRUE(zindle::typed_characters("a", {false, false, true, false}).empty());
    // Shift, control and logo together do not hold text back; only the alt flag does.
    EXPECT_EQ(zindle::typed_characters("a", {true, true, false, true}), V{0x61});
}

}  // namespace

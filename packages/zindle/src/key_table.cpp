/*
 * Turns keyboard scan codes into key codes, tracks the modifier state and decodes typed text. Key
 * codes come from a table of 512 entries built at compile time, where codes without a key stay
 * Unknown. The resulting key code can go into mods_after_key, and the modifiers it returns decide
 * whether typed_characters yields anything.
 */
#include "key_table.hpp"

#include <array>

#include "text_codec.hpp"

namespace zindle {

namespace {

constexpr std::array<KeyCode, 0x200> build_table() {
    std::array<KeyCode, 0x200> t{};
    for (auto& k : t) {
        k = KeyCode::Unknown;
    }
    // The code is the index and the key is the number of the KeyCode. A later call for the same
    // code would replace the earlier key.
    auto set = [&](int code, int key) { t[code] = static_cast<KeyCode>(key); };
    set(0x01, 0xFF1B);
    for (int i = 0; i < 9; ++i) {
        set(0x02 + i, '1' + i);
    }
    set(0x0B, '0');
    set(0x0C, '-');
    set(0x0D, '=');
    set(0x0E, 0xFF08);
    set(0x0F, 0xFF09);
    // Scan codes run along the physical row, so a string in keyboard order fills it: Q lands at
    // 0x10 and P at 0x19.
    const char* row1 = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i) {
        set(0x10 + i, row1[i]);
    }
    set(0x1A, '[');
    set(0x1B, ']');
    set(0x1C, 0xFF0D);
    set(0x1D, 0xFFE3);
    const char* row2 = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i) {
        set(0x1E + i, row2[i]);
    }
    set(0x27, ';');
    set(0x28, '\'');
    set(0x29, '`');
    set(0x2A, 0xFFE1);
    set(0x2B, '\\');
    const char* row3 = "ZXCVBNM";
    for (int i = 0; i < 7; ++i) {
        set(0x2C + i, row3[i]);
    }
    set(0x33, ',');
    set(0x34, '.');
    set(0x35, '/');
    set(0x36, 0xFFE2);
    set(0x37, 0xFFAA);
    set(0x38, 0xFFE9);
    set(0x39, ' ');
    set(0x3A, 0xFFE5);
    // The function keys are consecutive in both numberings, so the last step puts 0xFFC7 at 0x44.
    for (int i = 0; i < 10; ++i) {
        set(0x3B + i, 0xFFBE + i);  // F1 to F10
    }
    set(0x45, 0xFF13);
    set(0x46, 0xFF14);
    set(0x47, 0xFFB7);
    set(0x48, 0xFFB8);
    set(0x49, 0xFFB9);
    set(0x4A, 0xFFAD);
    set(0x4B, 0xFFB4);
    set(0x4C, 0xFFB5);
    set(0x4D, 0xFFB6);
    set(0x4E, 0xFFAB);
    set(0x4F, 0xFFB1);
    set(0x50, 0xFFB2);
    set(0x51, 0xFFB3);
    set(0x52, 0xFFB0);
    set(0x53, 0xFFAE);
    set(0x56, 0x101);
    set(0x57, 0xFFC8);
    set(0x58, 0xFFC9);
    for (int i = 0; i < 11; ++i) {
        set(0x64 + i, 0xFFCA + i);  // F13 to F23
    }
    set(0x76, 0xFFD5);
    set(0x11C, 0xFF8D);
    set(0x11D, 0xFFE4);
    set(0x135, 0xFFAF);
    set(0x137, 0xFD1D);
    set(0x138, 0xFFEA);
    set(0x145, 0xFF7F);
    set(0x146, 0xFF13);
    set(0x147, 0xFF50);
    set(0x148, 0xFF52);
    set(0x149, 0xFF55);
    set(0x14B, 0xFF51);
    set(0x14D, 0xFF53);
    set(0x14F, 0xFF57);
    set(0x150, 0xFF54);
    set(0x151, 0xFF56);
    set(0x152, 0xFF63);
    set(0x153, 0xFFFF);
    set(0x15B, 0xFFEB);
    set(0x15C, 0xFFEC);
    set(0x15D, 0xFF67);
    return t;
}

constexpr std::array<KeyCode, 0x200> key_table = build_table();

}  // namespace

KeyCode scan_code_to_key_code(std::uint16_t scan_code) {
    // The mask keeps the low nine bits, so the index stays within the 512 entries. Bit 0x100 tells
    // paired keys apart: 0x1D gives 0xFFE3 and 0x11D gives 0xFFE4.
    return key_table[scan_code & 0x1FF];
}

// Returns the modifiers as they stand after one key event. The left and right keys share a flag,
// which a press sets and a release clears; other keys leave the state unchanged.
KeyMods mods_after_key(KeyMods before, KeyCode key, bool pressed) {
    KeyMods mods = before;
    switch (key) {
        case KeyCode::LeftShift:
        case KeyCode::RightShift:
            mods.shift = pressed;
            break;
        case KeyCode::LeftControl:
        case KeyCode::RightControl:
            mods.ctrl = pressed;
            break;
        case KeyCode::LeftAlt:
        case KeyCode::RightAlt:
            mods.alt = pressed;
            break;
        case KeyCode::LeftSuper:
        case KeyCode::RightSuper:
            mods.logo = pressed;
            break;
        default:
            break;
    }
    return mods;
}

}  // namespace zindle

namespace zindle {

std::vector<std::uint32_t> typed_characters(std::string_view utf8, KeyMods mods) {
    // With alt held the text is dropped, so such a key combination types nothing.
    if (mods.alt) {
        return {};
    }
    return decode_utf8(utf8);
}

}  // namespace zindle

#include "evdev_scan_codes.hpp"

#include <array>

namespace zindle::x11 {

namespace {

constexpr std::array<std::uint16_t, 256> build_table() {
    std::array<std::uint16_t, 256> t{};
    // evdev 1 (Esc) to 83 (keypad decimal) coincide with the scan codes, except 69 (Num Lock).
    for (int code = 1; code <= 83; ++code) {
        t[code] = static_cast<std::uint16_t>(code);
    }
    t[69] = 0x145;   // Num Lock
    t[86] = 0x56;    // the ISO key left of Z
    t[87] = 0x57;    // F11
    t[88] = 0x58;    // F12
    t[96] = 0x11C;   // keypad Enter
    t[97] = 0x11D;   // right Control
    t[98] = 0x135;   // keypad divide
    t[99] = 0x137;   // Print Screen / SysRq
    t[100] = 0x138;  // right Alt
    t[102] = 0x147;  // Home
    t[103] = 0x148;  // Up
    t[104] = 0x149;  // Page Up
    t[105] = 0x14B;  // Left
    t[106] = 0x14D;  // Right
    t[107] = 0x14F;  // End
    t[108] = 0x150;  // Down
    t[109] = 0x151;  // Page Down
    t[110] = 0x152;  // Insert
    t[111] = 0x153;  // Delete
    t[119] = 0x45;   // Pause
    t[125] = 0x15B;  // left Super
    t[126] = 0x15C;  // right Super
    t[127] = 0x15D;  // Menu (compose)
    for (int i = 0; i < 11; ++i) {
        t[183 + i] = static_cast<std::uint16_t>(0x64 + i);  // F13 to F23
    }
    t[194] = 0x76;  // F24
    return t;
}

constexpr std::array<std::uint16_t, 256> evdev_to_scan = build_table();

}  // namespace

std::uint16_t scan_code_for_x_keycode(unsigned int x_keycode) {
    if (x_keycode < 8 || x_keycode - 8 >= evdev_to_scan.size()) {
        return 0;
    }
    return evdev_to_scan[x_keycode - 8];
}

}  // namespace zindle::x11

// X key codes (evdev codes + 8) to the scan codes that name keys inside the window layer. The
// mapping goes per physical key: evdev numbering departs from the scan codes for every key past
// the main block (evdev 69 is Num Lock, where scan code 0x45 is Pause).
#pragma once

#include <cstdint>

namespace zindle::x11 {

// 0 for keys without a scan code in the key table (they become KeyCode::Unknown).
std::uint16_t scan_code_for_x_keycode(unsigned int x_keycode);

}  // namespace zindle::x11

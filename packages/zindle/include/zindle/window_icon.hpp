// Window icons: straight-alpha RGBA, 8 bits per channel in the order R, G, B, A, rows from top to
// bottom, row stride 4 x width.
#pragma once

#include <cstdint>
#include <vector>

namespace zindle {

struct WindowIcon {
    std::vector<std::uint8_t> small;   // 16 x 16, 1,024 bytes
    std::vector<std::uint8_t> medium;  // 32 x 32, 4,096 bytes
    std::vector<std::uint8_t> big;     // 64 x 64, 16,384 bytes
};

// The window layer's own icon, used when the application brings none.
WindowIcon builtin_window_icon();

}  // namespace zindle

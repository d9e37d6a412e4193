/*
 * Computes the built-in icon at three sizes as RGBA bytes, row by row, from each pixel's distance
 * to the centre.
 */
#include "zindle/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// A teal disc with a soft edge on a transparent square, drawn at any size.
std::vector<std::uint8_t> draw_icon(int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const float centre = size / 2.0f;
    const float radius = size * 0.42f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The added half measures from the middle of the pixel, which keeps the disc
            // symmetric.
            const float dx = x + 0.5f - centre;
            const float dy = y + 0.5f - centre;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // Alpha fades over one pixel: at size 32 the radius is 13.44, and a pixel at that
            // distance gets 0.5.
            const float coverage = std::clamp(radius - distance + 0.5f, 0.0f, 1.0f);
            // Darkens from about 1 in row 0 to about 0.65 in the last row.
            const float shade = 1.0f - 0.35f * (y + 0.5f) / size;
            std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            px[0] = static_cast<std::uint8_t>(40 * shade);
            px[1] = static_cast<std::uint8_t>(190 * shade);
            px[2] = static_cast<std::uint8_t>(200 * shade);
            px[3] = static_cast<std::uint8_t>(std::lround(255 * coverage));
        }
    }
    return rgba;
}

}  // namespace

WindowIcon builtin_window_icon() {
    return WindowIcon{draw_icon(16), draw_icon(32), draw_icon(64)};
}

}  // namespace zindle

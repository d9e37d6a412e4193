// What the pixel tests of the renderer, the SVG painter and the document painter share: how far two
// pixels lie apart, which pixels lie on an edge, and PNG files of frames for a person to look at.
// Images are RGBA rows, top row first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace pixel_test {

// The largest difference of two pixels' red, green and blue; alpha is left out, as frames are opaque.
inline int channel_distance(const std::uint8_t* a, const std::uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// A pixel next to a change of colour, where two rasterisers' anti-aliasing may disagree: one of its
// eight neighbours (past the border, the border pixel itself) lies more than `contrast` from it.
bool is_edge(const std::vector<std::uint8_t>& image, int width, int height, int x, int y, int contrast);

enum class PngAlpha { Keep, Drop };

// Writes a width-by-height image; Drop leaves the alpha channel out, as a screen shows a frame.
// False when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
               PngAlpha alpha);

}  // namespace pixel_test

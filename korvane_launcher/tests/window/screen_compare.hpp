// Comparing the launcher's window with a reference screenshot. Two renderers never agree on every
// glyph and anti-aliased edge pixel, so a pixel may differ only where the reference itself
// changes sharply around it (an edge or a glyph); everywhere else the colours must agree.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "png_io.hpp"

namespace launcher_test {

struct Comparison {
    int differing = 0;       // pixels with a channel more than kTolerance apart
    int differing_flat = 0;  // of those, pixels away from any edge or glyph of the reference
    int pixels = 0;
};

inline constexpr int kTolerance = 24;  // per channel, 0..255
inline constexpr int kEdgeRange = 24;  // a 3 by 3 neighbourhood whose channels span more is an edge

inline int channel_difference(const std::uint8_t* a, const std::uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Whether the reference changes sharply within two pixels of (x, y): an edge can move by a pixel
// between renderers.
inline bool near_edge(const Image& image, int x, int y) {
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int xx = std::clamp(x + dx, 0, image.width - 1),
                      yy = std::clamp(y + dy, 0, image.height - 1);
            const std::uint8_t* p = image.at(xx, yy);
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min<int>(low[c], p[c]);
                high[c] = std::max<int>(high[c], p[c]);
            }
        }
    }
    return high[0] - low[0] > kEdgeRange || high[1] - low[1] > kEdgeRange || high[2] - low[2] > kEdgeRange;
}

inline Comparison compare(const Image& actual, const Image& reference) {
    Comparison result;
    if (actual.width != reference.width || actual.height != reference.height) {
        result.differing = result.differing_flat = result.pixels = -1;
        return result;
    }
    result.pixels = actual.width * actual.height;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (channel_difference(actual.at(x, y), reference.at(x, y)) <= kTolerance) {
                continue;
            }
            ++result.differing;
            if (!near_edge(reference, x, y)) {
                ++result.differing_flat;
            }
        }
    }
    return result;
}

// The limits the screenshot tests hold the window to: no flat area may differ beyond a few
// stray pixels, and edge and glyph pixels may differ only in small numbers.
inline bool looks_the_same(const Comparison& c) {
    return c.pixels > 0 && c.differing_flat <= c.pixels / 2000 && c.differing <= c.pixels / 50;
}

}  // namespace launcher_test

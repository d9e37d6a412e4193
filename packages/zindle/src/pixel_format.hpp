// Choosing the framebuffer format of the main window among the usable ones the driver offers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zindle {

struct PixelFormatCandidate {
    std::int32_t red_bits = -1;
    std::int32_t green_bits = -1;
    std::int32_t blue_bits = -1;
    std::int32_t alpha_bits = -1;
    std::int32_t depth_bits = -1;
    std::int32_t stencil_bits = -1;
    std::int32_t samples = -1;  // stays -1 when the driver cannot report multisampling
    std::int32_t format = 0;    // the driver's number or index for this format
    bool double_buffered = false;
};

// Prefers, in this order: fewer missing attributes (alpha, depth, stencil, and samples when some
// are wanted), closer to 8 bits per colour channel, closer to 8 stencil bits and to the wanted
// sample count (-1: no preference). Single-buffered candidates never win; ties keep the earlier.
// Nothing when no candidate is double-buffered.
std::optional<PixelFormatCandidate> choose_pixel_format(std::span<const PixelFormatCandidate> candidates,
                                                        std::int32_t wanted_samples);

}  // namespace zindle

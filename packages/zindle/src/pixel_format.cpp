/*
 * Gives each double-buffered candidate a three-part penalty and keeps the lowest seen so far.
 */
#include "pixel_format.hpp"

namespace zindle {

namespace {

// Lower is better in each field, and a later field counts only when the earlier ones tie.
struct Score {
    std::int64_t missing = 0;
    std::int64_t colour = 0;
    std::int64_t extra = 0;

    bool better_than(const Score& other) const {
        if (missing != other.missing) {
            return missing < other.missing;
        }
        if (colour != other.colour) {
            return colour < other.colour;
        }
        return extra < other.extra;
    }
};

std::int64_t square(std::int64_t v) {
    return v * v;
}

Score score(const PixelFormatCandidate& c, std::int32_t wanted_samples) {
    Score s;
    s.missing += c.alpha_bits == 0 ? 1 : 0;
    s.missing += c.depth_bits == 0 ? 1 : 0;
    s.missing += c.stencil_bits == 0 ? 1 : 0;
    s.missing += wanted_samples > 0 && c.samples == 0 ? 1 : 0;
    // Squaring makes one large gap cost more than several small ones: 5-6-5 gives 9 + 4 + 9 = 22,
    // 10-10-10 gives 12.
    s.colour = square(8 - c.red_bits) + square(8 - c.green_bits) + square(8 - c.blue_bits);
    s.extra = square(8 - c.stencil_bits);
    if (wanted_samples != -1) {
        // With 4 samples wanted, 8 adds 16 and an unreported -1 adds 25.
        s.extra += square(static_cast<std::int64_t>(wanted_samples) - c.samples);
    }
    return s;
}

}  // namespace

std::optional<PixelFormatCandidate> choose_pixel_format(std::span<const PixelFormatCandidate> candidates,
                                                        std::int32_t wanted_samples) {
    std::optional<PixelFormatCandidate> choice;
    // A real score has at most 4 missing, so the first double-buffered candidate replaces this
    // start value.
    Score best{1'000'000, 10'000'000, 10'000'000};
    for (const auto& candidate : candidates) {
        if (!candidate.double_buffered) {
            continue;
        }
        const Score s = score(candidate, wanted_samples);
        if (s.better_than(best)) {
            best = s;
            choice = candidate;
        }
    }
    return choice;
}

}  // namespace zindle

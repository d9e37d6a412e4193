#include <gtest/gtest.h>

#include <vector>

#include "frame_pacer.hpp"
#include "icon_choice.hpp"
#include "pixel_format.hpp"

namespace {

using zindle::PixelFormatCandidate;

PixelFormatCandidate format(int number, int samples, int stencil = 8, int alpha = 8, bool doubled = true) {
    return PixelFormatCandidate{8, 8, 8, alpha, 24, stencil, samples, number, doubled};
}

int chosen(const std::vector<PixelFormatCandidate>& candidates, int wanted) {
    auto choice = zindle::choose_pixel_format(candidates, wanted);
    return choice ? choice->format : 0;
}

TEST(PixelFormat, ScoresMissingAttributesThenColourThenStencilAndSamples) {
    // Every format without samples counts one missing attribute when samples are wanted.
    EXPECT_EQ(chosen({format(1, 0, 0), format(2, 0)}, 1), 2);
    // A multisampled format with otherwise equal attributes wins.
    EXPECT_EQ(chosen({format(1, 0), format(2, 2)}, 1), 2);
    EXPECT_EQ(chosen({format(1, 4), format(2, 2)}, 1), 2);  // closer to the wanted count
    // No preference: samples play no part, the earlier format stays.
    EXPECT_EQ(chosen({format(1, 0), format(2, 4)}, -1), 1);
    // Without stencil bits a format loses against an equal one with 8.
    EXPECT_EQ(chosen({format(1, 0, 0), format(2, 0, 8)}, 0), 2);
    // Ties keep the earlier; single-buffered formats never win.
    EXPECT_EQ(chosen({format(1, 0), format(2, 0)}, 0), 1);
    EXPECT_EQ(chosen({format(1, 0, 8, 8, false), format(2, 0, 0, 0)}, 0), 2);
    PixelFormatCandidate deep = format(3, 0);
    deep.red_bits = deep.green_bits = deep.blue_bits = 10;
    EXPECT_EQ(chosen({deep, format(4, 0)}, 0), 4);
    EXPECT_EQ(chosen({format(1, 0, 8, 8, false)}, 0), 0);
    EXPECT_EQ(chosen({}, 1), 0);
}

TEST(IconChoice, BigAndSmallSizesFollowTheSystemMetrics) {
    EXPECT_EQ(zindle::choose_icon_sizes(32 * 32, 16 * 16).big_size, 32);
    EXPECT_EQ(zindle::choose_icon_sizes(32 * 32, 16 * 16).small_size, 16);
    EXPECT_EQ(zindle::choose_icon_sizes(64 * 64, 16 * 17).big_size, 64);
    EXPECT_EQ(zindle::choose_icon_sizes(64 * 64, 16 * 17).small_size, 32);
}

TEST(FramePacer, SleepsUpToOnePeriodAfterThePreviousSwap) {
    using namespace std::chrono;
    auto now = zindle::FramePacer::Clock::time_point{};
    std::vector<milliseconds> sleeps;
    zindle::FramePacer pacer([&] { return now; },
                             [&](auto d) {
                                 sleeps.push_back(duration_cast<milliseconds>(d));
                                 now += d;
                             });
    pacer.after_swap();  // first swap: nothing to wait for
    now += milliseconds(2);
    pacer.after_swap();  // a fast frame waits out the rest of the period
    now += milliseconds(40);
    pacer.after_swap();  // a slow frame is not made slower
    now += milliseconds(1);
    pacer.after_swap();
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[0], milliseconds(14));
    EXPECT_EQ(sleeps[1], milliseconds(15));
}

}  // namespace

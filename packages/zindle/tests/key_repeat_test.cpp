// Telling a repeat's release and press pair from a key let go and struck again.
#include <gtest/gtest.h>

#include "native/x11/key_repeat.hpp"

namespace {

XEvent key(int type, Window window, unsigned int keycode, Time time) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.window = window;
    event.xkey.keycode = keycode;
    event.xkey.time = time;
    return event;
}

TEST(KeyRepeatPairs, OnlyAPressOfTheSameKeyAtTheSameTimeMakesARepeat) {
    const XEvent release = key(KeyRelease, 7, 38, 1000);
    struct Case {
        XEvent next;
        bool repeat;
    } cases[] = {
        {key(KeyPress, 7, 38, 1000), true},    {key(KeyPress, 7, 38, 1001), false},  // struck again later
        {key(KeyPress, 7, 39, 1000), false},                                         // another key
        {key(KeyPress, 8, 38, 1000), false},                                         // another window
        {key(KeyRelease, 7, 38, 1000), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zindle::x11::is_repeat_release(release.xkey, c.next), c.repeat)
            << "type " << c.next.type << " keycode " << c.next.xkey.keycode << " time " << c.next.xkey.time;
    }
}

}  // namespace

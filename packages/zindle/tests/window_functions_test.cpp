/*
 * Checks the free window functions, the default window configuration and the rules for installing
 * the native display. The ordinary tests call reset_test_display first, then compare what a
 * function returns, what it changes in the shared state, or which request it puts in the channel.
 * The death tests run their statements in child processes, because they need a process without an
 * installed state, or one whose receiver is gone, and because the expected result is that the
 * process stops.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "test_display.hpp"
#include "zindle/clock.hpp"
#include "zindle/window_conf.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::reset_test_display;

// Checks before, during and after: the first call shows that the reset left no links, the last
// that taking them emptied the list.
TEST(WindowFunctions, PendingLinksAreReturnedOnce) {
    reset_test_display();
    EXPECT_TRUE(take_pending_links().empty());
    native_display()->pending_links = {"korvane://open/?stream=a", "b"};
    EXPECT_EQ(take_pending_links(), (std::vector<std::string>{"korvane://open/?stream=a", "b"}));
    EXPECT_TRUE(take_pending_links().empty());
}

TEST(WindowFunctions, RequestsAreSentInOrder) {
    auto& requests = zindle::testing::reset_test_display();
    set_mouse_cursor(CursorIcon::Pointer);
    schedule_update();
    set_ime_cursor_area(1, 2, 3, 4);
    auto first = requests.try_recv();
    // Stops the test on a missing or different request, since the next line reads the variant's
    // content.
    ASSERT_TRUE(first && std::holds_alternative<request::SetMouseCursor>(*first));
    EXPECT_EQ(std::get<request::SetMouseCursor>(*first).icon, CursorIcon::Pointer);
    auto second = requests.try_recv();
    EXPECT_TRUE(second && std::holds_alternative<request::ScheduleUpdate>(*second));
    auto third = requests.try_recv();
    ASSERT_TRUE(third && std::holds_alternative<request::SetImeCursorArea>(*third));
    EXPECT_EQ(std::get<request::SetImeCursorArea>(*third).height, 4.0f);
    // Nothing may follow the third request, so an extra or doubled one fails here.
    EXPECT_FALSE(requests.try_recv());
}

TEST(WindowFunctions, ClipboardGoesThroughTheInstalledHandler) {
    zindle::testing::reset_test_display();
    // Eleven bytes with a two-byte and a four-byte UTF-8 character, which must come back byte for
    // byte.
    EXPECT_TRUE(clipboard_set("h\xC3\xA9llo \xF0\x9F\x98\x80"));
    EXPECT_EQ(clipboard_get(), "h\xC3\xA9llo \xF0\x9F\x98\x80");
}

TEST(WindowFunctions, SizeScaleAndMode) {
    zindle::testing::reset_test_display(620, 330);
    // A scale other than 1 shows that screen_size returns the stored client size as it is: 620 by
    // 330, not multiplied or divided by 1.5.
    native_display()->dpi_scale = 1.5f;
    EXPECT_EQ(screen_size(), (std::pair<float, float>{620, 330}));
    EXPECT_EQ(dpi_scale(), 1.5f);
    EXPECT_FALSE(blocking_event_loop());
    order_quit();
    EXPECT_TRUE(native_display()->quit_ordered);
}

TEST(WindowFunctions, NowSecondsIsTheWallClock) {
    // std::time gives whole seconds, so it may lag the clock by almost one. At 100.9 it gives 100,
    // and now_seconds must then lie from 100 up to, but not including, 102.
    const double before = static_cast<double>(std::time(nullptr));
    const double now = now_seconds();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 2);
}

TEST(WindowConf, Defaults) {
    const WindowConf conf = WindowConf::defaults();
    EXPECT_EQ(conf.title, "");
    EXPECT_EQ(conf.width, 800);
    EXPECT_EQ(conf.height, 600);
    EXPECT_EQ(conf.sample_count, 1);
    EXPECT_FALSE(conf.swap_interval);
    EXPECT_FALSE(conf.high_dpi || conf.fullscreen || conf.blocking_event_loop);
    EXPECT_TRUE(conf.window_resizable);
    ASSERT_TRUE(conf.icon);
    EXPECT_EQ(conf.icon->small.size(), 1024u);
    EXPECT_EQ(conf.icon->medium.size(), 4096u);
    EXPECT_EQ(conf.icon->big.size(), 16384u);
}

// The receiver stays alive in the channel, so the second installation is the only thing that can
// stop the process.
void install_twice() {
    auto channel = support::make_channel<WindowRequest>();
    set_native_display(NativeDisplayState(channel.first));
    set_native_display(NativeDisplayState(channel.first));
}

// Moving the receiver into the inner block destroys it at the closing brace. The installed state
// is left with a sender that nobody listens to, as after the real loop has ended.
void end_the_loop() {
    auto channel = support::make_channel<WindowRequest>();
    set_native_display(NativeDisplayState(channel.first));
    { auto gone = std::move(channel.second); }
}

TEST(NativeDisplayDeathTest, UseBeforeInstallationAndSecondInstallationStop) {
    // This style starts the test program afresh for each child. A plain fork would copy a state
    // already installed by an earlier test, and the first expectation could not hold.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-executed child has not installed the state, whatever this process did before.
    EXPECT_DEATH(screen_size(), "^Backend has not initialized NATIVE_DISPLAY yet\\.\n");
    EXPECT_DEATH(install_twice(), "^NATIVE_DISPLAY already set\n");
}

// Two requests meet the same closed channel with different results. The wake is sent from a second
// thread and joined before exit, so exit code 0 shows that the call returned and did not stop the
// process.
TEST(NativeDisplayDeathTest, ARequestAfterTheLoopEndedStopsButAWakeIsIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            end_the_loop();
            set_mouse_cursor(CursorIcon::Pointer);
        },
        "after the run loop ended");
    // A worker's news can wake the window while it closes.
    EXPECT_EXIT(
        {
            end_the_loop();
            std::thread([] { schedule_update(); }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

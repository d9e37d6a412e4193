/*
 * Drives the run loop one pass at a time against a fake native window and checks what each pass
 * did. Calls such as show_mouse send requests that the next pass applies to the window, while
 * messages are queued in the fake window or given straight to handle_message. Window and handler
 * write to one log, so the order of its entries is the order of the steps. Taking the log empties
 * it, so each comparison covers what happened since the last one. Display state carries over from
 * pass to pass, so the order of passes within a test matters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "test_display.hpp"
#include "window_display.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::FakeNativeWindow;
using zindle::testing::RecordingHandler;
using Log = std::vector<std::string>;

class RunLoopTest : public ::testing::Test {
  protected:
    // The display is reset before anything else, so no test sees requests or flags left by an
    // earlier one. Members are built in the order of their declaration, which makes the window
    // ready before the display that is given it.
    RunLoopTest() : requests(zindle::testing::reset_test_display()), display(window) {
        auto h = std::make_unique<RecordingHandler>(window.log);
        // Taken before the move, which leaves h empty.
        handler = h.get();
        display.event_handler = std::move(h);
    }

    PassResult pass(bool non_blocking = true) { return run_pass(display, requests, non_blocking); }
    Log take_log() { return std::exchange(window.log, {}); }

    support::Receiver<WindowRequest>& requests;
    FakeNativeWindow window;
    WindowDisplay display;
    // Not owned: it points into display.event_handler and is valid as long as the display keeps
    // that handler. Tests use it to set callbacks.
    RecordingHandler* handler;
};

TEST_F(RunLoopTest, APassRunsRequestsThenMessagesThenUpdateDrawSwapThenResize) {
    show_mouse(false);
    window.queue.push_back(message::MouseMove{10, 20});
    // The button message carries no position; the log shows it with that of the motion before it.
    window.queue.push_back(message::ButtonDown{MouseButton::Right});
    window.position = WindowPoint{5, 5};
    EXPECT_EQ(pass(), PassResult::Continue);
    EXPECT_EQ(take_log(),
              (Log{"hide", "motion 10,20", "down 2 10,20", "update", "draw", "swap", "resize 620x330"}));
    // Nothing was sent or changed since, so neither a request nor a resize shows up again.
    EXPECT_EQ(pass(), PassResult::Continue);
    EXPECT_EQ(take_log(), (Log{"update", "draw", "swap"}));
}

TEST_F(RunLoopTest, RequestsSentDuringAPassTakeEffectInOrderAtTheNextOne) {
    // Sent from inside the draw, after this pass has dealt with its requests, so they wait in the
    // queue until the next pass.
    handler->on_draw = [] {
        set_mouse_cursor(CursorIcon::Text);
        show_mouse(false);
        show_mouse(false);
    };
    pass();
    EXPECT_EQ(take_log(), (Log{"update", "draw", "swap"}));
    handler->on_draw = nullptr;
    pass();
    // Hiding twice reaches the window once.
    EXPECT_EQ(take_log(), (Log{"cursor 5", "hide", "update", "draw", "swap"}));
    EXPECT_TRUE(display.custom_cursor);
    // Going back to the default icon clears the flag that the text cursor set.
    process_window_request(display, request::SetMouseCursor{CursorIcon::Default});
    EXPECT_FALSE(display.custom_cursor);
}

TEST_F(RunLoopTest, AcceptedCloseFinishesThePassAndEndsTheLoop) {
    window.queue.push_back(message::KeyDown{0x1E, {}, false});
    window.queue.push_back(message::Close{});
    // Queued behind the close to show that the rest of the queue is still delivered before the
    // loop ends.
    window.queue.push_back(message::KeyUp{0x1E, {}});
    EXPECT_EQ(pass(), PassResult::Leave);
    EXPECT_EQ(take_log(),
              (Log{"key_down 41 ----", "quit_requested", "key_up 41 ----", "update", "draw", "swap"}));
    EXPECT_TRUE(native_display()->quit_ordered);
}

TEST_F(RunLoopTest, QuitFromTheSystemFinishesThePassWithoutAskingTheHandler) {
    window.queue.push_back(message::KeyDown{0x1E, {}, false});
    window.queue.push_back(message::Quit{});
    window.queue.push_back(message::KeyUp{0x1E, {}});
    EXPECT_EQ(pass(), PassResult::Leave);
    EXPECT_EQ(take_log(), (Log{"key_down 41 ----", "key_up 41 ----", "update", "draw", "swap"}));
    // The flag belongs to the close protocol; here the pass leaves because of the quit message
    // itself.
    EXPECT_FALSE(native_display()->quit_ordered);

    // Waiting for one message and given the quit, a blocking pass ends without drawing.
    pass(false);
    // Drops what the pass before logged, so that the last check sees only the pass that received
    // the quit.
    take_log();
    window.queue.push_back(message::Quit{});
    EXPECT_EQ(pass(false), PassResult::Leave);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(RunLoopTest, RefusedCloseKeepsTheWindowOpen) {
    handler->on_quit_requested = [] { cancel_quit(); };
    window.queue.push_back(message::Close{});
    EXPECT_EQ(pass(), PassResult::Continue);
    // The second pass shows that a refused close is forgotten: the handler is asked only once in
    // the log below.
    EXPECT_EQ(pass(), PassResult::Continue);
    EXPECT_FALSE(native_display()->quit_ordered);
    EXPECT_EQ(take_log(), (Log{"quit_requested", "update", "draw", "swap", "update", "draw", "swap"}));
}

TEST_F(RunLoopTest, APendingCloseIsPostedAgainUntilDecided) {
    native_display()->quit_requested = true;  // as left by a close that the handler deferred
    EXPECT_EQ(pass(), PassResult::Continue);
    // The first pass does not ask the handler itself; it leaves a close in posted for the next
    // pass to handle.
    EXPECT_EQ(display.posted.size(), 1u);
    EXPECT_EQ(pass(), PassResult::Leave);  // the re-posted close runs the protocol again
    EXPECT_EQ(take_log(), (Log{"update", "draw", "swap", "quit_requested", "update", "draw", "swap"}));
}

TEST_F(RunLoopTest, CloseAfterOrderQuitDoesNotAskTheHandler) {
    native_display()->quit_ordered = true;
    handle_message(display, message::Close{});
    // The decision has been made already, so the quit is posted at once and the log stays empty.
    EXPECT_TRUE(display.quit_posted);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(RunLoopTest, OrderQuitEndsTheLoopAtTheStartOfTheNextPass) {
    handler->on_draw = [] { order_quit(); };
    EXPECT_EQ(pass(), PassResult::Continue);
    handler->on_draw = nullptr;
    // This motion is missing from the log below: the second pass returns before it reads messages
    // or draws.
    window.queue.push_back(message::MouseMove{1, 1});
    EXPECT_EQ(pass(), PassResult::Leave);
    EXPECT_EQ(take_log(), (Log{"update", "draw", "swap"}));
}

TEST_F(RunLoopTest, BlockingModeWaitsAndDrawsOnlyWhenAsked) {
    EXPECT_EQ(pass(false), PassResult::Continue);  // the first pass always draws
    EXPECT_EQ(take_log(), (Log{"update", "draw", "swap"}));
    pass(false);
    // With no update due the pass waits once, gets no message and draws nothing.
    EXPECT_EQ(window.waits, 1);
    EXPECT_TRUE(take_log().empty());

    window.queue.push_back(message::MouseMove{3, 4});
    window.queue.push_back(message::MouseMove{5, 6});
    pass(false);  // one message per pass while waiting
    EXPECT_EQ(take_log(), (Log{"motion 3,4"}));

    // Makes an update due. The next pass then takes the motion left in the queue without waiting,
    // and waits stays at 1.
    schedule_update();
    pass(false);  // drains without waiting, draws once
    EXPECT_EQ(take_log(), (Log{"motion 5,6", "update", "draw", "swap"}));
    pass(false);
    // One draw used up the scheduled update, so this pass waits again.
    EXPECT_EQ(window.waits, 2);
}

TEST_F(RunLoopTest, SizeAndPositionChangesReachResizeEvent) {
    pass();
    take_log();
    window.position = WindowPoint{40, 50};  // moved, same size
    pass();
    // A move alone is reported as a resize with the old size.
    EXPECT_EQ(take_log().back(), "resize 620x330");
    EXPECT_EQ(native_display()->window_x, 40);

    window.client = ClientSize{0, 0};  // minimised: an empty client area
    window.queue.push_back(message::Size{true});
    // The message is handled before the update and the size is read after the swap, hence the
    // distance between the two entries. An empty area is reported as 1 by 1, not 0 by 0.
    pass();
    EXPECT_EQ(take_log(), (Log{"minimized", "update", "draw", "swap", "resize 1x1"}));
    // Already minimised, so this repeated message adds no second entry.
    window.queue.push_back(message::Size{true});
    window.client = ClientSize{620, 330};
    window.queue.push_back(message::Size{false});
    pass();
    EXPECT_EQ(take_log(), (Log{"restored", "update", "draw", "swap", "resize 620x330"}));
}

TEST_F(RunLoopTest, AMinimisedWindowIsPacedThoughItsSwapsWouldWait) {
    // Drivers need not wait for the display when swapping an iconified window.
    int sleeps = 0;
    // The clock stands still, so every paced swap after the first finds its time not yet come and
    // calls the sleep function, which only counts. The test itself takes no time.
    display.pacer = FramePacer([] { return FramePacer::Clock::time_point{}; }, [&](auto) { ++sleeps; });
    pass();
    pass();
    EXPECT_EQ(sleeps, 0);
    window.client = ClientSize{0, 0};
    window.queue.push_back(message::Size{true});
    pass();
    pass();
    pass();
    EXPECT_EQ(sleeps, 2);  // the first paced swap has no earlier one to wait after
    window.client = ClientSize{620, 330};
    window.queue.push_back(message::Size{false});
    pass();
    pass();
    // Once restored, the swaps are left to do the waiting again and the count stays.
    EXPECT_EQ(sleeps, 2);
}

// A draw that puts nothing new on the screen keeps the frame shown: no swap, and the pass is
// paced as a swap that does not wait would be. The window knows its picture lost until a swap.
TEST_F(RunLoopTest, APassThatKeepsTheShownFrameDoesNotSwapAndIsPaced) {
    int sleeps = 0;
    display.pacer = FramePacer([] { return FramePacer::Clock::time_point{}; }, [&](auto) { ++sleeps; });
    // Nothing has been swapped yet, so there is no picture to keep.
    EXPECT_TRUE(shown_frame_lost());
    pass();
    EXPECT_EQ(take_log(), (Log{"update", "draw", "swap"}));
    EXPECT_FALSE(shown_frame_lost());

    handler->on_draw = [] { keep_shown_frame(); };
    pass();
    pass();
    EXPECT_EQ(take_log(), (Log{"update", "draw", "update", "draw"}));
    EXPECT_EQ(sleeps, 1);  // the first paced pass has no earlier one to wait after
    EXPECT_FALSE(shown_frame_lost());

    handler->on_draw = nullptr;
    pass();
    EXPECT_EQ(take_log(), (Log{"update", "draw", "swap"}));
    // A pass that swaps is not paced, so the count stays at 1.
    EXPECT_EQ(sleeps, 1);

    // A new size loses the picture; the draw sees it, and a swap brings one back.
    bool lost_in_draw = false;
    handler->on_draw = [&] { lost_in_draw = shown_frame_lost(); };
    // The message is enough to mark the picture as lost, even though the client area is the same
    // as before.
    window.queue.push_back(message::Size{false});
    pass();
    EXPECT_TRUE(lost_in_draw);
    // The swap at the end of the same pass clears the mark again.
    EXPECT_FALSE(shown_frame_lost());
}

TEST_F(RunLoopTest, UnreadableGeometryIsNotAChange) {
    window.position.reset();
    EXPECT_FALSE(update_dimensions(display));
    window.position = WindowPoint{3, 3};
    window.client.reset();
    EXPECT_FALSE(update_dimensions(display));
    // Both the position and the client size must be readable; with either one missing, the
    // starting size of 1 by 1 stays.
    EXPECT_EQ(screen_size(), (std::pair<float, float>{1, 1}));
}

TEST_F(RunLoopTest, HighDpiSizesGoThroughContentPixels) {
    init_dpi(display, true, 1.5f);
    EXPECT_TRUE(update_dimensions(display));
    // 620 / 1.5 is cut to 413 content pixels, and 413 * 1.5 = 619.5 to 619; 330 / 1.5 = 220 is
    // exact.
    EXPECT_EQ(screen_size(), (std::pair<float, float>{619, 330}));
    // Pointer positions stay physical in high-DPI mode.
    handle_message(display, message::MouseMove{300, 150});
    EXPECT_EQ(take_log(), (Log{"motion 300,150"}));
}

TEST_F(RunLoopTest, PointerInputUsesTheLastMotionPositionAndRawWheelDeltas) {
    // No motion has been seen yet, so the button is reported at 0,0.
    handle_message(display, message::ButtonDown{MouseButton::Left});
    // Negative coordinates are passed on unchanged.
    handle_message(display, message::MouseMove{-5, 7});
    handle_message(display, message::ButtonUp{MouseButton::Middle});
    // The delta reaches the handler as it is, not divided into wheel steps.
    handle_message(display, message::Wheel{-120});
    handle_message(display, message::HWheel{120});
    handle_message(display, message::RawMotion{3, -2, false});
    // Absolute motion is scaled from 0..65535 to the window: 65535 gives the full width of 620,
    // and 32767.5 is half, so 330 / 2 = 165. The relative motion before it is passed on as it
    // came.
    handle_message(display, message::RawMotion{65535, 32767.5f, true});
    EXPECT_EQ(take_log(), (Log{"down 0 0,0", "motion -5,7", "up 1 -5,7", "wheel 0,-120", "wheel 120,0",
                               "raw 3,-2", "raw 620,165"}));
}

TEST_F(RunLoopTest, KeysCharactersAndModifiersReachTheHandler) {
    // The second flag is the one logged as C in the second place.
    const KeyMods ctrl{false, true, false, false};
    handle_message(display, message::KeyDown{0x11D, ctrl, false});
    handle_message(display, message::KeyDown{0x11D, ctrl, true});
    handle_message(display, message::KeyUp{0x11D, {}});
    handle_message(display, message::Char{0x1F600, {}, false});  // outside the BMP: delivered
    // Half a pair is no character by itself, so it is dropped, as is the zero character after it;
    // neither appears in the log.
    handle_message(display, message::Char{0xD83D, {}, false});   // a lone surrogate half
    handle_message(display, message::Char{0, {}, false});
    handle_message(display, message::Char{0x61, {true, false, false, false}, true});
    EXPECT_EQ(take_log(), (Log{"key_down FFE4 -C--", "key_down FFE4 -C-- repeat", "key_up FFE4 ----",
                               "char 1F600 ----", "char 61 S--- repeat"}));
}

TEST_F(RunLoopTest, CursorGrabIsKeptAcrossMovesAndSizes) {
    set_cursor_grab(true);
    pass();
    // While the grab is on, each move or size message confines the cursor again, which accounts
    // for the second and third confine in the log.
    handle_message(display, message::Move{});
    handle_message(display, message::Size{false});
    process_window_request(display, request::SetCursorGrab{false});
    // After the release a move no longer touches the cursor.
    handle_message(display, message::Move{});
    EXPECT_EQ(take_log(), (Log{"confine", "update", "draw", "swap", "confine", "confine", "release"}));
}

TEST_F(RunLoopTest, DroppedFilesAreReadAndUnreadableOnesLeftOut) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zindle-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "a.txt") << "alpha"; }
    // A readable file, a directory and a path that does not exist; only the first is kept, so the
    // count is 1.
    handle_message(display, message::Drop{{dir / "a.txt", dir, dir / "missing"}});
    EXPECT_EQ(dropped_file_count(), 1u);
    EXPECT_EQ(dropped_file_path(0), dir / "a.txt");
    EXPECT_EQ(dropped_file_bytes(0), (std::vector<std::uint8_t>{'a', 'l', 'p', 'h', 'a'}));
    // An index past the last kept file gives an empty result for both path and bytes.
    EXPECT_FALSE(dropped_file_path(1));
    EXPECT_FALSE(dropped_file_bytes(1));
    std::filesystem::remove_all(dir);
}

}  // namespace

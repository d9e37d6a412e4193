// Input state and subscriber queues, fed as the window layer reports messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework_test_support.hpp"
#include "grambly/framework_stage.hpp"
#include "periphery_hooks.hpp"

using namespace grambly;
using grambly_test::FakeWindow;
using zindle::KeyCode;
using zindle::KeyMods;
using zindle::MouseButton;

namespace {

// Stands in for the document view: records what replay hands it.
struct RecordingView {
    // Each call becomes one line of text, so order and arguments can be compared in one go. Of the
    // modifiers only Shift is written, and only for characters.
    std::vector<std::string> calls;
    void mouse_motion(float x, float y) { calls.push_back(fmt::format("motion {} {}", x, y)); }
    void mouse_leave() { calls.push_back("leave"); }
    void mouse_wheel(float x, float y) { calls.push_back(fmt::format("wheel {} {}", x, y)); }
    void mouse_button_down(MouseButton b, float x, float y) {
        calls.push_back(fmt::format("down {} {} {}", static_cast<int>(b), x, y));
    }
    void mouse_button_up(MouseButton b, float x, float y) {
        calls.push_back(fmt::format("up {} {} {}", static_cast<int>(b), x, y));
    }
    void char_event(char32_t c, KeyMods mods) {
        calls.push_back(fmt::format("char {} {}", static_cast<int>(c), mods.shift));
    }
    void key_down(KeyCode k, KeyMods, bool repeat) {
        calls.push_back(fmt::format("key_down {} {}", static_cast<int>(k), repeat));
    }
    void key_up(KeyCode k, KeyMods) { calls.push_back(fmt::format("key_up {}", static_cast<int>(k))); }
};

// Each test gets a fresh context, so held keys, queues and subscriber numbers do not carry over.
// The members are constructed before `SetUp` runs, which means the stage is created ahead of the
// context that its events go to.
class InputTest : public testing::Test {
  protected:
    void SetUp() override { grambly_test::install_test_context(window); }
    InputState& input() { return get_context().input; }
    FakeWindow window;
    FrameworkStage stage{Task()};
};

}  // namespace

TEST_F(InputTest, EveryEventReachesEverySubscriberInOrder) {
    // Subscribers are numbered from 0 in order of registration: these two get 0 and 1, which makes
    // 2 the first number out of range further down.
    const std::size_t first = register_input_subscriber();
    const std::size_t second = register_input_subscriber();
    stage.mouse_motion_event(10, 20);
    stage.mouse_button_down_event(MouseButton::Left, 11, 21);
    stage.mouse_wheel_event(0, 120);
    stage.key_down_event(KeyCode::A, KeyMods{true}, false);
    stage.char_event(U'A', KeyMods{true}, false);
    stage.key_up_event(KeyCode::A, KeyMods{});
    // The text commit and the restored window have no counterpart in the view, so neither shows up
    // among the expected calls, though both are queued.
    stage.text_input_event(zindle::TextInputCommit{"x"});
    stage.window_restored_event();
    stage.mouse_button_up_event(MouseButton::Right, 12, 22);
    stage.mouse_leave_event();
    const std::vector<std::string> expected = {"motion 10 20",      "down 0 11 21", "wheel 0 120",
                                               "key_down 65 false", "char 65 true", "key_up 65",
                                               "up 2 12 22",        "leave"};
    for (const std::size_t subscriber : {first, second}) {
        RecordingView view;
        // Replaying empties only the named subscriber's queue; the second pass of this loop still
        // finds every event.
        replay_input_events(view, subscriber);
        EXPECT_EQ(view.calls, expected);
        EXPECT_TRUE(input().queue(subscriber).empty()) << "ignored variants are removed too";
    }
    // The statement runs in a child process, so the abort leaves this test's own state alone.
    EXPECT_DEATH(
        {
            RecordingView view;
            replay_input_events(view, 2);
        },
        testing::HasSubstr("index out of bounds"));
}

TEST_F(InputTest, EdgesLastUntilTheFrameEnds) {
    stage.key_down_event(KeyCode::A, {}, false);
    stage.key_down_event(KeyCode::A, {}, true);
    // B is released without having been down and is then pressed in the same frame. The later
    // press does not wipe out the release, so B counts as down, pressed and released at once.
    stage.key_up_event(KeyCode::B, {});
    stage.key_down_event(KeyCode::B, {}, false);
    EXPECT_TRUE(is_key_down(KeyCode::A));
    EXPECT_TRUE(is_key_pressed(KeyCode::A));
    EXPECT_TRUE(is_key_down(KeyCode::B) && is_key_pressed(KeyCode::B) && input().is_key_released(KeyCode::B));
    stage.mouse_wheel_event(0, 120);
    // Adding the two messages up would give -120 here.
    stage.mouse_wheel_event(0, -240);
    EXPECT_EQ(mouse_wheel_delta(), (std::pair{0.0f, -240.0f})) << "the last wheel message replaces";
    // Ending the frame clears the pressed edges and the wheel but leaves held keys down, so A
    // needs no new event to stay down.
    input().end_frame();
    EXPECT_TRUE(is_key_down(KeyCode::A));
    EXPECT_FALSE(is_key_pressed(KeyCode::A));
    EXPECT_EQ(mouse_wheel_delta(), (std::pair{0.0f, 0.0f}));
    // A is still held at this point, so this is the keyboard's auto-repeat arriving in a new
    // frame.
    stage.key_down_event(KeyCode::A, {}, true);
    EXPECT_FALSE(is_key_pressed(KeyCode::A)) << "a repeat is not a new press";
}

TEST_F(InputTest, MinimisingReleasesHeldKeysWithoutKeyUp) {
    const std::size_t subscriber = register_input_subscriber();
    stage.key_down_event(KeyCode::A, {}, false);
    stage.mouse_button_down_event(MouseButton::Left, 1, 1);
    stage.char_event(U'a', {}, false);
    // Held keys and buttons turn into releases, and both the pressed edges and the characters
    // still waiting are dropped, all within the same frame.
    stage.window_minimized_event();
    EXPECT_FALSE(is_key_down(KeyCode::A));
    EXPECT_TRUE(input().is_key_released(KeyCode::A));
    EXPECT_TRUE(is_mouse_button_released(MouseButton::Left));
    EXPECT_FALSE(is_key_pressed(KeyCode::A));
    EXPECT_EQ(next_ui_char(), std::nullopt);
    // Subscribers are told only that the window was minimised. One that tracks held keys itself
    // gets no KeyUp for A and has to take this event as the release.
    const auto& queue = input().queue(subscriber);
    EXPECT_TRUE(std::holds_alternative<input::WindowMinimized>(queue.back()));
    EXPECT_EQ(std::count_if(queue.begin(), queue.end(),
                            [](const InputEvent& e) { return std::holds_alternative<input::KeyUp>(e); }),
              0);
}

TEST_F(InputTest, PositionsAndCharacters) {
    // Changed after the context was installed, which works because the window's closure reads the
    // field on each call. Positions are divided by it: 620 / 2 = 310 and 330 / 2 = 165.
    window.scale = 2.0f;
    stage.mouse_motion_event(620, 330);
    EXPECT_EQ(mouse_position(), (std::pair{310.0f, 165.0f}));
    // The reported position equals the window's size, so the local position is 1 on both axes.
    EXPECT_EQ(mouse_position_local(), (std::pair{1.0f, 1.0f}));
    stage.char_event(U'a', {}, false);
    stage.char_event(U'b', {}, false);
    // The character typed last is handed out first, so a caller that wants typing order has to
    // reverse what it takes.
    EXPECT_EQ(next_ui_char(), U'b');
    EXPECT_EQ(next_ui_char(), U'a');
    EXPECT_EQ(next_ui_char(), std::nullopt);
}

TEST_F(InputTest, TouchIsEmulatedAsTheLeftButtonBeforeItsOwnEvent) {
    const std::size_t subscriber = register_input_subscriber();
    stage.touch_event(zindle::TouchPhase::Started, 7, 5, 6);
    const auto& queue = input().queue(subscriber);
    // One touch makes two entries: the emulated button press comes first, then the touch itself.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<input::MouseButtonDown>(queue[0]));
    EXPECT_TRUE(std::holds_alternative<input::Touch>(queue[1]));
    input().end_frame();
    // A touch that began in this frame is kept as stationary once the frame ends, until a later
    // event changes it.
    EXPECT_EQ(input().touches().at(7).phase, FrameworkTouchPhase::Stationary);
    // An ended touch is removed at the end of the frame.
    stage.touch_event(zindle::TouchPhase::Ended, 7, 5, 6);
    input().end_frame();
    EXPECT_TRUE(input().touches().empty());
}

TEST(InputTriggers, ScheduleUpdatesAsConfigured) {
    FakeWindow window;
    UpdateTrigger trigger;
    trigger.mouse_wheel = true;
    // With a list present, only the keys in it ask for an update; A is pressed below to show that
    // other keys do not.
    trigger.specific_keys = std::vector{KeyCode::Space};
    trigger.key_down = true;  // not consulted while a key list exists
    grambly_test::install_test_context(window, trigger);
    FrameworkStage stage{Task()};
    stage.mouse_motion_event(1, 1);
    stage.mouse_wheel_event(0, 1);
    stage.key_down_event(KeyCode::A, {}, false);
    // Just the wheel has asked so far: motion is not switched on in the trigger, and A is not in
    // the list.
    EXPECT_EQ(window.schedule_update_calls, 1);
    stage.key_down_event(KeyCode::Space, {}, false);
    EXPECT_EQ(window.schedule_update_calls, 2);
    // A release asks as its press does.
    stage.key_up_event(KeyCode::A, {});
    EXPECT_EQ(window.schedule_update_calls, 2);
    stage.key_up_event(KeyCode::Space, {});
    EXPECT_EQ(window.schedule_update_calls, 3);
    // Closing is refused only while the application prevents it.
    stage.quit_requested_event();
    EXPECT_EQ(window.cancel_quit_calls, 0);
    // With the flag set, the same request makes the framework call the window's `cancel_quit`, and
    // the request is still remembered for the application to see.
    get_context().input.prevent_quit = true;
    stage.quit_requested_event();
    EXPECT_EQ(window.cancel_quit_calls, 1);
    EXPECT_TRUE(get_context().input.quit_requested_flag());
}

TEST_F(InputTest, TheToolkitGetsCharactersInTypingOrderAndTheWheelWithYInverted) {
    for (const char32_t c : std::u32string_view(U"ab\u00e9")) {
        stage.char_event(c, {}, false);
    }
    stage.mouse_wheel_event(2, 3);
    // This hook hands the pending characters to the toolkit. `next_ui_char` gives the newest
    // first, so the queue checked below must have been put back into typing order.
    hooks::ui_begin_frame(get_context());
    std::u32string typed;
    for (const InterfaceInput& queued : get_context().ui.borrow()->input_queue()) {
        typed.push_back(queued.character);
    }
    EXPECT_EQ(typed, U"ab\u00e9");
    EXPECT_EQ(get_context().ui.borrow()->wheel().x, 2.0f);
    // Only the vertical part changes sign: (2, 3) arrives as (2, -3).
    EXPECT_EQ(get_context().ui.borrow()->wheel().y, -3.0f);
}

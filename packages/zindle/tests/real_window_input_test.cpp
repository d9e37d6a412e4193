// Input injected through the XTEST extension (xdotool) and the close button's message, arriving
// at the event handler of a real window.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>

#include "far_corner.hpp"
#include "real_window_support.hpp"
#include "test_display.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::ChildChecks;
using zindle::testing::Observer;
using Log = std::vector<std::string>;

WindowConf small_conf(const std::string& title) {
    WindowConf conf;
    conf.title = title;
    conf.width = 320;
    conf.height = 200;
    conf.window_resizable = false;
    return conf;
}

// Calls `on_frame` each frame; gives up (and ends the loop) after a frame limit.
class ScriptedHandler : public zindle::testing::RecordingHandler {
  public:
    ScriptedHandler(Log& log, std::function<bool(int)> on_frame)
        : RecordingHandler(log), on_frame_(std::move(on_frame)) {}
    void update() override {}
    void draw() override {
        if (!on_frame_(frame_++) || frame_ > frame_limit) {
            order_quit();
        }
    }
    static constexpr int frame_limit = 900;  // 15 s at the paced 60 frames per second
    int frames() const { return frame_; }

  private:
    std::function<bool(int)> on_frame_;
    int frame_ = 0;
};

// Whether `wanted` appears in `log` in order, other entries allowed in between.
bool in_order(const Log& log, const Log& wanted) {
    std::size_t next = 0;
    for (const auto& entry : log) {
        if (next < wanted.size() && entry == wanted[next]) {
            ++next;
        }
    }
    return next == wanted.size();
}

const Log expected_input = {
    "motion 100,50",
    "down 0 100,50",
    "up 0 100,50",
    "motion 30,40",
    "down 2 30,40",
    "up 2 30,40",
    "wheel 0,120",
    "wheel 0,-120",
    // ctrl+a: xdotool lets go of the modifier first
    "key_down FFE3 -C--",
    "key_down 41 -C--",
    "char 1 -C--",
    "key_up FFE3 ----",
    "key_up 41 ----",
    "key_down FFE4 -C--",
    "key_up FFE4 ----",
    "key_down FF8D ----",
    "char D ----",
    "key_up FF8D ----",
    "key_down FFE1 S---",
    "key_down 31 S---",
    "char 21 S---",
    "key_up FFE1 ----",
    "key_up 31 ----",
    "key_down FFE9 --A-",
    "key_down 51 --A-",
    "key_up FFE9 ----",
    "key_up 51 ----",
    // the ISO key, and a key outside the table typing a character outside the BMP
    "key_down 101 ----",
    "char E9 ----",
    "key_up 101 ----",
    "key_down 1FF ----",
    "char 1F600 ----",
    "key_up 1FF ----",
    // a held key repeats
    "key_down 42 ----",
    "char 62 ----",
    "key_down 42 ---- repeat",
    "char 62 ---- repeat",
    "key_up 42 ----",
    // out of the window and back
    "leave",
    "motion 30,40",
    "key_down 5A ----",
    "char 7A ----",
    "key_up 5A ----",
};

// Puts characters on two keys of the server's keymap for the test's duration, so that they are
// typed on fixed keys: the ISO key left of Z (evdev 86) and an unlisted one (evdev 85).
class TestKeymap {
  public:
    explicit TestKeymap(Display* display) : display_(display) {
        for (int i = 0; i < 2; ++i) {
            saved_[i] = XGetKeyboardMapping(display_, static_cast<::KeyCode>(keycodes_[i]), 1, &per_code_[i]);
            KeySym symbol = i == 0 ? XK_eacute : 0x0101F600;
            XChangeKeyboardMapping(display_, keycodes_[i], 1, &symbol, 1);
        }
        XSync(display_, False);
    }
    ~TestKeymap() {
        for (int i = 0; i < 2; ++i) {
            XChangeKeyboardMapping(display_, keycodes_[i], per_code_[i], saved_[i], 1);
            XFree(saved_[i]);
        }
        XSync(display_, False);
    }

  private:
    Display* display_;
    int keycodes_[2] = {86 + 8, 85 + 8};
    KeySym* saved_[2] = {};
    int per_code_[2] = {};
};

void injected_input_arrives() {
    ChildChecks checks;
    Observer observer;
    const TestKeymap keymap(observer.display());
    const std::string title = "zindle input test";
    Log log;
    const zindle_test::ScreenPoint corner = zindle_test::far_corner(320, 200);
    const int left = corner.x;
    const int top = corner.y;
    start_event_loop(small_conf(title), [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<ScriptedHandler>(log, [&](int frame) {
            if (frame == 1) {
                // Away from other tests' windows, which open at the origin of the same server, and
                // with the keyboard focus, so that nothing else receives the injected input.
                const auto windows = observer.windows_named(title);
                checks.check(windows.size() == 1, "our window found");
                if (!windows.empty()) {
                    XMoveWindow(observer.display(), windows[0], left, top);
                    XRaiseWindow(observer.display(), windows[0]);
                    XSetInputFocus(observer.display(), windows[0], RevertToPointerRoot, CurrentTime);
                    XSync(observer.display(), False);
                }
            }
            if (frame == 3) {
                const std::string x1 = std::to_string(left + 100), y1 = std::to_string(top + 50);
                const std::string x2 = std::to_string(left + 30), y2 = std::to_string(top + 40);
                // Left of the window, inside the room the corner leaves for a frame.
                const std::string outside_x = std::to_string(left - 5), outside_y = y2;
                const pid_t pid = zindle::testing::spawn(
                    {"xdotool",   "mousemove", x1,        y1,          "click",     "1",      "mousemove",
                     x2,          y2,          "click",   "3",         "click",     "4",      "click",
                     "5",         "key",       "ctrl+a",  "key",       "Control_R", "key",    "KP_Enter",
                     "key",       "shift+1",   "key",     "alt+q",     "key",       "eacute", "key",
                     "U1F600",    "keydown",   "b",       "sleep",     "0.8",       "keyup",  "b",
                     "mousemove", outside_x,   outside_y, "mousemove", x2,          y2,       "type",
                     "z"});  // type takes every argument after it
                checks.check(pid > 0, "xdotool started");
            }
            return !in_order(log, expected_input);
        });
    });
    checks.check(in_order(log, expected_input), "injected input arrived in order");
    checks.check(std::count(log.begin(), log.end(), "char 71 --A-") == 0, "no character while Alt is held");
    if (!in_order(log, expected_input)) {
        for (const auto& entry : log) {
            std::fprintf(stderr, "  got: %s\n", entry.c_str());
        }
    }
    checks.finish();
}

// Moves the window named title to corner and raises it, so that pointer warps there reach it.
void place_on_top(Observer& observer, const std::string& title, zindle_test::ScreenPoint corner,
                  ChildChecks& checks) {
    Display* display = observer.display();
    const auto windows = observer.windows_named(title);
    checks.check(windows.size() == 1, "our window found");
    if (!windows.empty()) {
        XMoveWindow(display, windows[0], corner.x, corner.y);
        XRaiseWindow(display, windows[0]);
        XSync(display, False);
    }
}

// Another client (display's) grabs the pointer, runs while_grabbed and lets the grab go.
template <typename F>
void grab_while(Display* display, ChildChecks& checks, F while_grabbed) {
    const int grabbed = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    checks.check(grabbed == GrabSuccess, "the other client grabs the pointer");
    XSync(display, False);
    while_grabbed();
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
}

// Another client grabs the pointer while it rests on the window, then lets it go: the window is
// told of the grab with a LeaveNotify, but the pointer never left it. Only moving out leaves.
void a_grab_leaves_the_pointer_over_the_window() {
    ChildChecks checks;
    Observer observer;
    Display* display = observer.display();
    const Window root = DefaultRootWindow(display);
    const std::string title = "zindle grab test";
    Log log;
    const zindle_test::ScreenPoint corner = zindle_test::far_corner(320, 200);
    auto warp = [&](int x, int y) {
        XWarpPointer(display, None, root, 0, 0, 0, 0, corner.x + x, corner.y + y);
        XSync(display, False);
    };
    auto seen = [&](const std::string& entry) { return std::count(log.begin(), log.end(), entry); };
    // The grab is taken and let go in one frame, the pointer moved inside the window meanwhile:
    // the EnterNotify that ends the grab, the only report of that move, comes after the grab's
    // LeaveNotify, so once its motion is logged, the leave has been handled too.
    enum class Step { Place, Rest, Grab, Leave, Done } step = Step::Place;
    start_event_loop(small_conf(title), [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<ScriptedHandler>(log, [&](int frame) {
            if (step == Step::Place && frame == 1) {
                place_on_top(observer, title, corner, checks);
                step = Step::Rest;
            } else if (step == Step::Rest && frame >= 3) {
                warp(60, 70);
                step = Step::Grab;
            } else if (step == Step::Grab && seen("motion 60,70") > 0) {
                grab_while(display, checks, [&] { warp(80, 90); });
                step = Step::Leave;
            } else if (step == Step::Leave && seen("motion 80,90") > 0) {
                checks.check(seen("leave") == 0, "the grab left the pointer over the window");
                warp(-5, 70);
                step = Step::Done;
            }
            return step != Step::Done || seen("leave") == 0;
        });
    });
    checks.check(step == Step::Done, "the grab ended over the window");
    checks.check(!log.empty() && log.back() == "leave" && seen("leave") == 1, "moving out is the one leave");
    for (const auto& entry : log) {
        std::fprintf(stderr, "  got: %s\n", entry.c_str());
    }
    checks.finish();
}

// The pointer leaves the window while another client holds a grab, and the grab ends with it
// outside: the window is told of nothing when the grab ends, and the hover must end all the same,
// with the pointer resting outside.
void a_grab_that_ends_outside_ends_the_hover() {
    ChildChecks checks;
    Observer observer;
    Display* display = observer.display();
    const Window root = DefaultRootWindow(display);
    const std::string title = "zindle grab outside test";
    Log log;
    const zindle_test::ScreenPoint corner = zindle_test::far_corner(320, 200);
    auto warp = [&](int x, int y) {
        XWarpPointer(display, None, root, 0, 0, 0, 0, corner.x + x, corner.y + y);
        XSync(display, False);
    };
    auto seen = [&](const std::string& entry) { return std::count(log.begin(), log.end(), entry); };
    enum class Step { Place, Rest, Grab, Moved, Done } step = Step::Place;
    int moved_at = 0;
    start_event_loop(small_conf(title), [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<ScriptedHandler>(log, [&](int frame) {
            if (step == Step::Place && frame == 1) {
                place_on_top(observer, title, corner, checks);
                step = Step::Rest;
            } else if (step == Step::Rest && frame >= 3) {
                warp(60, 70);
                step = Step::Grab;
            } else if (step == Step::Grab && seen("motion 60,70") > 0) {
                grab_while(display, checks, [&] { warp(-5, 70); });
                moved_at = frame;
                step = Step::Moved;
            } else if (step == Step::Moved && (seen("leave") > 0 || frame > moved_at + 180)) {
                step = Step::Done;
            }
            return step != Step::Done;
        });
    });
    checks.check(seen("leave") == 1, "the grab that ended outside ended the hover");
    for (const auto& entry : log) {
        std::fprintf(stderr, "  got: %s\n", entry.c_str());
    }
    checks.finish();
}

void close_button_ends_the_loop() {
    ChildChecks checks;
    Observer observer;
    Log log;
    int frames = 0;
    const std::string title = "zindle close test";
    start_event_loop(small_conf(title), [&]() -> std::unique_ptr<EventHandler> {
        auto h = std::make_unique<ScriptedHandler>(log, [&](int frame) {
            frames = frame + 1;
            if (frame == 2) {
                const auto windows = observer.windows_named(title);
                checks.check(windows.size() == 1, "our window found");
                if (!windows.empty()) {
                    observer.send_delete_window(windows[0]);
                }
            }
            return true;
        });
        return h;
    });
    checks.check(std::count(log.begin(), log.end(), "quit_requested") == 1, "the handler was asked once");
    checks.check(frames < ScriptedHandler::frame_limit, "the loop ended through the close");
    checks.check(observer.windows_named(title).empty(), "the window is destroyed");
    std::fprintf(stderr, "closed after %d frames\n", frames);
    checks.finish();
}

class RealWindowInputDeathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!zindle::testing::have_display()) {
            GTEST_SKIP() << "no X display";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(RealWindowInputDeathTest, KeysClicksAndWheelArriveWithTheirCodesAndPositions) {
    EXPECT_EXIT(injected_input_arrives(), ::testing::ExitedWithCode(0), "");
}

TEST_F(RealWindowInputDeathTest, AGrabByAnotherClientLeavesTheHoverAndMovingOutEndsIt) {
    EXPECT_EXIT(a_grab_leaves_the_pointer_over_the_window(), ::testing::ExitedWithCode(0), "");
}

TEST_F(RealWindowInputDeathTest, AGrabThatEndsWithThePointerOutsideEndsTheHover) {
    EXPECT_EXIT(a_grab_that_ends_outside_ends_the_hover(), ::testing::ExitedWithCode(0), "");
}

TEST_F(RealWindowInputDeathTest, TheCloseButtonEndsTheLoop) {
    EXPECT_EXIT(close_button_ends_the_loop(), ::testing::ExitedWithCode(0), "closed after");
}

}  // namespace

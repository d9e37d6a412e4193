// Input injected with SendInput, which enters the system's input queue as a device's would: the
// keys pass through TranslateMessage into characters, the modifiers are read back with
// GetKeyState, and the mouse arrives both as pointer messages and as raw input. Each case of a
// table is injected once the previous case's reports have all arrived.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zindle/event_loop.hpp"
#include "zindle/window_functions.hpp"

using namespace zindle;

namespace {

constexpr wchar_t window_title[] = L"zindle injected input test";
using Log = std::vector<std::string>;

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string mods_text(KeyMods mods) {
    return std::string{mods.shift ? 'S' : '-', mods.ctrl ? 'C' : '-', mods.alt ? 'A' : '-',
                       mods.logo ? 'L' : '-'};
}

class RecordingHandler final : public EventHandler {
  public:
    RecordingHandler(Log& log, std::function<bool(int)> frame) : log_(log), frame_(std::move(frame)) {}
    void update() override {}
    void draw() override {
        if (!frame_(frames_++)) {
            order_quit();
        }
    }
    void mouse_motion_event(float x, float y) override { add("move " + point(x, y)); }
    void mouse_wheel_event(float x, float y) override { add("wheel " + point(x, y)); }
    void mouse_leave_event() override { add("leave"); }
    void mouse_button_down_event(MouseButton b, float x, float y) override {
        add("down " + std::to_string(int(b)) + " " + point(x, y));
    }
    void mouse_button_up_event(MouseButton b, float x, float y) override {
        add("up " + std::to_string(int(b)) + " " + point(x, y));
    }
    void raw_mouse_motion(float dx, float dy) override {
        // Button and wheel input come as raw records too, with no motion in them.
        if (dx != 0 || dy != 0) {
            add("raw " + point(dx, dy));
        }
    }
    void char_event(char32_t c, KeyMods mods, bool) override {
        add("char " + hex(std::uint32_t(c)) + " " + mods_text(mods));
    }
    void key_down_event(KeyCode key, KeyMods mods, bool) override {
        add("key_down " + hex(std::uint16_t(key)) + " " + mods_text(mods));
    }
    void key_up_event(KeyCode key, KeyMods mods) override {
        add("key_up " + hex(std::uint16_t(key)) + " " + mods_text(mods));
    }

  private:
    static std::string point(float x, float y) {
        return std::to_string(int(x)) + "," + std::to_string(int(y));
    }
    void add(std::string line) { log_.push_back(std::move(line)); }
    Log& log_;
    std::function<bool(int)> frame_;
    int frames_ = 0;
};

HWND main_window() {
    return ::FindWindowW(L"ZINDLEAPP", window_title);
}

// A key as a keyboard reports it: the virtual key and its scan code.
INPUT key(WORD virtual_key, bool up, bool extended = false) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0u) | (extended ? KEYEVENTF_EXTENDEDKEY : 0u);
    return input;
}

std::vector<INPUT> tap(WORD virtual_key) {
    return {key(virtual_key, false), key(virtual_key, true)};
}

std::vector<INPUT> chord(WORD modifier, WORD virtual_key) {
    return {key(modifier, false), key(virtual_key, false), key(virtual_key, true), key(modifier, true)};
}

std::vector<INPUT> concat(std::vector<INPUT> a, const std::vector<INPUT>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INPUT mouse(DWORD flags, LONG dx = 0, LONG dy = 0, int wheel = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = static_cast<DWORD>(wheel);
    input.mi.dwFlags = flags;
    return input;
}

struct InputCase {
    const char* name;
    std::vector<INPUT> input;  // empty: the pointer is put at the window's point `at` instead
    Log expected;
    POINT at{20, 30};
};

struct CaseResult {
    Log got;
    bool complete = false;
};

// Gives the window the keyboard, then injects the cases one after the other; a case is over when
// its reports have all come, plus a few frames in which nothing else may arrive. The waits are
// bounded by time, not frames: the window becoming the foreground one is a round trip through the
// X server, and on a busy machine hundreds of frames can pass before it or before a case's reports.
std::vector<CaseResult> inject(const std::vector<InputCase>& cases) {
    using Clock = std::chrono::steady_clock;
    constexpr int settle_frames = 10;
    constexpr auto wait_limit = std::chrono::seconds(30);
    std::vector<CaseResult> results(cases.size());
    Log log;
    std::size_t current = 0;
    std::size_t case_start = 0;
    bool injected = false;
    Clock::time_point waiting_since = Clock::now();
    int complete_at = -1;
    bool focus_failed = false;
    WindowConf conf;
    conf.title = "zindle injected input test";
    conf.width = 200;
    conf.height = 150;
    conf.window_resizable = false;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<RecordingHandler>(log, [&](int n) {
            HWND window = main_window();
            if (current == cases.size()) {
                return false;
            }
            const InputCase& c = cases[current];
            if (!injected) {
                // Each case starts with the window in front with the keyboard, as the first did.
                if (::GetForegroundWindow() != window) {
                    if (Clock::now() - waiting_since > wait_limit) {
                        focus_failed = true;
                        return false;
                    }
                    ::SetForegroundWindow(window);
                    ::SetFocus(window);
                    return true;
                }
                case_start = log.size();
                if (c.input.empty()) {
                    POINT point = c.at;
                    ::ClientToScreen(window, &point);
                    ::SetCursorPos(point.x, point.y);
                } else {
                    std::vector<INPUT> input = c.input;
                    ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
                }
                injected = true;
                waiting_since = Clock::now();
                return true;
            }
            CaseResult& result = results[current];
            result.got.assign(log.begin() + static_cast<std::ptrdiff_t>(case_start), log.end());
            if (complete_at < 0 && result.got.size() >= c.expected.size()) {
                complete_at = n;
            }
            const bool settled = complete_at >= 0 && n - complete_at >= settle_frames;
            if (settled || (complete_at < 0 && Clock::now() - waiting_since > wait_limit)) {
                result.complete = settled;
                if (!settled) {
                    // Whatever held the input back (an open menu, say) is closed before giving up.
                    std::vector<INPUT> escape = concat(tap(VK_ESCAPE), tap(VK_ESCAPE));
                    ::SendInput(static_cast<UINT>(escape.size()), escape.data(), sizeof(INPUT));
                    return false;
                }
                ++current;
                injected = false;
                complete_at = -1;
                waiting_since = Clock::now();
            }
            return true;
        });
    });
    EXPECT_FALSE(focus_failed) << "the window did not become the foreground window";
    return results;
}

void expect_cases(const std::vector<InputCase>& cases, const std::vector<CaseResult>& results) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(results[i].complete) << cases[i].name << ": the reports did not all arrive";
        EXPECT_EQ(results[i].got, cases[i].expected) << cases[i].name;
    }
}

}  // namespace

TEST(Win32InjectedInput, KeysBecomeCharactersWithTheirModifiers) {
    const std::vector<InputCase> cases = {
        {"a letter", tap('A'), {"key_down 41 ----", "char 61 ----", "key_up 41 ----"}},
        {"a shifted letter",
         chord(VK_SHIFT, 'A'),
         {"key_down FFE1 S---", "key_down 41 S---", "char 41 S---", "key_up 41 S---", "key_up FFE1 ----"}},
        {"a shifted digit",
         chord(VK_SHIFT, '1'),
         {"key_down FFE1 S---", "key_down 31 S---", "char 21 S---", "key_up 31 S---", "key_up FFE1 ----"}},
        {"a control letter",
         chord(VK_CONTROL, 'A'),
         {"key_down FFE3 -C--", "key_down 41 -C--", "char 1 -C--", "key_up 41 -C--", "key_up FFE3 ----"}},
        {"the right control key",
         {key(VK_CONTROL, false, true), key(VK_CONTROL, true, true)},
         {"key_down FFE4 -C--", "key_up FFE4 ----"}},
        // Alt alone, then Alt with Space: each asks for the window menu, which would hold the
        // keyboard until it closed; the keys after it must still reach the window.
        {"alt alone, then a letter",
         concat(tap(VK_MENU), tap('B')),
         {"key_down FFE9 --A-", "key_up FFE9 ----", "key_down 42 ----", "char 62 ----", "key_up 42 ----"}},
        {"alt and space, then a letter",
         concat(chord(VK_MENU, VK_SPACE), tap('B')),
         {"key_down FFE9 --A-", "key_down 20 --A-", "key_up 20 --A-", "key_up FFE9 ----", "key_down 42 ----",
          "char 62 ----", "key_up 42 ----"}},
    };
    expect_cases(cases, inject(cases));
}

TEST(Win32InjectedInput, MouseMotionButtonsAndWheelArriveAsPointerAndRawInput) {
    // Relative steps of at most 6 pixels: beyond that the system's pointer acceleration doubles
    // them.
    const std::vector<InputCase> cases = {
        {"the pointer put on the window", {}, {"move 20,30"}},
        {"a relative move", {mouse(MOUSEEVENTF_MOVE, 5, -4)}, {"raw 5,-4", "move 25,26"}},
        {"another relative move", {mouse(MOUSEEVENTF_MOVE, -3, 6)}, {"raw -3,6", "move 22,32"}},
        {"the left button",
         {mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)},
         {"down 0 22,32", "up 0 22,32"}},
        {"the middle button",
         {mouse(MOUSEEVENTF_MIDDLEDOWN), mouse(MOUSEEVENTF_MIDDLEUP)},
         {"down 1 22,32", "up 1 22,32"}},
        {"the right button",
         {mouse(MOUSEEVENTF_RIGHTDOWN), mouse(MOUSEEVENTF_RIGHTUP)},
         {"down 2 22,32", "up 2 22,32"}},
        {"the wheel, one notch towards the user",
         {mouse(MOUSEEVENTF_WHEEL, 0, 0, -WHEEL_DELTA)},
         {"wheel 0,-120"}},
        {"the horizontal wheel, two notches",
         {mouse(MOUSEEVENTF_HWHEEL, 0, 0, 2 * WHEEL_DELTA)},
         {"wheel 240,0"}},
    };
    expect_cases(cases, inject(cases));
}

// The pointer leaving the client area is reported once per visit: the leave tracking asked for on
// the first move after each leave.
TEST(Win32InjectedInput, ThePointerLeavingTheWindowIsReportedOnEachVisit) {
    const POINT outside{300, 250};  // below and right of the 200 x 150 client area
    const std::vector<InputCase> cases = {
        {"the pointer put on the window", {}, {"move 20,30"}},
        {"the pointer taken off it", {}, {"leave"}, outside},
        {"the pointer back on the window", {}, {"move 20,30"}},
        {"the pointer taken off it again", {}, {"leave"}, outside},
    };
    expect_cases(cases, inject(cases));
}

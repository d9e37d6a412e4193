// The window layer on Windows: a real window with its WGL context on the test display, messages
// posted to it as Windows would send them, the close protocol, the quit message, the wake of a
// blocking loop from another thread, and the clipboard. Each case opens the process's one window.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zindle/event_loop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/native_display.hpp"
#include "zindle/window_functions.hpp"

using namespace zindle;

namespace {

constexpr wchar_t window_title[] = L"zindle win32 test";

// Runs `frame` on every drawn frame (with its number) until it returns false, then ends the loop;
// `log` collects the input reports.
struct ScriptedHandler final : EventHandler {
    std::function<bool(int)> frame;
    std::vector<std::string>* log = nullptr;
    std::function<void()> on_quit_requested;
    int frames = 0;

    void add(std::string line) { log->push_back(std::move(line)); }
    void update() override {}
    void draw() override {
        if (!frame(frames++)) {
            order_quit();
        }
    }
    void mouse_motion_event(float x, float y) override {
        add("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void mouse_wheel_event(float x, float y) override {
        add("wheel " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void mouse_button_down_event(MouseButton b, float x, float y) override {
        add("down " + std::to_string(int(b)) + " at " + std::to_string(int(x)) + "," +
            std::to_string(int(y)));
    }
    void mouse_button_up_event(MouseButton b, float, float) override { add("up " + std::to_string(int(b))); }
    void char_event(char32_t c, KeyMods, bool repeat) override {
        add("char " + std::to_string(std::uint32_t(c)) + (repeat ? " repeat" : ""));
    }
    void key_down_event(KeyCode key, KeyMods, bool repeat) override {
        add("key down " + std::to_string(std::uint16_t(key)) + (repeat ? " repeat" : ""));
    }
    void key_up_event(KeyCode key, KeyMods) override { add("key up " + std::to_string(std::uint16_t(key))); }
    void quit_requested_event() override {
        add("quit requested");
        if (on_quit_requested) {
            on_quit_requested();
        }
    }
};

struct WindowRun {
    std::vector<std::string> log;
};

WindowRun run_window(std::function<bool(int)> frame, bool blocking = false,
                     std::function<void()> on_quit_requested = {}) {
    WindowConf conf;
    conf.title = "zindle win32 test";
    conf.width = 64;
    conf.height = 48;
    conf.blocking_event_loop = blocking;
    WindowRun run;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        auto h = std::make_unique<ScriptedHandler>();
        h->frame = std::move(frame);
        h->log = &run.log;
        h->on_quit_requested = std::move(on_quit_requested);
        return h;
    });
    return run;
}

HWND main_window() {
    return ::FindWindowW(L"ZINDLEAPP", window_title);
}

LPARAM key_lparam(unsigned scan_code, bool extended, bool repeat) {
    return static_cast<LPARAM>(1u | (scan_code << 16) | (extended ? 1u << 24 : 0u) |
                               (repeat ? 1u << 30 : 0u));
}

}  // namespace

TEST(Win32Window, CoreContextClearsAndReadsBack) {
    std::string version;
    GLint profile = 0;
    std::array<std::uint8_t, 4> pixel{};
    run_window([&](int) {
        version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));
        gl::glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        gl::glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        gl::glClear(GL_COLOR_BUFFER_BIT);
        gl::glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return false;
    });
    ASSERT_GE(version.size(), 3u) << version;
    EXPECT_TRUE(version.compare(0, 3, "3.2") >= 0 || version[0] > '3') << version;
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0) << version;
    EXPECT_EQ(pixel, (std::array<std::uint8_t, 4>{51, 102, 153, 255}));
}

TEST(Win32Window, PostedMessagesReachTheHandlerTranslated) {
    const WindowRun run = run_window([&](int n) {
        if (n == 1) {
            HWND window = main_window();
            EXPECT_NE(window, nullptr);
            // A press before any motion is at the origin; then the pointer's last position.
            ::PostMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
            ::PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
            ::PostMessageW(window, WM_RBUTTONDOWN, 0, MAKELPARAM(30, 30));
            ::PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(30, 30));
            ::PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
            ::PostMessageW(window, WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), 0);
            // Left and right Control, the main and the keypad Enter, a held key repeating.
            ::PostMessageW(window, WM_KEYDOWN, 0, key_lparam(0x1D, false, false));
            ::PostMessageW(window, WM_KEYDOWN, 0, key_lparam(0x1D, true, false));
            ::PostMessageW(window, WM_KEYDOWN, 0, key_lparam(0x1C, false, false));
            ::PostMessageW(window, WM_KEYDOWN, 0, key_lparam(0x1C, true, false));
            ::PostMessageW(window, WM_KEYDOWN, 0, key_lparam(0x1E, false, true));
            ::PostMessageW(window, WM_KEYUP, 0, key_lparam(0x1E, false, false));
            // A character, a lone surrogate half and a zero: only the first is typed.
            ::PostMessageW(window, WM_CHAR, 0xE9, key_lparam(0x12, false, false));
            ::PostMessageW(window, WM_CHAR, 0xD83D, key_lparam(0x12, false, false));
            ::PostMessageW(window, WM_CHAR, 0, key_lparam(0x12, false, false));
        }
        return n < 4;
    });
    const std::vector<std::string> expected = {
        "down 0 at 0,0",      "move 10,20",     "down 2 at 10,20", "up 2",           "wheel 0,-240",
        "wheel 120,0",        "key down 65507", "key down 65508",  "key down 65293", "key down 65421",
        "key down 65 repeat", "key up 65",      "char 233",
    };
    EXPECT_EQ(run.log, expected);
}

TEST(Win32Window, CloseAsksTheHandlerWhichMayRefuseOnce) {
    int asked = 0;
    int last_frame = 0;
    const WindowRun run = run_window(
        [&](int n) {
            last_frame = n;
            if (n == 1 || n == 6) {
                ::PostMessageW(main_window(), WM_CLOSE, 0, 0);
            }
            // The loop must end through the second close; this only bounds a failing run.
            return n < 200;
        },
        false,
        [&] {
            if (++asked == 1) {
                cancel_quit();
            }
        });
    EXPECT_EQ(asked, 2);
    EXPECT_GT(last_frame, 6);
    EXPECT_LT(last_frame, 200);
    EXPECT_EQ(main_window(), nullptr) << "the window is destroyed when the loop ends";
}

TEST(Win32Window, AQuitMessageEndsTheLoopAfterThePassWithoutAskingTheHandler) {
    int last_frame = -1;
    const WindowRun run = run_window([&](int n) {
        last_frame = n;
        if (n == 2) {
            // Queued before the quit, which Windows hands out only once the queue is empty.
            ::PostMessageW(main_window(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
            ::PostQuitMessage(0);
        }
        // The quit must end the loop; this only bounds a failing run.
        return n < 200;
    });
    EXPECT_EQ(last_frame, 3) << "the pass that takes the quit still draws";
    EXPECT_EQ(run.log, (std::vector<std::string>{"move 3,4"}));
    EXPECT_EQ(main_window(), nullptr);
}

// A blocking loop also draws for the window's first exposure, which may come after the first frame:
// the frames here never end the loop themselves, so only the quit, or the fallback frame asked for
// when it failed, can.
TEST(Win32Window, BlockingLoopEndsOnAQuitPostedFromAnotherThread) {
    std::promise<void> loop_ended;
    std::thread sender;
    std::atomic<bool> fallback{false};
    int frames = 0;
    run_window(
        [&](int n) {
            frames = n + 1;
            if (n == 0) {
                sender = std::thread([&, thread = ::GetCurrentThreadId(), ended = loop_ended.get_future()] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    ::PostThreadMessageW(thread, WM_QUIT, 0, 0);
                    // A loop that ignored the quit would wait for ever; a frame asked for ends it.
                    if (ended.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
                        fallback = true;
                        schedule_update();
                    }
                });
            }
            return !fallback;
        },
        true);
    loop_ended.set_value();
    sender.join();
    EXPECT_FALSE(fallback) << "the quit did not end the loop";
    EXPECT_LE(frames, 2);
    EXPECT_EQ(main_window(), nullptr);
}

TEST(Win32Window, BlockingLoopWakesForARequestFromAnotherThread) {
    std::thread sender;
    std::atomic<bool> asked{false};
    std::atomic<int> frames{0};
    int frames_before_request = 0;
    run_window(
        [&](int n) {
            frames = n + 1;
            if (n == 0) {
                // Nothing but the window's first exposure arrives for it: only the wake can bring
                // the frame that ends the loop.
                sender = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    frames_before_request = frames;
                    asked = true;
                    schedule_update();
                });
                return true;
            }
            if (asked) {
                sender.join();
                return false;
            }
            return true;
        },
        true);
    EXPECT_EQ(frames, frames_before_request + 1);
    // The first frame, the window's first exposure and the one asked for; a busy X server can expose
    // it a few times more (four frames were seen in a landing run under load). A loop that did not
    // block would keep drawing frames for the whole 300 ms.
    EXPECT_LE(frames, 8);
}

// The system asks for the client area again with WM_PAINT (the window uncovered, restored or
// invalidated): a loop that draws only when asked must draw, and be told that the picture is lost,
// so that a frame with nothing new still puts its picture back. The area is then valid again: the
// paint messages stop, and the frame asked for later from another thread finds the picture shown.
TEST(Win32Window, APaintMessageDrawsTheLostPictureAgainInABlockingLoop) {
    std::vector<bool> lost;
    std::thread waker;
    std::atomic<bool> woken{false};
    run_window(
        [&](int n) {
            lost.push_back(shown_frame_lost());
            if (n == 0) {
                ::InvalidateRect(main_window(), nullptr, FALSE);
                // Without a frame for the paint message the loop would wait for ever: the waker's
                // frame, the last, ends it either way, and is sent while the loop still runs.
                waker = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                    woken = true;
                    schedule_update();
                });
                return true;
            }
            if (woken) {
                waker.join();
                return false;
            }
            return true;
        },
        true);
    // The window's first exposure may bring a paint message of its own, and a frame for each; a
    // busy X server can expose it a few times more. An update region that is never validated
    // brings a paint message each time the queue is empty, a frame each, for the whole three seconds.
    ASSERT_GE(lost.size(), 3u);
    EXPECT_TRUE(lost[0]) << "nothing presented yet";
    EXPECT_TRUE(lost[1]) << "the paint message's frame";
    EXPECT_FALSE(lost.back()) << "the waker's frame";
    EXPECT_LE(lost.size(), 20u) << "paint messages kept coming";
}

TEST(Win32Window, FramesKeepComingWhileTheSystemsModalLoopRuns) {
    // A blocking loop draws only on request; during a drag or resize the timer draws instead.
    const WindowRun run = run_window(
        [&](int n) {
            if (n == 0) {
                ::PostMessageW(main_window(), WM_ENTERSIZEMOVE, 0, 0);
            } else if (n == 3) {
                ::PostMessageW(main_window(), WM_MOUSEMOVE, 0, MAKELPARAM(7, 9));
            } else if (n == 8) {
                ::PostMessageW(main_window(), WM_EXITSIZEMOVE, 0, 0);
                return false;
            }
            return true;
        },
        true);
    EXPECT_EQ(run.log, (std::vector<std::string>{"move 7,9"}));
}

// A drop as the shell hands it over: a DROPFILES block with the wide paths after it.
HGLOBAL drop_block(const std::vector<std::filesystem::path>& paths) {
    std::wstring names;
    for (const auto& path : paths) {
        names += path.wstring();
        names += L'\0';
    }
    names += L'\0';
    HGLOBAL block =
        ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    ::GlobalUnlock(block);
    return block;
}

TEST(Win32Window, DroppedFilesAreReadWholeAndFoldersLeftOut) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("zindle-drop-" + std::to_string(::GetCurrentProcessId()));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Deeper than the 260 units of the classic path limit.
    auto deep = dir;
    for (int i = 0; i < 6; ++i) {
        deep /= std::wstring(50, static_cast<wchar_t>(L'a' + i));
    }
    std::filesystem::create_directories(deep);
    const auto plain = dir / L"\u00e9t\u00e9.txt";
    const auto long_path = deep / L"long.txt";
    std::ofstream(plain, std::ios::binary) << "alpha";
    std::ofstream(long_path, std::ios::binary) << "beta";
    ASSERT_GT(long_path.wstring().size(), 260u);
    run_window([&](int n) {
        if (n == 1) {
            ::PostMessageW(main_window(), WM_DROPFILES,
                           reinterpret_cast<WPARAM>(drop_block({plain, dir, long_path})), 0);
        }
        return n < 4;
    });
    ASSERT_EQ(dropped_file_count(), 2u);
    EXPECT_EQ(dropped_file_path(0), plain);
    EXPECT_EQ(dropped_file_path(1), long_path);
    EXPECT_EQ(dropped_file_bytes(0), (std::vector<std::uint8_t>{'a', 'l', 'p', 'h', 'a'}));
    EXPECT_EQ(dropped_file_bytes(1), (std::vector<std::uint8_t>{'b', 'e', 't', 'a'}));
    // The runtime's own walk gives up past the classic limit; the system's calls do not.
    ::DeleteFileW(long_path.c_str());
    ::DeleteFileW(plain.c_str());
    for (auto folder = deep; folder != dir.parent_path(); folder = folder.parent_path()) {
        ::RemoveDirectoryW(folder.c_str());
    }
}

TEST(Win32Clipboard, TextRoundTripsThroughTheSystemClipboard) {
    const std::string text = "plain, \xC3\xA9t\xC3\xA9 and \xF0\x9F\x98\x80 past the first plane";
    run_window([&](int) -> bool {
        EXPECT_TRUE(clipboard_set(text));
        EXPECT_EQ(clipboard_get(), text);
        // Another program's text, read as UTF-16 up to its NUL.
        EXPECT_TRUE(::OpenClipboard(nullptr));
        ::EmptyClipboard();
        const wchar_t units[] = L"other\0rest";
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof units);
        std::memcpy(::GlobalLock(block), units, sizeof units);
        ::GlobalUnlock(block);
        ::SetClipboardData(CF_UNICODETEXT, block);
        ::CloseClipboard();
        EXPECT_EQ(clipboard_get(), "other");
        EXPECT_TRUE(clipboard_set(""));
        EXPECT_EQ(clipboard_get(), "");
        return false;
    });
}

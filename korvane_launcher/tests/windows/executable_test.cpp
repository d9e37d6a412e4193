// The built korvane-launcher.exe and its window: opened at its fixed size, closed by the user.
#include <windows.h>

#include <chrono>
#include <thread>

#include "executable_run.hpp"

namespace launcher_test {
namespace {

// The launcher's top-level window, once its process shows one.
HWND window_of(DWORD process) {
    struct Search {
        DWORD process;
        HWND found = nullptr;
    } search{process};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Start-up touches no file, so the data folder under LOCALAPPDATA does not exist until an action
// needs it; closing the window ends the process with 0.
TEST_F(Executable, WindowOpensAndClosesWithoutTouchingTheDataFolder) {
    RECT client{};
    std::wstring title;
    const ExecutableRun r = run({}, data_home_environment(), [&](test_support::ChildProcess& launcher) {
        HWND window = nullptr;
        for (int i = 0; i < 600 && !window; ++i) {
            window = window_of(launcher.id());
            if (!window) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (!window) {
            ADD_FAILURE() << "no window within a minute";
            launcher.kill();
            return;
        }
        GetClientRect(window, &client);
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        title = text;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few frames drawn
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(title, L"Korvane World Launcher");
    EXPECT_EQ(client.right - client.left, 620);
    EXPECT_EQ(client.bottom - client.top, 330);
    EXPECT_FALSE(std::filesystem::exists(root_ / "local"));
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace launcher_test

// A leftover of an earlier run that cannot be removed is not passed over in silence, and keeps no
// release from being installed. On Windows a file that another program holds open without leave
// to delete it (a virus scanner, say) keeps its folder; elsewhere nothing keeps a folder from its
// owner, so this is Windows' own case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/file_system.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"
#include "support/utf8.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// A killed run's staging folder, one of whose files is held open without leave to delete it
// until `release`.
struct HeldLeftover {
    fs::path folder;
    HANDLE handle = INVALID_HANDLE_VALUE;

    explicit HeldLeftover(const fs::path& install_dir) : folder(install_dir / "versions" / ".installing-7") {
        EXPECT_TRUE(platform::create_folders(folder / "bin").has_value());
        write_whole_file(folder / "bin" / "game.exe", "left by a killed run");
        handle = ::CreateFileW((folder / "bin" / "game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    }
    ~HeldLeftover() { release(); }
    void release() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
    }
};

// The process's standard error on a console of its own while this lives, in the code page of an
// older Western console, where the bytes of "\xC3\xA9" read as two other characters.
class StandardErrorOnAConsole {
  public:
    StandardErrorOnAConsole() {
        for (std::size_t i = 0; i < std::size(kinds_); ++i) {
            saved_handles_[i] = ::GetStdHandle(kinds_[i]);
        }
        ::FreeConsole();
        if (!::AllocConsole() || !::SetConsoleOutputCP(437)) {
            return;
        }
        screen_ = open_screen();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (screen_ == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen_, &info)) {
            return;
        }
        start_ = info.dwCursorPosition;
        std::fflush(stderr);
        saved_descriptor_ = _dup(_fileno(stderr));
        // Read access too, which a console's mode needs.
        const int console = _open_osfhandle(reinterpret_cast<intptr_t>(open_screen()), _O_BINARY);
        ready_ = saved_descriptor_ >= 0 && console >= 0 && _dup2(console, _fileno(stderr)) == 0;
        if (console >= 0) {
            _close(console);
        }
    }
    ~StandardErrorOnAConsole() {
        std::fflush(stderr);
        if (saved_descriptor_ >= 0) {
            _dup2(saved_descriptor_, _fileno(stderr));
            _close(saved_descriptor_);
        }
        if (screen_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(screen_);
        }
        ::FreeConsole();
        for (std::size_t i = 0; i < std::size(kinds_); ++i) {
            ::SetStdHandle(kinds_[i], saved_handles_[i]);
        }
    }
    StandardErrorOnAConsole(const StandardErrorOnAConsole&) = delete;
    StandardErrorOnAConsole& operator=(const StandardErrorOnAConsole&) = delete;

    bool ready() const { return ready_; }

    // The first `count` characters shown since the console was made.
    std::wstring shown(std::size_t count) const {
        std::fflush(stderr);
        std::wstring cells(count, L'\0');
        DWORD read = 0;
        if (!::ReadConsoleOutputCharacterW(screen_, cells.data(), static_cast<DWORD>(count), start_, &read)) {
            return L"";
        }
        cells.resize(read);
        return cells;
    }

  private:
    static HANDLE open_screen() {
        return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    }

    static constexpr DWORD kinds_[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved_handles_[3] = {};
    HANDLE screen_ = INVALID_HANDLE_VALUE;
    COORD start_{};
    int saved_descriptor_ = -1;
    bool ready_ = false;
};

}  // namespace

TEST(LeftoverRemoval, AFolderThatCannotBeRemovedIsReportedAndTriedAgainWhileTheUpdateGoesOn) {
    ReleaseFixture fixture;
    fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));

    HeldLeftover leftover(fixture.install_dir);
    fixture.publish(make_release(fixture.scratch.path, "2.0.0"));
    testing::internal::CaptureStderr();
    const LauncherStatus installed = fixture.update();
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    leftover.release();
    EXPECT_EQ(installed, LauncherStatus(status::Ready{"2.0.0", true}));
    const std::string line = "Could not remove " + support::path_utf8_for_display(leftover.folder) + ": ";
    EXPECT_TRUE(diagnostics.starts_with(line) && diagnostics.ends_with("\n") &&
                diagnostics.find('\n') == diagnostics.size() - 1)
        << diagnostics;
    EXPECT_EQ(platform::path_kind(leftover.folder / "bin" / "game.exe").value(), platform::PathKind::file);

    testing::internal::CaptureStderr();
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", false}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(platform::path_kind(leftover.folder).value(), platform::PathKind::missing);
}

// The line names the folder to the user: on a console, in the folder's own characters, whatever
// the console's code page.
TEST(LeftoverRemoval, TheLineShowsTheFolderInItsOwnCharactersOnAConsole) {
    ReleaseFixture fixture;
    fixture.install_dir = fixture.scratch.path / support::utf8_path("Jos\xC3\xA9") / "install";
    fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    HeldLeftover leftover(fixture.install_dir);
    fixture.publish(make_release(fixture.scratch.path, "2.0.0"));
    const std::wstring line = support::utf16_with_replacement(
        "Could not remove " + support::path_utf8_for_display(leftover.folder) + ": ");
    std::wstring shown;
    {
        StandardErrorOnAConsole console;
        ASSERT_TRUE(console.ready()) << "no console: error " << ::GetLastError();
        EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", true}));
        shown = console.shown(line.size());
    }
    EXPECT_EQ(support::utf8_with_replacement(shown), support::utf8_with_replacement(line));
}

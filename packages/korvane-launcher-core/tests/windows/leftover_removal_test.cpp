// A leftover of an earlier run that cannot be removed is not passed over in silence, and keeps no
// release from being installed. On Windows a file that another program holds open without leave
// to delete it (a virus scanner, say) keeps its folder; elsewhere nothing keeps a folder from its
// owner, so this is Windows' own case.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/file_system.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

TEST(LeftoverRemoval, AFolderThatCannotBeRemovedIsReportedAndTriedAgainWhileTheUpdateGoesOn) {
    ReleaseFixture fixture;
    fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));

    const fs::path leftover = fixture.install_dir / "versions" / ".installing-7";
    ASSERT_TRUE(platform::create_folders(leftover / "bin").has_value());
    write_whole_file(leftover / "bin" / "game.exe", "left by a killed run");
    HANDLE held = ::CreateFileW((leftover / "bin" / "game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    fixture.publish(make_release(fixture.scratch.path, "2.0.0"));
    testing::internal::CaptureStderr();
    const LauncherStatus installed = fixture.update();
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    ::CloseHandle(held);
    EXPECT_EQ(installed, LauncherStatus(status::Ready{"2.0.0", true}));
    const std::string line = "Could not remove " + support::path_utf8_for_display(leftover) + ": ";
    EXPECT_TRUE(diagnostics.starts_with(line) && diagnostics.ends_with("\n") &&
                diagnostics.find('\n') == diagnostics.size() - 1)
        << diagnostics;
    EXPECT_EQ(platform::path_kind(leftover / "bin" / "game.exe").value(), platform::PathKind::file);

    testing::internal::CaptureStderr();
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", false}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(platform::path_kind(leftover).value(), platform::PathKind::missing);
}

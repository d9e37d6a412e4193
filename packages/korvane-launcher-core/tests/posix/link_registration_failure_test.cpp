// A failed desktop link registration after an installation: the Update ends in Failed while the
// new version stays installed and recorded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "korvane_launcher_core/install_folder.hpp"
#include "release_fixture.hpp"

using namespace korvane_launcher_core;
using namespace test_support;

TEST(UpdateFaults, LinkRegistrationFailureTurnsReadyIntoFailed) {
    ReleaseFixture fixture;
    const Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    // A data folder under a plain file cannot hold the desktop entry.
    write_whole_file(fixture.scratch.path / "not-a-folder", "");
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (fixture.scratch.path / "not-a-folder").c_str(), 1);
    LauncherConfig config = fixture.config();
    config.link_scheme = "korvane";
    const LauncherStatus outcome = fixture.update(fixture.start_worker(config));
    if (previous) {
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome));
    EXPECT_TRUE(
        std::get<status::Failed>(outcome).message.starts_with("Could not update the desktop URL handler: "))
        << std::get<status::Failed>(outcome).message;
    // The new version stays installed and recorded.
    EXPECT_EQ(read_installed_release(fixture.record_bytes())->version, "1.0.0");
    const auto statuses = fixture.statuses();
    EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), LauncherStatus(status::Ready{"1.0.0", true})) !=
                statuses.end());
}

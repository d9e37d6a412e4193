// The launcher's data folder below a user folder whose name is not ASCII, from start-up to Ready
// against a release service on loopback.
#include <gtest/gtest.h>

#include <map>

#include "korvane_launcher/startup.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

namespace fs = std::filesystem;
namespace core = korvane_launcher_core;

namespace {

TEST(DataFolderRelease, UserFolderOutsideAsciiFromStartToReady) {
    test_support::ReleaseFixture fixture;
    const std::string scratch = support::path_utf8(fixture.scratch.path).value();
    // The system's variable as UTF-8 text, and the folder it names spelled out in the system's own
    // form of names.
#ifdef _WIN32
    const std::map<std::string, std::string> variables{
        {"LOCALAPPDATA", scratch + "\\Jos\xC3\xA9\\AppData\\Local"}};
    const fs::path data_folder = fixture.scratch.path / L"Jos\u00E9\\AppData\\Local\\HalvaroLauncher";
#else
    const std::map<std::string, std::string> variables{{"XDG_DATA_HOME", scratch + "/Jos\xC3\xA9/share"},
                                                       {"HOME", scratch}};
    const fs::path data_folder = fixture.scratch.path / "Jos\xC3\xA9/share/HalvaroLauncher";
#endif
    const korvane_launcher::EnvironmentLookup environment =
        [&variables](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    const test_support::Release release = test_support::make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);

    // Two starts: the first installs, the second finds the version it left.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "second start");
        auto outcome = korvane_launcher::start_up({}, environment);
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        auto config = std::get<core::LauncherConfig>(std::move(*outcome));
        EXPECT_EQ(config.install_dir.native(), data_folder.native());
        // The service on loopback in place of production's; the link registration writes the
        // user's settings and has tests of its own.
        config.release_url = fixture.config().release_url;
        config.http = fixture.config().http;
        config.link_scheme.reset();
        fixture.install_dir = config.install_dir;

        core::SharedLauncher shared = fixture.start_worker(config);
        EXPECT_EQ(shared.status_snapshot().installed_label,
                  first ? std::nullopt : std::optional<std::string>("1.0.0"));
        EXPECT_EQ(fixture.update(shared), core::LauncherStatus(core::status::Ready{"1.0.0", first}));
        EXPECT_EQ(test_support::read_whole_file(data_folder / "versions" / "1.0.0" / "bin" / "game.exe"),
                  test_support::fake_game_bytes());
        EXPECT_TRUE(fs::is_regular_file(data_folder / "current.json"));
        EXPECT_TRUE(fixture.no_leftovers());
    }
}

}  // namespace

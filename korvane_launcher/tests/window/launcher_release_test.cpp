// The launcher against a release service on loopback, with the demo game as its release: what the
// service is asked for, what the game is started with, and how the launcher ends.
#include "x11_probe.hpp"

#include <filesystem>

#include "korvane_launcher/startup.hpp"
#include "korvane_launcher_core/update_action.hpp"
#include "launcher_process.hpp"
#include "release_service.hpp"

namespace {

namespace fs = std::filesystem;
namespace core = korvane_launcher_core;
using launcher_test::ChildProcess;
using launcher_test::ReleaseService;

class LauncherRelease : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!launcher_test::have_display()) {
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        }
        root_ = fs::temp_directory_path() / ("launcher-release-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "run");
        // The Update this test runs in its own process registers the link handler: keep it here.
        ::setenv("XDG_DATA_HOME", (root_ / "xdg-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "xdg-config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path data() const { return root_ / "data"; }

    std::map<std::string, std::string> environment(const ReleaseService& service) const {
        return {{"HALVARO_LAUNCHER_DIR", data().string()},
                {"XDG_DATA_HOME", (root_ / "xdg-data").string()},
                {"XDG_CONFIG_HOME", (root_ / "xdg-config").string()},
                {"KORVANE_TEST_RELEASE_BASE", service.base()},
                {"KORVANE_DEMO_GAME_SECONDS", "0"}};
    }

    // Installs the service's release the way the launcher's Update does, without the window.
    void install_from(const ReleaseService& service) {
        core::LauncherConfig config = korvane_launcher::build_launcher_config(data(), std::nullopt);
        config.release_url = service.base();
        auto [sender, receiver] = support::make_channel<core::WorkerCommand>();
        const auto shared = core::SharedLauncher::create(std::move(sender), config);
        const auto installed = core::check_for_update(config, shared);
        ASSERT_TRUE(installed.has_value()) << installed.error();
        ASSERT_TRUE(fs::exists(data() / "current.json"));
    }

    // The one launch log's text once the game has written its lines into it.
    std::string launch_log() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(data() / "logs")) {
                for (const auto& entry : fs::directory_iterator(data() / "logs")) {
                    const std::string text = launcher_test::read_file(entry.path());
                    if (text.find("argument 2: ") != std::string::npos) {
                        return text;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    fs::path root_;
};

TEST_F(LauncherRelease, AStartUpLinkStartsTheInstalledGameAndTheLauncherEndsWithStatusZero) {
    ReleaseService service(root_ / "service");
    ASSERT_FALSE(service.base().empty()) << service.error_output();
    install_from(service);

    ChildProcess launcher(KORVANE_LAUNCHER_UNDER_TEST, {"korvane://open/?stream=abc"}, environment(service),
                          root_ / "run");
    ASSERT_TRUE(launcher.started());
    EXPECT_EQ(launcher.wait(std::chrono::seconds(30)), 0) << launcher.err();

    const std::string log = launch_log();
    EXPECT_NE(log.find("Korvane World demo game\n"), std::string::npos) << log;
    EXPECT_NE(log.find("working folder: " + (data() / "versions" / "1.0.0").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("argument 1: --environment\nargument 2: production\n"
                       "argument 3: korvane://open/?stream=abc\n"),
              std::string::npos)
        << log;
    // Launching asks the service for nothing.
    EXPECT_EQ(service.requests(),
              (std::vector<std::string>{"/native-releases/manifest.json",
                                        "/native-releases/packages/1.0.0/korvane-world.zip"}));
}

}  // namespace

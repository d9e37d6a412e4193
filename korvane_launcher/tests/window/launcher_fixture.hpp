// What the end-to-end tests share: a scratch folder per test, the demo release service, the
// launcher run against it in a fresh data folder, and the game's launch log read back.
#pragma once

#include "x11_probe.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "korvane_launcher/startup.hpp"
#include "korvane_launcher_core/update_action.hpp"
#include "launcher_process.hpp"
#include "release_service.hpp"

namespace launcher_test {

class LauncherFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_display()) {
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        }
        root_ = std::filesystem::temp_directory_path() /
                ("launcher-e2e-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "run");
        // An Update run in this process registers the link handler: keep it in the scratch folder.
        ::setenv("XDG_DATA_HOME", (root_ / "xdg-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "xdg-config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path data() const { return root_ / "data"; }

    std::unique_ptr<ReleaseService> start_service(const ServiceOptions& options = {}) {
        auto service = std::make_unique<ReleaseService>(root_ / "service", options);
        EXPECT_FALSE(service->base().empty()) << service->error_output();
        return service;
    }

    std::unique_ptr<ChildProcess> start_launcher(const ReleaseService& service,
                                                 std::vector<std::string> args = {},
                                                 std::map<std::string, std::string> extra_env = {}) {
        std::map<std::string, std::string> env{{"HALVARO_LAUNCHER_DIR", data().string()},
                                               {"XDG_DATA_HOME", (root_ / "xdg-data").string()},
                                               {"XDG_CONFIG_HOME", (root_ / "xdg-config").string()},
                                               {"KORVANE_TEST_RELEASE_BASE", service.base()},
                                               {"KORVANE_DEMO_GAME_SECONDS", "0"}};
        env.merge(extra_env);
        auto launcher = std::make_unique<ChildProcess>(KORVANE_LAUNCHER_UNDER_TEST, args, env, root_ / "run");
        EXPECT_TRUE(launcher->started());
        return launcher;
    }

    // Installs the service's release the way the launcher's Update does, without the window.
    void install_from(const ReleaseService& service) {
        namespace core = korvane_launcher_core;
        core::LauncherConfig config = korvane_launcher::build_launcher_config(data(), std::nullopt);
        config.release_url = service.base();
        auto [sender, receiver] = support::make_channel<core::WorkerCommand>();
        const auto shared = core::SharedLauncher::create(std::move(sender), config);
        const auto installed = core::check_for_update(config, shared);
        ASSERT_TRUE(installed.has_value()) << installed.error();
        ASSERT_TRUE(std::filesystem::exists(data() / "current.json"));
    }

    // The one launch log's text once the game has written its arguments into it.
    std::string launch_log() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (std::filesystem::exists(data() / "logs")) {
                for (const auto& entry : std::filesystem::directory_iterator(data() / "logs")) {
                    const std::string text = read_file(entry.path());
                    if (text.find("argument 2: ") != std::string::npos) {
                        return text;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    std::filesystem::path root_;
};

}  // namespace launcher_test

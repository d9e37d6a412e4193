// The launcher against a release service on loopback, with the demo game as its release: what the
// service is asked for, what the game is started with, and how the launcher ends.
#include "launcher_fixture.hpp"

namespace {

using LauncherRelease = launcher_test::LauncherFixture;

TEST_F(LauncherRelease, AStartUpLinkStartsTheInstalledGameAndTheLauncherEndsWithStatusZero) {
    auto service = start_service();
    install_from(*service);

    auto launcher = start_launcher(*service, {"korvane://open/?stream=abc"});
    EXPECT_EQ(launcher->wait(std::chrono::seconds(30)), 0) << launcher->err();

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
    EXPECT_EQ(service->requests(),
              (std::vector<std::string>{"/native-releases/manifest.json",
                                        "/native-releases/packages/1.0.0/korvane-world.zip"}));
}

}  // namespace

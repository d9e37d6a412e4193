// Runs one Update against a release base and an install folder given on the command line and
// prints how it ended, so tests can watch a whole installation from outside the process. With
// --repeat it runs Updates until it is killed, writing D, I or R to standard output as each
// reaches Downloading, Installing or Ready, so a test can kill it at a chosen point.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "korvane_launcher_core/shared_launcher.hpp"
#include "korvane_launcher_core/update_action.hpp"

using namespace korvane_launcher_core;

int main(int argc, char** argv) {
    const bool repeat = argc == 4 && std::strcmp(argv[1], "--repeat") == 0;
    if (argc != 3 && !repeat) {
        std::fputs("usage: core_update_once [--repeat] RELEASE_BASE INSTALL_FOLDER\n", stderr);
        return 2;
    }
    LauncherConfig config;
    config.release_url = argv[argc - 2];
    config.install_dir = argv[argc - 1];
    config.target = "x86_64-pc-windows-msvc";
    config.launch_args = {"--environment", "production"};
    config.display_name = "Korvane World";
    config.app_name = "halvaro";
    config.publisher_identity = PublisherIdentity{"world.korvane.games", "KORVANE001"};
    config.http.connect_timeout_seconds = 5;
    config.http.stall_timeout_seconds = 5;
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    SharedLauncher shared = SharedLauncher::create(std::move(sender), config);
    if (!repeat) {
        auto result = check_for_update(config, shared);
        std::fputs(result ? "ok" : result.error().c_str(), stdout);
        return result ? 0 : 1;
    }
    shared.set_notifier(std::make_shared<const std::function<void()>>([&shared] {
        const LauncherStatus status = shared.status_snapshot().status;
        const int phase = std::holds_alternative<status::Downloading>(status)  ? 'D'
                          : std::holds_alternative<status::Installing>(status) ? 'I'
                          : std::holds_alternative<status::Ready>(status)      ? 'R'
                                                                               : 0;
        if (phase != 0) {
            std::fputc(phase, stdout);
            std::fflush(stdout);
        }
    }));
    for (;;) {
        (void)check_for_update(config, shared);
    }
}

// Runs one Update against a release base and an install folder given on the command line and
// prints how it ended, so tests can watch a whole installation from outside the process. With
// --repeat it runs Updates until it is killed, writing D, I or R to standard output as each
// reaches Downloading, Installing or Ready, so a test can kill it at a chosen point.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane_launcher_core/shared_launcher.hpp"
#include "korvane_launcher_core/update_action.hpp"
#include "platform/command_line.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    const bool repeat = args.size() == 3 && args[0] == "--repeat";
    if (args.size() != 2 && !repeat) {
        std::fputs("usage: core_update_once [--repeat] RELEASE_BASE INSTALL_FOLDER\n", stderr);
        return 2;
    }
    LauncherConfig config;
    config.release_url = args[args.size() - 2];
    config.install_dir = support::utf8_path(args.back());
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

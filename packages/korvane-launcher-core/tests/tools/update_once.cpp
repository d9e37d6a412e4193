// Runs one Update against a release base and an install folder given on the command line and
// prints how it ended, so tests can watch a whole installation from outside the process.
#include <cstdio>
#include <utility>

#include "korvane_launcher_core/shared_launcher.hpp"
#include "korvane_launcher_core/update_action.hpp"

using namespace korvane_launcher_core;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: core_update_once RELEASE_BASE INSTALL_FOLDER\n", stderr);
        return 2;
    }
    LauncherConfig config;
    config.release_url = argv[1];
    config.install_dir = argv[2];
    config.target = "x86_64-pc-windows-msvc";
    config.launch_args = {"--environment", "production"};
    config.display_name = "Korvane World";
    config.app_name = "halvaro";
    config.publisher_identity = PublisherIdentity{"world.korvane.games", "KORVANE001"};
    config.http.connect_timeout_seconds = 5;
    config.http.stall_timeout_seconds = 5;
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    SharedLauncher shared = SharedLauncher::create(std::move(sender), config);
    auto result = check_for_update(config, shared);
    std::fputs(result ? "ok" : result.error().c_str(), stdout);
    return result ? 0 : 1;
}

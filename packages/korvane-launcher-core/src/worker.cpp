/*
 * Runs launcher commands one after another until `recv()` yields none. A failed command becomes
 * the Failed status, which also lets `SharedLauncher` accept requests again.
 */
#include "korvane_launcher_core/worker.hpp"

#include "korvane_launcher_core/launch_action.hpp"
#include "korvane_launcher_core/update_action.hpp"

namespace korvane_launcher_core {

namespace {

tl::expected<void, std::string> run_command(const WorkerCommand& command, const SharedLauncher& shared) {
    if (const auto* update = std::get_if<command::Update>(&command)) {
        return check_for_update(update->config, shared);
    }
    // `std::get` throws for any other alternative, so a new command type needs its own branch
    // above.
    return launch_installed(std::get<command::Launch>(command).config, shared);
}

}  // namespace

void run_worker(support::Receiver<WorkerCommand> receiver, SharedLauncher shared) {
    while (std::optional<WorkerCommand> command = receiver.recv()) {
        auto result = run_command(*command, shared);
        command.reset();
        if (!result) {
            shared.set_status(status::Failed{std::move(result.error())});
        }
    }
}

}  // namespace korvane_launcher_core

// The worker thread's body: runs Update and Launch commands one at a time, in arrival order.
#pragma once

#include <support/channel.hpp>

#include "korvane_launcher_core/shared_launcher.hpp"

namespace korvane_launcher_core {

// Returns only once every sender is gone. An action's failure message becomes the status Failed,
// word for word.
void run_worker(support::Receiver<WorkerCommand> receiver, SharedLauncher shared);

}  // namespace korvane_launcher_core

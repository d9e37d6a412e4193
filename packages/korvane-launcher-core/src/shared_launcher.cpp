/*
 * Keeps the launcher's status, installed label, configuration and exit flag behind one mutex, and
 * turns update and launch requests into commands for a worker. An accepted request sets `busy`,
 * and a later `set_status` with a state that is not busy clears it. Sending and the redraw
 * callback happen after the mutex is released, so the callback may call back into this class
 * without deadlock.
 */
#include "korvane_launcher_core/shared_launcher.hpp"

#include <mutex>

#include "korvane_launcher_core/install_folder.hpp"

namespace korvane_launcher_core {

// Decides whether `set_status` keeps new requests out: these four states do, while Idle, Ready and
// Failed let the next one in.
bool is_busy(const LauncherStatus& status) {
    return std::holds_alternative<status::Checking>(status) ||
           std::holds_alternative<status::Downloading>(status) ||
           std::holds_alternative<status::Installing>(status) ||
           std::holds_alternative<status::Launching>(status);
}

struct SharedLauncher::State {
    State(support::Sender<WorkerCommand> sender, LauncherConfig launcher_config)
        : command_sender(std::move(sender)), config(std::move(launcher_config)) {}

    mutable std::mutex mutex;
    support::Sender<WorkerCommand> command_sender;
    LauncherStatus status = status::Idle{};
    std::optional<std::string> installed_label;
    LauncherConfig config;
    RedrawNotifier redraw_notifier;
    bool busy = false;
    bool exit_requested = false;
    ReleaseChannel channel = ReleaseChannel::Custom;
};

SharedLauncher SharedLauncher::create(support::Sender<WorkerCommand> command_sender, LauncherConfig config) {
    auto state = std::make_shared<State>(std::move(command_sender), std::move(config));
    // Reads `state->config` because the parameter has been moved from. No lock is needed while
    // nothing else holds the state.
    state->channel = classify_release_url(state->config.release_url);
    state->installed_label = installed_version_label(state->config);
    return SharedLauncher(std::move(state));
}

void SharedLauncher::request_update() const {
    std::optional<support::Sender<WorkerCommand>> sender;
    LauncherConfig config;
    RedrawNotifier notifier;
    {
        std::lock_guard lock(state_->mutex);
        // A request made while another is running is dropped, not queued.
        if (state_->busy) {
            return;
        }
        // Set before the command is sent: the worker may report a status at once, and a late
        // Checking would overwrite it.
        state_->busy = true;
        state_->status = status::Checking{};
        sender.emplace(state_->command_sender);
        config = state_->config.clone();
        notifier = state_->redraw_notifier;
    }
    if (sender->send(command::Update{std::move(config)})) {
        if (notifier) {
            (*notifier)();
        }
    } else {
        // Failed is not a busy state, so this also clears `busy` and lets the user try again.
        set_status(status::Failed{std::string(worker_stopped_message)});
    }
}

void SharedLauncher::request_launch(std::optional<std::string> link) const {
    // Taken before the lock below, because `status_snapshot()` locks the same mutex, which is not
    // recursive.
    std::string launching_text = status_snapshot().installed_label.value_or("installed version");
    std::optional<support::Sender<WorkerCommand>> sender;
    LauncherConfig config;
    RedrawNotifier notifier;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->busy) {
            return;
        }
        state_->busy = true;
        state_->status = status::Launching{std::move(launching_text)};
        sender.emplace(state_->command_sender);
        config = state_->config.clone();
        // The link goes into this command's copy only, so later launches do not open it again.
        config.open_link = std::move(link);
        notifier = state_->redraw_notifier;
    }
    if (sender->send(command::Launch{std::move(config)})) {
        if (notifier) {
            (*notifier)();
        }
    } else {
        set_status(status::Failed{std::string(worker_stopped_message)});
    }
}

void SharedLauncher::set_status(LauncherStatus status) const {
    // Declared outside the locked block so that the previous status is destroyed after the mutex
    // is released.
    LauncherStatus old;
    {
        std::lock_guard lock(state_->mutex);
        state_->busy = is_busy(status);
        old = std::exchange(state_->status, std::move(status));
    }
    notify_ui();
}

void SharedLauncher::set_installed_label(std::optional<std::string> label) const {
    {
        std::lock_guard lock(state_->mutex);
        state_->installed_label = std::move(label);
    }
    notify_ui();
}

void SharedLauncher::request_exit() const {
    {
        std::lock_guard lock(state_->mutex);
        // Only raises a flag and wakes the UI, which has to ask `exit_requested()` itself.
        state_->exit_requested = true;
    }
    notify_ui();
}

bool SharedLauncher::exit_requested() const {
    std::lock_guard lock(state_->mutex);
    return state_->exit_requested;
}

void SharedLauncher::set_notifier(RedrawNotifier notifier) const {
    // Declared before the lock, so it is destroyed after the unlock and the old callback's
    // destructor does not run under the mutex.
    RedrawNotifier previous;
    std::lock_guard lock(state_->mutex);
    previous = std::exchange(state_->redraw_notifier, std::move(notifier));
}

void SharedLauncher::notify_ui() const {
    RedrawNotifier notifier;
    {
        std::lock_guard lock(state_->mutex);
        // Calling a copy lets `set_notifier` swap the callback meanwhile, so a replaced one may
        // still be called once more.
        notifier = state_->redraw_notifier;
    }
    if (notifier) {
        (*notifier)();
    }
}

ReleaseChannel SharedLauncher::channel() const {
    std::lock_guard lock(state_->mutex);
    return state_->channel;
}

StatusSnapshot SharedLauncher::status_snapshot() const {
    std::lock_guard lock(state_->mutex);
    // Both values are copied under one lock, so they belong to the same moment.
    return StatusSnapshot{state_->status, state_->installed_label};
}

}  // namespace korvane_launcher_core

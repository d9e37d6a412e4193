// The one record the user-interface thread and the worker thread share: the command sender, the
// status, the installed-version label, the configuration, the redraw notifier and the flags, all
// behind one mutex that is never held across a send or a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <support/channel.hpp>

#include "korvane_launcher_core/config.hpp"

namespace korvane_launcher_core {

namespace status {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
struct Downloading {
    std::string version;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct Installing {
    std::string version;
    friend bool operator==(const Installing&, const Installing&) = default;
};
struct Ready {
    std::string version;
    bool updated = false;
    friend bool operator==(const Ready&, const Ready&) = default;
};
struct Launching {
    std::string version;
    friend bool operator==(const Launching&, const Launching&) = default;
};
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace status

using LauncherStatus = std::variant<status::Idle, status::Checking, status::Downloading, status::Installing,
                                    status::Ready, status::Launching, status::Failed>;

// Checking, Downloading, Installing and Launching: new requests are ignored meanwhile.
bool is_busy(const LauncherStatus& status);

namespace command {
struct Update {
    LauncherConfig config;
};
struct Launch {
    LauncherConfig config;  // open_link is the link to hand to the game
};
}  // namespace command

using WorkerCommand = std::variant<command::Update, command::Launch>;

// Callable from any thread; asks the user interface to render again.
using RedrawNotifier = std::shared_ptr<const std::function<void()>>;

struct StatusSnapshot {
    LauncherStatus status;
    std::optional<std::string> installed_label;
};

inline constexpr std::string_view worker_stopped_message = "The update worker stopped unexpectedly.";

// A counted handle: copies share one state, which lives until the last copy goes.
class SharedLauncher {
  public:
    // Reads the installed-version label once (without the install lock) and derives the channel
    // from the configuration's release URL. Status Idle, no notifier, not busy.
    static SharedLauncher create(support::Sender<WorkerCommand> command_sender, LauncherConfig config);

    // Both refuse silently while busy; otherwise set Checking (or Launching) and send the command.
    void request_update() const;
    void request_launch(std::optional<std::string> link) const;

    void set_status(LauncherStatus status) const;
    void set_installed_label(std::optional<std::string> label) const;
    void request_exit() const;
    bool exit_requested() const;
    void set_notifier(RedrawNotifier notifier) const;
    void notify_ui() const;

    ReleaseChannel channel() const;
    StatusSnapshot status_snapshot() const;

  private:
    struct State;
    explicit SharedLauncher(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace korvane_launcher_core

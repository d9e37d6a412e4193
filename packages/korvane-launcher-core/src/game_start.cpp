/*
 * Starts an installed game as a detached process and gives it a new log file of its own. The log
 * comes first: its folder is made, its name is checked and its header is written before the
 * process is started, so a failure in these steps returns an error and no game runs. After that
 * point the log also takes the reason when the start itself fails.
 */
#include <system_error>

#include <fmt/format.h>
#include <platform/file.hpp>
#include <platform/file_system.hpp>
#include <platform/process.hpp>
#include <support/path_text.hpp>

#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/launch_action.hpp"

namespace fs = std::filesystem;

namespace korvane_launcher_core {

namespace {

// Accepts 1 to 48 ASCII letters, digits and hyphens. With no dot, slash or colon possible, the
// prefix cannot lead the log path out of the logs folder; "my-game" passes, "my game" does not.
bool is_safe_log_prefix(std::string_view name) {
    if (name.empty() || name.size() > 48) {
        return false;
    }
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace

tl::expected<void, std::string> launch_game(const LauncherConfig& config, const fs::path& install_dir,
                                            const fs::path& version_dir, const fs::path& executable_path,
                                            const std::optional<std::string>& app_bundle,
                                            std::string_view version,
                                            const std::optional<std::string>& link) {
    const fs::path logs = install_dir / install_layout::logs_folder;
    if (auto made = platform::create_folders(logs); !made) {
        return tl::unexpected("Could not create launch logs: " + made.error());
    }
    const std::uint64_t seconds = platform::unix_time_seconds();
    if (!is_safe_log_prefix(config.app_name)) {
        return tl::unexpected(std::string("The launch log prefix contains unsafe characters."));
    }
    // Time and process id keep launches apart: prefix "my-game", second 1700000000 and process
    // 4242 give "my-game-1700000000-4242.log".
    const fs::path log_path =
        logs / fmt::format("{}-{}-{}.log", config.app_name, seconds, platform::process_id());
    auto log = platform::File::create_new(log_path);
    if (!log) {
        return tl::unexpected(fmt::format("Could not create launch log {}: {}",
                                          support::path_utf8_for_display(log_path), log.error()));
    }
    const std::string header = fmt::format("{} {}\nExecutable: {}\nStarted: {}\n\n", config.display_name,
                                           version, support::path_utf8_for_display(executable_path), seconds);
    if (auto written = log->write_all(std::as_bytes(std::span(header.data(), header.size()))); !written) {
        return tl::unexpected("Could not initialize launch log: " + written.error());
    }
    // Works on a copy, so the link is added after the configured arguments without changing the
    // config.
    std::vector<std::string> args = config.launch_args;
    if (link) {
        args.push_back(*link);
    }
    if (app_bundle) {
        return tl::unexpected(
            fmt::format("The macOS app bundle {} cannot run on this platform.", *app_bundle));
    }
    auto error_stream = log->duplicate();
    if (!error_stream) {
        return tl::unexpected("Could not prepare the game log: " + error_stream.error());
    }
    // The game starts from an absolute path, whatever folder the launcher runs in.
    std::error_code error;
    const fs::path program = fs::absolute(executable_path, error);
    if (error) {
        return tl::unexpected(error.message());
    }
    // Both log handles are passed by pointer and belong to this function, so they must stay open
    // until the call returns; log is used again below.
    auto started = platform::start_detached({program, std::move(args), version_dir, &*log, &*error_stream});
    if (!started) {
        // The log is where a person looks first when the game does not come up.
        const std::string reason = fmt::format("The game could not be started: {}\n", started.error());
        (void)log->write_all(std::as_bytes(std::span(reason.data(), reason.size())));
    }
    return started;
}

}  // namespace korvane_launcher_core

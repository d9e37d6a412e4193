/*
 * Starts the release already on disk, after checking that its record fits the current
 * configuration and that its files match the record. Each check returns its own message at the
 * first failure, so nothing is started unless all of them pass. Progress goes out through the
 * shared launcher state, which is asked to exit only once the start succeeded.
 */
#include "korvane_launcher_core/launch_action.hpp"

#include <fmt/format.h>

#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/package.hpp"
#include "korvane_launcher_core/release_checks.hpp"

namespace korvane_launcher_core {

// For version 1.2.0 and the reason "access denied" this reads "Version 1.2.0 is installed, but
// could not be started: access denied".
std::string launch_failure_message(std::string_view version, std::string_view start_message) {
    return fmt::format("Version {} is installed, but could not be started: {}", version, start_message);
}

tl::expected<void, std::string> launch_installed(const LauncherConfig& config, const SharedLauncher& shared) {
    // The lock object lives until the function returns, so it spans reading the record, hashing
    // the executable and starting it.
    auto lock = acquire_install_lock(config.install_dir);
    if (!lock) {
        return tl::unexpected(lock.error());
    }
    std::optional<InstalledRelease> record = load_installed_release(config.install_dir);
    if (!record) {
        return tl::unexpected(std::string("No local version is installed. Select Update first."));
    }
    if (record->target != config.target) {
        return tl::unexpected(fmt::format("The installed version is for {}, not {}. Select Update first.",
                                          record->target, config.target));
    }
    if (!record->matches_config(config)) {
        return tl::unexpected(std::string(
            "The installed version belongs to a different release channel. Select Update first."));
    }
    // Set before the files are checked, so the label names the recorded version even when a later
    // check fails.
    shared.set_installed_label(record->version);
    auto paths = version_paths(config.install_dir, record->version, record->executable);
    if (!paths) {
        return tl::unexpected(paths.error());
    }
    if (!is_existing_regular_file(paths->executable_path)) {
        return tl::unexpected(
            std::string("The installed executable is missing. Select Update to repair it."));
    }
    auto hash = hash_file_sha256(paths->executable_path);
    if (!hash) {
        return tl::unexpected(hash.error());
    }
    // Hex digests may differ in letter case and still be equal: "AB12" matches "ab12".
    if (!equals_ignoring_ascii_case(*hash, record->executable_sha256)) {
        return tl::unexpected(
            std::string("The installed executable checksum is invalid. Select Update to repair it."));
    }
    if (auto bundle = check_app_bundle(paths->version_dir, record->app_bundle, config.publisher_identity);
        !bundle) {
        return bundle;
    }
    shared.set_status(status::Launching{record->version});
    auto started = launch_game(config, config.install_dir, paths->version_dir, paths->executable_path,
                               record->app_bundle, record->version, config.open_link);
    if (!started) {
        return tl::unexpected(launch_failure_message(record->version, started.error()));
    }
    shared.request_exit();
    return {};
}

}  // namespace korvane_launcher_core

// The install folder: its lock, the paths of installed versions, and the installed-version record
// current.json that says which version is active and where it came from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <platform/file_lock.hpp>
#include <tl/expected.hpp>

#include "korvane_launcher_core/config.hpp"

namespace korvane_launcher_core {

namespace install_layout {
inline constexpr std::string_view lock_file = "launcher.lock";
inline constexpr std::string_view record_file = "current.json";
inline constexpr std::string_view record_temp_file = "current.json.tmp";
inline constexpr std::string_view versions_folder = "versions";
inline constexpr std::string_view downloads_folder = "downloads";
inline constexpr std::string_view logs_folder = "logs";
// In `downloads`: "package-" PID ".zip", the package one run is downloading.
inline constexpr std::string_view package_prefix = "package-";
inline constexpr std::string_view package_suffix = ".zip";
// In `versions`: ".installing-" PID, one run's staging folder, and with ".previous" after it the
// place a replaced version waits while the new one moves in.
inline constexpr std::string_view staging_prefix = ".installing-";
inline constexpr std::string_view aside_suffix = ".previous";
}  // namespace install_layout

inline constexpr std::string_view lock_held_message = "Another launcher is already using this installation.";

// Holding one keeps every other launcher out of the install folder; dropping it ends the lock.
class InstallLock {
  public:
    explicit InstallLock(platform::FileLock lock) : lock_(std::move(lock)) {}

  private:
    platform::FileLock lock_;
};

struct VersionPaths {
    std::filesystem::path version_dir;
    std::filesystem::path executable_path;
};

struct InstalledRelease {
    std::string version;
    std::string target;
    std::string release_url;
    std::string archive_sha256;
    std::string executable;
    std::string executable_sha256;
    std::optional<std::string> app_bundle;

    // Same target, and the same release base (trailing "/" ignored); a record without a release
    // base matches only when a publisher identity is configured.
    bool matches_config(const LauncherConfig& config) const;

    friend bool operator==(const InstalledRelease&, const InstalledRelease&) = default;
};

// Creates the folder (and its parents) and takes the lock without waiting.
tl::expected<InstallLock, std::string> acquire_install_lock(const std::filesystem::path& install_dir);

// Checks the version and the executable text; touches nothing on disk.
tl::expected<VersionPaths, std::string> version_paths(const std::filesystem::path& install_dir,
                                                      std::string_view version, std::string_view executable);

// Joins a relative text onto a folder, "/" and "\" both separating, "." and empty components
// dropped and ".." taking back the previous component. Callers check the text first; nothing
// when the result, read lexically, would not lie inside the folder all the same.
std::optional<std::filesystem::path> join_relative(const std::filesystem::path& folder,
                                                   std::string_view relative);

// Follows links; a failure to read the attributes counts as no.
bool is_existing_regular_file(const std::filesystem::path& path);

// Something that is already missing counts as removed.
tl::expected<void, std::string> remove_file_if_present(const std::filesystem::path& path);
tl::expected<void, std::string> remove_folder_if_present(const std::filesystem::path& path);

// Removes the package files and staging folders that runs killed during a download or an
// installation left, whatever their process ids. Only with the install lock held: then none of
// them belongs to a run still going. The folder the record names is kept whatever its name. Every
// leftover is tried; one that cannot be removed stays, and the first such failure is the result
// ("Could not remove {}: {}"), for the caller to report.
tl::expected<void, std::string> remove_leftovers_of_earlier_runs(const std::filesystem::path& install_dir);

// The exact bytes of current.json for a record.
std::string format_installed_release(const InstalledRelease& record);

// Parses current.json; the error is the reader's text, for diagnosis only.
tl::expected<InstalledRelease, std::string> read_installed_release(std::string_view bytes);

// Nothing for a record that is missing, unreadable or invalid.
std::optional<InstalledRelease> load_installed_release(const std::filesystem::path& install_dir);

// Replaces current.json in one atomic step: a reader sees the old record or the new one, never
// none and never a part of one.
tl::expected<void, std::string> save_installed_release(const std::filesystem::path& install_dir,
                                                       const InstalledRelease& record);

// The version of a record that matches the configuration, read without the lock.
std::optional<std::string> installed_version_label(const LauncherConfig& config);

}  // namespace korvane_launcher_core

#include "korvane_launcher_core/install_release.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <platform/file.hpp>
#include <platform/file_system.hpp>
#include <platform/process.hpp>
#include <support/path_text.hpp>

#include "korvane_launcher_core/http_client.hpp"
#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/package.hpp"
#include "korvane_launcher_core/release_checks.hpp"
#include "sha256.hpp"

namespace fs = std::filesystem;

namespace korvane_launcher_core {

namespace {

constexpr std::string_view package_too_large = "The release package is larger than the launcher limit.";
constexpr auto report_interval = std::chrono::milliseconds(80);
// Blocks of a quarter MiB keep the hand-overs to the hashing thread few; four of them let it fall
// behind for a moment without holding up the transfer.
constexpr std::size_t download_block_bytes = 256 * 1024;
constexpr std::size_t download_blocks = 4;
constexpr std::uint64_t writeback_bytes = 8 << 20;

// Streams the body into the package file while hashing it beside, within the size limit.
class PackageDownload final : public HttpBodySink {
  public:
    PackageDownload(const SharedLauncher& shared, const ReleaseManifest& manifest, const Artifact& artifact,
                    const fs::path& package_path)
        : shared_(shared), manifest_(manifest), artifact_(artifact), package_path_(package_path) {}

    tl::expected<void, std::string> begin(const HttpResponseHead& head) override {
        if (artifact_.size) {
            total_ = artifact_.size;
            total_from_manifest_ = true;
        } else if (auto length = head.header("Content-Length")) {
            total_ = parse_content_length(*length);
        }
        if (total_ && *total_ > max_package_bytes) {
            return tl::unexpected(std::string(package_too_large));
        }
        auto file = platform::File::create_or_truncate(package_path_);
        if (!file) {
            return tl::unexpected("Could not create the downloaded package: " + file.error());
        }
        file_ = std::move(*file);
        last_report_ = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        return {};
    }

    tl::expected<void, std::string> data(std::span<const std::byte> bytes) override {
        received_ += bytes.size();
        if (received_ > max_package_bytes) {
            return tl::unexpected(std::string(package_too_large));
        }
        // A body longer than the manifest says is wrong whatever follows, so none of the excess
        // is taken.
        if (total_from_manifest_ && received_ > *total_) {
            return tl::unexpected(size_is_wrong());
        }
        // The client hands the body over in pieces of its own size, smaller than a block: whole
        // blocks make fewer writes, each covering whole pages.
        while (!bytes.empty()) {
            const std::span<std::byte> block = hasher_.block();
            const std::size_t taken = std::min(bytes.size(), block.size() - block_used_);
            std::memcpy(block.data() + block_used_, bytes.data(), taken);
            block_used_ += taken;
            bytes = bytes.subspan(taken);
            if (block_used_ == block.size()) {
                if (auto stored = store_block(); !stored) {
                    return stored;
                }
            }
        }
        auto now = std::chrono::steady_clock::now();
        if (now - last_report_ >= report_interval) {
            report();
            last_report_ = now;
        }
        return {};
    }

    // After the body ended: flush, final report, size and checksum.
    tl::expected<void, std::string> finish() {
        if (auto stored = store_block(); !stored) {
            return stored;
        }
        if (auto synced = file_.sync(); !synced) {
            return tl::unexpected("Could not finish the downloaded package: " + synced.error());
        }
        report();
        if (total_from_manifest_ && received_ != *total_) {
            return tl::unexpected(size_is_wrong());
        }
        if (!equals_ignoring_ascii_case(hasher_.finish_hex(), artifact_.archive_sha256)) {
            return tl::unexpected(
                std::string("The downloaded package checksum does not match the manifest."));
        }
        file_.close();
        return {};
    }

  private:
    // Hands the bytes gathered in the block to the hash, and writes them meanwhile.
    tl::expected<void, std::string> store_block() {
        if (block_used_ == 0) {
            return {};
        }
        const std::span<const std::byte> stored = hasher_.submit(block_used_);
        block_used_ = 0;
        if (auto written = file_.write_all(stored); !written) {
            return tl::unexpected("Could not save the downloaded package: " + written.error());
        }
        // The package is flushed once the body has ended; writing it out as it arrives overlaps
        // that flush with the rest of the download.
        unflushed_ += stored.size();
        if (unflushed_ >= writeback_bytes) {
            file_.start_writeback();
            unflushed_ = 0;
        }
        return {};
    }

    void report() const { shared_.set_status(status::Downloading{manifest_.version, received_, total_}); }
    std::string size_is_wrong() const {
        return fmt::format("The package size is wrong (expected {}, received {}).", *total_, received_);
    }

    const SharedLauncher& shared_;
    const ReleaseManifest& manifest_;
    const Artifact& artifact_;
    const fs::path& package_path_;
    platform::File file_;
    PipelinedSha256 hasher_{download_block_bytes, download_blocks};
    std::size_t block_used_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t unflushed_ = 0;
    std::optional<std::uint64_t> total_;
    bool total_from_manifest_ = false;
    std::chrono::steady_clock::time_point last_report_;
};

tl::expected<void, std::string> download_package(const LauncherConfig& config, const SharedLauncher& shared,
                                                 const ReleaseManifest& manifest, const Artifact& artifact,
                                                 const std::string& package_url,
                                                 const fs::path& package_path) {
    PackageDownload download(shared, manifest, artifact, package_path);
    auto fetched = http_get(package_url, config.http, download);
    if (!fetched) {
        switch (fetched.error().stage) {
            case HttpFailure::Stage::Request:
                return tl::unexpected(
                    fmt::format("Could not download {}: {}", package_url, fetched.error().text));
            case HttpFailure::Stage::Body:
                return tl::unexpected("Download failed: " + fetched.error().text);
            case HttpFailure::Stage::Sink:
                return tl::unexpected(fetched.error().text);
        }
    }
    return download.finish();
}

// Where a replaced version waits while the new one moves in, when the two cannot be swapped.
fs::path aside_folder(const fs::path& staging_dir) {
    fs::path aside = staging_dir;
    aside += support::utf8_path(install_layout::aside_suffix);
    return aside;
}

// Moves the staged folder into the version's place. A version folder that already exists is
// swapped out in one step, so its name never points at nothing; the old content ends up in the
// staging folder, which the caller removes.
tl::expected<void, std::string> move_into_place(const fs::path& staging_dir, const fs::path& version_dir,
                                                const std::string& version) {
    auto activation_failed = [&](const std::string& error) {
        return tl::unexpected(fmt::format("Could not activate version {}: {}", version, error));
    };
    const auto present = platform::path_kind(version_dir, false);
    if (!present) {
        return activation_failed(present.error());
    }
    if (*present == platform::PathKind::missing) {
        if (auto renamed = platform::rename_path(staging_dir, version_dir); !renamed) {
            return activation_failed(renamed.error());
        }
        return {};
    }
    if (auto swapped = platform::exchange_paths(staging_dir, version_dir); swapped) {
        return {};
    }
    // Without an atomic exchange: old aside, new in, and the old back when that fails.
    const fs::path aside = aside_folder(staging_dir);
    if (auto cleared = remove_folder_if_present(aside); !cleared) {
        return tl::unexpected(cleared.error());
    }
    if (auto renamed = platform::rename_path(version_dir, aside); !renamed) {
        return activation_failed(renamed.error());
    }
    if (auto renamed = platform::rename_path(staging_dir, version_dir); !renamed) {
        (void)platform::rename_path(aside, version_dir);
        return activation_failed(renamed.error());
    }
    (void)platform::rename_path(aside, staging_dir);
    return {};
}

// How far the longest path below `folder` reaches past the folder's own, in the system's units.
tl::expected<std::size_t, std::string> longest_path_below(const fs::path& folder) {
    const std::size_t base = platform::system_path(folder).native().size();
    std::size_t longest = 0;
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
        const fs::path next = std::move(pending.back());
        pending.pop_back();
        auto entries = platform::list_folder(next);
        if (!entries) {
            return tl::unexpected(entries.error());
        }
        for (const platform::FolderEntry& entry : *entries) {
            longest = std::max(longest, platform::system_path(entry.path).native().size() - base);
            if (entry.folder) {
                pending.push_back(entry.path);
            }
        }
    }
    return longest;
}

// The staged files reach the disk before the version's name points at them, and that name before
// the record does: after a power cut the record never names a folder with missing content.
tl::expected<void, std::string> activate(const fs::path& staging_dir, const fs::path& version_dir,
                                         const std::string& version) {
    auto activation_failed = [&](const std::string& error) {
        return tl::unexpected(fmt::format("Could not activate version {}: {}", version, error));
    };
    // The version's name may be longer than the staging folder's: a file that fitted below the one
    // could be out of the system's reach below the other, installed where nothing can open it.
    auto longest = longest_path_below(staging_dir);
    if (!longest) {
        return activation_failed(longest.error());
    }
    const std::size_t needed = platform::system_path(version_dir).native().size() + *longest;
    if (needed > platform::longest_system_path()) {
        return activation_failed(
            fmt::format("a path in the package would be longer than this system allows ({} of at most {})",
                        needed, platform::longest_system_path()));
    }
    if (auto synced = platform::sync_tree(staging_dir); !synced) {
        return activation_failed(synced.error());
    }
    if (auto moved = move_into_place(staging_dir, version_dir, version); !moved) {
        return moved;
    }
    if (auto synced = platform::sync_folder(version_dir.parent_path()); !synced) {
        return activation_failed(synced.error());
    }
    return {};
}

tl::expected<void, std::string> stage_and_activate(const LauncherConfig& config, const SharedLauncher& shared,
                                                   const ReleaseManifest& manifest, const Artifact& artifact,
                                                   const fs::path& package_path, const fs::path& staging_dir,
                                                   const fs::path& version_dir,
                                                   const fs::path& executable_path) {
    shared.set_status(status::Installing{manifest.version});
    if (auto made = platform::create_folders(staging_dir); !made) {
        return tl::unexpected("Could not create the staging folder: " + made.error());
    }
    if (auto extracted = extract_release_package(package_path, staging_dir); !extracted) {
        return extracted;
    }
    auto relative = validate_executable_path(artifact.executable);
    if (!relative) {
        return tl::unexpected(relative.error());
    }
    const auto staged = join_relative(staging_dir, *relative);
    if (!staged) {
        return tl::unexpected(std::string(unsafe_executable_message));
    }
    const fs::path& staged_executable = *staged;
    if (!is_existing_regular_file(staged_executable)) {
        return tl::unexpected("The package does not contain its declared executable: " + artifact.executable);
    }
    auto staged_hash = hash_file_sha256(staged_executable);
    if (!staged_hash) {
        return tl::unexpected(staged_hash.error());
    }
    if (!equals_ignoring_ascii_case(*staged_hash, artifact.executable_sha256)) {
        return tl::unexpected(std::string("The executable checksum does not match the manifest."));
    }
    if (auto marked = platform::add_execute_permission(staged_executable); !marked) {
        return tl::unexpected(package_file_error(marked.error()));
    }
    if (auto bundle = check_app_bundle(staging_dir, artifact.app_bundle, config.publisher_identity);
        !bundle) {
        return bundle;
    }
    if (auto made = platform::create_folders(version_dir.parent_path()); !made) {
        return tl::unexpected("Could not create versions folder: " + made.error());
    }
    if (auto activated = activate(staging_dir, version_dir, manifest.version); !activated) {
        return activated;
    }
    InstalledRelease record{manifest.version,
                            config.target,
                            std::string(trim_trailing_slashes(config.release_url)),
                            to_ascii_lower(artifact.archive_sha256),
                            artifact.executable,
                            to_ascii_lower(artifact.executable_sha256),
                            artifact.app_bundle};
    if (auto saved = save_installed_release(config.install_dir, record); !saved) {
        return saved;
    }
    if (!is_existing_regular_file(executable_path)) {
        return tl::unexpected(std::string("The installed executable disappeared before launch."));
    }
    return {};
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

tl::expected<void, std::string> install_release(const LauncherConfig& config, const SharedLauncher& shared,
                                                const ReleaseManifest& manifest, const Artifact& artifact,
                                                const fs::path& version_dir,
                                                const fs::path& executable_path) {
    auto package_url = resolve_artifact_url(config.release_url, artifact.url);
    if (!package_url) {
        return tl::unexpected(package_url.error());
    }
    // Starting a program takes shorter paths than the file calls do: a game whose executable or
    // folder lies deeper than that would be installed where it can never start. Both paths are
    // known now, before anything is fetched or written.
    if (const auto too_long = platform::start_path_too_long(executable_path, version_dir)) {
        return tl::unexpected(fmt::format(
            "Version {} cannot be installed here: the game would start from a path of {} characters, "
            "and this system starts programs from paths of at most {}.",
            manifest.version, too_long->length, too_long->longest));
    }
    const fs::path downloads = config.install_dir / install_layout::downloads_folder;
    if (auto made = platform::create_folders(downloads); !made) {
        return tl::unexpected("Could not create downloads folder: " + made.error());
    }
    const std::uint32_t pid = platform::process_id();
    const fs::path package_path = downloads / fmt::format("{}{}{}", install_layout::package_prefix, pid,
                                                          install_layout::package_suffix);
    const fs::path staging_dir = config.install_dir / install_layout::versions_folder /
                                 fmt::format("{}{}", install_layout::staging_prefix, pid);
    if (auto removed = remove_file_if_present(package_path); !removed) {
        return removed;
    }
    if (auto removed = remove_folder_if_present(staging_dir); !removed) {
        return removed;
    }

    auto result = download_package(config, shared, manifest, artifact, *package_url, package_path);
    if (result) {
        result = stage_and_activate(config, shared, manifest, artifact, package_path, staging_dir,
                                    version_dir, executable_path);
    }
    (void)remove_file_if_present(package_path);
    // After a successful swap the staging folder holds the replaced version's old content.
    (void)remove_folder_if_present(staging_dir);
    (void)remove_folder_if_present(aside_folder(staging_dir));
    return result;
}

}  // namespace korvane_launcher_core

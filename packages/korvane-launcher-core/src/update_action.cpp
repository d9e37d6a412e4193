#include "korvane_launcher_core/update_action.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <platform/command_line.hpp>
#include <platform/file.hpp>

#include "korvane_launcher_core/http_client.hpp"
#include "korvane_launcher_core/install_release.hpp"
#include "korvane_launcher_core/package.hpp"
#include "korvane_launcher_core/release_checks.hpp"
#include "korvane_launcher_core/url_handler.hpp"

namespace korvane_launcher_core {

namespace {

constexpr std::string_view manifest_too_large = "The release manifest is too large.";

// Keeps at most one byte more than the limit, which is enough to know the body is too large.
class ManifestBody final : public HttpBodySink {
  public:
    tl::expected<void, std::string> begin(const HttpResponseHead&) override { return {}; }
    tl::expected<void, std::string> data(std::span<const std::byte> bytes) override {
        const std::size_t room = max_manifest_bytes + 1 - body.size();
        body.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, bytes.size()));
        if (body.size() > max_manifest_bytes) {
            return tl::unexpected(std::string(manifest_too_large));
        }
        return {};
    }
    std::string body;
};

tl::expected<std::string, std::string> fetch_manifest(const LauncherConfig& config,
                                                      const std::string& manifest_url) {
    ManifestBody sink;
    auto fetched = http_get(manifest_url, config.http, sink);
    if (!fetched) {
        switch (fetched.error().stage) {
            case HttpFailure::Stage::Request:
                return tl::unexpected(
                    fmt::format("Could not check for updates at {}: {}", manifest_url, fetched.error().text));
            case HttpFailure::Stage::Body:
                return tl::unexpected("Could not read the release manifest: " + fetched.error().text);
            case HttpFailure::Stage::Sink:
                return tl::unexpected(fetched.error().text);
        }
    }
    return std::move(sink.body);
}

// A game that lost its execute permission cannot start, and only an installation gives it back.
bool executable_is_intact(const VersionPaths& paths, const Artifact& artifact) {
    if (!is_existing_regular_file(paths.executable_path) ||
        !platform::has_execute_permission(paths.executable_path)) {
        return false;
    }
    auto hash = hash_file_sha256(paths.executable_path);
    return hash && equals_ignoring_ascii_case(*hash, artifact.executable_sha256);
}

}  // namespace

bool is_installed_current(const LauncherConfig& config, const ReleaseManifest& manifest,
                          const Artifact& artifact, const InstalledRelease& record) {
    return record.matches_config(config) && record.version == manifest.version &&
           equals_ignoring_ascii_case(record.archive_sha256, artifact.archive_sha256) &&
           record.executable == artifact.executable && record.app_bundle == artifact.app_bundle &&
           equals_ignoring_ascii_case(record.executable_sha256, artifact.executable_sha256);
}

tl::expected<void, std::string> check_for_update(const LauncherConfig& config, const SharedLauncher& shared) {
    auto lock = acquire_install_lock(config.install_dir);
    if (!lock) {
        return tl::unexpected(lock.error());
    }
    // A run killed in the middle of a download or an installation never cleans up after itself.
    // What it left stands in no later run's way, each run naming its own by its process id, so one
    // that cannot be removed now (another program holds a file in it open, say) is named on
    // standard error (in its own characters on a console) and tried again by every Update: ending
    // the Update for it would keep the user from every release for as long as it stays.
    if (auto cleared = remove_leftovers_of_earlier_runs(config.install_dir); !cleared) {
        platform::write_output(stderr, cleared.error() + "\n");
    }
    const std::optional<InstalledRelease> installed = load_installed_release(config.install_dir);
    shared.set_installed_label(
        installed && installed->matches_config(config) ? std::optional(installed->version) : std::nullopt);
    auto manifest_url = join_release_url(config.release_url, "manifest.json");
    if (!manifest_url) {
        return tl::unexpected(manifest_url.error());
    }
    auto body = fetch_manifest(config, *manifest_url);
    if (!body) {
        return tl::unexpected(body.error());
    }
    auto manifest = read_release_manifest(*body);
    if (!manifest) {
        return tl::unexpected("Invalid release manifest: " + manifest.error());
    }
    if (auto schema = check_manifest_schema(*manifest); !schema) {
        return schema;
    }
    auto found = manifest->artifacts.find(config.target);
    if (found == manifest->artifacts.end()) {
        return tl::unexpected(
            fmt::format("Version {} does not include a binary for {}.", manifest->version, config.target));
    }
    const Artifact& artifact = found->second;
    if (auto valid = validate_artifact(artifact); !valid) {
        return valid;
    }
    auto paths = version_paths(config.install_dir, manifest->version, artifact.executable);
    if (!paths) {
        return tl::unexpected(paths.error());
    }
    const bool current = installed && is_installed_current(config, *manifest, artifact, *installed) &&
                         executable_is_intact(*paths, artifact) &&
                         app_bundle_is_valid(paths->version_dir, artifact, config.publisher_identity);
    if (current) {
        shared.set_status(status::Ready{manifest->version, false});
    } else {
        auto installed_now =
            install_release(config, shared, *manifest, artifact, paths->version_dir, paths->executable_path);
        if (!installed_now) {
            return installed_now;
        }
        shared.set_installed_label(manifest->version);
        shared.set_status(status::Ready{manifest->version, true});
    }
    if (config.link_scheme) {
        if (auto registered = register_url_handler(config); !registered) {
            return registered;
        }
    }
    return {};
}

}  // namespace korvane_launcher_core

/*
 * Builds small game releases, serves them over loopback and drives a real update worker against
 * them. make_release writes a ZIP, hashes it and derives the manifest; publish puts both under the
 * paths that config points a launcher at. start_worker must come before finish, since it stores
 * the sender and installs the notifier that collects statuses. The notifier and the tests share
 * that list, so mutex_ guards it. finish queues a second command that must fail and takes the
 * status before that failure as the outcome.
 */
#include "release_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "korvane_launcher_core/worker.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "support/path_text.hpp"

namespace fs = std::filesystem;
using namespace korvane_launcher_core;

namespace test_support {

// Read once and kept for the process, so every release shares the same bytes and executable hash.
const std::string& fake_game_bytes() {
    static const std::string bytes = read_whole_file(support::utf8_path(KORVANE_FAKE_GAME_PATH));
    return bytes;
}

// Values go into the JSON unescaped, so they must hold no quote or backslash. A missing size
// becomes a bare null, a size of 1024 the number 1024.
std::string manifest_json(const std::string& version, const Artifact& artifact) {
    std::string size = artifact.size ? std::to_string(*artifact.size) : "null";
    return fmt::format(
        R"({{"schema_version":1,"version":"{}","artifacts":{{"{}":{{"url":"{}","archive_sha256":"{}",)"
        R"("executable":"{}","executable_sha256":"{}","size":{}}}}}}})",
        version, target, artifact.url, artifact.archive_sha256, artifact.executable,
        artifact.executable_sha256, size);
}

Release make_release(const fs::path& scratch, const std::string& version,
                     std::vector<ZipEntry> extra_entries) {
    Release release;
    release.version = version;
    release.entries = {
        {"bin/", "", 040755}, {"bin/game.exe", fake_game_bytes()}, {"data/readme.txt", "version " + version}};
    // Added after the stock entries, so an extra one named bin/game.exe replaces the game in the
    // ZIP while executable_sha256 below still describes the stock bytes.
    for (ZipEntry& entry : extra_entries) {
        release.entries.push_back(std::move(entry));
    }
    const fs::path zip_path = scratch / support::utf8_path("package-" + version + ".zip");
    write_zip(zip_path, release.entries);
    // Read back from disk, so the hash and size describe exactly the bytes that publish serves.
    release.package = read_whole_file(zip_path);
    release.artifact =
        Artifact{"packages/" + version + "/game.zip", sha256_hex(release.package), "bin/game.exe",
                 sha256_hex(fake_game_bytes()),       release.package.size(),      std::nullopt};
    release.manifest = manifest_json(version, release.artifact);
    return release;
}

ReleaseFixture::ReleaseFixture(bool tls) : install_dir(scratch.path / "install"), server(tls) {
    platform::set_environment_variable("KORVANE_FAKE_GAME_RECORD",
                                       support::path_utf8_for_display(scratch.path / "game-record.txt"));
    platform::set_environment_variable("KORVANE_FAKE_GAME_SLEEP_MS", std::nullopt);
}

void ReleaseFixture::publish(const Release& release) {
    Route manifest;
    manifest.body = release.manifest;
    server.set_route("/native-releases/manifest.json", manifest);
    Route package;
    package.body = release.package;
    // The artifact's URL is relative to the release base: version 1.2.0 is served at
    // /native-releases/packages/1.2.0/game.zip.
    server.set_route("/native-releases/" + release.artifact.url, package);
}

LauncherConfig ReleaseFixture::config() const {
    LauncherConfig config;
    config.release_url = server.base_url() + "/native-releases";
    config.install_dir = install_dir;
    config.target = target;
    config.launch_args = {"--environment", "production"};
    config.display_name = "Korvane World";
    config.app_name = "halvaro";
    config.publisher_identity = PublisherIdentity{"world.korvane.games", "KORVANE001"};
    // The product's own time-outs, which no transfer to this server comes near however busy the
    // machine; the cases that wait for one set a short one of their own.
    config.http.ca_file = test_certificates().ca_file;
    return config;
}

SharedLauncher ReleaseFixture::start_worker(const LauncherConfig& config) {
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    // A copy stays here because the original moves into the shared state; finish queues its marker
    // through it, on the same channel.
    sender_.emplace(sender);
    {
        std::lock_guard lock(mutex_);
        statuses_.clear();
    }
    SharedLauncher shared = SharedLauncher::create(std::move(sender), config);
    shared.set_notifier(std::make_shared<const std::function<void()>>([this, shared_state = shared] {
        auto snapshot = shared_state.status_snapshot();
        std::lock_guard lock(mutex_);
        // A notice that repeats the last status is dropped, so the list holds only changes.
        if (statuses_.empty() || !(statuses_.back() == snapshot.status)) {
            statuses_.push_back(snapshot.status);
        }
    }));
    std::thread(run_worker, std::move(receiver), shared).detach();
    return shared;
}

namespace {

// Must match how the worker's message for such a folder begins, or finish never sees its marker
// and runs into its deadline.
constexpr std::string_view marker_prefix = "Could not create the install folder: ";

bool is_marker(const LauncherStatus& status) {
    const auto* failed = std::get_if<status::Failed>(&status);
    return failed != nullptr && failed->message.starts_with(marker_prefix);
}

}  // namespace

LauncherStatus ReleaseFixture::finish() {
    // A Launch whose install folder lies under a plain file fails at once, after the command
    // before it has returned.
    const fs::path blocker = scratch.path / "marker-file";
    write_whole_file(blocker, "");
    LauncherConfig marker = config();
    marker.install_dir = blocker / "install";
    sender_->send(command::Launch{marker});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            // Starts at 1 because the outcome is the entry before the marker. With Downloading,
            // Installing, Ready, marker, the match is at 3 and Ready is returned.
            for (std::size_t i = 1; i < statuses_.size(); ++i) {
                if (is_marker(statuses_[i])) {
                    LauncherStatus outcome = statuses_[i - 1];
                    // Left in the list, the old marker would make the next finish return before
                    // its own command had ended.
                    statuses_.erase(statuses_.begin() + static_cast<std::ptrdiff_t>(i));
                    return outcome;
                }
            }
        }
        // The lock is released before this pause, so the notifier can append.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status::Failed{"the worker did not finish in time"};
}

LauncherStatus ReleaseFixture::update(const SharedLauncher& shared) {
    shared.request_update();
    return finish();
}

LauncherStatus ReleaseFixture::launch(const SharedLauncher& shared, std::optional<std::string> link) {
    shared.request_launch(std::move(link));
    return finish();
}

// Each call starts a fresh worker on the same install folder, so statuses() then covers this
// update alone.
LauncherStatus ReleaseFixture::update() {
    return update(start_worker(config()));
}

std::vector<LauncherStatus> ReleaseFixture::statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

bool ReleaseFixture::no_leftovers() const {
    // Listed through the system's own calls, which reach an install folder of any depth.
    auto holds_one = [](const fs::path& folder, std::string_view prefix) {
        const auto entries = platform::list_folder(folder);
        // A folder that cannot be listed, such as one never made, counts as holding nothing.
        return entries &&
               std::any_of(entries->begin(), entries->end(), [&](const platform::FolderEntry& entry) {
                   return support::path_utf8_for_display(entry.path.filename()).starts_with(prefix);
               });
    };
    return !holds_one(install_dir / "downloads", "package-") &&
           !holds_one(install_dir / "versions", ".installing-");
}

std::string ReleaseFixture::record_bytes() const {
    return read_whole_file(install_dir / "current.json");
}

}  // namespace test_support

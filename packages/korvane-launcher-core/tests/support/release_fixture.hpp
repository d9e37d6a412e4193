// A release service on loopback, an install folder and a worker driven through its commands.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "http_server.hpp"
#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/manifest.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"
#include "zip_builder.hpp"

// A failing comparison of statuses shows their texts rather than their bytes.
namespace korvane_launcher_core::status {
inline void PrintTo(const Failed& failed, std::ostream* out) {
    *out << "Failed: " << failed.message;
}
inline void PrintTo(const Ready& ready, std::ostream* out) {
    *out << "Ready: " << ready.version << (ready.updated ? ", updated" : "");
}
}  // namespace korvane_launcher_core::status

namespace test_support {

inline constexpr const char* target = "x86_64-pc-windows-msvc";

// The stand-in game program's bytes.
const std::string& fake_game_bytes();

struct Release {
    std::string version;
    std::vector<ZipEntry> entries;
    std::string package;  // the ZIP bytes
    korvane_launcher_core::Artifact artifact;
    std::string manifest;  // JSON
};

// A release whose package holds the stand-in game at bin/game.exe and a data file.
Release make_release(const std::filesystem::path& scratch, const std::string& version,
                     std::vector<ZipEntry> extra_entries = {});

std::string manifest_json(const std::string& version, const korvane_launcher_core::Artifact& artifact);

class ReleaseFixture {
  public:
    explicit ReleaseFixture(bool tls = false);

    // Serves the release as the current one at /native-releases/.
    void publish(const Release& release);
    korvane_launcher_core::LauncherConfig config() const;

    // A new shared state with a worker thread of its own (detached, as in the launcher). The
    // commands below go to the latest one started.
    korvane_launcher_core::SharedLauncher start_worker(const korvane_launcher_core::LauncherConfig& config);
    // Sends the command and returns the status it ended with, once the worker has finished it:
    // a marker command queued behind it shows when that is.
    korvane_launcher_core::LauncherStatus update(const korvane_launcher_core::SharedLauncher& shared);
    korvane_launcher_core::LauncherStatus launch(const korvane_launcher_core::SharedLauncher& shared,
                                                 std::optional<std::string> link);
    // One shared state and worker, one command.
    korvane_launcher_core::LauncherStatus update();

    // Every status the latest worker reported, in order.
    std::vector<korvane_launcher_core::LauncherStatus> statuses() const;

    // Nothing of any run's download or staging remains.
    bool no_leftovers() const;
    std::string record_bytes() const;

    TempFolder scratch;
    std::filesystem::path install_dir;
    HttpServer server;

  private:
    korvane_launcher_core::LauncherStatus finish();

    std::optional<support::Sender<korvane_launcher_core::WorkerCommand>> sender_;
    mutable std::mutex mutex_;
    std::vector<korvane_launcher_core::LauncherStatus> statuses_;
};

}  // namespace test_support

// Updates killed outright at many points of download, extraction and activation: the record
// is always the old or the new one byte for byte, the version it names is always complete, and
// the next Update succeeds and leaves nothing of the killed run behind.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "child_process.hpp"
#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/update_action.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

std::vector<ZipEntry> padding(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 200; ++i) {
        std::string data(4096, '\0');
        for (char& c : data) {
            c = static_cast<char>(random());
        }
        entries.push_back({"assets/" + std::to_string(i) + ".bin", std::move(data)});
    }
    return entries;
}

struct Version {
    Release release;
    std::string record;
};

// Whether the folder holds every file of the release, each with its content.
bool is_complete(const fs::path& install_dir, const Release& release) {
    const fs::path folder = install_dir / "versions" / support::utf8_path(release.version);
    for (const ZipEntry& entry : release.entries) {
        if (entry.name.ends_with('/')) {
            continue;
        }
        if (read_whole_file(folder / support::utf8_path(entry.name)) != entry.data) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(CrashConsistency, KilledUpdatesLeaveOldOrNewRecordAndACompleteVersion) {
    ReleaseFixture fixture;
    const LauncherConfig config = fixture.config();
    std::vector<Version> versions;
    for (const char* name : {"1.0.0", "2.0.0"}) {
        Release release = make_release(fixture.scratch.path, name, padding(name[0]));
        InstalledRelease record{release.version,
                                target,
                                config.release_url,
                                release.artifact.archive_sha256,
                                release.artifact.executable,
                                release.artifact.executable_sha256,
                                std::nullopt};
        versions.push_back({release, format_installed_release(record)});
    }
    fixture.publish(versions[0].release);
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    fixture.publish(versions[1].release);
    // The manifest alternates between the two versions, so nearly every Update installs one.
    Route manifest;
    manifest.body_cycle = {versions[1].release.manifest, versions[0].release.manifest};
    fixture.server.set_route("/native-releases/manifest.json", manifest);

    auto named_version = [&](const std::string& record) -> const Version* {
        for (const Version& version : versions) {
            if (record == version.record) {
                return &version;
            }
        }
        return nullptr;
    };
    auto check_now = [&](bool thoroughly) {
        const std::string record = fixture.record_bytes();
        const Version* version = named_version(record);
        if (version == nullptr) {
            ADD_FAILURE() << "current.json is neither record:\n" << record;
            return;
        }
        const fs::path executable =
            fixture.install_dir / "versions" / support::utf8_path(version->release.version) / "bin/game.exe";
        EXPECT_EQ(read_whole_file(executable), fake_game_bytes()) << version->release.version;
        if (thoroughly) {
            EXPECT_TRUE(is_complete(fixture.install_dir, version->release)) << version->release.version;
        }
    };

    // Each round kills a child process running Updates at a chosen point: some milliseconds after
    // it reported the download (which drips) or the installation, or right after Ready.
    struct KillPoint {
        char phase;
        int delay_ms;
    };
    std::vector<KillPoint> points;
    for (int delay : {0, 1, 2, 3, 5, 8, 12, 17, 25, 40}) {
        points.push_back({'D', delay});
        points.push_back({'I', delay});
    }
    points.push_back({'R', 0});

    int killed_in_download = 0;
    int killed_in_staging = 0;
    for (const KillPoint& point : points) {
        // Appended, not joined: GCC 12 at -O3 raises a false -Wrestrict on joining two temporaries.
        std::string trace(1, point.phase);
        trace += std::to_string(point.delay_ms);
        SCOPED_TRACE(trace);
        Route package_route;
        package_route.drip = std::chrono::milliseconds(point.phase == 'D' ? 1 : 0);
        for (const Version& version : versions) {
            package_route.body = version.release.package;
            fixture.server.set_route("/native-releases/" + version.release.artifact.url, package_route);
        }
        ChildProcess child(
            support::utf8_path(KORVANE_UPDATE_ONCE_PATH),
            {"--repeat", config.release_url, support::path_utf8_for_display(fixture.install_dir)});
        std::optional<char> phase;
        while (phase != point.phase && (phase = child.read_byte())) {
            check_now(false);
        }
        ASSERT_EQ(phase, point.phase) << "the Updates ended before that point";
        const auto kill_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(point.delay_ms);
        while (std::chrono::steady_clock::now() < kill_at) {
            check_now(false);
        }
        child.kill();
        check_now(true);
        const std::string pid = std::to_string(child.id());
        const bool in_staging = fs::exists(fixture.install_dir / "versions" / (".installing-" + pid));
        const bool in_download =
            !in_staging && fs::exists(fixture.install_dir / "downloads" / ("package-" + pid + ".zip"));
        killed_in_download += in_download ? 1 : 0;
        killed_in_staging += in_staging ? 1 : 0;

        auto [sender, receiver] = support::make_channel<WorkerCommand>();
        SharedLauncher shared = SharedLauncher::create(sender, config);
        auto fresh = check_for_update(config, shared);
        ASSERT_TRUE(fresh.has_value()) << fresh.error();
        check_now(true);
        EXPECT_TRUE(fixture.no_leftovers());
    }
    // The kills did land inside both phases, not only between actions.
    EXPECT_GE(killed_in_download, 5);
    EXPECT_GE(killed_in_staging, 3);
}

// Every fault of an Update ends in Failed with its exact sentence, leaves the previous install
// as it was, and leaves nothing of this process's download or staging behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "korvane_launcher_core/install_folder.hpp"
#include "platform/process.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

struct Fault {
    std::string name;
    // Changes what the service offers for the new release; returns the expected message, or
    // its prefix when it ends with "*".
    std::function<std::string(ReleaseFixture&, Release&)> arrange;
};

constexpr long stall_seconds = 10;

Route status_route(int status) {
    Route route;
    route.status = status;
    route.body = "error page";
    return route;
}

const std::string manifest_path = "/native-releases/manifest.json";

std::string package_path(const Release& release) {
    return "/native-releases/" + release.artifact.url;
}

void serve_manifest(ReleaseFixture& fixture, const std::string& body) {
    Route route;
    route.body = body;
    fixture.server.set_route(manifest_path, route);
}

void republish_with(ReleaseFixture& fixture, Release& release, const std::function<void(Artifact&)>& change) {
    change(release.artifact);
    release.manifest = manifest_json(release.version, release.artifact);
    fixture.publish(release);
}

void serve_package(ReleaseFixture& fixture, const Release& release,
                   const std::function<void(Route&)>& change) {
    Route route;
    route.body = release.package;
    change(route);
    fixture.server.set_route(package_path(release), route);
}

std::string manifest_url(const ReleaseFixture& fixture) {
    return fixture.config().release_url + "/manifest.json";
}
std::string package_url(const ReleaseFixture& fixture, const Release& release) {
    return fixture.config().release_url + "/" + release.artifact.url;
}

const Fault faults[] = {
    {"manifest 404",
     [](ReleaseFixture& f, Release&) {
         f.server.set_route(manifest_path, status_route(404));
         return fmt::format("Could not check for updates at {}: HTTP status 404", manifest_url(f));
     }},
    {"manifest 500",
     [](ReleaseFixture& f, Release&) {
         f.server.set_route(manifest_path, status_route(500));
         return fmt::format("Could not check for updates at {}: HTTP status 500", manifest_url(f));
     }},
    {"manifest truncated",
     [](ReleaseFixture& f, Release& r) {
         Route route;
         route.body = r.manifest;
         route.truncate_after = 10;
         f.server.set_route(manifest_path, route);
         return std::string("Could not read the release manifest: *");
     }},
    {"manifest behind a redirect without Location",
     [](ReleaseFixture& f, Release& r) {
         Route route;
         route.status = 301;
         route.body = r.manifest;
         f.server.set_route(manifest_path, route);
         return fmt::format("Could not check for updates at {}: HTTP status 301", manifest_url(f));
     }},
    {"manifest not JSON",
     [](ReleaseFixture& f, Release&) {
         serve_manifest(f, "{\"schema_version\":1,\n \"version\": true}");
         return std::string(
             "Invalid release manifest: invalid type: boolean `true`, expected a string at line 2 column 16");
     }},
    {"manifest schema 2",
     [](ReleaseFixture& f, Release&) {
         serve_manifest(f, R"({"schema_version":2,"version":"2.0.0","artifacts":{}})");
         return std::string("Unsupported release manifest schema 2.");
     }},
    {"no binary for the target",
     [](ReleaseFixture& f, Release&) {
         serve_manifest(
             f,
             R"({"schema_version":1,"version":"2.0.0","artifacts":{"aarch64-apple-darwin":["u","a","e","x",null]}})");
         return std::string("Version 2.0.0 does not include a binary for x86_64-pc-windows-msvc.");
     }},
    {"unsafe version",
     [](ReleaseFixture& f, Release& r) {
         serve_manifest(f, manifest_json("..", r.artifact));
         return std::string("The release version contains unsafe characters.");
     }},
    {"executable with a NUL",
     [](ReleaseFixture& f, Release& r) {
         // Cut at the NUL, the name would pass the checks and name the real executable.
         std::string manifest = r.manifest;
         manifest.replace(manifest.find("bin/game.exe"), 12, "bin/game.exe\\u0000.txt");
         serve_manifest(f, manifest);
         return std::string("The executable path in the manifest is unsafe.");
     }},
    {"package 404",
     [](ReleaseFixture& f, Release& r) {
         serve_package(f, r, [](Route& route) { route.status = 404; });
         return fmt::format("Could not download {}: HTTP status 404", package_url(f, r));
     }},
    {"package refused connection",
     [](ReleaseFixture& f, Release& r) {
         // The manifest comes from the service; the package base points at a closed port.
         Route redirect;
         redirect.status = 302;
         redirect.headers = {{"Location", fmt::format("http://127.0.0.1:{}/x.zip", closed_port())}};
         f.server.set_route(package_path(r), redirect);
         return fmt::format("Could not download {}: *", package_url(f, r));
     }},
    {"package behind a redirect without Location",
     [](ReleaseFixture& f, Release& r) {
         // The body is the real package: only the status says it is not the resource.
         serve_package(f, r, [](Route& route) { route.status = 302; });
         return fmt::format("Could not download {}: HTTP status 302", package_url(f, r));
     }},
    {"package truncated",
     [](ReleaseFixture& f, Release& r) {
         serve_package(f, r, [](Route& route) { route.truncate_after = 1000; });
         return std::string("Download failed: *");
     }},
    {"content length over the limit",
     [](ReleaseFixture& f, Release& r) {
         republish_with(f, r, [](Artifact& a) { a.size.reset(); });
         serve_package(f, r, [](Route& route) {
             route.content_length_override = "1073741825";
             route.truncate_after = 10;
         });
         return std::string("The release package is larger than the launcher limit.");
     }},
    {"manifest size over the limit",
     [](ReleaseFixture& f, Release& r) {
         republish_with(f, r, [](Artifact& a) { a.size = 1073741825; });
         return std::string("The release package is larger than the launcher limit.");
     }},
    {"size differs from the manifest",
     [](ReleaseFixture& f, Release& r) {
         const std::uint64_t real = r.package.size();
         republish_with(f, r, [](Artifact& a) { a.size = *a.size + 1; });
         return fmt::format("The package size is wrong (expected {}, received {}).", real + 1, real);
     }},
    {"package checksum",
     [](ReleaseFixture& f, Release& r) {
         republish_with(f, r, [](Artifact& a) { a.archive_sha256 = std::string(64, '0'); });
         return std::string("The downloaded package checksum does not match the manifest.");
     }},
    {"executable checksum",
     [](ReleaseFixture& f, Release& r) {
         republish_with(f, r, [](Artifact& a) { a.executable_sha256 = std::string(64, '0'); });
         return std::string("The executable checksum does not match the manifest.");
     }},
    {"declared executable missing",
     [](ReleaseFixture& f, Release& r) {
         republish_with(f, r, [](Artifact& a) { a.executable = "bin/other.exe"; });
         return std::string("The package does not contain its declared executable: bin/other.exe");
     }},
    {"declared executable is a folder",
     [](ReleaseFixture& f, Release& r) {
         republish_with(f, r, [](Artifact& a) { a.executable = "bin"; });
         return std::string("The package does not contain its declared executable: bin");
     }},
    {"hostile package",
     [](ReleaseFixture& f, Release& r) {
         r = make_release(f.scratch.path, r.version, {{"../escape.txt", "x"}});
         f.publish(r);
         return std::string("The release package contains an unsafe path.");
     }},
    {"symbolic link in the package",
     [](ReleaseFixture& f, Release& r) {
         r = make_release(f.scratch.path, r.version, {{"bin/link", "/etc/passwd", 0120777}});
         f.publish(r);
         return std::string("Symbolic links are not allowed in release packages.");
     }},
    {"not a ZIP package",
     [](ReleaseFixture& f, Release& r) {
         r.package = std::string(5000, 'z');
         r.artifact.archive_sha256 = sha256_hex(r.package);
         r.artifact.size = r.package.size();
         r.manifest = manifest_json(r.version, r.artifact);
         f.publish(r);
         return std::string("Invalid ZIP package: *");
     }},
};

// Faults that end at the stall time-out. Every transfer before the stall the server stages is under
// it too (the manifest before a stalled package, the head before a stalled body), and a busy
// machine can hold one of those for a second or more; none holds one for `stall_seconds`.
const Fault stalls[] = {
    {"manifest stalls",
     [](ReleaseFixture& f, Release&) {
         Route route;
         route.stall_after_headers = true;
         route.content_length_override = "100";
         f.server.set_route(manifest_path, route);
         return fmt::format("Could not read the release manifest: nothing received for {} seconds",
                            stall_seconds);
     }},
    {"manifest head never comes",
     [](ReleaseFixture& f, Release&) {
         Route route;
         route.stall_before_head = true;
         f.server.set_route(manifest_path, route);
         return fmt::format("Could not check for updates at {}: nothing received for {} seconds",
                            manifest_url(f), stall_seconds);
     }},
    {"package drips, then stalls",
     [](ReleaseFixture& f, Release& r) {
         serve_package(f, r, [](Route& route) {
             route.drip = std::chrono::milliseconds(300);
             route.stall_after_bytes = 3000;
         });
         return fmt::format("Download failed: nothing received for {} seconds", stall_seconds);
     }},
    {"package stalls",
     [](ReleaseFixture& f, Release& r) {
         serve_package(f, r, [](Route& route) { route.stall_after_headers = true; });
         return fmt::format("Download failed: nothing received for {} seconds", stall_seconds);
     }},
};

// Runs an Update to 2.0.0 over an installed 1.0.0 with the fault arranged, under the config given,
// and checks that it fails with the fault's message and leaves 1.0.0 as it was.
void expect_failure_keeps_previous_install(const Fault& fault,
                                           const std::function<void(LauncherConfig&)>& adjust) {
    SCOPED_TRACE(fault.name);
    ReleaseFixture fixture;
    const Release installed = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(installed);
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    const std::string record = fixture.record_bytes();

    Release next = make_release(fixture.scratch.path, "2.0.0");
    fixture.publish(next);
    const std::string expected = fault.arrange(fixture, next);
    LauncherConfig config = fixture.config();
    adjust(config);
    SharedLauncher shared = fixture.start_worker(config);
    const LauncherStatus outcome = fixture.update(shared);
    ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome)) << "ended in status " << outcome.index();
    const std::string& message = std::get<status::Failed>(outcome).message;
    if (expected.ends_with('*')) {
        EXPECT_TRUE(message.starts_with(expected.substr(0, expected.size() - 1))) << message;
        EXPECT_GT(message.size(), expected.size() - 1) << "the client's own text follows";
    } else {
        EXPECT_EQ(message, expected);
    }
    EXPECT_EQ(fixture.record_bytes(), record);
    EXPECT_EQ(shared.status_snapshot().installed_label, "1.0.0");
    EXPECT_EQ(read_whole_file(fixture.install_dir / "versions/1.0.0/bin/game.exe"), fake_game_bytes());
    EXPECT_FALSE(fs::exists(fixture.install_dir / "versions/2.0.0"));
    EXPECT_FALSE(fs::exists(fixture.install_dir / "escape.txt"));
    EXPECT_TRUE(fixture.no_leftovers());
}

}  // namespace

TEST(UpdateFaults, EveryFaultEndsInFailedAndKeepsThePreviousInstall) {
    for (const Fault& fault : faults) {
        expect_failure_keeps_previous_install(fault, [](LauncherConfig&) {});
    }
}

// The cases that wait for a time-out are a suite of their own, which the Windows build runs beside
// the others.
TEST(UpdateStalls, EveryStallEndsInFailedAndKeepsThePreviousInstall) {
    for (const Fault& fault : stalls) {
        expect_failure_keeps_previous_install(
            fault, [](LauncherConfig& config) { config.http.stall_timeout_seconds = stall_seconds; });
    }
}

// A server that sends a little just before every stall time-out would hold the worker for as
// long as it likes; too little in a window fails the transfer like a stall.
TEST(UpdateStalls, DripsTooSlowToFinishFailLikeStalls) {
    struct Case {
        std::string name;
        bool package;
        std::string expected;
    };
    // As long as the stall time-out of the stalls, and for the same reason: the manifest before the
    // dripping package, and the head before a dripping body, are under it too.
    constexpr long window_seconds = stall_seconds;
    const Case cases[] = {
        {"manifest", false,
         fmt::format("Could not read the release manifest: fewer than 1024 bytes received in {} seconds",
                     window_seconds)},
        {"package", true,
         fmt::format("Download failed: fewer than 1024 bytes received in {} seconds", window_seconds)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseFixture fixture;
        const Release release = make_release(fixture.scratch.path, "1.0.0");
        fixture.publish(release);
        Route drip;
        drip.body = c.package ? release.package : release.manifest;
        // Far more often than the stall time-out, and far too little for a window: the whole body
        // would take several windows.
        drip.drip = std::chrono::milliseconds(1000);
        drip.drip_piece = 8;
        const auto whole_body = std::chrono::seconds(drip.body.size() / drip.drip_piece);
        ASSERT_GT(whole_body, std::chrono::seconds(3 * window_seconds));
        fixture.server.set_route(c.package ? "/native-releases/" + release.artifact.url : manifest_path,
                                 drip);
        LauncherConfig config = fixture.config();
        config.http.min_window_seconds = window_seconds;
        const auto started = std::chrono::steady_clock::now();
        const LauncherStatus outcome = fixture.update(fixture.start_worker(config));
        if (!std::holds_alternative<status::Failed>(outcome)) {
            ADD_FAILURE() << "ended in status " << outcome.index() << ", not Failed";
            continue;
        }
        EXPECT_EQ(std::get<status::Failed>(outcome).message, c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - started, whole_body) << "waited for the whole body";
        EXPECT_TRUE(fixture.no_leftovers());
        EXPECT_FALSE(fs::exists(fixture.install_dir / "current.json"));
    }
}

// The manifest's size bounds the download: a longer body is refused as soon as it passes it, not
// after the whole of it has been written.
TEST(UpdateFaults, BodyLongerThanTheManifestSizeStopsAtIt) {
    ReleaseFixture fixture;
    const Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    Route oversized;
    oversized.body = release.package + std::string(8 << 20, 'x');
    fixture.server.set_route("/native-releases/" + release.artifact.url, oversized);
    const LauncherStatus outcome = fixture.update();
    ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome)) << "status " << outcome.index();
    const std::string& message = std::get<status::Failed>(outcome).message;
    const std::string prefix =
        fmt::format("The package size is wrong (expected {}, received ", release.package.size());
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    const std::uint64_t received = std::stoull(message.substr(prefix.size()));
    EXPECT_GT(received, release.package.size());
    EXPECT_LE(received, release.package.size() + (1 << 20)) << "read on past the declared size";
    EXPECT_TRUE(fixture.no_leftovers());
}

TEST(UpdateFaults, RefusedConnectionToTheService) {
    ReleaseFixture fixture;
    LauncherConfig config = fixture.config();
    config.release_url = fmt::format("http://127.0.0.1:{}/native-releases", closed_port());
    const LauncherStatus outcome = fixture.update(fixture.start_worker(config));
    ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome));
    EXPECT_TRUE(std::get<status::Failed>(outcome).message.starts_with(
        "Could not check for updates at " + config.release_url + "/manifest.json: "));
}

// A version may be named like a staging folder of this or any other process, or like the folder a
// replaced version is moved aside to. Any later run may clear those away, so such a version is
// refused before anything is written, rather than installed and then lost.
TEST(UpdateFaults, VersionNamedLikeTheInstallationsOwnFoldersIsRefused) {
    const std::string staging = fmt::format(".installing-{}", platform::process_id());
    const std::string other = fmt::format(".installing-{}", platform::process_id() + 1);
    for (const std::string& version : {staging, staging + ".previous", other, other + ".previous"}) {
        SCOPED_TRACE(version);
        ReleaseFixture fixture;
        fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
        ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
        const std::string record = fixture.record_bytes();

        fixture.publish(make_release(fixture.scratch.path, version));
        const LauncherStatus outcome = fixture.update();
        ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome)) << "status " << outcome.index();
        EXPECT_EQ(std::get<status::Failed>(outcome).message,
                  "The release version contains unsafe characters.");
        EXPECT_EQ(fixture.record_bytes(), record);
        EXPECT_EQ(read_whole_file(fixture.install_dir / "versions/1.0.0/bin/game.exe"), fake_game_bytes());
        EXPECT_FALSE(fs::exists(fixture.install_dir / "versions" / support::utf8_path(version)));
        EXPECT_TRUE(fixture.no_leftovers());
    }
}

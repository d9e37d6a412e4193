// The Update action end to end: a real release service on loopback, real packages, the worker
// driven through its commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/install_release.hpp"
#include "korvane_launcher_core/package.hpp"
#include "korvane_launcher_core/release_checks.hpp"
#include "korvane_launcher_core/update_action.hpp"
#include "release_fixture.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// The fields are set by position, so this list has to follow the order in which InstalledRelease
// declares them. The release URL comes from the fixture's own configuration, which is why a record
// made for another release base cannot compare equal to it.
InstalledRelease expected_record(const ReleaseFixture& fixture, const Release& release) {
    return InstalledRelease{release.version,
                            target,
                            fixture.config().release_url,
                            release.artifact.archive_sha256,
                            release.artifact.executable,
                            release.artifact.executable_sha256,
                            std::nullopt};
}

// Counts the statuses that hold alternative T, whatever their contents. T must be one of the
// variant's alternatives, and occur in it once, or std::holds_alternative does not compile.
template <class T>
int count_of(const std::vector<LauncherStatus>& statuses) {
    int count = 0;
    for (const auto& status : statuses) {
        count += std::holds_alternative<T>(status) ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST(UpdateAction, FreshInstallThenCurrentThenRepair) {
    ReleaseFixture fixture;
    Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    // One worker serves all the updates of this test, so the later steps also show that it copes
    // with changes made on disk between two commands.
    SharedLauncher shared = fixture.start_worker(fixture.config());

    // The flag in Ready tells whether this run installed something: true here and after each
    // repair below, false when the installation was already current.
    EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", true}));
    // The record is compared as bytes, so a change in its format fails here as well as a wrong
    // field.
    EXPECT_EQ(fixture.record_bytes(), format_installed_release(expected_record(fixture, release)));
    EXPECT_EQ(shared.status_snapshot().installed_label, "1.0.0");
    const fs::path executable = fixture.install_dir / "versions/1.0.0/bin/game.exe";
    EXPECT_EQ(read_whole_file(executable), fake_game_bytes());
    EXPECT_NE(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(read_whole_file(fixture.install_dir / "versions/1.0.0/data/readme.txt"), "version 1.0.0");
    EXPECT_TRUE(fixture.no_leftovers());
    // fs::is_empty throws for a path that does not exist, so this also requires the downloads
    // folder itself to outlive the installation.
    EXPECT_TRUE(fs::is_empty(fixture.install_dir / "downloads"));
    auto statuses = fixture.statuses();
    // The number of progress reports depends on how the transfer is cut up, so only a minimum is
    // fixed. At least one is asserted because the loop below would otherwise check nothing and
    // still pass.
    ASSERT_GE(count_of<status::Downloading>(statuses), 1);
    EXPECT_EQ(count_of<status::Installing>(statuses), 1);
    // The last progress report shows the whole package.
    for (auto it = statuses.rbegin(); it != statuses.rend(); ++it) {
        // The walk goes backwards and stops at the first Downloading it meets, which is the last
        // one reported. Earlier ones may show fewer bytes.
        if (auto* downloading = std::get_if<status::Downloading>(&*it)) {
            EXPECT_EQ(downloading->received, release.package.size());
            EXPECT_EQ(downloading->total, release.package.size());
            break;
        }
    }

    const std::string record = fixture.record_bytes();
    // Nothing has changed since the first run, so the record must stay identical. The request
    // count of 1 is the fresh install's own download: the second run fetched no package.
    EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", false}));
    EXPECT_EQ(fixture.record_bytes(), record);
    EXPECT_EQ(fixture.server.request_count("/native-releases/" + release.artifact.url), 1);

    // One extra byte leaves the file present and the record unchanged, so only a look at the
    // executable itself can reveal the damage. The published version is still 1.0.0, hence a
    // repair and not an upgrade.
    write_whole_file(executable, fake_game_bytes() + "x");
    EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", true}));
    EXPECT_EQ(read_whole_file(executable), fake_game_bytes());
    EXPECT_TRUE(fixture.no_leftovers());

    // The other kind of damage: the record still names 1.0.0 but its executable is gone.
    fs::remove(executable);
    EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", true}));
    EXPECT_EQ(read_whole_file(executable), fake_game_bytes());

#ifndef _WIN32
    // Intact bytes that lost their execute permission cannot start: the installation is repaired.
    fs::permissions(executable, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", true}));
    EXPECT_NE(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::none);
    // A further run finds nothing to do, which shows that the repair restored the very permission
    // the check looks at. Otherwise each Update would install again.
    EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", false}));
#endif
}

// Runs killed mid-download or mid-installation leave their files under their own process ids;
// the next Update clears every one of them, read-only files in them too, and nothing else.
TEST(UpdateAction, ClearsWhatKilledRunsLeftWhateverTheirIds) {
    ReleaseFixture fixture;
    const Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    // This installation creates the downloads and versions folders that the files below are
    // written into, and makes 1.0.0 current, so that the next Update has only the clearing to do.
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    const fs::path downloads = fixture.install_dir / "downloads";
    const fs::path versions = fixture.install_dir / "versions";
    // The three folders cover a staging folder with contents, one with the .previous suffix, and
    // an empty one with a large id.
    for (const fs::path& leftover :
         {versions / ".installing-1" / "bin", versions / ".installing-77.previous" / "x",
          versions / ".installing-4194304"}) {
        fs::create_directories(leftover);
    }
    // One package file with data and one of zero length: the name decides, not the contents.
    write_whole_file(downloads / "package-1.zip", std::string(1000, 'z'));
    write_whole_file(downloads / "package-99999.zip", "");
    // A file made read-only, by the game in its folder, say, goes with its folder as it would on
    // any other system (Windows' read-only attribute keeps a file from a plain deletion).
    write_whole_file(versions / ".installing-1" / "bin" / "settings.ini", "kept by the game");
    // This has to come after the write, as the file can no longer be opened for writing once only
    // the owner's read permission is left.
    fs::permissions(versions / ".installing-1" / "bin" / "settings.ini", fs::perms::owner_read);
    // Names that merely look alike are not the installation's.
    const fs::path kept[] = {downloads / "package-.zip",  downloads / "package-1.zip.part",
                             downloads / "notes.txt",     versions / ".installing-",
                             versions / ".installing-x1", versions / "0.9.0"};
    // Each name misses the pattern in one way: no number, something after .zip, a letter before
    // the digit, or no relation to it at all. All are plain files, even those under versions,
    // since only their survival is tested.
    for (const fs::path& other : kept) {
        write_whole_file(other, "keep");
    }

    // The flag is false, so the clearing takes place even when the published version is already
    // installed and nothing is downloaded.
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", false}));
    for (const fs::path& other : kept) {
        EXPECT_TRUE(fs::exists(other)) << other;
    }
    for (const char* gone :
         {"versions/.installing-1", "versions/.installing-77.previous", "versions/.installing-4194304",
          "downloads/package-1.zip", "downloads/package-99999.zip"}) {
        EXPECT_FALSE(fs::exists(fixture.install_dir / gone)) << gone;
    }
    EXPECT_EQ(read_whole_file(versions / "1.0.0/bin/game.exe"), fake_game_bytes());

    // A version that an earlier build let in under such a name stays while the record names it.
    InstalledRelease record = load_installed_release(fixture.install_dir).value();
    // The name now has exactly the form of the staging folders cleared above, so the record is the
    // only thing that sets this folder apart.
    record.version = ".installing-5";
    ASSERT_TRUE(save_installed_release(fixture.install_dir, record).has_value());
    fs::create_directories(versions / ".installing-5/bin");
    // The clean-up is called directly because the service still offers 1.0.0: an Update would
    // compare that with the altered record and could replace it.
    EXPECT_TRUE(remove_leftovers_of_earlier_runs(fixture.install_dir).has_value());
    EXPECT_TRUE(fs::exists(versions / ".installing-5/bin"));
}

TEST(UpdateAction, NewVersionKeepsEarlierFoldersAndTakesUpperCaseChecksums) {
    ReleaseFixture fixture;
    Release first = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(first);
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));

    Release second = make_release(fixture.scratch.path, "2.0.0", {{"extra.txt", "more"}});
    second.artifact.archive_sha256 = to_ascii_lower(second.artifact.archive_sha256);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF. Digits pass through unchanged, so only the letters of the checksum differ.
    for (char& c : second.artifact.archive_sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    second.artifact.size.reset();  // Content-Length gives the total instead
    // The manifest is text made from the artifact, so it has to be built again after the checksum
    // and size change and before publishing. Otherwise the service would offer the old values.
    second.manifest = manifest_json(second.version, second.artifact);
    fixture.publish(second);
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", true}));
    EXPECT_TRUE(fs::exists(fixture.install_dir / "versions/1.0.0/bin/game.exe"));
    // The manifest gave the checksum in upper case, yet the record reads back in lower case.
    EXPECT_EQ(read_installed_release(fixture.record_bytes())->archive_sha256,
              to_ascii_lower(second.artifact.archive_sha256));
    // The manifest still has upper case and the record lower case. Compared letter by letter they
    // would differ, and each Update would install 2.0.0 again.
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", false}));
}

TEST(UpdateAction, RecordOfAnotherReleaseBaseIsReplaced) {
    ReleaseFixture fixture;
    Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    InstalledRelease foreign = *read_installed_release(fixture.record_bytes());
    // Only the release base changes. Version, checksums and the files on disk still fit the
    // published release, so whatever follows is due to the URL alone.
    foreign.release_url = "https://elsewhere.test/native-releases";
    ASSERT_TRUE(save_installed_release(fixture.install_dir, foreign).has_value());

    SharedLauncher shared = fixture.start_worker(fixture.config());
    // Read before any Update runs: a worker that starts on a record of another base shows no
    // installed version.
    EXPECT_EQ(shared.status_snapshot().installed_label, std::nullopt);
    // The flag is true although intact 1.0.0 files are in place, because a record from another
    // base does not count as an installation of this one.
    EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", true}));
    EXPECT_EQ(fixture.record_bytes(), format_installed_release(expected_record(fixture, release)));
}

TEST(UpdateAction, TransfersThatStillSucceed) {
    struct Case {
        std::string name;
        // Alters the package's route after its body is set, so each case states only how its
        // transfer differs.
        std::function<void(Route&)> change;
    };
    const Case cases[] = {
        {"chunked", [](Route& r) { r.chunked = true; }},
        {"slow drip", [](Route& r) { r.drip = std::chrono::milliseconds(1); }},
        {"no content length", [](Route& r) { r.omit_content_length = true; }},
    };
    for (const Case& c : cases) {
        ReleaseFixture fixture;
        Release release =
            make_release(fixture.scratch.path, "1.0.0",
                         {{"padding.bin", std::string(200000, 'p'), std::nullopt, false, true}});
        fixture.publish(release);
        Route package;
        package.body = release.package;
        c.change(package);
        // Set after publishing, so that this route takes the place of the ordinary one for the
        // package while the manifest is served as published.
        fixture.server.set_route("/native-releases/" + release.artifact.url, package);
        EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true})) << c.name;
        if (c.name == "slow drip") {
            // A lower bound, since the exact number of reports depends on timing.
            EXPECT_GE(count_of<status::Downloading>(fixture.statuses()), 3)
                << "progress is reported while it drips";
        }
    }
}

TEST(UpdateAction, RedirectsAreFollowedWithinLimits) {
    ReleaseFixture fixture;
    Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    Route package;
    package.body = release.package;
    fixture.server.set_route("/moved/game.zip", package);
    Route redirect;
    redirect.status = 302;
    // The location has no scheme or host, so the client must resolve it against the URL it asked
    // for.
    redirect.headers = {{"Location", "/moved/game.zip"}};
    fixture.server.set_route("/native-releases/" + release.artifact.url, redirect);
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));

    // A loop: the sixth redirect is refused.
    Route loop;
    loop.status = 302;
    loop.headers = {{"Location", "/loop"}};
    fixture.server.set_route("/loop", loop);
    // The manifest now leads into the loop, so the run fails before any package is asked for,
    // although 1.0.0 is already installed.
    fixture.server.set_route("/native-releases/manifest.json", loop);
    auto failed = fixture.update();
    ASSERT_TRUE(std::holds_alternative<status::Failed>(failed));
    EXPECT_TRUE(std::get<status::Failed>(failed).message.starts_with(
        "Could not check for updates at " + fixture.config().release_url + "/manifest.json: "));
    // The manifest's answer is the first redirect and leads to the first request for /loop. The
    // answers to requests one to four are redirects two to five, each leading to one more request.
    // The answer to the fifth request is the sixth redirect, which is not followed, so the count
    // stays at 5.
    EXPECT_EQ(fixture.server.request_count("/loop"), 5);
}

// The URL parser alone decides what a release base means; the HTTP client is handed its result.
// Escaped dot segments are one place where other URL rules read the text otherwise.
TEST(UpdateAction, ReleaseBaseMeansWhatTheUrlParserMakesOfIt) {
    ReleaseFixture fixture;
    const Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    LauncherConfig config = fixture.config();
    // %2E%2e is an escaped "..", which cancels /elsewhere and leaves /native-releases, where the
    // fixture publishes.
    config.release_url = fixture.server.base_url() + "/elsewhere/%2E%2e/native-releases";
    EXPECT_EQ(fixture.update(fixture.start_worker(config)), LauncherStatus(status::Ready{"1.0.0", true}));
    // The counts are kept by path, so they show that the requests were sent with the resolved path
    // and not with the escaped text.
    EXPECT_EQ(fixture.server.request_count("/native-releases/manifest.json"), 1);
    EXPECT_EQ(fixture.server.request_count("/native-releases/" + release.artifact.url), 1);
}

TEST(UpdateAction, TlsIsVerifiedAgainstTheConfiguredAuthority) {
    ReleaseFixture fixture(true);
    Release release = make_release(fixture.scratch.path, "1.0.0");
    fixture.publish(release);
    LauncherConfig trusted = fixture.config();
    EXPECT_EQ(fixture.update(fixture.start_worker(trusted)), LauncherStatus(status::Ready{"1.0.0", true}));

    // Without the authority the system's own store decides. Wine's TLS layer accepts any server
    // certificate there, so only Windows itself and other systems can show the refusal.
    if (!running_under_wine()) {
        LauncherConfig untrusted = fixture.config();
        untrusted.http.ca_file.reset();
        // The first run installed 1.0.0 here. With that gone, a missing current.json below shows
        // that the refused run wrote no record, and the redirect run further down has a package to
        // fetch.
        fs::remove_all(fixture.install_dir);
        auto failed = fixture.update(fixture.start_worker(untrusted));
        ASSERT_TRUE(std::holds_alternative<status::Failed>(failed));
        // Only the launcher's own part of the message is compared, as the rest comes from the TLS
        // layer and differs between systems.
        EXPECT_TRUE(std::get<status::Failed>(failed).message.starts_with(
            "Could not check for updates at " + untrusted.release_url + "/manifest.json: "))
            << std::get<status::Failed>(failed).message;
        EXPECT_FALSE(fs::exists(fixture.install_dir / "current.json"));
    } else {
        std::printf(
            "skipped under Wine: its TLS layer does not check a server certificate against the "
            "system's authorities\n");
    }

    // A redirect from https to plain http is never followed.
    HttpServer plain;
    Route package;
    package.body = release.package;
    // The plain server really offers the package, so a client that followed the redirect would
    // leave a request in its count.
    plain.set_route("/game.zip", package);
    Route downgrade;
    downgrade.status = 302;
    downgrade.headers = {{"Location", plain.base_url() + "/game.zip"}};
    fixture.server.set_route("/native-releases/" + release.artifact.url, downgrade);
    fixture.update();
    EXPECT_EQ(plain.request_count("/game.zip"), 0);
}

// With an authority file configured the client itself checks the server's certificate against it,
// and the host it names, on every system: Wine's TLS layer, which accepts whatever certificate the
// system store offers, takes no part. A server that another authority vouches for and one whose
// certificate names another host are refused before a request is sent, each for its own reason in
// the words of the TLS library of the build (OpenSSL's, or Schannel's as libcurl reports it).
TEST(UpdateAction, ConfiguredAuthorityRefusesAnotherAuthorityAndAnotherHost) {
    struct Impostor {
        const char* what;
        ServerIdentity identity;
        std::vector<std::string> reasons;  // one of them names why
    };
    const Impostor impostors[] = {
        {"signed by another authority",
         test_certificates().other_authority,
         {"unable to get local issuer certificate", "CERT_TRUST_IS_PARTIAL_CHAIN",
          "CERT_TRUST_IS_UNTRUSTED_ROOT"}},
        {"made out to another host",
         test_certificates().other_host,
         {"no alternative certificate subject name matches target host name '127.0.0.1'",
          "failed to match connection hostname (127.0.0.1) against server certificate names"}},
    };
    for (const Impostor& impostor : impostors) {
        SCOPED_TRACE(impostor.what);
        // This fixture supplies the install folder and a configuration with the authority file.
        // Its own server is not asked for anything: the release base is pointed at the impostor
        // below.
        ReleaseFixture fixture(true);
        HttpServer server(impostor.identity);
        const Release release = make_release(fixture.scratch.path, "1.0.0");
        Route manifest;
        manifest.body = release.manifest;
        // The impostor serves a valid manifest, so a failure cannot be put down to a missing or
        // broken answer.
        server.set_route("/native-releases/manifest.json", manifest);
        LauncherConfig config = fixture.config();
        // Without an authority file the system's store would decide, and the test would no longer
        // cover the check it is meant for.
        ASSERT_TRUE(config.http.ca_file.has_value());
        config.release_url = server.base_url() + "/native-releases";
        const LauncherStatus outcome = fixture.update(fixture.start_worker(config));
        ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome)) << "status " << outcome.index();
        const std::string& message = std::get<status::Failed>(outcome).message;
        const std::string prefix =
            "Could not check for updates at " + config.release_url + "/manifest.json: ";
        EXPECT_TRUE(message.starts_with(prefix)) << message;
        // The reason must close the message. One match is enough, since each build has a single
        // TLS library and the list holds the wording of several.
        EXPECT_TRUE(std::any_of(impostor.reasons.begin(), impostor.reasons.end(),
                                [&](const std::string& reason) { return message.ends_with(reason); }))
            << message;
        // A count of zero places the refusal in the handshake, before the request was sent.
        EXPECT_EQ(server.request_count("/native-releases/manifest.json"), 0);
        EXPECT_FALSE(fs::exists(fixture.install_dir / "current.json"));
    }
}

TEST(UpdateAction, ManifestSizeLimitIsInclusive) {
    ReleaseFixture fixture;
    Release release = make_release(fixture.scratch.path, "1.0.0");
    Route manifest;
    // JSON allows white space after the document, so the padding brings the body to exactly
    // max_manifest_bytes without changing its meaning. The manifest must be shorter than the
    // limit, or the unsigned subtraction would wrap.
    manifest.body = release.manifest + std::string(max_manifest_bytes - release.manifest.size(), ' ');
    fixture.publish(release);
    fixture.server.set_route("/native-releases/manifest.json", manifest);
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    // A single space more puts the body one byte over the limit. It would still parse, so only its
    // length can cause the failure.
    manifest.body += ' ';
    fixture.server.set_route("/native-releases/manifest.json", manifest);
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Failed{"The release manifest is too large."}));
}

TEST(UpdateAction, ContentLengthOnlyBoundsAndShowsTheTotal) {
    // "+N" is a total; "N " is none, the download goes on without one. Framing the HTTP client
    // cannot trust ("-1", empty) is refused as a failed request.
    struct Case {
        std::string header;
        std::optional<bool> total_known;  // nothing: the request fails
    };
    // The braces are filled with the package size: for 5000 bytes the headers read "+5000" and
    // "5000 ". The last two cases have no braces and are sent as they stand.
    const Case cases[] = {{"+{}", true}, {"{} ", false}, {"-1", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ReleaseFixture fixture;
        Release release = make_release(fixture.scratch.path, "1.0.0");
        // Without a size in the manifest, the total shown can come only from the Content-Length
        // header.
        release.artifact.size.reset();
        release.manifest = manifest_json(release.version, release.artifact);
        fixture.publish(release);
        Route package;
        package.body = release.package;
        package.content_length_override = fmt::format(fmt::runtime(c.header), release.package.size());
        fixture.server.set_route("/native-releases/" + release.artifact.url, package);
        const LauncherStatus outcome = fixture.update();
        // This asks whether the optional holds a value, not whether that value is true. The case
        // with false goes on to the checks below, where the download succeeds without a total.
        if (!c.total_known) {
            ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome));
            EXPECT_TRUE(std::get<status::Failed>(outcome).message.starts_with(
                "Could not download " + fixture.config().release_url + "/" + release.artifact.url + ": "));
            EXPECT_TRUE(fixture.no_leftovers());
            continue;
        }
        EXPECT_EQ(outcome, LauncherStatus(status::Ready{"1.0.0", true}));
        // Each report overwrites the one before, so the last Downloading status decides. It is
        // empty when that report had no total.
        std::optional<std::uint64_t> last_total;
        for (const auto& s : fixture.statuses()) {
            if (auto* downloading = std::get_if<status::Downloading>(&s)) {
                last_total = downloading->total;
            }
        }
        EXPECT_EQ(last_total,
                  *c.total_known ? std::optional<std::uint64_t>(release.package.size()) : std::nullopt);
    }
    // The largest 64-bit value is accepted and one more is refused rather than wrapped to 0. The
    // other texts fail for a sign without digits, a second sign, a minus, a hexadecimal prefix, no
    // text at all and a trailing space.
    EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615u);
    for (const char* none : {"18446744073709551616", "+", "++1", "-1", "0x200", "", "512 "}) {
        EXPECT_EQ(parse_content_length(none), std::nullopt) << none;
    }
}

// The checks that guard every outside text before it names a folder, a file or a URL.
#include <gtest/gtest.h>

#include <filesystem>

#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/release_checks.hpp"
#include "korvane_launcher_core/release_settings.hpp"
#include "zip_builder.hpp"

using namespace korvane_launcher_core;

// Pins which outside texts the release checks let through and the exact message for each refusal.
// Versions, executable paths and artifact URLs have rules of their own, tested with accepted texts
// beside close neighbours that are refused. validate_artifact reports one failure even when
// several parts are bad, so the order of its checks is tested too, and check_app_bundle looks into
// a real folder. The last tests cover the text helpers and the values derived from the release
// settings.
TEST(ReleaseChecks, ReleaseVersion) {
    // These sit just inside the rules: 128 characters is the longest length allowed, as 129 is
    // refused below, and dots may stand in the middle. A device name counts when it is the whole
    // text before the first dot, in any case, so `com10` and `nul_1` pass while `aux.1.0` does
    // not.
    for (std::string ok :
         {std::string(128, 'a'), std::string("1.2.3-beta+7_x"), std::string("1...2"), std::string("CONSOLE"),
          std::string("com10"), std::string("LPT"), std::string("nul_1")}) {
        EXPECT_TRUE(validate_release_version(ok).has_value()) << ok;
    }
    // A leading "." is the installation's own: its staging folders and the folders replaced
    // versions wait in are named so, for every process id.
    for (std::string bad :
         {std::string(129, 'a'), std::string(""), std::string("."), std::string(".."), std::string("1.0/2"),
          std::string("1.0\\2"), std::string("1 0"), std::string("C:x"), std::string("\xc3\xa9"),
          std::string("..."), std::string(".installing-4242"), std::string(".installing-4242.previous"),
          std::string(".hidden"),
          // Names Windows reads as another folder or as a device.
          std::string("1.0.0."), std::string("1..."), std::string("CON"), std::string("nul"),
          std::string("Com1"), std::string("lpt0"), std::string("aux.1.0"), std::string("PRN.2")}) {
        auto checked = validate_release_version(bad);
        ASSERT_FALSE(checked.has_value()) << bad;
        EXPECT_EQ(checked.error(), "The release version contains unsafe characters.");
    }
}

TEST(ReleaseChecks, ExecutablePath) {
    // Both separators are accepted, and the path comes back exactly as given: `bin//game.exe` and
    // `bin/./game.exe` are not tidied up.
    for (const char* ok :
         {"game.exe", "bin/game.exe", "bin\\game.exe", "bin//game.exe", "bin/./game.exe", "bin/"}) {
        EXPECT_EQ(validate_executable_path(ok).value(), ok);
    }
    // A path must start with a plain name. A single `.` is tolerated in the middle but not as the
    // first part, and `..` is refused with either separator.
    for (const char* bad : {"", "/game.exe", "\\game.exe", "C:game.exe", "c:\\game.exe", "./game.exe", ".",
                            "bin/../game.exe", "bin\\..\\x", "//server/share/x", ".\\x"}) {
        auto checked = validate_executable_path(bad);
        ASSERT_FALSE(checked.has_value()) << bad;
        EXPECT_EQ(checked.error(), "The executable path in the manifest is unsafe.");
    }
    // Windows reads each of these as another name, a drive, a stream or a device: the path checked
    // would not be the file opened.
    for (const char* bad : {"bin/game.exe.",   "bin/game.exe ",    "bin /game.exe",   "dots./game.exe",
                            "a/D:/x.exe",      "bin/x:y.exe",      "bin/NUL",         "bin/con.exe",
                            "COM1.exe",        "bin/Lpt9.dat",     "bin/aux .txt",    "bin/COM\xC2\xB9.exe",
                            "bin/lpt\xC2\xB3", "bin/CONIN$",       "bin/conout$.exe", "bin/a<b.exe",
                            "bin/a>b.exe",     "bin/a|b.exe",      "bin/a?b.exe",     "bin/a*b.exe",
                            "bin/a\"b.exe",    "bin/.../game.exe", "bin/.. /game.exe"}) {
        // The bytes C2 B9 and C2 B3 are superscript one and three in UTF-8, which Windows takes as
        // port digits in COM and LPT names.
        auto checked = validate_executable_path(bad);
        ASSERT_FALSE(checked.has_value()) << bad;
        EXPECT_EQ(checked.error(), "The executable path in the manifest is unsafe.");
    }
    // Each comes close to a refused text: `COM10` has two digits, `LPT` none, and an `x` after the
    // superscript makes the name an ordinary one. A space inside a part is fine, as is a leading
    // dot, which a release version may not have.
    for (const char* ok : {"bin/console.exe", "bin/COM10.exe", "bin/LPT.exe", "bin/nul_.txt",
                           "bin/.hidden/game.exe", "bin/COM\xC2\xB9x.exe", "bin/a b.exe", "bin/game.exe/"}) {
        EXPECT_EQ(validate_executable_path(ok).value(), ok);
    }
    // A control character would reach the file system cut short or changed: the path checked is
    // not the path used.
    for (std::string bad :
         {std::string("bin/game.exe\0.txt", 17), std::string("bin/\x01game.exe"),
          std::string("bin/game.exe\n"), std::string("bin\tgame.exe"), std::string("bin/game\x7f.exe")}) {
        // The first text is built with its length, 12 + 1 + 4 = 17, because a plain C string would
        // end at the NUL and leave the allowed `bin/game.exe` to be checked.
        auto checked = validate_executable_path(bad);
        ASSERT_FALSE(checked.has_value()) << bad;
        EXPECT_EQ(checked.error(), "The executable path in the manifest is unsafe.");
    }
}

TEST(ReleaseChecks, ArtifactUrlsAndJoining) {
    // The base has no final slash. Plain URL resolution would drop `native-releases` and put the
    // relative path in its place, so the join has to treat the base as a folder.
    const std::string base = "https://releases.test/native-releases";
    EXPECT_EQ(resolve_artifact_url(base, "packages/1.0/game.zip").value(),
              "https://releases.test/native-releases/packages/1.0/game.zip");
    EXPECT_EQ(join_release_url(base, "manifest.json").value(),
              join_release_url(base + "/", "manifest.json").value());
    EXPECT_EQ(join_release_url(base, "manifest.json").value(), base + "/manifest.json");
    // Query and fragment of the base, empty ones included, play no part.
    for (const char* with_query : {"HTTP://releases.test/r?q=1#f", "http://releases.test/r?",
                                   "http://releases.test/r?#", "http://releases.test/r#"}) {
        EXPECT_EQ(join_release_url(with_query, "manifest.json").value(),
                  "http://releases.test/r/manifest.json")
            << with_query;
    }
    EXPECT_EQ(join_release_url("ftp://releases.test/r", "manifest.json").error(),
              "The release URL must use http or https.");
    // The parser's own reason follows the prefix.
    const std::pair<const char*, const char*> bad_bases[] = {
        {"not a url", "relative URL without a base"},
        {"https://", "empty host"},
        {"https://user@/r", "credentials without a host"},
        {"https://h:99999/r", "port out of range"},
        {"https://h:8x/r", "invalid port"},
        {"https://1.2.3.999/r", "invalid IPv4 address"},
        {"https://[::g]/r", "invalid IPv6 address"},
        {"https://a%20b/r", "forbidden code point in domain"},
        {"https://xn--a/r", "invalid domain"},
    };
    for (const auto& [bad, why] : bad_bases) {
        EXPECT_EQ(join_release_url(bad, "manifest.json").error(), std::string("Invalid release URL: ") + why);
    }
    // The second argument is parsed as a URL too, and a failure there has its own prefix, which
    // tells a bad manifest entry from a bad base.
    EXPECT_EQ(join_release_url(base, "https://[::").error(),
              "Invalid artifact URL in manifest: invalid IPv6 address");
    // Stricter than the executable path: empty parts, a final slash and backslashes are refused
    // too, and so is a percent escape such as `a%2Fb`, which decodes to a slash.
    for (const char* bad :
         {"/packages/game.zip", "packages//game.zip", "packages/", "./game.zip", "a/../game.zip",
          "https://elsewhere.test/game.zip", "game.zip?x=1", "a%2Fb", "a\\b", ""}) {
        auto resolved = resolve_artifact_url(base, bad);
        ASSERT_FALSE(resolved.has_value()) << bad;
        EXPECT_EQ(resolved.error(), "The artifact URL must be a safe path relative to the manifest.") << bad;
    }
}

TEST(ReleaseChecks, ManifestAndArtifact) {
    ReleaseManifest manifest{2, "1.0", {}};
    EXPECT_EQ(check_manifest_schema(manifest).error(), "Unsupported release manifest schema 2.");
    manifest.schema_version = 1;
    manifest.version = "..";
    EXPECT_EQ(check_manifest_schema(manifest).error(), "The release version contains unsafe characters.");

    // The two checksums differ in case: 64 hexadecimal digits are accepted in upper or lower case.
    const Artifact good{"p/g.zip",    std::string(64, 'A'), "g.exe", std::string(64, 'f'),
                        std::nullopt, std::nullopt};
    EXPECT_TRUE(validate_artifact(good).has_value());
    struct Case {
        Artifact artifact;
        std::string error;
    };
    // Works on a copy of `good`, so a case breaks just what its own lambda changes.
    auto with = [&](auto change) {
        Artifact a = good;
        change(a);
        return a;
    };
    const Case cases[] = {
        {with([](Artifact& a) {
             // Both checksums are wrong and the archive's is reported, so it is checked first.
             a.archive_sha256 = std::string(63, 'a');
             a.executable_sha256 = "x";
         }),
         "The archive checksum in the manifest is invalid."},
        {with([](Artifact& a) { a.archive_sha256 = std::string(65, 'a'); }),
         "The archive checksum in the manifest is invalid."},
        {with([](Artifact& a) { a.archive_sha256[3] = 'g'; }),
         "The archive checksum in the manifest is invalid."},
        {with([](Artifact& a) { a.executable_sha256 = ""; }),
         "The executable checksum in the manifest is invalid."},
        {with([](Artifact& a) { a.size = 0; }), "The release package cannot be empty."},
        {with([](Artifact& a) {
             // Size 0 is refused when it is the only flaw; with a bad executable checksum beside
             // it the checksum is reported, so that check comes first.
             a.size = 0;
             a.executable_sha256 = "";
         }),
         "The executable checksum in the manifest is invalid."},
        {with([](Artifact& a) { a.app_bundle = "Game.APP"; }), "The macOS app bundle path must end in .app."},
        {with([](Artifact& a) { a.app_bundle = ".app"; }), "The macOS app bundle path must end in .app."},
        {with([](Artifact& a) { a.app_bundle = "Game"; }), "The macOS app bundle path must end in .app."},
        {with([](Artifact& a) { a.app_bundle = "CON.app"; }),
         "The executable path in the manifest is unsafe."},
        {with([](Artifact& a) { a.app_bundle = "Game.app."; }),
         "The executable path in the manifest is unsafe."},
        {with([](Artifact& a) { a.app_bundle = "../Game.app"; }),
         "The executable path in the manifest is unsafe."},
        {with([](Artifact& a) { a.app_bundle = std::string("Game.app\0/x.app", 14); }),
         "The executable path in the manifest is unsafe."},
        {with([](Artifact& a) {
             // The URL is checked before the executable path, which is also bad here.
             a.executable = "/g.exe";
             a.url = "/x";
         }),
         "The artifact URL must be a safe path relative to the manifest."},
        {with([](Artifact& a) { a.executable = "/g.exe"; }),
         "The executable path in the manifest is unsafe."},
    };
    for (const Case& c : cases) {
        auto checked = validate_artifact(c.artifact);
        ASSERT_FALSE(checked.has_value()) << c.error;
        EXPECT_EQ(checked.error(), c.error);
    }
    // The suffix must be lower-case `.app` with a name before it. This is a check of the text
    // alone: no such folder has to exist.
    EXPECT_TRUE(validate_artifact(with([](Artifact& a) { a.app_bundle = "Game.app"; })).has_value());
}

TEST(ReleaseChecks, AppBundleAndIdentity) {
    const test_support::TempFolder scratch;
    const std::filesystem::path& dir = scratch.path;
    const PublisherIdentity identity{"world.korvane.games", "KORVANE001"};
    EXPECT_TRUE(check_app_bundle(dir, std::nullopt, identity).has_value());
    EXPECT_TRUE(check_app_bundle(dir, std::nullopt, std::nullopt).has_value());
    // The identity is checked even when no bundle is declared: a 33-character second field or an
    // empty first one is refused.
    EXPECT_EQ(check_app_bundle(dir, std::nullopt, PublisherIdentity{"a", std::string(33, 'B')}).error(),
              "The expected macOS publisher identity is invalid.");
    EXPECT_EQ(check_app_bundle(dir, std::nullopt, PublisherIdentity{"", "T"}).error(),
              "The expected macOS publisher identity is invalid.");
    EXPECT_EQ(check_app_bundle(dir, "Game.app", identity).error(),
              "The package does not contain its declared app bundle: Game.app");
    // An empty folder is enough to pass the presence check, so the refusal moves on to the
    // platform; the expected message holds on systems other than macOS. The declared path uses a
    // backslash and still finds `sub/Game.app`, so both separators are understood.
    std::filesystem::create_directories(dir / "sub" / "Game.app");
    EXPECT_EQ(check_app_bundle(dir, "sub\\Game.app", identity).error(),
              "A macOS app bundle cannot be installed on this platform.");
}

TEST(ReleaseChecks, TextHelpers) {
    EXPECT_EQ(trim_trailing_slashes("a//"), "a");
    EXPECT_EQ(trim_trailing_slashes("///"), "");
    EXPECT_EQ(trim_trailing_slashes("a\\"), "a\\");
    EXPECT_TRUE(equals_ignoring_ascii_case("ABCdef", "abcDEF"));
    EXPECT_FALSE(equals_ignoring_ascii_case("abc", "abcd"));
    // These are É and é in UTF-8. Their last bytes, 89 and A9, differ by hexadecimal 20, the same
    // step as between `A` and `a`, so folding must be limited to the letters A to Z.
    EXPECT_FALSE(equals_ignoring_ascii_case("\xc3\x89", "\xc3\xa9"));
}

TEST(LauncherConfigRecords, ChannelsAndDerivedFields) {
    const std::string production(release_settings::production_release_base);
    const std::string staging(release_settings::staging_release_base);
    EXPECT_EQ(classify_release_url(production), ReleaseChannel::Production);
    EXPECT_EQ(classify_release_url(production + "///"), ReleaseChannel::Production);
    EXPECT_EQ(classify_release_url(staging + "/"), ReleaseChannel::Staging);
    // A trailing backslash is not ignored as slashes are, so the text no longer counts as the
    // production base.
    EXPECT_EQ(classify_release_url(production + "\\"), ReleaseChannel::Custom);
    EXPECT_EQ(classify_release_url("http://127.0.0.1:1/native-releases"), ReleaseChannel::Custom);
    EXPECT_EQ(release_channel_name(ReleaseChannel::Custom), "Custom");
    EXPECT_EQ(launch_args_for(ReleaseEnvironment::Production),
              (std::vector<std::string>{"--environment", "production"}));
    EXPECT_EQ(publisher_identity_for(ReleaseEnvironment::Production),
              (PublisherIdentity{std::string(release_settings::publisher_bundle_id),
                                 std::string(release_settings::publisher_team_id)}));
}

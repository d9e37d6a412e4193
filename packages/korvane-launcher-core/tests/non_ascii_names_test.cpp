// Names outside ASCII end to end: a package whose entries and executable have them, installed
// twice into a folder whose path has one (a user profile name is the common case), read back from
// the disk under their exact names and started from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// A name as UTF-8 and as the system's own file name, written out separately so that the check
// does not depend on the conversion under test.
struct Name {
    std::string utf8;
    fs::path::string_type native;
};

Name name(const std::string& utf8, const wchar_t* wide) {
#ifdef _WIN32
    return {utf8, wide};
#else
    (void)wide;
    return {utf8, utf8};
#endif
}

const Name data_folder = name(
    "donn\xC3\xA9"
    "es",
    L"donn\u00E9es");
const Name data_file = name(
    "donn\xC3\xA9"
    "es/\xC3\xA9.txt",
    L"donn\u00E9es\\\u00E9.txt");
const Name japanese_file =
    name("\xE6\x97\xA5\xE6\x9C\xAC/\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
         L"\u65E5\u672C\\\u30D5\u30A1\u30A4\u30EB.txt");
#ifdef _WIN32
const Name game{"bin/jeu-\xC3\xA9.exe", L"bin\\jeu-\u00E9.exe"};
#else
const Name game{"bin/jeu-\xC3\xA9", "bin/jeu-\xC3\xA9"};
#endif

// C:\Users\José\kv under Wine, where the test may make that folder; the same path below the
// scratch folder elsewhere.
fs::path profile_install_dir(const fs::path& scratch) {
#ifdef _WIN32
    if (running_under_wine()) {
        return fs::path(L"C:\\Users\\Jos\u00E9\\kv");
    }
    return scratch / L"Users\\Jos\u00E9\\kv";
#else
    return scratch / "Users" / "Jos\xC3\xA9" / "kv";
#endif
}

// Every file below `folder`, by its path relative to it as the system lists it.
std::vector<fs::path::string_type> files_below(const fs::path& folder) {
    std::vector<fs::path::string_type> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().lexically_relative(folder).native());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The file's text once it ends with `end`: up to half a minute, as a program start under Wine on a
// busy machine can take many seconds.
std::string wait_for_ending(const fs::path& path, std::string_view end) {
    std::string text;
    for (int i = 0; i < 6000 && !text.ends_with(end); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        text = fs::exists(path) ? read_whole_file(path) : std::string();
    }
    return text;
}

class RemovedAfterwards {
  public:
    explicit RemovedAfterwards(fs::path folder) : folder_(std::move(folder)) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ~RemovedAfterwards() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

  private:
    fs::path folder_;
};

}  // namespace

// The second Update finds the version folder without its record and installs it again in place,
// which on Windows always moves the old folder aside first.
TEST(NonAsciiNames, InstalledTwiceUnderTheirExactNamesAndStartedWithItsLog) {
    ReleaseFixture fixture;
    fixture.install_dir = profile_install_dir(fixture.scratch.path);
    const RemovedAfterwards profile(fixture.install_dir.parent_path());

    Release release;
    release.version = "1.0.0";
    release.entries = {{data_folder.utf8 + "/", "", 040755},
                       {data_file.utf8, "\xC3\xA9t\xC3\xA9"},
                       {japanese_file.utf8, "\xE6\x97\xA5\xE6\x9C\xAC"},
                       {game.utf8, fake_game_bytes()}};
    const fs::path zip_path = fixture.scratch.path / "package.zip";
    write_zip(zip_path, release.entries);
    release.package = read_whole_file(zip_path);
    release.artifact = Artifact{"packages/1.0.0/game.zip",     sha256_hex(release.package), game.utf8,
                                sha256_hex(fake_game_bytes()), release.package.size(),      std::nullopt};
    release.manifest = manifest_json(release.version, release.artifact);
    fixture.publish(release);

    const fs::path version_dir = fixture.install_dir / "versions" / "1.0.0";
    const std::map<fs::path::string_type, std::string> expected{
        {data_file.native, "\xC3\xA9t\xC3\xA9"},
        {japanese_file.native, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {game.native, fake_game_bytes()},
    };
    SharedLauncher shared = fixture.start_worker(fixture.config());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(fmt::format("Update {}", run));
        if (run == 2) {
            ASSERT_TRUE(fs::remove(fixture.install_dir / "current.json"));
        }
        EXPECT_EQ(fixture.update(shared), LauncherStatus(status::Ready{"1.0.0", true}));
        std::vector<fs::path::string_type> names;
        for (const auto& [name, content] : expected) {
            names.push_back(name);
            EXPECT_TRUE(read_whole_file(version_dir / name) == content);
        }
        EXPECT_EQ(files_below(version_dir), names);
        EXPECT_TRUE(fixture.no_leftovers());
        const auto installed = read_installed_release(fixture.record_bytes());
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_EQ(installed->executable, game.utf8);
    }
    // Nothing beside the version under another spelling.
    std::vector<fs::path::string_type> versions;
    for (const auto& entry : fs::directory_iterator(fixture.install_dir / "versions")) {
        versions.push_back(entry.path().filename().native());
    }
    EXPECT_EQ(versions, std::vector<fs::path::string_type>{version_dir.filename().native()});

    const std::uint64_t before = platform::unix_time_seconds();
    EXPECT_EQ(fixture.launch(shared, std::nullopt), LauncherStatus(status::Launching{"1.0.0"}));
    const std::string record = wait_for_ending(fixture.scratch.path / "game-record.txt", "stdin=\n");
    EXPECT_EQ(record, "cwd=" + support::path_utf8(fs::canonical(version_dir)).value_or("?") +
                          "\narg=--environment\narg=production\nstdin=\n");
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(fixture.install_dir / "logs")) {
        logs.push_back(entry.path());
    }
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = wait_for_ending(logs[0], "\n\ngame stdout\ngame stderr\n");
    const std::string head = fmt::format("Korvane World 1.0.0\nExecutable: {}\nStarted: ",
                                         support::path_utf8(version_dir / game.native).value_or("?"));
    ASSERT_TRUE(log.starts_with(head)) << log;
    EXPECT_GE(std::stoull(log.substr(head.size())), before);
    EXPECT_TRUE(log.ends_with("\n\ngame stdout\ngame stderr\n")) << log;
}

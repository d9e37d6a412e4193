// Names outside ASCII end to end: a package whose entries and executable have them, installed
// twice into a folder whose path has one (a user profile name is the common case), read back from
// the disk under their exact names and started from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bounded_step.hpp"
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

// Every entry of `folder`, by its full path.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path());
    }
    return entries;
}

// Each step below takes well under a second alone, and at most the half minute of its own waits
// under Wine on a busy machine; one that has not returned in this time is stuck, and fails the test
// under its own name.
constexpr std::chrono::seconds step_limit(90);

// The folder is removed before the test, with whatever an earlier run left in it, and after it.
class RemovedAfterwards {
  public:
    explicit RemovedAfterwards(fs::path folder) : folder_(std::move(folder)) {
        remove("Removing what earlier runs left in");
    }
    ~RemovedAfterwards() { remove("Removing"); }

  private:
    void remove(std::string_view what) const {
        (void)within(step_limit, fmt::format("{} {}", what, support::path_utf8_for_display(folder_)),
                     [folder = folder_] {
                         std::error_code ignored;
                         fs::remove_all(folder, ignored);
                         return true;
                     });
    }

    fs::path folder_;
};

// The fixture's only owner apart from steps that overran: its end stops its server and removes its
// scratch folder, bounded like the test's own steps.
struct EndedWithin {
    ~EndedWithin() {
        end_within(step_limit, "Stopping the release server and removing the scratch folder",
                   std::move(fixture));
    }
    std::shared_ptr<ReleaseFixture> fixture;
};

}  // namespace

// The second Update finds the version folder without its record and installs it again in place,
// which on Windows always moves the old folder aside first.
TEST(NonAsciiNames, InstalledTwiceUnderTheirExactNamesAndStartedWithItsLog) {
    const EndedWithin ended{std::make_shared<ReleaseFixture>()};
    ReleaseFixture& fixture = *ended.fixture;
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
        struct ReadBack {
            std::vector<fs::path::string_type> wrong;
            std::vector<fs::path::string_type> listed;
            bool no_leftovers = false;
            std::string record;
        };
        const auto read_back = within(step_limit, "Reading the installed files back",
                                      [owner = ended.fixture, version_dir, expected] {
                                          ReadBack read;
                                          for (const auto& [name, content] : expected) {
                                              if (read_whole_file(version_dir / name) != content) {
                                                  read.wrong.push_back(name);
                                              }
                                          }
                                          read.listed = files_below(version_dir);
                                          read.no_leftovers = owner->no_leftovers();
                                          read.record = owner->record_bytes();
                                          return read;
                                      });
        ASSERT_TRUE(read_back.has_value());
        EXPECT_EQ(read_back->wrong, std::vector<fs::path::string_type>{});
        std::vector<fs::path::string_type> names;
        for (const auto& entry : expected) {
            names.push_back(entry.first);
        }
        EXPECT_EQ(read_back->listed, names);
        EXPECT_TRUE(read_back->no_leftovers);
        const auto installed = read_installed_release(read_back->record);
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_EQ(installed->executable, game.utf8);
    }
    // Nothing beside the version under another spelling.
    const auto versions = within(step_limit, "Listing the versions folder",
                                 [folder = fixture.install_dir / "versions"] { return entries_of(folder); });
    ASSERT_TRUE(versions.has_value());
    std::vector<fs::path::string_type> version_names;
    for (const fs::path& entry : *versions) {
        version_names.push_back(entry.filename().native());
    }
    EXPECT_EQ(version_names, std::vector<fs::path::string_type>{version_dir.filename().native()});

    const std::uint64_t before = platform::unix_time_seconds();
    EXPECT_EQ(fixture.launch(shared, std::nullopt), LauncherStatus(status::Launching{"1.0.0"}));
    const auto record = within(
        step_limit, "Waiting for the game's record",
        [path = fixture.scratch.path / "game-record.txt"] { return wait_for_ending(path, "stdin=\n"); });
    const auto folder = within(step_limit, "Resolving the version folder",
                               [version_dir] { return support::path_utf8(fs::canonical(version_dir)); });
    ASSERT_TRUE(record.has_value() && folder.has_value());
    EXPECT_EQ(*record, "cwd=" + folder->value_or("?") + "\narg=--environment\narg=production\nstdin=\n");
    const auto logs = within(step_limit, "Listing the logs folder",
                             [folder = fixture.install_dir / "logs"] { return entries_of(folder); });
    ASSERT_TRUE(logs.has_value());
    ASSERT_EQ(logs->size(), 1u);
    const auto log = within(step_limit, "Waiting for the game's log", [path = logs->front()] {
        return wait_for_ending(path, "\n\ngame stdout\ngame stderr\n");
    });
    ASSERT_TRUE(log.has_value());
    const std::string head = fmt::format("Korvane World 1.0.0\nExecutable: {}\nStarted: ",
                                         support::path_utf8(version_dir / game.native).value_or("?"));
    ASSERT_TRUE(log->starts_with(head)) << *log;
    EXPECT_GE(std::stoull(log->substr(head.size())), before);
    EXPECT_TRUE(log->ends_with("\n\ngame stdout\ngame stderr\n")) << *log;
}

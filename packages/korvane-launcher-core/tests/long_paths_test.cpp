// Paths longer than the 260 characters that Windows' plain paths and its C runtime stop at: a
// package whose names the system can hold installs under an install folder named with "é", is found
// up to date and is replaced; one it cannot hold fails before anything is activated, and leaves
// nothing behind, then or on the next run; and a game is installed only where the system can start
// it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// "José", then a folder of 60 characters: deep, and still shallow enough that a game installed
// below it can be started.
fs::path non_ascii_install_folder(const fs::path& scratch) {
    return scratch / support::utf8_path("Jos\xC3\xA9") / std::string(60, 'p') / "install";
}

std::string components(char first, int count, std::size_t length) {
    std::string path;
    for (int i = 0; i < count; ++i) {
        path += std::string(length, static_cast<char>(first + i)) + "/";
    }
    return path;
}

std::size_t system_length(const fs::path& path) {
    return platform::system_path(path).native().size();
}

// A relative path of exactly `length` characters ending in "game.exe", its names at most 200 long.
std::string executable_of_length(std::size_t length) {
    std::string path;
    while (length - path.size() > 209) {
        path += std::string(200, 'g') + "/";
    }
    return path + std::string(length - path.size() - 8, 'p') + "game.exe";
}

// The stand-in game's record of its start, once it has written it.
std::string wait_for_game_record(const fs::path& path) {
    std::string record;
    for (int i = 0; i < 3000 && record.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        record = read_whole_file(path);
    }
    return record;
}

}  // namespace

TEST(LongPaths, PackageWithLongPathsInstallsUnderANonAsciiFolder) {
    ReleaseFixture fixture;
    fixture.install_dir = non_ascii_install_folder(fixture.scratch.path);
    // Seven folders of 60 characters and a file.
    const std::string data = components('a', 7, 60) + "notes \xC3\xA9t\xC3\xA9.txt";
    fixture.publish(make_release(fixture.scratch.path, "1.0.0", {{data, "long"}}));
    const fs::path version_dir = fixture.install_dir / "versions" / "1.0.0";
    ASSERT_GT(system_length(version_dir / support::utf8_path(data)), 2u * 260);

    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    EXPECT_EQ(read_whole_file(version_dir / support::utf8_path(data)), "long");
    EXPECT_TRUE(fixture.no_leftovers());
    // Found up to date: the record, the executable's checksum and the folder all read back.
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", false}));

    // The same version installed again over itself, then the next version.
    ASSERT_TRUE(platform::remove_file(fixture.install_dir / "current.json").has_value());
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    fixture.publish(make_release(fixture.scratch.path, "2.0.0", {{data, "longer"}}));
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", true}));
    EXPECT_EQ(read_whole_file(fixture.install_dir / "versions" / "2.0.0" / support::utf8_path(data)),
              "longer");
    EXPECT_EQ(read_whole_file(version_dir / support::utf8_path(data)), "long");
    EXPECT_TRUE(fixture.no_leftovers());
}

// Starting a program takes shorter paths than the file calls do (on Windows, plain paths of 260
// characters with the terminating one). A game whose executable lies exactly as deep as that
// installs and starts in its folder; one character deeper is refused before its package is
// fetched, and the installed version stays.
TEST(LongPaths, AGameIsInstalledOnlyWhereItCanStart) {
    ReleaseFixture fixture;
    fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    const std::size_t limit =
        platform::start_path_too_long(fs::path(std::string(5000, 'x')), fixture.scratch.path).value().longest;
    // Versions with names longer than the staging folder's, so that the game fits below that too.
    auto release_at = [&](const std::string& version, std::size_t length) {
        const fs::path version_dir = fs::absolute(fixture.install_dir) / "versions" / version;
        const std::string executable = executable_of_length(length - version_dir.native().size() - 1);
        Release release = make_release(fixture.scratch.path, version, {{executable, fake_game_bytes()}});
        release.artifact.executable = executable;
        release.manifest = manifest_json(release.version, release.artifact);
        return release;
    };

    const std::string fits = "2.0.0-with-a-long-version-name";
    fixture.publish(release_at(fits, limit));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{fits, true}));
    const std::string record = fixture.record_bytes();
    EXPECT_EQ(fixture.launch(fixture.start_worker(fixture.config()), std::nullopt),
              LauncherStatus(status::Launching{fits}));
    const std::string started = wait_for_game_record(fixture.scratch.path / "game-record.txt");
    const fs::path version_dir = fixture.install_dir / "versions" / fits;
    EXPECT_TRUE(
        started.starts_with("cwd=" + support::path_utf8_for_display(fs::canonical(version_dir)) + "\n"))
        << started;

    const std::string deeper = "3.0.0-with-a-long-version-name";
    const Release refused = release_at(deeper, limit + 1);
    fixture.publish(refused);
    EXPECT_EQ(fixture.update(),
              LauncherStatus(status::Failed{fmt::format(
                  "Version {} cannot be installed here: the game would start from a path of {} characters, "
                  "and this system starts programs from paths of at most {}.",
                  deeper, limit + 1, limit)}));
    EXPECT_EQ(fixture.server.request_count("/native-releases/" + refused.artifact.url), 0);
    EXPECT_EQ(fixture.record_bytes(), record);
    EXPECT_EQ(platform::path_kind(fixture.install_dir / "versions" / deeper).value(),
              platform::PathKind::missing);
    EXPECT_TRUE(fixture.no_leftovers());
}

// A name longer than any system's name limit (255) cannot be made below the staging folder; a
// path that fits below the staging folder but not below the version folder, whose name is longer,
// is refused before the version folder is touched. Either way the installed version stays, nothing
// is left behind, and the next run installs a good release.
TEST(LongPaths, PathsTheSystemCannotHoldFailBeforeActivationAndLeaveNothing) {
    ReleaseFixture fixture;
    fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    const std::string record = fixture.record_bytes();

    // The longest version a manifest may name, and a path below the staging folder that reaches the
    // system's limit exactly; below the version folder it would be longer than that.
    const std::string version(128, 'v');
    const fs::path staging =
        fixture.install_dir / "versions" / fmt::format(".installing-{}", platform::process_id());
    const std::size_t room = platform::longest_system_path() - system_length(staging) - 1;
    std::string near_limit;
    for (int i = 0; near_limit.size() + 201 < room; ++i) {
        near_limit += std::string(200, static_cast<char>('a' + i % 26)) + "/";
    }
    near_limit += std::string(room - near_limit.size(), 'z');
    struct Case {
        std::string name;
        std::string entry;
        std::string expected;  // its beginning
    };
    // Under Wine the files are the host's, whose paths stop at 4,096 bytes: there the path fails while
    // it is made, before activation all the same.
    const Case cases[] = {
        {"a name of 300 characters", "data/" + std::string(300, 'n') + ".txt",
         "Could not create package file: "},
        {"a path at the limit below the staging folder", near_limit,
         running_under_wine() ? std::string("Could not create package folder: ")
                              : fmt::format("Could not activate version {}: a path in the package would be "
                                            "longer than this system allows",
                                            version)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.publish(make_release(fixture.scratch.path, version, {{c.entry, "x"}}));
        const LauncherStatus outcome = fixture.update();
        ASSERT_TRUE(std::holds_alternative<status::Failed>(outcome)) << "status " << outcome.index();
        const std::string& message = std::get<status::Failed>(outcome).message;
        EXPECT_TRUE(message.starts_with(c.expected)) << message;
        EXPECT_EQ(fixture.record_bytes(), record);
        EXPECT_EQ(platform::path_kind(fixture.install_dir / "versions" / version).value(),
                  platform::PathKind::missing);
        EXPECT_TRUE(fixture.no_leftovers());
    }
    fixture.publish(make_release(fixture.scratch.path, "2.0.0"));
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", true}));
    EXPECT_TRUE(fixture.no_leftovers());
    const auto versions = platform::list_folder(fixture.install_dir / "versions");
    ASSERT_TRUE(versions.has_value());
    EXPECT_EQ(versions->size(), 2u);
}

// Paths longer than the 260 characters that Windows' plain paths and its C runtime stop at, under
// an install folder whose own path is deep and not ASCII: a package whose names the system can hold
// installs, is found up to date and is replaced; one it cannot hold fails before anything is
// activated, and leaves nothing behind, then or on the next run.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// "José", then folders of 60 characters: over 260 before the install folder itself.
fs::path deep_install_folder(const fs::path& scratch) {
    fs::path folder = scratch / support::utf8_path("Jos\xC3\xA9");
    for (char c : {'p', 'q', 'r', 's'}) {
        folder /= std::string(60, c);
    }
    return folder / "install";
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

}  // namespace

TEST(LongPaths, PackageInstallsUnderADeepNonAsciiFolder) {
    ReleaseFixture fixture;
    fixture.install_dir = deep_install_folder(fixture.scratch.path);
    // Four folders of 60 characters and a file, below the executable's folder too.
    const std::string data = components('a', 4, 60) + "notes \xC3\xA9t\xC3\xA9.txt";
    const std::string deep_executable = components('e', 4, 60) + "game.exe";
    Release first =
        make_release(fixture.scratch.path, "1.0.0", {{data, "long"}, {deep_executable, fake_game_bytes()}});
    fixture.publish(first);
    const fs::path version_dir = fixture.install_dir / "versions" / "1.0.0";
    ASSERT_GT(system_length(version_dir / support::utf8_path(data)), 2u * 260);

    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    EXPECT_EQ(read_whole_file(version_dir / support::utf8_path(data)), "long");
    EXPECT_EQ(read_whole_file(version_dir / support::utf8_path(deep_executable)), fake_game_bytes());
    EXPECT_TRUE(fixture.no_leftovers());
    // Found up to date: the record, the executable's checksum and the folder all read back.
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", false}));

    // The same version installed again over itself, then a version whose executable lies deep.
    ASSERT_TRUE(platform::remove_file(fixture.install_dir / "current.json").has_value());
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    Release second =
        make_release(fixture.scratch.path, "2.0.0", {{data, "longer"}, {deep_executable, fake_game_bytes()}});
    second.artifact.executable = deep_executable;
    second.manifest = manifest_json(second.version, second.artifact);
    fixture.publish(second);
    EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"2.0.0", true}));
    EXPECT_EQ(read_whole_file(fixture.install_dir / "versions" / "2.0.0" / support::utf8_path(data)),
              "longer");
    EXPECT_EQ(read_installed_release(fixture.record_bytes())->executable, deep_executable);
    EXPECT_EQ(read_whole_file(version_dir / support::utf8_path(data)), "long");
    EXPECT_TRUE(fixture.no_leftovers());
}

// A name longer than any system's name limit (255) cannot be made below the staging folder; a
// path that fits below the staging folder but not below the version folder, whose name is longer,
// is refused before the version folder is touched. Either way the installed version stays, nothing
// is left behind, and the next run installs a good release.
TEST(LongPaths, PathsTheSystemCannotHoldFailBeforeActivationAndLeaveNothing) {
    ReleaseFixture fixture;
    fixture.install_dir = deep_install_folder(fixture.scratch.path);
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

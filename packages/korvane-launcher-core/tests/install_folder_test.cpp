// The install folder: lock, version paths, removals and the record on disk.
#include <gtest/gtest.h>

#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/launch_action.hpp"
#include "zip_builder.hpp"

using namespace korvane_launcher_core;
using test_support::TempFolder;
namespace fs = std::filesystem;

namespace {

InstalledRelease sample_record() {
    return InstalledRelease{"1.0",
                            "x86_64-pc-windows-msvc",
                            "https://h/native-releases",
                            std::string(64, 'a'),
                            "bin/game.exe",
                            std::string(64, 'b'),
                            std::nullopt};
}

}  // namespace

TEST(InstallFolder, LockCreatesTheFolderAndKeepsAnEmptyLockFile) {
    TempFolder folder;
    const fs::path install = folder.path / "a/b/install";
    {
        auto lock = acquire_install_lock(install);
        ASSERT_TRUE(lock.has_value()) << lock.error();
        auto second = acquire_install_lock(install);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(), "Another launcher is already using this installation.");
    }
    EXPECT_TRUE(acquire_install_lock(install).has_value());
    EXPECT_EQ(fs::file_size(install / "launcher.lock"), 0u);

    test_support::write_whole_file(folder.path / "file", "");
    auto blocked = acquire_install_lock(folder.path / "file/install");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_TRUE(blocked.error().starts_with("Could not create the install folder: ")) << blocked.error();
}

TEST(InstallFolder, VersionPathsCheckBothTextsAndTouchNothing) {
    TempFolder folder;
    EXPECT_EQ(version_paths(folder.path, "..", "game.exe").error(),
              "The release version contains unsafe characters.");
    EXPECT_EQ(version_paths(folder.path, "1.0", "/game.exe").error(),
              "The executable path in the manifest is unsafe.");
    auto paths = version_paths(folder.path, "1.0", "bin\\game.exe");
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->version_dir, folder.path / "versions/1.0");
    EXPECT_EQ(paths->executable_path, folder.path / "versions/1.0/bin/game.exe");
    EXPECT_TRUE(fs::is_empty(folder.path));
}

// The last guard against a name the checks let through: whatever the text, the result is the
// folder followed by the text's components, or nothing.
TEST(InstallFolder, JoinedPathsStayInsideTheirFolder) {
    const fs::path folder = fs::path("install") / "versions" / "1.0";
    EXPECT_EQ(join_relative(folder, "bin\\game.exe").value(), folder / "bin" / "game.exe");
    EXPECT_EQ(join_relative(folder, "a/../b/./c/").value(), folder / "b" / "c");
    EXPECT_EQ(join_relative(folder, "../x").value(), folder / "x");
    EXPECT_EQ(join_relative(folder, "").value(), folder);
#ifdef _WIN32
    // Another drive, relative or not, would replace the folder in the join.
    for (const char* elsewhere : {"a/D:/evil.txt", "D:evil.txt", "a/C:x", "a\\D:\\x"}) {
        EXPECT_FALSE(join_relative(folder, elsewhere).has_value()) << elsewhere;
    }
#else
    // Only "/" separates here: "D:" is a name like any other.
    EXPECT_EQ(join_relative(folder, "a/D:/evil.txt").value(), folder / "a" / "D:" / "evil.txt");
#endif
}

TEST(InstallFolder, RemovingWhatIsMissingSucceeds) {
    TempFolder folder;
    EXPECT_TRUE(remove_file_if_present(folder.path / "missing").has_value());
    EXPECT_TRUE(remove_file_if_present(folder.path / "no/parent/file").has_value());
    EXPECT_TRUE(remove_folder_if_present(folder.path / "no/parent/folder").has_value());
    fs::create_directories(folder.path / "tree/deep");
    test_support::write_whole_file(folder.path / "tree/deep/f", "x");
    EXPECT_TRUE(remove_folder_if_present(folder.path / "tree").has_value());
    EXPECT_FALSE(fs::exists(folder.path / "tree"));
}

TEST(InstallFolder, SavedRecordIsExactAndReplacesALeftoverTemporaryFile) {
    TempFolder folder;
    test_support::write_whole_file(folder.path / "current.json.tmp", "half a record");
    EXPECT_EQ(load_installed_release(folder.path), std::nullopt);
    ASSERT_TRUE(save_installed_release(folder.path, sample_record()).has_value());
    const std::string bytes = test_support::read_whole_file(folder.path / "current.json");
    EXPECT_EQ(bytes, format_installed_release(sample_record()));
    EXPECT_TRUE(bytes.ends_with("  \"app_bundle\": null\n}"));
    EXPECT_FALSE(fs::exists(folder.path / "current.json.tmp"));
    EXPECT_EQ(load_installed_release(folder.path), sample_record());
    LauncherConfig config;
    config.install_dir = folder.path;
    config.target = "x86_64-pc-windows-msvc";
    config.release_url = "https://h/native-releases";
    EXPECT_EQ(installed_version_label(config), "1.0");
    config.release_url = "https://elsewhere/native-releases";
    EXPECT_EQ(installed_version_label(config), std::nullopt);

    test_support::write_whole_file(folder.path / "current.json", bytes + ",");
    EXPECT_EQ(load_installed_release(folder.path), std::nullopt);
}

TEST(InstallFolder, RecordsThatCannotBeSavedSayWhyAndKeepTheOldOne) {
    TempFolder folder;
    ASSERT_TRUE(save_installed_release(folder.path, sample_record()).has_value());
    const std::string saved = test_support::read_whole_file(folder.path / "current.json");

    // A text that is not UTF-8 cannot be written as the UTF-8 JSON the record is.
    InstalledRelease not_utf8 = sample_record();
    not_utf8.release_url = "https://h/\xff";
    EXPECT_EQ(save_installed_release(folder.path, not_utf8).error(),
              "Could not serialize installed version: the field `release_url` is not valid UTF-8");
    EXPECT_EQ(test_support::read_whole_file(folder.path / "current.json"), saved);
    EXPECT_FALSE(fs::exists(folder.path / "current.json.tmp"));

    // Something in the record's place that a rename cannot replace.
    fs::remove(folder.path / "current.json");
    fs::create_directories(folder.path / "current.json/inside");
    auto blocked = save_installed_release(folder.path, sample_record());
    ASSERT_FALSE(blocked.has_value());
    EXPECT_TRUE(blocked.error().starts_with("Could not replace installed version metadata: "))
        << blocked.error();
    EXPECT_GT(blocked.error().size(),
              std::string_view("Could not replace installed version metadata: ").size());
}

TEST(InstallFolder, RecordMatchesTheConfiguration) {
    LauncherConfig config;
    config.target = "x86_64-pc-windows-msvc";
    config.release_url = "https://h/native-releases/";
    InstalledRelease record = sample_record();
    EXPECT_TRUE(record.matches_config(config));
    record.release_url = "https://h/native-releases//";
    EXPECT_TRUE(record.matches_config(config));
    record.release_url = "https://h/other";
    EXPECT_FALSE(record.matches_config(config));
    record.release_url = "";
    EXPECT_FALSE(record.matches_config(config));
    config.publisher_identity = PublisherIdentity{"a.b.c", "T"};
    EXPECT_TRUE(record.matches_config(config));
    record.target = "X86_64-pc-windows-msvc";
    EXPECT_FALSE(record.matches_config(config));
}

TEST(GameStart, UnsafeLogPrefixFailsAfterTheLogsFolderExists) {
    for (const std::string& prefix : {std::string(49, 'a'), std::string(""), std::string("hal_varo"),
                                      std::string("hal.varo"), std::string("hal varo")}) {
        TempFolder folder;
        LauncherConfig config;
        config.app_name = prefix;
        auto started = launch_game(config, folder.path, folder.path, folder.path / "game", std::nullopt,
                                   "1.0", std::nullopt);
        ASSERT_FALSE(started.has_value()) << prefix;
        EXPECT_EQ(started.error(), "The launch log prefix contains unsafe characters.");
        EXPECT_TRUE(fs::is_directory(folder.path / "logs"));
        EXPECT_TRUE(fs::is_empty(folder.path / "logs"));
    }
}

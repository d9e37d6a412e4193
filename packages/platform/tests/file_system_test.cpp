// Names on the disk through the system's own calls, at depths past the 260 characters where
// Windows' plain paths and its C runtime stop.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file.hpp"
#include "platform/file_system.hpp"
#include "test_support.hpp"

namespace {

using namespace platform_test;
using platform::PathKind;

// Five folders of 60 characters below `base`, and "é" in the last.
fs::path deep_below(const fs::path& base) {
    fs::path deep = base;
    for (char c : {'a', 'b', 'c', 'd'}) {
        deep /= std::string(60, c);
    }
    return deep / support::utf8_path(std::string(58, 'e') + "\xC3\xA9");
}

}  // namespace

TEST(FileSystem, DeepTreeIsMadeListedMovedAndRemoved) {
    ScratchFolder dir;
    const fs::path deep = deep_below(dir.path);
    ASSERT_GT(platform::system_path(deep / "f.txt").native().size(), 260u);
    ASSERT_TRUE(platform::create_folders(deep).has_value());
    ASSERT_TRUE(platform::create_folders(deep).has_value()) << "an existing folder is fine";
    {
        auto file = platform::File::create_or_truncate(deep / "f.txt");
        ASSERT_TRUE(file.has_value()) << file.error();
        ASSERT_TRUE(file->write_all(bytes_of("deep")).has_value());
    }
    EXPECT_EQ(platform::path_kind(deep).value(), PathKind::folder);
    EXPECT_EQ(platform::path_kind(deep / "f.txt").value(), PathKind::file);
    EXPECT_EQ(platform::path_kind(deep / "missing").value(), PathKind::missing);
    EXPECT_EQ(platform::path_kind(deep / "f.txt" / "below a file").value(), PathKind::missing);
    EXPECT_FALSE(platform::create_folders(deep / "f.txt" / "x").has_value());

    ASSERT_TRUE(platform::create_folders(deep / "sub").has_value());
    auto entries = platform::list_folder(deep);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    std::sort(entries->begin(), entries->end(),
              [](const auto& a, const auto& b) { return a.path.native() < b.path.native(); });
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].path, deep / "f.txt");
    EXPECT_FALSE((*entries)[0].folder);
    EXPECT_EQ((*entries)[1].path, deep / "sub");
    EXPECT_TRUE((*entries)[1].folder);

    // A rename replaces a file of the new name.
    {
        auto other = platform::File::create_or_truncate(deep / "g.txt");
        ASSERT_TRUE(other.has_value());
    }
    ASSERT_TRUE(platform::rename_path(deep / "f.txt", deep / "g.txt").has_value());
    EXPECT_EQ(platform::read_file(deep / "g.txt").value(), "deep");
    EXPECT_EQ(platform::path_kind(deep / "f.txt").value(), PathKind::missing);
    ASSERT_TRUE(platform::remove_file(deep / "g.txt").has_value());
    EXPECT_TRUE(platform::remove_file(deep / "g.txt").has_value()) << "a missing file counts as removed";

    ASSERT_TRUE(platform::remove_tree(dir.path / std::string(60, 'a')).has_value());
    EXPECT_EQ(platform::path_kind(dir.path / std::string(60, 'a')).value(), PathKind::missing);
    EXPECT_TRUE(platform::remove_tree(dir.path / "missing" / "below").has_value());
}

// A file made read-only is removed with its folder, and on its own, as on every system: Windows'
// read-only attribute alone would keep it from deletion.
TEST(FileSystem, ReadOnlyFilesAreRemovedLikeAnyOther) {
    ScratchFolder dir;
    const fs::path folder = dir.path / "tree";
    ASSERT_TRUE(platform::create_folders(folder / "sub").has_value());
    for (const fs::path& file : {folder / "sub" / "kept.ini", dir.path / "alone.ini"}) {
        ASSERT_TRUE(platform::File::create_or_truncate(file).has_value());
        fs::permissions(file, fs::perms::owner_read);
        ASSERT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    ASSERT_TRUE(platform::remove_tree(folder).has_value());
    EXPECT_EQ(platform::path_kind(folder).value(), PathKind::missing);
    ASSERT_TRUE(platform::remove_file(dir.path / "alone.ini").has_value());
    EXPECT_EQ(platform::path_kind(dir.path / "alone.ini").value(), PathKind::missing);
}

#ifdef _WIN32
// Every path reaches the system in its long form, made from its full path as the system would make
// it; device and long forms stay as they are.
TEST(FileSystem, SystemPathsAreTheLongFormOfTheFullPath) {
    EXPECT_EQ(platform::system_path(fs::path(L"C:/a/./b/../c")).native(), LR"(\\?\C:\a\c)");
    EXPECT_EQ(platform::system_path(fs::path(LR"(\\server\share\x)")).native(), LR"(\\?\UNC\server\share\x)");
    for (const wchar_t* kept : {LR"(\\?\C:\a\..)", LR"(\\.\pipe\x)"}) {
        EXPECT_EQ(platform::system_path(fs::path(kept)).native(), kept);
    }
    const fs::path relative = platform::system_path(fs::path(L"x"));
    EXPECT_EQ(relative, fs::path(LR"(\\?\)" + (fs::current_path() / L"x").native()));
}
#endif

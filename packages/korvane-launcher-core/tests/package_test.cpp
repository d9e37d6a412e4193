// Extraction of real ZIP packages, hostile ones included, and file checksums.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "korvane_launcher_core/package.hpp"
#include "package_extract.hpp"
#include "sha256.hpp"
#include "support/path_text.hpp"
#include "zip_builder.hpp"

using namespace korvane_launcher_core;
using test_support::ZipEntry;
namespace fs = std::filesystem;

namespace {

struct Extraction {
    test_support::TempFolder folder;
    fs::path package = folder.path / "package.zip";
    fs::path destination = folder.path / "out";
    Extraction() { fs::create_directory(destination); }
    tl::expected<void, std::string> run(const std::vector<ZipEntry>& entries) {
        test_support::write_zip(package, entries);
        return extract_release_package(package, destination);
    }
    std::string read(const std::string& name) const {
        return test_support::read_whole_file(destination / support::utf8_path(name));
    }
};

}  // namespace

TEST(Extraction, WritesFilesFoldersAndExecuteBits) {
    Extraction x;
    auto result = x.run({
        {"bin/", "", 040755},
        {"bin/game.exe", "binary", 0100755},
        {"data/deep/file.txt", std::string(100000, 'z')},  // deflated, folders made on the way
        {"stored.txt", "stored", std::nullopt, false, true},
        {"a/../b.txt", "b"},
        {"./c.txt", "c"},
        {"win\\path.txt", "w"},
        {"dos.txt", "d", 0100755, true},
        {"", "skipped"},
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(x.read("bin/game.exe"), "binary");
    EXPECT_EQ(x.read("data/deep/file.txt"), std::string(100000, 'z'));
    EXPECT_EQ(x.read("stored.txt"), "stored");
    EXPECT_EQ(x.read("b.txt"), "b");
    EXPECT_EQ(x.read("c.txt"), "c");
    EXPECT_EQ(x.read("win/path.txt"), "w");
    EXPECT_FALSE(fs::exists(x.destination / "a"));
    EXPECT_NE(fs::status(x.destination / "bin/game.exe").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(fs::status(x.destination / "stored.txt").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // A DOS host records no Unix mode, so nothing becomes executable from it.
    EXPECT_EQ(fs::status(x.destination / "dos.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(Extraction, RefusesHostileEntries) {
    struct Case {
        std::vector<ZipEntry> entries;
        std::string error;
    };
    const std::string unsafe = "The release package contains an unsafe path.";
    const std::string symlink = "Symbolic links are not allowed in release packages.";
    const Case cases[] = {
        {{{"../x", "x"}}, unsafe},
        {{{"/x", "x"}}, unsafe},
        {{{"\\x", "x"}}, unsafe},
        {{{"C:x", "x"}}, unsafe},
        {{{"a/../../x", "x"}}, unsafe},
        {{{"a\\..\\..\\x", "x"}}, unsafe},
        // A drive inside the path: on Windows the join would start over at that drive.
        {{{"a/C:/x", "x"}}, unsafe},
        {{{"a/D:/evil.txt", "x"}}, unsafe},
        // Windows drops trailing dots and spaces, so these would be other names (".. " all but "..").
        {{{".. /.. /x", "x"}}, unsafe},
        {{{"a/.. /.. /x", "x"}}, unsafe},
        {{{"notes.txt.", "x"}}, unsafe},
        {{{"space.txt ", "x"}}, unsafe},
        {{{"dots./x.txt", "x"}}, unsafe},
        // Devices, whatever the extension or letter case.
        {{{"data/NUL", "x"}}, unsafe},
        {{{"data/nul.txt", "x"}}, unsafe},
        {{{"data/aux.txt", "x"}}, unsafe},
        {{{"COM1.dat", "x"}}, unsafe},
        {{{"data/Con.log", "x"}}, unsafe},
        {{{"data/CONIN$", "x"}}, unsafe},
        {{{"data/lpt1.txt", "x"}}, unsafe},
        {{{"data/COM\xC2\xB9.txt", "x"}}, unsafe},
        {{{"data/prn .txt", "x"}}, unsafe},
        // Characters Windows refuses or reads as a stream, wildcard or control.
        {{{"data/a:b.txt", "x"}}, unsafe},
        {{{"data/a|b.txt", "x"}}, unsafe},
        {{{"data/a?b.txt", "x"}}, unsafe},
        {{{"data/a*b.txt", "x"}}, unsafe},
        {{{"data/a<b>.txt", "x"}}, unsafe},
        {{{"data/a\"b.txt", "x"}}, unsafe},
        {{{"data/tab\there.txt", "x"}}, unsafe},
        // Flagged as UTF-8 but not UTF-8: encoded surrogates, an overlong "/".
        {{{"x\xED\xA0\x80.txt", "first"}, {"x\xED\xA0\x81.txt", "second"}}, unsafe},
        {{{"x\xC0\xAF.txt", "x"}}, unsafe},
        {{{"ok.txt", "fine"}, {"link", "/etc/passwd", 0120777}}, symlink},
        {{{"harmless-link", "target.txt", 0120644}}, symlink},
    };
    for (const Case& c : cases) {
        Extraction x;
        auto result = x.run(c.entries);
        ASSERT_FALSE(result.has_value()) << c.entries.back().name;
        EXPECT_EQ(result.error(), c.error) << c.entries.back().name;
        EXPECT_FALSE(fs::exists(x.folder.path / "x"));
    }
    // The same link entry made on a DOS host is a plain file.
    Extraction dos;
    ASSERT_TRUE(dos.run({{"harmless-link", "target.txt", 0120644, true}}).has_value());
    EXPECT_EQ(dos.read("harmless-link"), "target.txt");
}

TEST(Extraction, NameWithNulIsRefused) {
    Extraction x;
    test_support::write_zip(x.package, {{"aXb.txt", "data", std::nullopt, false, true}});
    // The same byte in both the local and the central header.
    test_support::patch_file(x.package, "aXb.txt", std::string("a\0b.txt", 7));
    test_support::patch_file(x.package, "aXb.txt", std::string("a\0b.txt", 7));
    auto result = extract_release_package(x.package, x.destination);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The release package contains an unsafe path.");
    EXPECT_TRUE(fs::is_empty(x.destination));
}

// Names that are like the refused ones but mean what they say everywhere.
TEST(Extraction, NamesThatOnlyLookLikeDevicesAreFiles) {
    Extraction x;
    const std::vector<std::string> names = {"console.txt", "COM10.dat", "lpt.txt", "nul_/x.txt",
                                            "a.b/c",       ".hidden",   "x y.txt", "COM\xC2\xB9x.txt"};
    std::vector<ZipEntry> entries;
    for (const std::string& name : names) {
        entries.push_back({name, name});
    }
    auto result = x.run(entries);
    ASSERT_TRUE(result.has_value()) << result.error();
    for (const std::string& name : names) {
        EXPECT_EQ(x.read(name), name);
    }
}

TEST(Extraction, NameWithoutTheUtf8FlagIsReadAsCodePage437) {
    Extraction x;
    test_support::write_zip(x.package, {{"xQ.txt", "cp437", std::nullopt, false, true}});
    test_support::patch_file(x.package, "xQ.txt", "x\x82.txt");
    test_support::patch_file(x.package, "xQ.txt", "x\x82.txt");
    auto result = extract_release_package(x.package, x.destination);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(x.read("x\xC3\xA9.txt"), "cp437");
}

// A stray byte in a name flagged as UTF-8 is refused by the reader itself.
TEST(Extraction, FlaggedNameWithStrayBytesIsRefused) {
    Extraction x;
    test_support::write_zip(x.package, {{"x\xC3\xA9.txt", "data", std::nullopt, false, true}});
    test_support::patch_file(x.package, "x\xC3\xA9.txt", "x\x80\xFF.txt");
    test_support::patch_file(x.package, "x\xC3\xA9.txt", "x\x80\xFF.txt");
    auto result = extract_release_package(x.package, x.destination);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("Invalid ZIP package: ")) << result.error();
    EXPECT_TRUE(fs::is_empty(x.destination));
}

// The scan for NUL bytes and the reader must read the same directory: a copy hidden in the
// comment, whose names differ from the real ones or not, makes the archive ambiguous.
TEST(Extraction, SecondDirectoryHiddenInTheCommentIsRefused) {
    for (bool nul_in_the_real_one : {true, false}) {
        SCOPED_TRACE(nul_in_the_real_one ? "a NUL in the real directory" : "an exact copy");
        Extraction x;
        test_support::write_zip(x.package, {{"aXb/x.txt", "data", std::nullopt, false, true}});
        test_support::hide_directory_copy_in_comment(x.package);
        if (nul_in_the_real_one) {
            // The local header, then the real directory; the hidden copy keeps "aXb".
            test_support::patch_file(x.package, "aXb/x.txt", std::string("a\0b/x.txt", 9));
            test_support::patch_file(x.package, "aXb/x.txt", std::string("a\0b/x.txt", 9));
        }
        auto result = extract_release_package(x.package, x.destination);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "Invalid ZIP package: it holds more than one central directory");
        EXPECT_TRUE(fs::is_empty(x.destination));
    }
}

// The reader takes a Unicode path field's name in place of the entry's own when the field was made
// for that name: that name is the one checked and written. A field made for another name (its
// checksum is stale) is passed over, as the reader passes it over.
TEST(Extraction, UnicodePathFieldNameIsTheOneCheckedAndWritten) {
    const std::string unsafe = "The release package contains an unsafe path.";
    struct Case {
        const char* what;
        std::string header_name;
        test_support::UnicodePathField field;
        std::string outcome;  // the file written, or the refusal
    };
    const Case cases[] = {
        {"a Unicode name",
         "data/plain.txt",
         {"data/\xC3\xBCni.txt", "data/plain.txt"},
         "data/\xC3\xBCni.txt"},
        {"a parent folder", "data/ok.txt", {"../evil.txt", "data/ok.txt"}, unsafe},
        {"a device", "data/ok.txt", {"data/NUL", "data/ok.txt"}, unsafe},
        {"a drive inside", "data/ok.txt", {"a/C:/evil.txt", "data/ok.txt"}, unsafe},
        {"encoded surrogates", "data/ok.txt", {"x\xED\xA0\x80.txt", "data/ok.txt"}, unsafe},
        {"a stale field", "data/ok.txt", {"../evil.txt", "data/other.txt"}, "data/ok.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extraction x;
        ZipEntry entry(c.header_name, "content", std::nullopt, false, true);
        entry.unicode_path = c.field;
        auto result = x.run({entry});
        if (c.outcome == unsafe) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), unsafe);
            EXPECT_TRUE(fs::is_empty(x.destination));
        } else {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(x.read(c.outcome), "content");
        }
        EXPECT_FALSE(fs::exists(x.folder.path / "evil.txt"));
    }
}

// Archives that end in Zip64 records, as some tools write them whatever the size; the scan reads
// the directory they lead to, and a stored empty archive among the files (whose own end record the
// scan meets) makes no archive ambiguous.
TEST(Extraction, Zip64EndRecordsAndAStoredEmptyArchiveAreRead) {
    Extraction zip64;
    test_support::write_zip(zip64.package, {{"bin/game.exe", "game"}, {"data/a.txt", "a"}});
    test_support::add_zip64_end_records(zip64.package);
    auto read = extract_release_package(zip64.package, zip64.destination);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(zip64.read("bin/game.exe"), "game");
    EXPECT_EQ(zip64.read("data/a.txt"), "a");

    Extraction holding;
    const std::string empty_archive = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    auto held =
        holding.run({{"bin/game.exe", "game"}, {"data/empty.zip", empty_archive, std::nullopt, false, true}});
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_EQ(holding.read("data/empty.zip"), empty_archive);
}

TEST(Extraction, EntryCountLimitComesFirst) {
    Extraction x;
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 20; ++i) {
        std::string name = "f";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "f" + a temporary
        name += std::to_string(i);
        entries.push_back({name, "x"});
    }
    test_support::write_zip(x.package, entries);
    EXPECT_TRUE(extract_with_limits(x.package, x.destination, {20, 1000}).has_value());
    fs::remove_all(x.destination);
    fs::create_directory(x.destination);
    auto refused = extract_with_limits(x.package, x.destination, {19, 1000});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The release package contains too many files.");
    EXPECT_TRUE(fs::is_empty(x.destination));
}

TEST(Extraction, ByteBudgetIsInclusiveAndCountsWrittenBytes) {
    Extraction x;
    test_support::write_zip(x.package,
                            {{"a/", ""}, {"a/one", std::string(600, '1')}, {"two", std::string(400, '2')}});
    EXPECT_TRUE(extract_with_limits(x.package, x.destination, {10, 1000}).has_value());
    auto over = extract_with_limits(x.package, x.destination, {10, 999});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "The extracted package is larger than the launcher limit.");
}

TEST(Extraction, EntryLongerThanDeclaredStopsOneByteOverTheBudget) {
    Extraction x;
    const std::string data(5000, 'q');
    test_support::write_zip(x.package, {{"big", data, std::nullopt, false, true}});
    // Declare 16 bytes in both headers; the stored data stays 5000 bytes long.
    const std::string real_size("\x88\x13\x00\x00", 4);
    const std::string small_size("\x10\x00\x00\x00", 4);
    const std::string local = real_size + real_size;  // compressed and uncompressed size side by side
    test_support::patch_file(x.package, local, real_size + small_size);
    test_support::patch_file(x.package, local, real_size + small_size);
    auto result = extract_with_limits(x.package, x.destination, {10, 100});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The extracted package is larger than the launcher limit.");
    EXPECT_LE(fs::file_size(x.destination / "big"), 101u);
}

TEST(Extraction, DeclaredSizeOverBudgetFailsBeforeTheFileExists) {
    Extraction x;
    test_support::write_zip(x.package, {{"small", "s"}, {"big", std::string(5000, 'q')}});
    auto result = extract_with_limits(x.package, x.destination, {10, 4000});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The extracted package is larger than the launcher limit.");
    EXPECT_TRUE(fs::exists(x.destination / "small"));
    EXPECT_FALSE(fs::exists(x.destination / "big"));
}

TEST(Extraction, ReaderFailuresKeepTheirPrefixes) {
    Extraction encrypted;
    auto locked = encrypted.run({{"secret.txt", "hidden", std::nullopt, false, false, true}});
    ASSERT_FALSE(locked.has_value());
    EXPECT_TRUE(locked.error().starts_with("Could not read ZIP entry: ")) << locked.error();

    Extraction damaged;
    test_support::write_zip(damaged.package, {{"data.txt", "GOOD-CONTENT-GOOD", std::nullopt, false, true}});
    test_support::patch_file(damaged.package, "GOOD-CONTENT-GOOD", "GOOD-CONTENT-BAD!");
    auto crc = extract_release_package(damaged.package, damaged.destination);
    ASSERT_FALSE(crc.has_value());
    EXPECT_TRUE(crc.error().starts_with("Could not extract package file: ")) << crc.error();

    Extraction not_zip;
    test_support::write_whole_file(not_zip.package, "this is not a zip archive");
    auto invalid = extract_release_package(not_zip.package, not_zip.destination);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_TRUE(invalid.error().starts_with("Invalid ZIP package: ")) << invalid.error();

    auto missing = extract_release_package(not_zip.folder.path / "missing.zip", not_zip.destination);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Could not open package: " + test_support::missing_file_text());
}

TEST(FileChecksum, StreamsAndReportsOpenFailure) {
    test_support::TempFolder folder;
    test_support::write_whole_file(folder.path / "empty", "");
    EXPECT_EQ(hash_file_sha256(folder.path / "empty").value(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string content(100000, 'k');
    test_support::write_whole_file(folder.path / "big", content);
    EXPECT_EQ(hash_file_sha256(folder.path / "big").value(), test_support::sha256_hex(content));
    auto missing = hash_file_sha256(folder.path / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Could not open " + support::path_utf8_for_display(folder.path / "missing") +
                                   ": " + test_support::missing_file_text());
}

TEST(FileChecksum, HashingOnItsOwnThreadKeepsEveryBlockInOrder) {
    std::string content;
    for (int i = 0; i < 5000; ++i) {
        content += static_cast<char>('a' + (i * 7919) % 26);
    }
    // Two tiny blocks and pieces of every size up to a block: the filling side waits for the
    // hashing thread again and again, and part-filled blocks come between full ones.
    PipelinedSha256 hasher(7, 2);
    std::size_t at = 0;
    for (std::size_t piece = 1; at < content.size(); piece = piece % 7 + 1) {
        const std::span<std::byte> block = hasher.block();
        const std::size_t used = std::min({block.size(), piece, content.size() - at});
        std::memcpy(block.data(), content.data() + at, used);
        const std::span<const std::byte> submitted = hasher.submit(used);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(submitted.data()), submitted.size()),
                  content.substr(at, used));
        at += used;
    }
    EXPECT_EQ(hasher.finish_hex(), test_support::sha256_hex(content));

    PipelinedSha256 nothing(7, 2);
    EXPECT_EQ(nothing.finish_hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A download that fails leaves its hash unfinished; ending it must not wait for more blocks.
    PipelinedSha256 abandoned(7, 2);
    abandoned.block();
    abandoned.submit(3);
}

TEST(Extraction, LaterEntryOfTheSameNameReplacesTheEarlier) {
    Extraction x;
    test_support::write_zip(x.package, {{"same-AAAA", "first, longer content"}, {"same-BBBB", "second"}});
    test_support::patch_file(x.package, "same-BBBB", "same-AAAA");  // local header
    test_support::patch_file(x.package, "same-BBBB", "same-AAAA");  // central directory
    auto result = extract_release_package(x.package, x.destination);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(x.read("same-AAAA"), "second");
}

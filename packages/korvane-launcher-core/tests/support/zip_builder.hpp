// Real ZIP packages for tests, written with libzip, including the hostile kinds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace test_support {

// A Unicode path field (0x7075): a reader takes its name in place of the entry's own when the field
// was made for that name, as its checksum shows.
struct UnicodePathField {
    std::string name;
    std::string made_for;  // the name whose checksum it carries
};

struct ZipEntry {
    ZipEntry(std::string entry_name, std::string entry_data = "",
             std::optional<std::uint32_t> mode = std::nullopt, bool dos = false, bool store = false,
             bool encrypt = false)
        : name(std::move(entry_name)),
          data(std::move(entry_data)),
          unix_mode(mode),
          dos_attributes(dos),
          stored(store),
          encrypted(encrypt) {}

    std::string name;  // a name ending in "/" is a folder
    std::string data;
    std::optional<std::uint32_t> unix_mode;  // recorded as made on a Unix host
    bool dos_attributes = false;             // recorded as made on a DOS host, with the mode's bits
    bool stored = false;                     // no compression
    bool encrypted = false;
    std::optional<UnicodePathField> unicode_path;
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Replaces the first occurrence of `from` in the file by `to` (same length): damages data or
// header fields after the archive was written.
void patch_file(const std::filesystem::path& path, const std::string& from, const std::string& to);

// Hides a copy of the archive's central directory, with its own end record, in the comment of the
// real end record: the file then ends in two end records that both lead to a directory. The archive
// must have no comment of its own. Patching the names that come first afterwards changes the real
// directory (and the local headers) while the hidden copy keeps the old names.
void hide_directory_copy_in_comment(const std::filesystem::path& path);

// Ends the archive in Zip64 form: a Zip64 end record and its locator before the end record, whose
// own fields then say that the Zip64 record holds the directory's place. The archive must have no
// comment of its own.
void add_zip64_end_records(const std::filesystem::path& path);

std::string read_whole_file(const std::filesystem::path& path);
void write_whole_file(const std::filesystem::path& path, const std::string& content);

std::string sha256_hex(const std::string& data);

struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path;
};

}  // namespace test_support

// The entry names of a ZIP archive's central directory as its bytes record them, read apart from
// the ZIP reader: the reader hands names out as C strings, which would silently cut a name at a NUL
// byte, and it says nothing of whether a name was flagged as UTF-8. The caller compares what both
// read, so that the names checked are the names the reader extracts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace korvane_launcher_core {

struct RawEntryName {
    std::string bytes;  // NUL bytes included
    // The entry's UTF-8 flag is set, or the name comes from a Unicode path field: the bytes must
    // then be UTF-8.
    bool utf8 = false;
};

// The archive holds two central directories that both read, such as one hidden in the comment of
// the other; or the reader and this scan read different ones.
inline constexpr std::string_view ambiguous_directory = "it holds more than one central directory";

// The names of the one central directory that an end record at the end of the archive leads to,
// in their order. Fails with a text to follow "Invalid ZIP package: " when no end record leads to a
// directory that reads, or more than one to a directory that holds entries.
tl::expected<std::vector<RawEntryName>, std::string> read_raw_entry_names(
    const std::filesystem::path& archive);

}  // namespace korvane_launcher_core

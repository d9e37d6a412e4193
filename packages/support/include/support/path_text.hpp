// File names and the project's UTF-8 text, both ways. Every conversion between the two goes through
// here: on Windows the standard library's narrow path constructor decodes through the C runtime's
// locale (each byte one character) while path::string() and u8string() encode UTF-8, and both
// throw for a name that is not valid UTF-16, which names from the disk and the system can be.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// UTF-8 text as a path. On Windows each maximal invalid subpart becomes U+FFFD on the way to
// UTF-16; elsewhere a file name is bytes, and these are the text's own bytes.
std::filesystem::path utf8_path(std::string_view text);

// The path as UTF-8, or nothing when it is not valid Unicode (an unpaired surrogate on Windows,
// bytes that are not UTF-8 elsewhere). Never throws.
std::optional<std::string> path_utf8(const std::filesystem::path& path);

// The path as UTF-8 for a message, what is not valid Unicode shown as U+FFFD. Never throws.
std::string path_utf8_for_display(const std::filesystem::path& path);

}  // namespace support

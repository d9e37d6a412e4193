// A file name as text. On Windows the standard library's path::string() and u8string() throw for
// a name that is not valid UTF-16, and such names do come from the disk and the system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace support {

// The path as UTF-8, or nothing when it is not valid Unicode (an unpaired surrogate on Windows,
// bytes that are not UTF-8 elsewhere). Never throws.
std::optional<std::string> path_utf8(const std::filesystem::path& path);

}  // namespace support

// The entry names of a ZIP archive's central directory as raw bytes with their recorded lengths.
// The ZIP reader hands names out as C strings, which would silently cut a name at a NUL byte.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane_launcher_core {

// Nothing when the directory cannot be found or read; the ZIP reader then reports the damage.
std::optional<std::vector<std::string>> read_raw_entry_names(const std::filesystem::path& archive);

}  // namespace korvane_launcher_core

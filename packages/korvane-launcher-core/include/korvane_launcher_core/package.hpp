// Unpacking a verified release package into its staging folder, and file checksums.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace korvane_launcher_core {

namespace package_limits {
inline constexpr std::uint64_t max_entries = 20'000;
inline constexpr std::uint64_t max_extracted_bytes = std::uint64_t{1} << 31;
}  // namespace package_limits

// Refuses anything that could land outside `destination`, symbolic links, too many entries and
// too many bytes. After a failure, what was extracted so far stays for the caller to remove.
tl::expected<void, std::string> extract_release_package(const std::filesystem::path& package,
                                                        const std::filesystem::path& destination);

// 64 lower-case hexadecimal digits.
tl::expected<std::string, std::string> hash_file_sha256(const std::filesystem::path& path);

std::string package_file_error(std::string_view error);
std::string package_entry_error(std::string_view error);
std::string package_folder_error(std::string_view error);

// Whether an entry name stays inside the destination (no NUL, root, drive, or ".." above it).
bool is_enclosed_name(std::string_view name);

}  // namespace korvane_launcher_core

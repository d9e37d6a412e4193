// Names on the disk: what a path is, folders made, listed and removed, names moved. These go to the
// system's own calls, so that a path of any length the system takes works: on Windows the C runtime
// behind the standard library stops at 260 characters (its folder listing fails past them), while
// the system takes 32,767 in the long form ("\\?\" and the full path), which every call here and in
// file.hpp uses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace platform {

// The path as this package hands it to the system: on Windows a drive or network path in the long
// form, from its full path (so "/" separates and "." and ".." are resolved as the system would);
// elsewhere, and for a path already in a device or long form, unchanged.
std::filesystem::path system_path(const std::filesystem::path& path);

// The longest path, in the units of the system's own paths (UTF-16 on Windows, in the long form),
// that the system's calls take.
std::size_t longest_system_path();

enum class PathKind { missing, file, folder };

// What is at the path, following links unless `follow_links` is false (then a link is a file, even
// one to a folder or to nothing). Missing also when a folder on the way is missing or is not a
// folder. Errors are the system's own texts.
tl::expected<PathKind, std::string> path_kind(const std::filesystem::path& path, bool follow_links = true);

// Creates the folder and any missing parents; one that exists already is fine.
tl::expected<void, std::string> create_folders(const std::filesystem::path& path);

struct FolderEntry {
    std::filesystem::path path;  // the folder's path joined with the entry's name
    bool folder = false;         // a folder itself, not a link to one
};

// The entries of a folder, "." and ".." left out, in no particular order.
tl::expected<std::vector<FolderEntry>, std::string> list_folder(const std::filesystem::path& folder);

// Removes a file, or a folder with everything in it; links inside are removed, never followed, and
// Windows' read-only attribute keeps nothing. Something already missing counts as removed.
tl::expected<void, std::string> remove_tree(const std::filesystem::path& path);

// Removes a file, or an empty folder, read-only or not; something already missing counts as removed.
tl::expected<void, std::string> remove_file(const std::filesystem::path& path);

// Gives a file or a folder another name, replacing a file of that name (never a folder).
tl::expected<void, std::string> rename_path(const std::filesystem::path& from,
                                            const std::filesystem::path& to);

}  // namespace platform

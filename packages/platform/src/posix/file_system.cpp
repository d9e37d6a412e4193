/*
 * Answers questions about paths and changes folders and files through std::filesystem, using the
 * overloads that report through an error_code, so system failures come back as text in a
 * tl::expected. The calls keep no state between them. Both removals and path_kind treat a missing
 * path as an ordinary answer rather than a failure.
 */
#include "platform/file_system.hpp"

#include <climits>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// A path such as a/b where a is a plain file gives not_a_directory, which also means that nothing
// is there.
bool is_not_found(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

fs::path system_path(const fs::path& path) {
    return path;
}

// PATH_MAX counts the terminating NUL.
std::size_t longest_system_path() {
    return PATH_MAX - 1;
}

tl::expected<PathKind, std::string> path_kind(const fs::path& path, bool follow_links) {
    std::error_code error;
    const fs::file_status status = follow_links ? fs::status(path, error) : fs::symlink_status(path, error);
    if (error && !is_not_found(error)) {
        return tl::unexpected(error.message());
    }
    // A link whose target is gone is missing when links are followed, but a file when they are
    // not.
    if (!fs::exists(status)) {
        return PathKind::missing;
    }
    return fs::is_directory(status) ? PathKind::folder : PathKind::file;
}

tl::expected<void, std::string> create_folders(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
        return tl::unexpected(error.message());
    }
    return {};
}

tl::expected<std::vector<FolderEntry>, std::string> list_folder(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    // A failed open or increment sets error, which ends the loop and discards the partial list
    // below.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code type_error;
        // is_directory follows links, so the second test keeps a link to a folder from counting as
        // one. The separate type_error lets the listing go on when one entry's type cannot be
        // read.
        entries.push_back({entry->path(), entry->is_directory(type_error) && !entry->is_symlink(type_error)});
    }
    if (error) {
        return tl::unexpected(error.message());
    }
    return entries;
}

tl::expected<void, std::string> remove_tree(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error && !is_not_found(error)) {
        return tl::unexpected(error.message());
    }
    return {};
}

tl::expected<void, std::string> remove_file(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error && !is_not_found(error)) {
        return tl::unexpected(error.message());
    }
    return {};
}

tl::expected<void, std::string> rename_path(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // An existing file at the target is replaced in one step; a move to another file system fails.
    fs::rename(from, to, error);
    if (error) {
        return tl::unexpected(error.message());
    }
    return {};
}

}  // namespace platform

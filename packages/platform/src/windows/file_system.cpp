#include "platform/file_system.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "system_text.hpp"

namespace platform {

namespace fs = std::filesystem;
using windows::error_text;

namespace {

// The system's answers for a name that is not there, or a folder on its way that is not.
bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_DIRECTORY || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

// Symbolic links and junctions; other reparse points (a file kept in the cloud, say) are what they
// hold.
bool is_link(DWORD attributes, DWORD reparse_tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
}

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

// The attributes of the name itself, a link's not its target's, with its reparse tag.
tl::expected<std::pair<DWORD, DWORD>, DWORD> own_attributes(const fs::path& system) {
    // A name with a wildcard would be a search for others; it cannot be a link either.
    const bool wildcard = system.filename().native().find_first_of(L"*?") != std::wstring::npos;
    WIN32_FIND_DATAW data{};
    HANDLE find = wildcard ? INVALID_HANDLE_VALUE
                           : ::FindFirstFileExW(system.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                                nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive's root has no entry of its own to find.
        const DWORD attributes = ::GetFileAttributesW(system.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return tl::unexpected(::GetLastError());
        }
        return std::pair<DWORD, DWORD>{attributes, 0};
    }
    ::FindClose(find);
    return std::pair<DWORD, DWORD>{data.dwFileAttributes, data.dwReserved0};
}

}  // namespace

fs::path system_path(const fs::path& path) {
    const std::wstring& text = path.native();
    for (std::wstring_view long_or_device : {LR"(\\?\)", LR"(\\.\)", LR"(\??\)"}) {
        if (text.starts_with(long_or_device)) {
            return path;
        }
    }
    if (text.empty()) {
        return path;
    }
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    if (full.starts_with(LR"(\\.\)") || full.starts_with(LR"(\\?\)")) {
        return full;  // a device name, which the system reads as that device anywhere
    }
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return LR"(\\?\)" + full;
    }
    return path;
}

// The system counts 32,767 UTF-16 units at most, the terminating one among them.
std::size_t longest_system_path() {
    return 32'766;
}

tl::expected<PathKind, std::string> path_kind(const fs::path& path, bool follow_links) {
    const fs::path system = system_path(path);
    auto own = own_attributes(system);
    if (!own) {
        if (is_missing(own.error())) {
            return PathKind::missing;
        }
        return tl::unexpected(error_text(own.error()));
    }
    DWORD attributes = own->first;
    if (is_link(attributes, own->second)) {
        if (!follow_links) {
            return PathKind::file;
        }
        // Opening a link opens what it leads to.
        windows::OwnedHandle target(::CreateFileW(
            system.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!target.valid() || !::GetFileInformationByHandle(target.get(), &information)) {
            const DWORD error = ::GetLastError();
            if (is_missing(error)) {
                return PathKind::missing;
            }
            return tl::unexpected(error_text(error));
        }
        attributes = information.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}

tl::expected<void, std::string> create_folders(const fs::path& path) {
    const fs::path system = system_path(path);
    if (::CreateDirectoryW(system.c_str(), nullptr)) {
        return {};
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        const fs::path parent = path.parent_path();
        if (!parent.empty() && parent != path) {
            if (auto made = create_folders(parent); !made) {
                return made;
            }
            if (::CreateDirectoryW(system.c_str(), nullptr)) {
                return {};
            }
            error = ::GetLastError();
        }
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
        // A drive's root answers that it may not be made; either way an existing folder is fine.
        if (auto kind = path_kind(path); kind && *kind == PathKind::folder) {
            return {};
        }
    }
    return tl::unexpected(error_text(error));
}

namespace {

struct ListedEntry {
    fs::path path;
    DWORD attributes = 0;
    DWORD reparse_tag = 0;
    bool directory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool link() const { return is_link(attributes, reparse_tag); }
};

tl::expected<std::vector<ListedEntry>, std::string> list_entries(const fs::path& folder) {
    std::wstring pattern = system_path(folder).native();
    if (!pattern.ends_with(L'\\')) {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH);
    std::vector<ListedEntry> entries;
    if (first == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return entries;  // a drive's root without a single entry
        }
        return tl::unexpected(error_text(error));
    }
    const std::unique_ptr<void, FindCloser> find(first);
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back({folder / name, data.dwFileAttributes, data.dwReserved0});
        }
    } while (::FindNextFileW(first, &data));
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
        return tl::unexpected(error_text(error));
    }
    return entries;
}

// Deletes one name, a folder's (empty by now) or another's. Windows alone lets the read-only
// attribute keep a name from deletion, where elsewhere whoever may change a folder may remove what
// it holds: the attribute is dropped, and the deletion tried again. Something already missing
// counts as removed.
tl::expected<void, std::string> delete_name(const fs::path& path, bool as_folder, DWORD attributes) {
    const fs::path system = system_path(path);
    auto deleted = [&] {
        return as_folder ? ::RemoveDirectoryW(system.c_str()) : ::DeleteFileW(system.c_str());
    };
    if (deleted()) {
        return {};
    }
    DWORD error = ::GetLastError();
    constexpr DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(system.c_str(),
                             (attributes & settable) != 0 ? attributes & settable : FILE_ATTRIBUTE_NORMAL)) {
        if (deleted()) {
            return {};
        }
        error = ::GetLastError();
    }
    if (is_missing(error)) {
        return {};
    }
    return tl::unexpected(error_text(error));
}

// A folder's entries, then the folder; a link to a folder is removed as a name, a link to a file
// and a file alike.
tl::expected<void, std::string> remove_entry(const fs::path& path, bool folder, bool folder_link,
                                             DWORD attributes) {
    if (folder) {
        auto entries = list_entries(path);
        if (!entries) {
            return tl::unexpected(entries.error());
        }
        for (const ListedEntry& entry : *entries) {
            const bool directory = entry.directory();
            if (auto removed = remove_entry(entry.path, directory && !entry.link(), directory && entry.link(),
                                            entry.attributes);
                !removed) {
                return removed;
            }
        }
    }
    return delete_name(path, folder || folder_link, attributes);
}

}  // namespace

tl::expected<std::vector<FolderEntry>, std::string> list_folder(const fs::path& folder) {
    auto listed = list_entries(folder);
    if (!listed) {
        return tl::unexpected(listed.error());
    }
    std::vector<FolderEntry> entries;
    entries.reserve(listed->size());
    for (ListedEntry& entry : *listed) {
        entries.push_back({std::move(entry.path), entry.directory() && !entry.link()});
    }
    return entries;
}

tl::expected<void, std::string> remove_tree(const fs::path& path) {
    auto own = own_attributes(system_path(path));
    if (!own) {
        if (is_missing(own.error())) {
            return {};
        }
        return tl::unexpected(error_text(own.error()));
    }
    const bool directory = (own->first & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = is_link(own->first, own->second);
    return remove_entry(path, directory && !link, directory && link, own->first);
}

tl::expected<void, std::string> remove_file(const fs::path& path) {
    auto own = own_attributes(system_path(path));
    if (!own) {
        if (is_missing(own.error())) {
            return {};
        }
        return tl::unexpected(error_text(own.error()));
    }
    return delete_name(path, (own->first & FILE_ATTRIBUTE_DIRECTORY) != 0, own->first);
}

tl::expected<void, std::string> rename_path(const fs::path& from, const fs::path& to) {
    if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return tl::unexpected(error_text(::GetLastError()));
    }
    return {};
}

}  // namespace platform

#include "platform/file.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/file_system.hpp"
#include "system_text.hpp"

namespace platform {

using windows::last_error_text;

namespace {

HANDLE handle_of(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Every opener may read, write and delete beside us, as on other systems; the handle is never
// inherited (no security attributes).
tl::expected<File, std::string> open_file(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                          DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    HANDLE handle = ::CreateFileW(system_path(path).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return tl::unexpected(last_error_text());
    }
    return File::from_native_handle(reinterpret_cast<NativeHandle>(handle));
}

// ReadFile and WriteFile take 32-bit lengths.
DWORD chunk(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

}  // namespace

void File::close() {
    if (is_open()) {
        ::CloseHandle(handle_of(handle_));
        handle_ = no_native_handle;
    }
}

tl::expected<File, std::string> File::open_read(const std::filesystem::path& path) {
    return open_file(path, GENERIC_READ, OPEN_EXISTING);
}

tl::expected<File, std::string> File::open_or_create(const std::filesystem::path& path) {
    return open_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
}

tl::expected<File, std::string> File::create_new(const std::filesystem::path& path) {
    return open_file(path, GENERIC_WRITE, CREATE_NEW);
}

// Windows has no execute permission: whether a file runs depends on its name and content.
tl::expected<File, std::string> File::create_or_truncate(const std::filesystem::path& path, bool) {
    return open_file(path, GENERIC_WRITE, CREATE_ALWAYS);
}

tl::expected<std::size_t, std::string> File::read(std::span<std::byte> buffer) const {
    DWORD got = 0;
    if (!::ReadFile(handle_of(handle_), buffer.data(), chunk(buffer.size()), &got, nullptr)) {
        // The write end of a pipe closing is its end of file.
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;
        }
        return tl::unexpected(last_error_text());
    }
    return got;
}

tl::expected<std::size_t, std::string> File::read_at(std::uint64_t offset,
                                                     std::span<std::byte> buffer) const {
    // A positioned read on a synchronous handle moves the file position, so it is put back.
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(handle_of(handle_), LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        return tl::unexpected(last_error_text());
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ::ReadFile(handle_of(handle_), buffer.data(), chunk(buffer.size()), &got, &at);
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(handle_of(handle_), position, nullptr, FILE_BEGIN);
    if (!read && error != ERROR_HANDLE_EOF) {
        return tl::unexpected(windows::error_text(error));
    }
    return read ? got : 0;
}

tl::expected<void, std::string> File::write_all(std::span<const std::byte> bytes) const {
    while (!bytes.empty()) {
        DWORD put = 0;
        if (!::WriteFile(handle_of(handle_), bytes.data(), chunk(bytes.size()), &put, nullptr)) {
            return tl::unexpected(last_error_text());
        }
        bytes = bytes.subspan(put);
    }
    return {};
}

tl::expected<std::uint64_t, std::string> File::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(handle_), &size)) {
        return tl::unexpected(last_error_text());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

tl::expected<void, std::string> File::sync() const {
    if (!::FlushFileBuffers(handle_of(handle_))) {
        return tl::unexpected(last_error_text());
    }
    return {};
}

// Windows has no write-back hint; the flush does all the work.
void File::start_writeback() const {}

tl::expected<File, std::string> File::duplicate() const {
    HANDLE process = ::GetCurrentProcess();
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(process, handle_of(handle_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return tl::unexpected(last_error_text());
    }
    return File(reinterpret_cast<NativeHandle>(copy));
}

namespace {

// A folder opened for flushing its entries (backup semantics is what lets a folder be opened).
tl::expected<File, std::string> open_folder(const std::filesystem::path& path) {
    return open_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

}  // namespace

tl::expected<void, std::string> sync_folder(const std::filesystem::path& path) {
    auto folder = open_folder(path);
    if (!folder) {
        return tl::unexpected(folder.error());
    }
    return folder->sync();
}

namespace {

// Every file below the folder, then the folder itself, so that names are flushed after what they
// name. Links are flushed as names, never followed.
tl::expected<void, std::string> sync_below(const std::filesystem::path& folder) {
    auto entries = list_folder(folder);
    if (!entries) {
        return tl::unexpected(entries.error());
    }
    for (const FolderEntry& entry : *entries) {
        if (entry.folder) {
            if (auto synced = sync_below(entry.path); !synced) {
                return synced;
            }
            continue;
        }
        auto file = open_file(entry.path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        if (!file) {
            return tl::unexpected(file.error());
        }
        if (auto synced = file->sync(); !synced) {
            return synced;
        }
    }
    return sync_folder(folder);
}

}  // namespace

// Windows flushes one file at a time: every file, then every folder from the deepest up.
tl::expected<void, std::string> sync_tree(const std::filesystem::path& folder) {
    return sync_below(folder);
}

// The standard library's file times keep whole seconds here; the system keeps 100 ns ticks since 1601.
std::optional<std::int64_t> last_write_time_ms(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    constexpr Ticks from_1601_to_1970{116'444'736'000'000'000};
    const Ticks since_1601{static_cast<std::int64_t>(
        (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime)};
    return std::chrono::floor<std::chrono::milliseconds>(since_1601 - from_1601_to_1970).count();
}

tl::expected<void, std::string> add_execute_permission(const std::filesystem::path&) {
    return {};
}

bool has_execute_permission(const std::filesystem::path&) {
    return true;
}

tl::expected<void, std::string> exchange_paths(const std::filesystem::path&, const std::filesystem::path&) {
    return tl::unexpected(std::string("Windows cannot exchange two names in one step"));
}

}  // namespace platform

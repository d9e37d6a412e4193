#include "platform/file_lock.hpp"

#include "system_text.hpp"

namespace platform {

tl::expected<FileLock, LockError> lock_file_exclusive(const std::filesystem::path& path) {
    auto file = File::open_or_create(path);
    if (!file) {
        return tl::unexpected(LockError{LockError::Kind::Open, file.error()});
    }
    // The whole range from 0, whatever the file's size. A lock belongs to its handle, so a second
    // open of the same file in this process is refused as well.
    OVERLAPPED from_start{};
    if (!::LockFileEx(reinterpret_cast<HANDLE>(file->native_handle()),
                      LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &from_start)) {
        return tl::unexpected(LockError{LockError::Kind::Held, windows::last_error_text()});
    }
    return FileLock(std::move(*file));
}

}  // namespace platform

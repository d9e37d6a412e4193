#include "platform/file_lock.hpp"

#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace platform {

tl::expected<FileLock, LockError> lock_file_exclusive(const std::filesystem::path& path) {
    auto file = File::open_or_create(path);
    if (!file) {
        return tl::unexpected(LockError{LockError::Kind::Open, file.error()});
    }
    // flock belongs to the open file description, so a second open of the same file in this
    // process is refused as well.
    int result = 0;
    do {
        result = ::flock(static_cast<int>(file->native_handle()), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return tl::unexpected(LockError{LockError::Kind::Held, std::strerror(errno)});
    }
    return FileLock(std::move(*file));
}

}  // namespace platform

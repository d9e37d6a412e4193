/*
 * Carries out the file operations with POSIX and Linux system calls. Paths are opened through one
 * helper, whose descriptor the `File` factories wrap at once so that the object owns it, while the
 * folder flushes close theirs themselves. Reads, writes and flushes then work on the held
 * descriptor, whereas the functions for times, permissions and exchanges go by path. Failures come
 * back as the text for `errno`, which has to be taken before another call can change it.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string system_error_text(int error) {
    return std::strerror(error);
}

int descriptor(NativeHandle handle) {
    return static_cast<int>(handle);
}

// Close-on-exec is set in the open itself, so a program started by another thread at that moment
// cannot inherit the descriptor. An open interrupted by a signal is tried again. `mode` counts
// only when `flags` has O_CREAT, hence the 0 from callers that never create.
tl::expected<int, std::string> open_fd(const std::filesystem::path& path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return tl::unexpected(system_error_text(errno));
    }
    return fd;
}

}  // namespace

void File::close() {
    if (is_open()) {
        ::close(descriptor(handle_));
        // Makes a second close do nothing, as when the destructor runs after an explicit one; the
        // system may have given the old number to another file by then.
        handle_ = no_native_handle;
    }
}

tl::expected<File, std::string> File::open_read(const std::filesystem::path& path) {
    return open_fd(path, O_RDONLY, 0).map([](int fd) { return File(fd); });
}

tl::expected<File, std::string> File::open_or_create(const std::filesystem::path& path) {
    return open_fd(path, O_RDWR | O_CREAT, 0666).map([](int fd) { return File(fd); });
}

tl::expected<File, std::string> File::create_new(const std::filesystem::path& path) {
    // O_EXCL makes the check and the creation one step: of two callers racing for a name, just one
    // succeeds.
    return open_fd(path, O_WRONLY | O_CREAT | O_EXCL, 0666).map([](int fd) { return File(fd); });
}

tl::expected<File, std::string> File::create_or_truncate(const std::filesystem::path& path, bool executable) {
    // The mode applies only to a file created here; one that exists is emptied but keeps its
    // permissions.
    return open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, executable ? 0777 : 0666).map([](int fd) {
        return File(fd);
    });
}

tl::expected<std::size_t, std::string> File::read(std::span<std::byte> buffer) const {
    for (;;) {
        ssize_t got = ::read(descriptor(handle_), buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return tl::unexpected(system_error_text(errno));
        }
    }
}

tl::expected<std::size_t, std::string> File::read_at(std::uint64_t offset,
                                                     std::span<std::byte> buffer) const {
    for (;;) {
        ssize_t got = ::pread(descriptor(handle_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return tl::unexpected(system_error_text(errno));
        }
    }
}

tl::expected<void, std::string> File::write_all(std::span<const std::byte> bytes) const {
    while (!bytes.empty()) {
        ssize_t put = ::write(descriptor(handle_), bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tl::unexpected(system_error_text(errno));
        }
        // A write may take fewer bytes than offered: if 4 of 10 go out, the next round offers the
        // last 6. An error later on leaves the earlier bytes in the file.
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return {};
}

tl::expected<std::uint64_t, std::string> File::size() const {
    struct stat info {};
    if (::fstat(descriptor(handle_), &info) != 0) {
        return tl::unexpected(system_error_text(errno));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

tl::expected<void, std::string> File::sync() const {
    if (::fsync(descriptor(handle_)) != 0) {
        return tl::unexpected(system_error_text(errno));
    }
    return {};
}

// Offset 0 with length 0 covers the file through its end. This neither waits for the data nor
// writes the file's metadata, so it does not replace `sync`.
void File::start_writeback() const {
    (void)::sync_file_range(descriptor(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
}

tl::expected<File, std::string> File::duplicate() const {
    // Sets close-on-exec on the copy in the same step, as a duplicate does not take that flag over
    // from the original.
    int fd = ::fcntl(descriptor(handle_), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return tl::unexpected(system_error_text(errno));
    }
    return File(fd);
}

namespace {

// Opens the folder and hands its descriptor to `flush` (fsync or syncfs).
tl::expected<void, std::string> flush_folder(const std::filesystem::path& path, int (*flush)(int)) {
    auto fd = open_fd(path, O_RDONLY | O_DIRECTORY, 0);
    if (!fd) {
        return tl::unexpected(fd.error());
    }
    int result = flush(*fd);
    // Kept before the close, which may overwrite `errno`.
    int error = errno;
    ::close(*fd);
    if (result != 0) {
        return tl::unexpected(system_error_text(error));
    }
    return {};
}

}  // namespace

tl::expected<void, std::string> sync_folder(const std::filesystem::path& path) {
    return flush_folder(path, ::fsync);
}

// One flush of the folder's whole file system: a freshly written tree holds no mount point, and a
// flush per file costs a disk cache flush each, which for thousands of small files takes far
// longer than the writing did.
tl::expected<void, std::string> sync_tree(const std::filesystem::path& folder) {
    return flush_folder(folder, ::syncfs);
}

// For example, 1 ns before 1970 is stored as -1 s plus 999,999,999 ns, giving -1000 + 999 = -1 ms.
std::optional<std::int64_t> last_write_time_ms(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // tv_nsec is never negative, so times before 1970 round down like those after.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

tl::expected<void, std::string> add_execute_permission(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return tl::unexpected(system_error_text(errno));
    }
    // Drops the file type bits but keeps set-user-ID, set-group-ID and sticky, which chmod would
    // otherwise clear. Each read bit then brings its execute bit: 0640 becomes 0750, and 0600
    // becomes 0700.
    mode_t mode = info.st_mode & 07777;
    if (mode & S_IRUSR)
        mode |= S_IXUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    if (::chmod(path.c_str(), mode) != 0) {
        return tl::unexpected(system_error_text(errno));
    }
    return {};
}

bool has_execute_permission(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    const mode_t mode = info.st_mode;
    // Each class of user passes if it cannot read or can also execute: 0750 is true, 0744 is false
    // because the group reads without executing. A mode with no read bits at all is true.
    return (!(mode & S_IRUSR) || (mode & S_IXUSR)) && (!(mode & S_IRGRP) || (mode & S_IXGRP)) &&
           (!(mode & S_IROTH) || (mode & S_IXOTH));
}

tl::expected<void, std::string> exchange_paths(const std::filesystem::path& a,
                                               const std::filesystem::path& b) {
    // AT_FDCWD resolves relative paths against the current folder, as the other calls here do.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
        return tl::unexpected(system_error_text(errno));
    }
    return {};
}

}  // namespace platform

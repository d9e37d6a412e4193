// An exclusive, non-blocking lock on a whole file, owned by one open handle: it ends when the
// object goes or the process ends, and a started program never inherits it.
#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "platform/file.hpp"

namespace platform {

class FileLock {
  public:
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;

  private:
    friend tl::expected<FileLock, struct LockError> lock_file_exclusive(const std::filesystem::path& path);
    explicit FileLock(File file) : file_(std::move(file)) {}
    File file_;
};

struct LockError {
    enum class Kind { Open, Held };
    Kind kind;
    std::string text;  // the system's error text
};

// Opens (creating, never truncating) the file and takes the lock without waiting. Another handle
// holding it, even in this process, makes it fail with Kind::Held.
tl::expected<FileLock, LockError> lock_file_exclusive(const std::filesystem::path& path);

}  // namespace platform

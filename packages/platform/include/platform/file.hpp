// An open file owned by one object: closed when it goes, never inherited by started programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace platform {

// The system's own handle of an open file or socket, opaque to callers: only this package makes
// and reads it. -1 is no handle on every system this builds for.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle no_native_handle = -1;

class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Errors are the system's own texts.
    static tl::expected<File, std::string> open_read(const std::filesystem::path& path);
    // Read and write; created when missing, never truncated.
    static tl::expected<File, std::string> open_or_create(const std::filesystem::path& path);
    // Fails when anything of that name already exists.
    static tl::expected<File, std::string> create_new(const std::filesystem::path& path);
    // With `executable`, the new file is created with execute permission (as the umask allows).
    static tl::expected<File, std::string> create_or_truncate(const std::filesystem::path& path,
                                                              bool executable = false);

    // Reads up to `buffer.size()` bytes; 0 at the end of the file. Interrupted reads are retried.
    tl::expected<std::size_t, std::string> read(std::span<std::byte> buffer) const;
    // Reads up to `buffer.size()` bytes at `offset`, without moving the file position.
    tl::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::byte> buffer) const;
    tl::expected<void, std::string> write_all(std::span<const std::byte> bytes) const;
    // The file's size in bytes now.
    tl::expected<std::uint64_t, std::string> size() const;
    // Flushes the file's data to the disk.
    tl::expected<void, std::string> sync() const;
    // Starts writing the file's data to the disk without waiting, so a later flush has less to
    // wait for. Advisory: a failure shows at that flush.
    void start_writeback() const;
    // A second handle of the same open file, sharing its position.
    tl::expected<File, std::string> duplicate() const;
    void close();
    // Gives up ownership: the caller must close the returned handle.
    NativeHandle release();

    // Takes ownership of a handle the system opened.
    static File from_native_handle(NativeHandle handle) { return File(handle); }

    bool is_open() const { return handle_ != no_native_handle; }
    NativeHandle native_handle() const { return handle_; }

  private:
    explicit File(NativeHandle handle) : handle_(handle) {}
    NativeHandle handle_ = no_native_handle;
};

// Reads a whole (small) file.
tl::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Flushes a folder's entries (names created, renamed or removed in it) to the disk.
tl::expected<void, std::string> sync_folder(const std::filesystem::path& path);

// Flushes every file and folder inside `folder`, and the folder itself, to the disk, with their
// names and modes. Nothing inside may be a mount point of another file system.
tl::expected<void, std::string> sync_tree(const std::filesystem::path& folder);

// When the file at `path` was last written, in whole milliseconds since 1970-01-01 00:00:00 UTC
// (negative before then); none when it cannot be read.
std::optional<std::int64_t> last_write_time_ms(const std::filesystem::path& path);

// Adds execute permission for whoever may read the file.
tl::expected<void, std::string> add_execute_permission(const std::filesystem::path& path);
// Whether whoever may read the file may also execute it, as add_execute_permission leaves it; false
// when its mode cannot be read. Always true on Windows, whose files carry no such permission.
bool has_execute_permission(const std::filesystem::path& path);

// Swaps two existing paths in one atomic step, so neither name is ever missing. Fails without
// changing anything when the file system cannot do it.
tl::expected<void, std::string> exchange_paths(const std::filesystem::path& a,
                                               const std::filesystem::path& b);

}  // namespace platform

/*
 * Unpacks a release ZIP into a folder, with limits on the number of entries and on the total bytes
 * written, and computes SHA-256 digests of files. extract_with_limits first proves that libzip and
 * a separate scan of the raw directory agree on every name, and only then goes through the
 * entries. Each entry passes its name, link and size checks before its folder or file is made. The
 * byte budget is shared by all entries through a running total.
 */
#include "korvane_launcher_core/package.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <platform/file.hpp>
#include <platform/file_system.hpp>
#include <support/path_text.hpp>
#include <support/utf8.hpp>

#include "file_names.hpp"
#include "korvane_launcher_core/install_folder.hpp"
#include "package_extract.hpp"
#include "sha256.hpp"
#include "zip_raw_names.hpp"

namespace fs = std::filesystem;

namespace korvane_launcher_core {

namespace {

// The mode's top bits hold the file type and are compared after masking: 0120777 & 0170000 is
// 0120000, a symbolic link, while 0100755 gives 0100000, a regular file.
constexpr std::uint32_t file_type_mask = 0170000;
constexpr std::uint32_t symbolic_link_type = 0120000;
constexpr std::uint32_t any_execute = 0111;
// This is 1,048,576 bytes; files of at least this size get an early writeback.
constexpr std::uint64_t large_file_bytes = 1 << 20;

// The text is copied into a string before zip_error_fini, since the error object may own the
// characters that zip_error_strerror returns.
std::string zip_code_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct ArchiveCloser {
    // Discarding closes the archive without trying to write changes back, which fits archives
    // opened read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// The entry's Unix mode as its maker recorded it; DOS attributes become a plain mode.
std::optional<std::uint32_t> unix_mode(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t host = 0;
    zip_uint32_t attributes = 0;
    // Attributes of zero count as no mode at all, so such an entry is treated as neither a link
    // nor an executable.
    if (zip_file_get_external_attributes(archive, index, 0, &host, &attributes) != 0 || attributes == 0) {
        return std::nullopt;
    }
    if (host == ZIP_OPSYS_UNIX) {
        // Unix makers keep the mode in the high 16 bits: 0x81ED0000 >> 16 is 0x81ED, which is
        // 0100755.
        return attributes >> 16;
    }
    if (host == ZIP_OPSYS_DOS) {
        constexpr std::uint32_t dos_read_only = 0x01;
        constexpr std::uint32_t dos_folder = 0x10;
        // A DOS file never gains an execute bit here. The read-only attribute clears the write
        // bits, turning 0100644 into 0100444.
        std::uint32_t mode = (attributes & dos_folder) ? 0040755 : 0100644;
        if (attributes & dos_read_only) {
            mode &= ~std::uint32_t{0222};
        }
        return mode;
    }
    return std::nullopt;
}

// A closing separator of either kind marks a folder entry.
bool ends_with_separator(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace

std::string package_file_error(std::string_view error) {
    return fmt::format("Could not create package file: {}", error);
}
std::string package_entry_error(std::string_view error) {
    return fmt::format("Could not extract package file: {}", error);
}
std::string package_folder_error(std::string_view error) {
    return fmt::format("Could not create package folder: {}", error);
}

// Accepts a name only if no prefix of it climbs above the starting folder. depth counts the
// folders entered so far: "a/../b" goes 1, 0, 1 and passes, while "a/../../b" meets its second
// ".." at depth 0 and fails. Empty components and "." leave depth alone. An empty name passes, and
// the caller skips it.
bool is_enclosed_name(std::string_view name) {
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) {
        return false;
    }
    // A drive letter at the start, a NUL and the names Windows reads otherwise all fall to the
    // component rule.
    long depth = 0;
    std::size_t start = 0;
    // The comparison includes name.size() so that the empty component after a closing separator is
    // visited too. The next start is then one past the size, which ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        std::string_view component = name.substr(start, end - start);
        if (component == "..") {
            if (depth == 0) {
                return false;
            }
            --depth;
        } else if (!component.empty() && component != ".") {
            if (!is_portable_name_component(component)) {
                return false;
            }
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

tl::expected<void, std::string> extract_release_package(const fs::path& package,
                                                        const fs::path& destination) {
    return extract_with_limits(
        package, destination,
        ExtractLimits{package_limits::max_entries, package_limits::max_extracted_bytes});
}

// Stops at the first failure. The entry checks alternate with writing, so files from earlier
// entries can already be in the destination when an error is returned, and nothing here removes
// them.
tl::expected<void, std::string> extract_with_limits(const fs::path& package, const fs::path& destination,
                                                    ExtractLimits limits) {
    auto file = platform::File::open_read(package);
    if (!file) {
        return tl::unexpected("Could not open package: " + file.error());
    }
#ifdef _WIN32
    // The handle is the system's, not a C runtime descriptor. A source made from it owns it, and
    // the archive opened from that source owns the source.
    zip_error_t open_error;
    zip_error_init(&open_error);
    zip_source_t* source =
        zip_source_win32handle_create(reinterpret_cast<void*>(file->native_handle()), 0, -1, &open_error);
    // The handle changes owner only once a source exists. Until then file still closes it on
    // return.
    if (source != nullptr) {
        file->release();
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &open_error) : nullptr);
    // The code is read out before the error object is finalized, because the message is built
    // after that.
    const int open_code = zip_error_code_zip(&open_error);
    zip_error_fini(&open_error);
    if (!archive) {
        // A failed open leaves the source with this function, so it is freed here. zip_source_free
        // accepts null, which covers the case where no source was made.
        zip_source_free(source);
        return tl::unexpected("Invalid ZIP package: " + zip_code_text(open_code));
    }
#else
    int open_error = 0;
    // zip_fdopen takes the descriptor over only when it succeeds, so the release comes after the
    // check and a failed open leaves the closing to file.
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_fdopen(file->native_handle(), ZIP_RDONLY, &open_error));
    if (!archive) {
        return tl::unexpected("Invalid ZIP package: " + zip_code_text(open_error));
    }
    file->release();  // the archive owns the handle now
#endif
    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    // A negative count must be caught before the cast below, which would turn it into a huge
    // number and report too many files instead.
    if (entries < 0) {
        return tl::unexpected("Invalid ZIP package: " + std::string(zip_strerror(archive.get())));
    }
    if (static_cast<std::uint64_t>(entries) > limits.max_entries) {
        return tl::unexpected(std::string("The release package contains too many files."));
    }

    // The names are checked as the directory records them, so the scan must read the directory
    // the reader extracts from: an archive where the two differ (a second directory hidden in a
    // comment) is refused before anything is written.
    const auto raw_names = read_raw_entry_names(package);
    if (!raw_names) {
        return tl::unexpected("Invalid ZIP package: " + raw_names.error());
    }
    if (raw_names->size() != static_cast<std::uint64_t>(entries)) {
        return tl::unexpected("Invalid ZIP package: " + std::string(ambiguous_directory));
    }
    // This pass finishes before the first write. Raw encoding makes libzip return the name's bytes
    // unconverted, so the comparison is byte for byte. A name "a\0b" compares equal as "a b" here
    // and is refused later by misread.
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(entries); ++index) {
        // The reader gives a NUL byte in a name as a space.
        std::string as_read = (*raw_names)[index].bytes;
        std::replace(as_read.begin(), as_read.end(), '\0', ' ');
        const char* read_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (read_name == nullptr || read_name != as_read) {
            return tl::unexpected("Invalid ZIP package: " + std::string(ambiguous_directory));
        }
    }
    // A name with a NUL would be cut short by the reader; one flagged as UTF-8 that is not UTF-8
    // would become another name (or the same as another) wherever it is made text.
    auto misread = [&](zip_uint64_t index) {
        const RawEntryName& raw = (*raw_names)[index];
        return raw.bytes.find('\0') != std::string::npos || (raw.utf8 && !support::is_valid_utf8(raw.bytes));
    };

    std::uint64_t written_total = 0;
    std::array<std::byte, 65536> buffer;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(entries); ++index) {
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) {
            return tl::unexpected("Could not read ZIP entry: " + std::string(zip_strerror(archive.get())));
        }
        zip_stat_t info;
        zip_stat_init(&info);
        // Strict encoding makes libzip take a name not flagged as UTF-8 for CP437 and convert it,
        // so the name used from here on is UTF-8 text. A field of info counts only if its bit in
        // valid is set.
        if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_STRICT, &info) != 0 ||
            !(info.valid & ZIP_STAT_NAME)) {
            return tl::unexpected("Could not read ZIP entry: " + std::string(zip_strerror(archive.get())));
        }
        const std::string_view name = info.name;
        // Two forms of the name are checked: misread looks at the recorded bytes, is_enclosed_name
        // at the converted text that becomes the path.
        if (misread(index) || !is_enclosed_name(name)) {
            return tl::unexpected(std::string("The release package contains an unsafe path."));
        }
        if (name.empty()) {
            continue;
        }
        const std::optional<std::uint32_t> mode = unix_mode(archive.get(), index);
        if (mode && (*mode & file_type_mask) == symbolic_link_type) {
            return tl::unexpected(std::string("Symbolic links are not allowed in release packages."));
        }
        // This cannot wrap, since an entry that passes its budget ends the extraction and
        // written_total stays within max_bytes. With a limit of 100 and 70 written, the budget is
        // 30 and an entry declaring 31 is refused before its file is made.
        const std::uint64_t budget = limits.max_bytes - written_total;
        // A missing size counts as 0 and passes. The declared size only allows an early refusal;
        // the copy loop counts the real bytes.
        const std::uint64_t declared = (info.valid & ZIP_STAT_SIZE) ? info.size : 0;
        if (declared > budget) {
            return tl::unexpected(std::string("The extracted package is larger than the launcher limit."));
        }
        const std::optional<fs::path> joined = join_relative(destination, name);
        if (!joined) {
            return tl::unexpected(std::string("The release package contains an unsafe path."));
        }
        const fs::path& target = *joined;
        // For a folder entry only the folder is made; data stored under such a name is not read.
        if (ends_with_separator(name)) {
            if (auto made = platform::create_folders(target); !made) {
                return tl::unexpected(package_folder_error(made.error()));
            }
            continue;
        }
        // An archive may list a file before its folder, or without listing the folder at all, so
        // the parent is made for each file.
        if (auto made = platform::create_folders(target.parent_path()); !made) {
            return tl::unexpected(package_folder_error(made.error()));
        }
        const bool executable = mode && (*mode & any_execute) != 0;
        auto out = platform::File::create_or_truncate(target, executable);
        if (!out) {
            return tl::unexpected(package_file_error(out.error()));
        }
        if (executable) {
            if (auto marked = platform::add_execute_permission(target); !marked) {
                return tl::unexpected(package_file_error(marked.error()));
            }
        }
        // Reading one byte past the budget is enough to know the entry is too large.
        const std::uint64_t read_limit = budget + 1;
        std::uint64_t copied = 0;
        while (copied < read_limit) {
            // The last read is trimmed so that copied never passes read_limit. With a budget of 30
            // at most 31 bytes are read: 31 means too large, while an entry of exactly 30 ends
            // with a read of 0.
            const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), read_limit - copied);
            zip_int64_t got = zip_fread(entry.get(), buffer.data(), want);
            if (got < 0) {
                return tl::unexpected(package_entry_error(zip_file_strerror(entry.get())));
            }
            if (got == 0) {
                break;
            }
            auto put = out->write_all(std::span(buffer.data(), static_cast<std::size_t>(got)));
            if (!put) {
                return tl::unexpected(package_entry_error(put.error()));
            }
            copied += static_cast<std::uint64_t>(got);
        }
        if (copied > budget) {
            return tl::unexpected(std::string("The extracted package is larger than the launcher limit."));
        }
        // Adds what was really copied, not what was declared, so the next entry's budget is exact.
        written_total += copied;
        // The installation flushes everything before activating it; writing large files out now
        // overlaps the rest. Small ones are left to that one flush, which writes them together.
        if (copied >= large_file_bytes) {
            out->start_writeback();
        }
    }
    return {};
}

// Reads the file in blocks, so memory use does not grow with its size. An empty file is not an
// error and gives the digest of no bytes.
tl::expected<std::string, std::string> hash_file_sha256(const fs::path& path) {
    auto file = platform::File::open_read(path);
    if (!file) {
        return tl::unexpected(
            fmt::format("Could not open {}: {}", support::path_utf8_for_display(path), file.error()));
    }
    Sha256 digest;
    std::array<std::byte, 8192> block;
    for (;;) {
        auto got = file->read(block);
        if (!got) {
            return tl::unexpected(
                fmt::format("Could not checksum {}: {}", support::path_utf8_for_display(path), got.error()));
        }
        if (*got == 0) {
            return digest.finish_hex();
        }
        // Only the first *got bytes are hashed, because the rest of the block may hold data from
        // an earlier read.
        digest.update(std::span(block.data(), *got));
    }
}

}  // namespace korvane_launcher_core

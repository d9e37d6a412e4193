#include "zip_raw_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <platform/file.hpp>

namespace korvane_launcher_core {

namespace {

constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t directory_entry_signature = 0x02014b50;
constexpr std::size_t end_of_directory_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_size = 56;
constexpr std::size_t directory_entry_size = 46;
constexpr std::size_t max_comment = 0xFFFF;
constexpr std::uint16_t utf8_flag = 1 << 11;
constexpr std::uint16_t unicode_path_field = 0x7075;

std::uint64_t little_endian(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

bool read_at(const platform::File& in, std::uint64_t offset, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    std::size_t filled = 0;
    while (filled < size) {
        auto got = in.read_at(offset + filled,
                              std::as_writable_bytes(std::span(out.data() + filled, size - filled)));
        if (!got || *got == 0) {
            return false;
        }
        filled += *got;
    }
    return true;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

// The reader's own test of a Unicode path field's text: ASCII, or lead and continuation bytes in
// their places. It does not look further (surrogates and overlong forms pass it).
bool reader_takes_as_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte > 31 && byte < 128) || byte == '\r' || byte == '\n' || byte == '\t') {
            continue;
        }
        std::size_t continuation = 0;
        if ((byte & 0xE0) == 0xC0) {
            continuation = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            continuation = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            continuation = 3;
        } else {
            return false;
        }
        if (i + continuation >= bytes.size()) {
            return false;
        }
        for (std::size_t j = 1; j <= continuation; ++j) {
            if ((static_cast<unsigned char>(bytes[i + j]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += continuation;
    }
    return true;
}

// The name the reader takes for an entry: a Unicode path field (version 1, made for exactly this
// name, as its checksum shows) replaces the recorded name.
RawEntryName entry_name(std::string name, bool flagged, std::string_view extra) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto id = static_cast<std::uint16_t>(little_endian(extra, at, 2));
        const std::size_t size = static_cast<std::size_t>(little_endian(extra, at + 2, 2));
        if (at + 4 + size > extra.size()) {
            break;
        }
        if (id == unicode_path_field) {
            const std::string_view field = extra.substr(at + 4, size);
            if (field.size() >= 5 && field[0] == 1 && little_endian(field, 1, 4) == crc32(name) &&
                reader_takes_as_utf8(field.substr(5))) {
                return {std::string(field.substr(5)), true};
            }
            break;  // the reader looks at the first such field only
        }
        at += 4 + size;
    }
    return {std::move(name), flagged};
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// Where the end record at `end` (an offset in the file) says its directory is, the way the reader
// reads it: through the Zip64 locator right before it, when there is one.
std::optional<Directory> directory_of(const platform::File& in, std::string_view tail,
                                      std::uint64_t tail_offset, std::size_t end) {
    const std::uint64_t end_offset = tail_offset + end;
    if (end + end_of_directory_size + little_endian(tail, end + 20, 2) > tail.size()) {
        return std::nullopt;  // the comment runs past the end of the file
    }
    Directory directory;
    if (end >= zip64_locator_size &&
        little_endian(tail, end - zip64_locator_size, 4) == zip64_locator_signature) {
        std::string zip64_end;
        if (!read_at(in, little_endian(tail, end - zip64_locator_size + 8, 8), zip64_end_size, zip64_end) ||
            little_endian(zip64_end, 0, 4) != zip64_end_signature) {
            return std::nullopt;
        }
        directory = {little_endian(zip64_end, 48, 8), little_endian(zip64_end, 40, 8),
                     little_endian(zip64_end, 32, 8)};
    } else {
        if (little_endian(tail, end + 4, 4) != 0 ||
            little_endian(tail, end + 8, 2) != little_endian(tail, end + 10, 2)) {
            return std::nullopt;  // another disk's, which the reader refuses
        }
        directory = {little_endian(tail, end + 16, 4), little_endian(tail, end + 12, 4),
                     little_endian(tail, end + 10, 2)};
    }
    if (directory.offset + directory.size < directory.offset ||
        directory.offset + directory.size > end_offset) {
        return std::nullopt;
    }
    return directory;
}

// The directory's names, when its entries fill exactly its recorded size. Entry by entry, so that
// only the names are held.
std::optional<std::vector<RawEntryName>> read_directory(const platform::File& in,
                                                        const Directory& directory) {
    std::vector<RawEntryName> names;
    std::uint64_t left = directory.size;
    std::uint64_t offset = directory.offset;
    std::string header;
    std::string name_and_extra;
    for (std::uint64_t i = 0; i < directory.count; ++i) {
        if (left < directory_entry_size || !read_at(in, offset, directory_entry_size, header) ||
            little_endian(header, 0, 4) != directory_entry_signature) {
            return std::nullopt;
        }
        const auto flags = static_cast<std::uint16_t>(little_endian(header, 8, 2));
        const std::size_t name_length = static_cast<std::size_t>(little_endian(header, 28, 2));
        const std::size_t extra_length = static_cast<std::size_t>(little_endian(header, 30, 2));
        const std::uint64_t entry_size =
            directory_entry_size + name_length + extra_length + little_endian(header, 32, 2);
        if (left < entry_size ||
            !read_at(in, offset + directory_entry_size, name_length + extra_length, name_and_extra)) {
            return std::nullopt;
        }
        names.push_back(entry_name(name_and_extra.substr(0, name_length), (flags & utf8_flag) != 0,
                                   std::string_view(name_and_extra).substr(name_length)));
        left -= entry_size;
        offset += entry_size;
    }
    if (left != 0) {
        return std::nullopt;
    }
    return names;
}

}  // namespace

tl::expected<std::vector<RawEntryName>, std::string> read_raw_entry_names(
    const std::filesystem::path& archive) {
    const std::string unreadable = "its central directory cannot be read";
    auto opened = platform::File::open_read(archive);
    if (!opened) {
        return tl::unexpected(opened.error());
    }
    const platform::File& in = *opened;
    auto file_size = in.size();
    if (!file_size) {
        return tl::unexpected(file_size.error());
    }
    if (*file_size < end_of_directory_size) {
        return tl::unexpected(unreadable);
    }
    // Every place an end record could start, with room for a Zip64 locator before the first.
    const std::uint64_t tail_size =
        std::min<std::uint64_t>(*file_size, end_of_directory_size + max_comment + zip64_locator_size);
    const std::uint64_t tail_offset = *file_size - tail_size;
    std::string tail;
    if (!read_at(in, tail_offset, static_cast<std::size_t>(tail_size), tail)) {
        return tl::unexpected(unreadable);
    }
    std::optional<std::vector<RawEntryName>> found;
    for (std::size_t end = 0; end + end_of_directory_size <= tail.size(); ++end) {
        if (little_endian(tail, end, 4) != end_of_directory_signature) {
            continue;
        }
        const std::optional<Directory> directory = directory_of(in, tail, tail_offset, end);
        std::optional<std::vector<RawEntryName>> names;
        if (directory) {
            names = read_directory(in, *directory);
        }
        if (!names) {
            continue;
        }
        // A directory without entries gives the reader nothing to extract, so one that a file's
        // data holds (a stored empty archive, say) makes no archive ambiguous; should the reader
        // take it all the same, its count differs from the scan's.
        if (found && !found->empty() && names->empty()) {
            continue;
        }
        if (found && !found->empty()) {
            return tl::unexpected(std::string(ambiguous_directory));
        }
        found = std::move(names);
    }
    if (!found) {
        return tl::unexpected(unreadable);
    }
    return std::move(*found);
}

}  // namespace korvane_launcher_core

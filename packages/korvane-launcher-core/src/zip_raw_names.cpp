#include "zip_raw_names.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include <platform/file.hpp>

namespace korvane_launcher_core {

namespace {

constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t directory_entry_signature = 0x02014b50;
constexpr std::size_t end_of_directory_size = 22;
constexpr std::size_t max_comment = 0xFFFF;

std::uint64_t little_endian(const std::string& bytes, std::size_t at, int width) {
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

}  // namespace

std::optional<std::vector<std::string>> read_raw_entry_names(const std::filesystem::path& archive) {
    auto opened = platform::File::open_read(archive);
    std::error_code error;
    const std::uint64_t file_size = std::filesystem::file_size(archive, error);
    if (!opened || error || file_size < end_of_directory_size) {
        return std::nullopt;
    }
    const platform::File& in = *opened;
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, end_of_directory_size + max_comment);
    std::string tail;
    if (!read_at(in, file_size - tail_size, static_cast<std::size_t>(tail_size), tail)) {
        return std::nullopt;
    }
    std::size_t end = std::string::npos;
    for (std::size_t i = tail.size() - end_of_directory_size + 1; i-- > 0;) {
        if (little_endian(tail, i, 4) == end_of_directory_signature) {
            end = i;
            break;
        }
    }
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t count = little_endian(tail, end + 10, 2);
    std::uint64_t directory_offset = little_endian(tail, end + 16, 4);
    if (directory_offset == 0xFFFFFFFF || count == 0xFFFF) {
        const std::uint64_t end_offset = file_size - tail_size + end;
        std::string locator;
        if (end_offset < 20 || !read_at(in, end_offset - 20, 20, locator) ||
            little_endian(locator, 0, 4) != zip64_locator_signature) {
            return std::nullopt;
        }
        std::string zip64_end;
        if (!read_at(in, little_endian(locator, 8, 8), 56, zip64_end) ||
            little_endian(zip64_end, 0, 4) != zip64_end_signature) {
            return std::nullopt;
        }
        count = little_endian(zip64_end, 32, 8);
        directory_offset = little_endian(zip64_end, 48, 8);
    }
    std::vector<std::string> names;
    std::uint64_t offset = directory_offset;
    std::string header;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!read_at(in, offset, 46, header) || little_endian(header, 0, 4) != directory_entry_signature) {
            return std::nullopt;
        }
        const std::size_t name_length = little_endian(header, 28, 2);
        const std::uint64_t extra_length = little_endian(header, 30, 2);
        const std::uint64_t comment_length = little_endian(header, 32, 2);
        std::string name;
        if (!read_at(in, offset + 46, name_length, name)) {
            return std::nullopt;
        }
        names.push_back(std::move(name));
        offset += 46 + name_length + extra_length + comment_length;
    }
    return names;
}

}  // namespace korvane_launcher_core

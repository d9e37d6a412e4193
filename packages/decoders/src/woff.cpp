// WOFF 1.0 (W3C Recommendation): a header, a table directory and per-table zlib streams. The
// output is the sfnt the file was made from: offset table, table records, 4-byte aligned tables.
#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "decoders/web_font.hpp"

namespace decoders {
namespace {

constexpr std::size_t kHeaderSize = 44;
// Five 32-bit fields, in the order that Entry lists them.
constexpr std::size_t kEntrySize = 20;

// Reads big-endian values byte by byte, so neither the host's byte order nor the alignment of `p`
// matters.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. Working in 64 bits keeps a length near
// 2^32 from wrapping to 0.
std::uint64_t align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t(3);
}

tl::unexpected<std::string> bad(const char* why) {
    return tl::unexpected(std::string("Invalid WOFF font: ") + why);
}

// The field order matters: decode_woff fills it by position from the directory entry.
struct Entry {
    std::uint32_t tag, offset, comp_length, orig_length, checksum;
};

}  // namespace

// Works in two passes over the directory. The first validates every entry and adds up the output
// size; the second writes records and tables into a buffer of exactly that size, relying on the
// first for its bounds.
tl::expected<std::vector<std::uint8_t>, std::string> decode_woff(std::span<const std::uint8_t> bytes,
                                                                 std::size_t size_limit) {
    const std::uint8_t* in = bytes.data();
    if (bytes.size() < kHeaderSize || std::memcmp(in, "wOFF", 4) != 0) {
        return bad("the header is missing.");
    }
    const std::uint32_t flavor = be32(in + 4);
    const std::uint32_t length = be32(in + 8);
    const std::uint16_t num_tables = be16(in + 12);
    // The match has to be exact, so extra bytes after the font are rejected as well as missing
    // ones.
    if (length != bytes.size()) {
        return bad("its length field does not match the data.");
    }
    // With 10 tables, the header and directory need 44 + 200 = 244 bytes.
    if (num_tables == 0 || kHeaderSize + std::size_t(num_tables) * kEntrySize > bytes.size()) {
        return bad("the table directory is missing or truncated.");
    }
    std::vector<Entry> entries(num_tables);
    // Starts with the 12-byte offset table and one 16-byte record per table.
    std::uint64_t total = 12 + 16 * std::uint64_t(num_tables);
    for (std::size_t i = 0; i < num_tables; ++i) {
        const std::uint8_t* e = in + kHeaderSize + i * kEntrySize;
        Entry entry{be32(e), be32(e + 4), be32(e + 8), be32(e + 12), be32(e + 16)};
        // The sum is taken in 64 bits because two 32-bit values could wrap round and appear to lie
        // inside the file.
        if (std::uint64_t(entry.offset) + entry.comp_length > bytes.size() ||
            entry.comp_length > entry.orig_length) {
            return bad("a table lies outside the file or grows when stored.");
        }
        total += align4(entry.orig_length);
        entries[i] = entry;
    }
    if (total > size_limit) {
        return tl::unexpected(std::string("The font is larger than the decoder limit."));
    }

    // The zero fill also supplies the padding bytes between tables, which nothing writes later.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(total), 0);
    // searchRange and friends follow the OpenType offset table rules.
    std::uint16_t entry_selector = 0;
    // Finds the largest power of two not above the table count. For 10 tables the selector is 3,
    // the search range 128 and the last field 160 - 128 = 32.
    while ((2u << entry_selector) <= num_tables) {
        ++entry_selector;
    }
    const auto search_range = static_cast<std::uint16_t>((1u << entry_selector) * 16);
    put32(out.data(), flavor);
    put16(out.data() + 4, num_tables);
    put16(out.data() + 6, search_range);
    put16(out.data() + 8, entry_selector);
    put16(out.data() + 10, static_cast<std::uint16_t>(num_tables * 16 - search_range));

    // Advances by the same aligned lengths that were summed into `total`, so each table fits in
    // the buffer.
    std::size_t at = 12 + 16 * std::size_t(num_tables);
    for (std::size_t i = 0; i < num_tables; ++i) {
        const Entry& entry = entries[i];
        std::uint8_t* record = out.data() + 12 + 16 * i;
        put32(record, entry.tag);
        put32(record + 4, entry.checksum);
        // The table's position in the rebuilt font, not its offset in the WOFF file.
        put32(record + 8, static_cast<std::uint32_t>(at));
        put32(record + 12, entry.orig_length);
        // Equal lengths mean that the table was stored without compression.
        if (entry.comp_length == entry.orig_length) {
            std::memcpy(out.data() + at, in + entry.offset, entry.orig_length);
        } else {
            // Holds the available room on entry and the number of bytes written afterwards.
            // Comparing it again catches a stream that ends properly but is shorter than the
            // directory says.
            uLongf produced = entry.orig_length;
            if (uncompress(out.data() + at, &produced, in + entry.offset, entry.comp_length) != Z_OK ||
                produced != entry.orig_length) {
                return bad("a table's compressed data is damaged.");
            }
        }
        at += static_cast<std::size_t>(align4(entry.orig_length));
    }
    return out;
}

}  // namespace decoders

// Writes RGBA images as PNG files, so that a person can look at the frames a test rejected. The
// image data goes into stored (uncompressed) deflate blocks, which every PNG reader accepts.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace png_out {

// The inversions at the start and end cancel between calls, so passing an earlier result as crc
// continues the checksum over further bytes.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                // Eight shift steps give the effect of one whole byte, so the loop over the data
                // needs a single lookup per byte.
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Most significant byte first, as PNG wants it: 0x01020304 is appended as 1, 2, 3, 4.
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

inline void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // The length before this point counts the data alone, while the checksum covers type and data,
    // hence the mark after the length. An empty chunk still takes 12 bytes.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

// `rgba` holds rows bottom-up, as GL reads them; the file shows the image the right way up.
inline bool write_rgba(const std::string& path, std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> raw;
    for (std::uint32_t row = 0; row < height; ++row) {
        raw.push_back(0);  // filter: none
        // File row 0 takes the last row of rgba, which must hold width * height * 4 bytes.
        const auto* line = rgba.data() + static_cast<std::size_t>(height - 1 - row) * width * 4;
        raw.insert(raw.end(), line, line + static_cast<std::size_t>(width) * 4);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // The test for pos == 0 lets an empty image still produce one final block; the break below
    // then ends the loop, as pos cannot advance.
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        // A stored block has a 16-bit length, so larger data is split. A 16 by 16 image needs 16 *
        // 65 = 1040 bytes and fits into one block.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        // Low byte first, unlike put32, and followed by the complement of the length.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (n == 0) {
            break;
        }
    }
    // The closing Adler-32 checksum runs over the raw rows, not over the block headers. The
    // modulus keeps both sums within 16 bits, so they pack into one word.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // False when the file could not be opened or the write failed.
    return static_cast<bool>(stream);
}

}  // namespace png_out

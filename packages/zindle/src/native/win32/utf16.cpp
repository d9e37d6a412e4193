/*
 * Converts text between UTF-8 and UTF-16 by way of single code points. Going to UTF-16,
 * decode_utf8 supplies the code points and those above U+FFFF are split into surrogate pairs;
 * going back, pairs are joined first and append_utf8 writes the bytes.
 */
#include "utf16.hpp"

#include <cstdint>

#include "text_codec.hpp"

namespace zindle::win32 {

namespace {

// The number of bytes follows from the size of `c`: U+20AC falls in the three-byte range and gives
// E2 82 AC.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring to_utf16(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (const std::uint32_t c : decode_utf8(utf8)) {
        // U+1F600 less 0x10000 is 0xF600: its upper bits give 0xD83D, its low ten bits 0xDE00.
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::string from_utf16(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const std::uint32_t unit = static_cast<std::uint16_t>(utf16[i]);
        // A high surrogate in the last position has no partner to read, so it drops to the
        // replacement below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(utf16[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // The low half is used up as well.
                ++i;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

}  // namespace zindle::win32

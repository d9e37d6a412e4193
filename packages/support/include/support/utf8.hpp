// UTF-8: appending a code point, the well-formedness check, the lossy decode of the Encoding
// standard, and UTF-16 (Windows' wide strings) both ways, for every package that turns outside bytes
// into text or hands text to the Windows API.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

bool is_valid_utf8(std::string_view bytes);

// The code point of the well-formed sequence starting at `at` (`at` < size), with its length in
// `length`; nothing where none starts there, `length` then covering the maximal invalid subpart.
std::optional<char32_t> decode_utf8_at(std::string_view bytes, std::size_t at, std::size_t& length);

// Decodes `bytes` as UTF-8 the way the Encoding standard does, each maximal invalid subpart becoming
// U+FFFD, and returns the result as UTF-8. A leading byte order mark is kept, never stripped.
std::string utf8_with_replacement(std::string_view bytes);
// UTF-16 text (Windows' wide strings, its paths among them) as UTF-8, each unpaired surrogate
// becoming U+FFFD.
std::string utf8_with_replacement(std::wstring_view utf16);
// The same text as UTF-8, or nothing when it holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16(std::wstring_view utf16);
// UTF-8 as UTF-16 in 16-bit units, each maximal invalid subpart becoming U+FFFD as above.
std::wstring utf16_with_replacement(std::string_view utf8);

// The caller passes a scalar value (not a surrogate, at most U+10FFFF).
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace support

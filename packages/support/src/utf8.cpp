#include "support/utf8.hpp"

#include <cstddef>

namespace support {

namespace {

// Length of the well-formed sequence at `at`, or 0 when the bytes there do not begin one; then
// `invalid_length` is the length of the maximal invalid subpart there (at least 1).
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& invalid_length) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    invalid_length = 1;
    if (lead <= 0x7F) {
        return 1;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t seen = 0; seen < needed; ++seen) {
        const std::size_t index = at + 1 + seen;
        if (index >= bytes.size()) {
            return 0;
        }
        const auto byte = static_cast<unsigned char>(bytes[index]);
        if (byte < lower || byte > upper) {
            return 0;
        }
        lower = 0x80;
        upper = 0xBF;
        invalid_length = seen + 2;
    }
    return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    std::size_t invalid = 0;
    while (at < bytes.size()) {
        const std::size_t length = sequence_length(bytes, at, invalid);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string utf8_with_replacement(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    std::size_t invalid = 0;
    while (at < bytes.size()) {
        const std::size_t length = sequence_length(bytes, at, invalid);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at += invalid;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

namespace {

// An unpaired surrogate becomes U+FFFD, or with `strict` ends the conversion with false.
bool append_utf16(std::string& out, std::wstring_view utf16, bool strict) {
    out.reserve(out.size() + utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = static_cast<char32_t>(utf16[i]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(utf16[++i]) - 0xDC00);
        } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) {
            if (strict) {
                return false;
            }
            unit = 0xFFFD;
        }
        append_utf8(out, unit);
    }
    return true;
}

}  // namespace

std::string utf8_with_replacement(std::wstring_view utf16) {
    std::string out;
    append_utf16(out, utf16, false);
    return out;
}

std::optional<std::string> utf8_from_utf16(std::wstring_view utf16) {
    std::string out;
    if (!append_utf16(out, utf16, true)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace support

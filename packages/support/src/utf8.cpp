/*
 * Validates, decodes and repairs UTF-8, and converts it to and from UTF-16. The narrow side rests
 * on one scanner, sequence_length, which either measures a well-formed sequence or says how many
 * bytes to skip; the check, the decoder and the replacing conversions advance by its answer. The
 * wide side rests on append_utf16, whose strict flag chooses between refusing and replacing.
 */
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
    // These bounds hold for the second byte alone. Narrowing them after E0, ED, F0 and F4 shuts
    // out overlong forms, surrogates and values past U+10FFFF.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // C0 and C1 could only begin overlong forms, so they end in the last branch along with stray
    // continuation bytes.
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
        // Counts the lead and the bytes accepted so far: E2 82 at the end of the input leaves 2,
        // so the two bytes are replaced once.
        invalid_length = seen + 2;
    }
    return needed + 1;
}

// Calls `sequence(text)` with each well-formed sequence of `bytes` and `replaced()` for each maximal
// invalid subpart, in order.
template <typename Sequence, typename Replaced>
void each_sequence(std::string_view bytes, Sequence sequence, Replaced replaced) {
    std::size_t at = 0;
    std::size_t invalid = 0;
    while (at < bytes.size()) {
        const std::size_t length = sequence_length(bytes, at, invalid);
        if (length == 0) {
            replaced();
            // At least 1, so the loop advances; the byte that broke the sequence is scanned again
            // as a possible lead.
            at += invalid;
        } else {
            sequence(bytes.substr(at, length));
            at += length;
        }
    }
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

std::optional<char32_t> decode_utf8_at(std::string_view bytes, std::size_t at, std::size_t& length) {
    std::size_t invalid = 0;
    length = sequence_length(bytes, at, invalid);
    if (length == 0) {
        length = invalid;
        return std::nullopt;
    }
    // The lead's payload bits, then six from each continuation byte.
    constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // The mask is picked by sequence length. For C3 A9 it leaves 3, and the loop gives (3 << 6) |
    // 0x29 = 0xE9.
    char32_t cp = static_cast<unsigned char>(bytes[at]) & lead_mask[length];
    for (const char byte : bytes.substr(at + 1, length - 1)) {
        cp = (cp << 6) | (static_cast<unsigned char>(byte) & 0x3F);
    }
    return cp;
}

std::string utf8_with_replacement(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    each_sequence(
        bytes, [&](std::string_view sequence) { out.append(sequence); }, [&] { out += "\xEF\xBF\xBD"; });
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
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The increment consumes the
            // low half, which would otherwise be met again as unpaired.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(utf16[++i]) - 0xDC00);
        } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) {
            if (strict) {
                // The text converted so far stays in `out`; utf8_from_utf16 discards it.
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

std::wstring utf16_with_replacement(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    each_sequence(
        utf8,
        [&](std::string_view sequence) {
            std::size_t length = 0;
            // each_sequence passes only well-formed sequences here, so the optional holds a value.
            const char32_t cp = *decode_utf8_at(sequence, 0, length);
            if (cp >= 0x10000) {
                // U+1F600 less 0x10000 is 0xF600: the top ten bits, 0x3D, give D83D and the low
                // ten, 0x200, give DE00.
                out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
                out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                out += static_cast<wchar_t>(cp);
            }
        },
        [&] { out += static_cast<wchar_t>(0xFFFD); });
    return out;
}

}  // namespace support

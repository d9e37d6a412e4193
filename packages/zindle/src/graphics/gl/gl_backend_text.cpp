/*
 * Checks and repairs UTF-8 text one sequence at a time. Both public functions walk the text by
 * asking one helper for the length of the sequence at the current byte, where 0 means invalid. The
 * check stops at the first 0, while the lossy copy writes a replacement character and goes on.
 */
#include "graphics/gl/gl_backend_text.hpp"

#include <cstddef>
#include <cstdint>

namespace zindle::gl_text {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    // The cast to unsigned matters where char is signed: a byte such as 0xE2 would be negative and
    // pass the ASCII test below.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 decodes to
    // 0xD800, a surrogate, and is refused too, while E2 82 AC gives 0x20AC and passes.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Skipping a single byte lets decoding pick up again at the next valid lead, so E2 82
            // 41 becomes two replacement characters followed by the letter A.
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace zindle::gl_text

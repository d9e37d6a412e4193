/*
 * Decodes UTF-8 one lead byte at a time and converts to and from Latin-1, whose byte values equal
 * the first 256 code points. The way to Latin-1 runs through the decoder, so malformed bytes come
 * out as '?'.
 */
#include "text_codec.hpp"

#include "support/utf8.hpp"

namespace zindle {

std::vector<std::uint32_t> decode_utf8(std::string_view utf8) {
    std::vector<std::uint32_t> out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        std::uint32_t code = length == 1   ? lead
                             : length == 2 ? lead & 0x1F
                             : length == 3 ? lead & 0x0F
                                           : lead & 0x07;
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // view is never read past it.
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto cont = static_cast<unsigned char>(utf8[i + k]);
            valid = (cont & 0xC0) == 0x80;
            code = (code << 6) | (cont & 0x3F);
        }
        // Indexed by length to reject overlong forms: C0 80 decodes to 0, below the 0x80 minimum.
        constexpr std::uint32_t min_for_length[] = {0, 0, 0x80, 0x800, 0x10000};
        valid =
            valid && code >= min_for_length[length] && code < 0x110000 && (code < 0xD800 || code > 0xDFFF);
        out.push_back(valid ? code : 0xFFFD);
        // A failure skips only the lead, so E2 82 41 gives U+FFFD twice and then 'A'.
        i += valid ? length : 1;
    }
    return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        // The unsigned step stops bytes from 0x80 up from sign-extending where char is signed.
        support::append_utf8(out, static_cast<char32_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string utf8_to_latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const std::uint32_t c : decode_utf8(utf8)) {
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

}  // namespace zindle

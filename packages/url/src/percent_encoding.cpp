/*
 * Percent-encodes and decodes raw bytes. Encoding asks for each byte whether it belongs to the
 * chosen set and, if so, writes '%' and two upper-case hex digits; percent_encode only gives
 * percent_encode_append a fresh string to fill. Decoding knows no sets and copies malformed
 * escapes through unchanged. UTF-8 is not checked on either path, so a multi-byte character is
 * escaped byte by byte.
 */
#include "url/percent_encoding.hpp"

#include <string_view>

namespace url {

namespace {

bool in_any(unsigned char byte, std::string_view extra) {
    return extra.find(static_cast<char>(byte)) != extra.npos;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
    // Controls, DEL and the bytes of non-ASCII characters are in every set, so the lists below
    // name printable ASCII alone.
    if (byte < 0x20 || byte > 0x7E) {
        return true;
    }
    switch (set) {
        case PercentEncodeSet::C0Control:
            return false;
        case PercentEncodeSet::Fragment:
            return in_any(byte, " \"<>`");
        case PercentEncodeSet::Query:
            return in_any(byte, " \"#<>");
        case PercentEncodeSet::SpecialQuery:
            return in_any(byte, " \"#<>'");
        case PercentEncodeSet::Path:
            return in_any(byte, " \"#<>?`{}");
        case PercentEncodeSet::Userinfo:
            return in_any(byte, " \"#<>?`{}/:;=@[\\]^|");
        case PercentEncodeSet::Component:
            return in_any(byte, " \"#<>?`{}/:;=@[\\]^|$%&+,");
        case PercentEncodeSet::FormUrlencoded:
            return in_any(byte, " \"#<>?`{}/:;=@[\\]^|$%&+,!'()~");
    }
    return true;
}

void percent_encode_append(std::string& out, std::string_view input, PercentEncodeSet set,
                           bool space_as_plus) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        // Tested before the set, since a set that lists the space would give "%20" instead.
        if (space_as_plus && byte == ' ') {
            out += '+';
        } else if (in_percent_encode_set(byte, set)) {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

std::string percent_encode(std::string_view input, PercentEncodeSet set, bool space_as_plus) {
    std::string out;
    out.reserve(input.size());
    percent_encode_append(out, input, set, space_as_plus);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input: for "%41" 0 + 2 < 3 holds and 4 * 16 + 1 = 65
        // gives 'A', while "%4" is copied as it stands.
        if (input[i] == '%' && i + 2 < input.size()) {
            const int high = hex_value(input[i + 1]);
            const int low = hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += input[i];
    }
    return out;
}

}  // namespace url

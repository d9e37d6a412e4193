/*
 * Turns HTML character references into UTF-8 and escapes plain text for use in markup. Decoding is
 * one pass from left to right: an ampersand leads either to the numeric branch or to a
 * longest-match search in a constant table, and one that starts no reference is copied as it is.
 * Decoded output is not scanned again, so text that was escaped twice loses one level per call.
 * Both escape functions share one routine and differ by a flag.
 */
#include "decoders/html_entities.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "support/utf8.hpp"

namespace decoders {

namespace {

// The decoder skips exactly `name.size()` characters after the ampersand, so a closing semicolon
// is consumed only when it is part of `name`.
struct NamedRef {
    std::string_view name;   // without the leading "&"
    std::string_view value;  // UTF-8
};

// Has to be sorted by `name` in byte order, because longest_named_match searches it with
// lower_bound.
constexpr NamedRef kNamedRefs[] = {
#include "named_char_refs.inc"
};

// Computed at compile time; it bounds how many characters after an ampersand are tried as a name.
constexpr std::size_t kLongestName = [] {
    std::size_t longest = 0;
    for (const auto& ref : kNamedRefs) {
        longest = std::max(longest, ref.name.size());
    }
    return longest;
}();

// The code points that references in 0x80..0x9F stand for (windows-1252), 0 where none.
constexpr std::array<std::uint32_t, 32> kC1Replacements = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Zero, surrogates and values above 0x10FFFF become U+FFFD. In the range 0x80 to 0x9F, 0x80
// becomes 0x20AC, while 0x81 has a 0 entry and passes through unchanged.
std::uint32_t fix_numeric(std::uint64_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0xFFFD;
    }
    if (value >= 0x80 && value <= 0x9F && kC1Replacements[value - 0x80] != 0) {
        return kC1Replacements[value - 0x80];
    }
    return static_cast<std::uint32_t>(value);
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that is_hex accepted. Setting bit 0x20 lowers a letter, so 'B' and 'b' both
// give 11.
int hex_value(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The longest table name that `text` starts with.
const NamedRef* longest_named_match(std::string_view text) {
    const NamedRef* best = nullptr;
    std::size_t limit = std::min(text.size(), kLongestName);
    // Each longer match replaces `best`. If the table holds "not" and "notin;", the text "notit"
    // matches at "not", goes on through "noti", stops at "notit" and yields "not".
    for (std::size_t len = 1; len <= limit; ++len) {
        std::string_view candidate = text.substr(0, len);
        // Names sharing a prefix stand together in the sorted table, and lower_bound finds the
        // first of them. If that entry does not start with the candidate, no entry does.
        auto it = std::lower_bound(std::begin(kNamedRefs), std::end(kNamedRefs), candidate,
                                   [](const NamedRef& ref, std::string_view key) { return ref.name < key; });
        if (it == std::end(kNamedRefs) || !it->name.starts_with(candidate)) {
            break;  // no name continues this prefix
        }
        if (it->name == candidate) {
            best = &*it;
        }
    }
    return best;
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        std::string_view rest = text.substr(i + 1);
        if (!rest.empty() && rest[0] == '#') {
            bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            std::size_t start = hex ? 2 : 1;
            std::size_t j = start;
            std::uint64_t value = 0;
            // Clamping at each step keeps `value` at or below 0x110000, so the next multiplication
            // cannot overflow and a long run of digits cannot wrap round to a valid code point.
            while (j < rest.size() && (hex ? is_hex(rest[j]) : (rest[j] >= '0' && rest[j] <= '9'))) {
                value = value * (hex ? 16 : 10) +
                        static_cast<std::uint64_t>(hex ? hex_value(rest[j]) : rest[j] - '0');
                value =
                    std::min<std::uint64_t>(value, 0x110000);  // saturate: anything larger is invalid anyway
                ++j;
            }
            if (j == start) {
                out += '&';  // "&#" without digits is left as it stands
                ++i;
                continue;
            }
            // The semicolon is optional and is consumed only if present.
            if (j < rest.size() && rest[j] == ';') {
                ++j;
            }
            support::append_utf8(out, fix_numeric(value));
            // `j` counts from just after the ampersand. For "&#65;" it ends at 4, so `i` moves on
            // by 5.
            i += 1 + j;
            continue;
        }
        if (const NamedRef* ref = longest_named_match(rest)) {
            out += ref->value;
            i += 1 + ref->name.size();
            continue;
        }
        out += '&';
        ++i;
    }
    return out;
}

namespace {
// Angle brackets are escaped only in text and double quotes only in attributes. Single quotes pass
// through, so an escaped attribute value belongs between double quotes.
std::string escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out += "&nbsp;";
            // A no-break space is two bytes in UTF-8, C2 A0; this skips the second.
            ++i;
        } else if (!attribute && c == '<') {
            out += "&lt;";
        } else if (!attribute && c == '>') {
            out += "&gt;";
        } else if (attribute && c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}
}  // namespace

std::string escape_html_text(std::string_view text) {
    return escape(text, false);
}
std::string escape_html_attribute(std::string_view text) {
    return escape(text, true);
}

}  // namespace decoders

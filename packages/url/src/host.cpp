/*
 * Turns the host text of a URL into a Host record and writes such a record back as text.
 * parse_host picks the route: a leading bracket means IPv6, the is_opaque flag means an opaque
 * host, and anything else is percent-decoded, passed through IDNA, checked for forbidden bytes and
 * only then tested for being an IPv4 address. The helpers for each form return nothing on failure,
 * which parse_host turns into a ParseError. It never produces Kind::Empty itself.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host_parser.hpp"
#include "idna.hpp"
#include "support/utf8.hpp"
#include "url/percent_encoding.hpp"

namespace url {

namespace {

bool is_forbidden_host_byte(unsigned char c) {
    switch (c) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Applied to text that is already percent-decoded, so a percent sign found here is literal:
// "a%2541" decodes to "a%41" and is refused.
bool is_forbidden_domain_byte(unsigned char c) {
    return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (is_digit(c)) {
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

// One dotted part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x" prefix).
// Values saturate just above 2^32 so that an oversized part is still recognised as a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        radix = 16;
        input.remove_prefix(2);
    } else if (input.size() >= 2 && input[0] == '0') {
        radix = 8;
        input.remove_prefix(1);
    }
    // Only a bare "0x" is empty by now, and it counts as zero.
    if (input.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (const char c : input) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) {
            return std::nullopt;
        }
        // The cap also keeps the arithmetic in range: 2^33 * 16 + 15 fits in 64 bits, however many
        // digits follow.
        value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(digit), std::uint64_t{1} << 33);
    }
    return value;
}

// Yields at least one part, even for empty input, so callers may use back() unchecked. A trailing
// dot gives an empty last part.
std::vector<std::string_view> split_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        if (dot == input.npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// Decides whether a domain must be read as IPv4. One trailing dot is ignored, so "1.2.3.4."
// counts, while "1.2.3.4.." still ends in an empty part and does not.
bool ends_in_a_number(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, the last filling all bytes the others leave. "127.1" gives the parts
// 127 and 1, and 1 + (127 << 24) is 127.0.0.1.
std::optional<Host> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // With n parts the last one spans 5 - n bytes: it must be below 2^32 when alone and below 256
    // when fourth. A part saturated at 2^33 fails even the widest limit.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return std::nullopt;
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    Host host;
    host.kind = Host::Kind::Ipv4;
    host.ipv4 = static_cast<std::uint32_t>(address);
    return host;
}

// Takes the text between the brackets. piece is the index of the next 16-bit group to fill, and
// compress the index just after the one group that "::" takes up. Groups read after "::" are
// stored from there on and moved to the end once their number is known.
std::optional<Host> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // The cast keeps byte 0xFF apart from the -1 that marks the end of the text.
    const auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };

    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return std::nullopt;
        }
        p += 2;
        ++piece;
        compress = piece;
    }
    while (at(p) != -1) {
        if (piece == 8) {
            return std::nullopt;
        }
        // After a group, a colon here is the second of a pair, the first having been consumed with
        // that group. A second "::" is refused because the zeros could not be shared out between
        // the two.
        if (at(p) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) {
                return std::nullopt;
            }
            // The digits were read as hex but begin a dotted decimal tail, so go back and read
            // them again. The tail fills two groups, hence the highest start index of 6.
            p -= length;
            if (piece > 6) {
                return std::nullopt;
            }
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) {
                    return std::nullopt;
                }
                while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
                    const unsigned number = static_cast<unsigned>(at(p) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading zero, as in "01", is refused and not read as
                        // octal.
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    ++p;
                }
                // Two decimal numbers share a group: 192 then 168 gives 192 * 256 + 168 = 0xC0A8.
                // The index moves on after the second and fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) {
                return std::nullopt;
            }
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the groups after "::" to the end, last one first, swapping zeros into their
        // places. "1::2:3" is stored at indexes 0, 2 and 3 with compress 2, so the 3 goes to index
        // 7 and the 2 to index 6.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    Host host;
    host.kind = Host::Kind::Ipv6;
    host.ipv6 = address;
    return host;
}

std::optional<Host> parse_opaque_host(std::string_view input) {
    for (const char c : input) {
        if (is_forbidden_host_byte(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    Host host;
    host.kind = Host::Kind::Opaque;
    // This set leaves the percent sign alone, so escapes already in the input are not encoded
    // twice.
    host.name = percent_encode(input, PercentEncodeSet::C0Control);
    return host;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::size_t best_start = 8;
    // Starting at 1 with a strict comparison leaves a lone zero group as "0" and lets the earlier
    // of two equal runs win.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    std::string out;
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (i == best_start) {
            // Past index 0 the previous group has already written one colon, so a single further
            // one completes the "::".
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        out += fmt::format("{:x}", address[i]);
        if (i != 7) {
            out += ':';
        }
    }
    return out;
}

}  // namespace

tl::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        std::optional<Host> address;
        if (input.back() == ']' && input.size() >= 2) {
            address = parse_ipv6(input.substr(1, input.size() - 2));
        }
        if (!address) {
            return tl::unexpected(ParseError::InvalidIpv6);
        }
        return std::move(*address);
    }
    if (is_opaque) {
        std::optional<Host> opaque = parse_opaque_host(input);
        if (!opaque) {
            return tl::unexpected(ParseError::ForbiddenHostCodePoint);
        }
        return std::move(*opaque);
    }
    // Decoding comes first so that escaped text is treated like plain text: "%3127.1" becomes
    // "127.1" and ends up as an IPv4 address. The decoded bytes may be invalid UTF-8, which is
    // replaced before IDNA sees them.
    const std::string domain = support::utf8_with_replacement(percent_decode(input));
    std::optional<std::string> ascii = domain_to_ascii(domain);
    if (!ascii) {
        return tl::unexpected(ParseError::InvalidDomain);
    }
    // Must follow decoding, which can bring in a delimiter: "a%2Fb" arrives here as "a/b".
    for (const char c : *ascii) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
            return tl::unexpected(ParseError::ForbiddenDomainCodePoint);
        }
    }
    if (ends_in_a_number(*ascii)) {
        std::optional<Host> address = parse_ipv4(*ascii);
        if (!address) {
            return tl::unexpected(ParseError::InvalidIpv4);
        }
        return std::move(*address);
    }
    Host host;
    host.kind = Host::Kind::Domain;
    host.name = std::move(*ascii);
    return host;
}

std::string serialize_host(const Host& host) {
    switch (host.kind) {
        case Host::Kind::Ipv4:
            return fmt::format("{}.{}.{}.{}", host.ipv4 >> 24, (host.ipv4 >> 16) & 0xFF,
                               (host.ipv4 >> 8) & 0xFF, host.ipv4 & 0xFF);
        case Host::Kind::Ipv6: {
            // Built by appending: GCC 12 at -O3 raises a false -Wrestrict on "[" + a temporary.
            std::string text = "[";
            text += serialize_ipv6(host.ipv6);
            text += ']';
            return text;
        }
        case Host::Kind::Domain:
        case Host::Kind::Opaque:
            return host.name;
        case Host::Kind::Empty:
            return {};
    }
    return {};
}

}  // namespace url

/*
 * Pulls values out of JSON text one at a time, using a single byte position that moves forward and
 * is never put back. Callers peek at the next value's kind and then call the matching read;
 * containers are walked by repeated next_key or next_element calls, which share the nesting depth
 * and the first-member flag with the begin calls. Failures come back as text carrying the current
 * position, and since the position is not restored, a parse cannot resume after one. The free
 * functions at the end add range and kind checks for single fields, and quote goes the other way,
 * from text to JSON.
 */
#include "json_reader.hpp"

#include <charconv>

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace korvane_launcher_core::json {

namespace {

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

Error Reader::error(std::string_view message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < pos_ && i < input_.size(); ++i) {
        if (input_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format("{} at line {} column {}", message, line, pos_ - line_start);
}

void Reader::skip_white_space() {
    while (!at_end() && is_white_space(current())) {
        ++pos_;
    }
}

Result<Kind> Reader::peek() {
    skip_white_space();
    if (at_end()) {
        return tl::unexpected(error("EOF while parsing a value"));
    }
    // The first byte alone settles the kind, so a value reported as True may still turn out to be
    // misspelled; the matching read finds that out.
    switch (current()) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
            return Kind::True;
        case 'f':
            return Kind::False;
        case 'n':
            return Kind::Null;
        default:
            if (current() == '-' || is_digit(current())) {
                return Kind::Number;
            }
            // Stepping over the bad byte makes the reported column point at it rather than at the
            // byte before.
            ++pos_;
            return tl::unexpected(error("expected value"));
    }
}

// Expects pos_ just past the "u". Each digit shifts the earlier ones up four bits, so "00e9" gives
// 0xE9. Digits of either case are accepted.
Result<std::uint32_t> Reader::read_hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end()) {
            return tl::unexpected(error("EOF while parsing a string"));
        }
        char c = current();
        ++pos_;
        value <<= 4;
        if (is_digit(c)) {
            value |= static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return tl::unexpected(error("invalid escape"));
        }
    }
    return value;
}

// Returns the decoded text without its quotes. Bytes from 0x80 up are copied as they stand, with
// no check that they form valid UTF-8.
Result<std::string> Reader::read_string() {
    skip_white_space();
    if (at_end() || current() != '"') {
        return tl::unexpected(error("expected a string"));
    }
    ++pos_;
    std::string out;
    for (;;) {
        if (at_end()) {
            return tl::unexpected(error("EOF while parsing a string"));
        }
        char c = current();
        ++pos_;
        if (c == '"') {
            return out;
        }
        // The cast matters where char is signed: without it, bytes from 0x80 up would be negative
        // and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            return tl::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at_end()) {
            return tl::unexpected(error("EOF while parsing a string"));
        }
        char escape = current();
        ++pos_;
        switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto unit = read_hex4();
                if (!unit) {
                    return tl::unexpected(unit.error());
                }
                std::uint32_t code_point = *unit;
                // The second half of a surrogate pair has no meaning without a first half before
                // it, so it is refused here.
                if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
                    return tl::unexpected(error("lone leading surrogate in hex escape"));
                }
                if (code_point >= 0xD800 && code_point <= 0xDBFF) {
                    // substr copes with fewer than two bytes left: it returns a shorter view,
                    // which cannot equal the two-byte prefix. The min below keeps pos_ from
                    // passing the end in that case.
                    if (input_.substr(pos_, 2) != "\\u") {
                        pos_ = std::min(pos_ + 1, input_.size());
                        return tl::unexpected(error("unexpected end of hex escape"));
                    }
                    pos_ += 2;
                    auto low = read_hex4();
                    if (!low) {
                        return tl::unexpected(low.error());
                    }
                    if (*low < 0xDC00 || *low > 0xDFFF) {
                        return tl::unexpected(error("lone leading surrogate in hex escape"));
                    }
                    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
                }
                support::append_utf8(out, code_point);
                break;
            }
            default:
                return tl::unexpected(error("invalid escape"));
        }
    }
}

// Returns a view into the input, not a copy, so it lasts only as long as the caller's buffer.
// Reading stops at the first byte that cannot continue the number: "12x" gives "12" and leaves the
// x for the next call to judge.
Result<std::string_view> Reader::read_number() {
    skip_white_space();
    std::size_t start = pos_;
    // Consumes a run of digits and returns its length, so a zero tells the caller that a required
    // digit is missing.
    auto digits = [&] {
        std::size_t before = pos_;
        while (!at_end() && is_digit(current())) {
            ++pos_;
        }
        return pos_ - before;
    };
    if (!at_end() && current() == '-') {
        ++pos_;
    }
    if (at_end()) {
        return tl::unexpected(error("EOF while parsing a value"));
    }
    if (current() == '0') {
        ++pos_;
        // A leading zero must stand alone before any fraction or exponent: "0" and "0.5" pass,
        // "01" does not.
        if (!at_end() && is_digit(current())) {
            ++pos_;
            return tl::unexpected(error("invalid number"));
        }
    } else if (digits() == 0) {
        ++pos_;
        return tl::unexpected(error("invalid number"));
    }
    if (!at_end() && current() == '.') {
        ++pos_;
        if (digits() == 0) {
            // The text may end right after the point, as in "1.", so the step over the offending
            // byte is capped at the input's end.
            pos_ = std::min(pos_ + 1, input_.size());
            return tl::unexpected(error("invalid number"));
        }
    }
    if (!at_end() && (current() == 'e' || current() == 'E')) {
        ++pos_;
        if (!at_end() && (current() == '+' || current() == '-')) {
            ++pos_;
        }
        if (digits() == 0) {
            pos_ = std::min(pos_ + 1, input_.size());
            return tl::unexpected(error("invalid number"));
        }
    }
    return input_.substr(start, pos_ - start);
}

// Checks only the letters of the word. In "truex" the x is left over, and fails at whatever the
// caller asks for next.
Result<void> Reader::expect_literal(std::string_view word) {
    for (char expected : word) {
        if (at_end()) {
            return tl::unexpected(error("EOF while parsing a value"));
        }
        char c = current();
        ++pos_;
        if (c != expected) {
            return tl::unexpected(error("expected ident"));
        }
    }
    return {};
}

Result<void> Reader::read_literal() {
    auto kind = peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    switch (*kind) {
        case Kind::True:
            return expect_literal("true");
        case Kind::False:
            return expect_literal("false");
        case Kind::Null:
            return expect_literal("null");
        default:
            return tl::unexpected(error("expected ident"));
    }
}

// Shared by both begin calls, which have already checked the opening bracket. The depth is raised
// before the comparison, so 127 open containers are accepted and the 128th is refused. The closing
// branches of next_key and next_element lower it again.
Result<void> Reader::enter() {
    ++pos_;
    if (++depth_ >= depth_limit) {
        return tl::unexpected(error("recursion limit exceeded"));
    }
    // One flag serves all nesting levels: the first next_key or next_element call clears it, so by
    // the time an inner container closes it is false again and the outer one expects a comma.
    first_member_ = true;
    return {};
}

Result<void> Reader::begin_object() {
    skip_white_space();
    if (at_end() || current() != '{') {
        return tl::unexpected(error("expected `{`"));
    }
    return enter();
}

Result<void> Reader::begin_array() {
    skip_white_space();
    if (at_end() || current() != '[') {
        return tl::unexpected(error("expected `[`"));
    }
    return enter();
}

Result<std::optional<std::string>> Reader::next_key() {
    bool first = std::exchange(first_member_, false);
    skip_white_space();
    if (at_end()) {
        return tl::unexpected(error("EOF while parsing an object"));
    }
    // Tested before the comma, so both an empty object and the end of a filled one leave here. A
    // brace that follows a comma is caught separately below.
    if (current() == '}') {
        ++pos_;
        --depth_;
        return std::optional<std::string>();
    }
    if (!first) {
        if (current() != ',') {
            ++pos_;
            return tl::unexpected(error("expected `,` or `}`"));
        }
        ++pos_;
        skip_white_space();
        if (at_end()) {
            return tl::unexpected(error("EOF while parsing a value"));
        }
        if (current() == '}') {
            ++pos_;
            return tl::unexpected(error("trailing comma"));
        }
    }
    if (current() != '"') {
        ++pos_;
        return tl::unexpected(error("key must be a string"));
    }
    auto key = read_string();
    if (!key) {
        return tl::unexpected(key.error());
    }
    skip_white_space();
    if (at_end()) {
        return tl::unexpected(error("EOF while parsing an object"));
    }
    if (current() != ':') {
        ++pos_;
        return tl::unexpected(error("expected `:`"));
    }
    // Leaves the reader just before the value, which the caller must consume; otherwise the next
    // call finds that value where it expects a comma or brace.
    ++pos_;
    return std::optional<std::string>(std::move(*key));
}

Result<bool> Reader::next_element() {
    bool first = std::exchange(first_member_, false);
    skip_white_space();
    if (at_end()) {
        return tl::unexpected(error("EOF while parsing a list"));
    }
    if (current() == ']') {
        ++pos_;
        --depth_;
        return false;
    }
    if (!first) {
        if (current() != ',') {
            ++pos_;
            return tl::unexpected(error("expected `,` or `]`"));
        }
        ++pos_;
        skip_white_space();
        // Reaching the end after a comma is not reported here: for "[1," this returns true and the
        // read of the element then fails.
        if (!at_end() && current() == ']') {
            ++pos_;
            return tl::unexpected(error("trailing comma"));
        }
    }
    return true;
}

// Skipped values go through the same reads as wanted ones, so bad escapes or malformed numbers in
// ignored fields still fail the parse. Recursion is bounded because every nested container passes
// through enter.
Result<void> Reader::skip_value() {
    auto kind = peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    switch (*kind) {
        case Kind::String:
            // map drops the value but keeps an error.
            return read_string().map([](auto&&) {});
        case Kind::Number:
            return read_number().map([](auto&&) {});
        case Kind::True:
        case Kind::False:
        case Kind::Null:
            return read_literal();
        case Kind::Object: {
            if (auto begun = begin_object(); !begun) {
                return begun;
            }
            for (;;) {
                auto key = next_key();
                if (!key) {
                    return tl::unexpected(key.error());
                }
                if (!*key) {
                    return {};
                }
                if (auto skipped = skip_value(); !skipped) {
                    return skipped;
                }
            }
        }
        case Kind::Array: {
            if (auto begun = begin_array(); !begun) {
                return begun;
            }
            for (;;) {
                auto more = next_element();
                if (!more) {
                    return tl::unexpected(more.error());
                }
                if (!*more) {
                    return {};
                }
                if (auto skipped = skip_value(); !skipped) {
                    return skipped;
                }
            }
        }
    }
    return {};
}

Result<std::string> Reader::describe_value() {
    auto kind = peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    switch (*kind) {
        case Kind::String:
            return read_string().map([](const std::string& text) {
                std::string quoted = "string \"";
                for (char c : text) {
                    if (c == '"' || c == '\\') {
                        quoted += '\\';
                    }
                    quoted += c;
                }
                return quoted + "\"";
            });
        case Kind::Number:
            return read_number().map([](std::string_view text) {
                // Judged by spelling, not by value: "1e3" and "1.0" both count as floating point.
                bool fraction = text.find_first_of(".eE") != std::string_view::npos;
                return fmt::format("{} `{}`", fraction ? "floating point" : "integer", text);
            });
        case Kind::True:
        case Kind::False: {
            bool value = *kind == Kind::True;
            return read_literal().map([value] { return fmt::format("boolean `{}`", value); });
        }
        case Kind::Null:
            return read_literal().map([] { return std::string("null"); });
        case Kind::Array:
            // Only the bracket is consumed, and the depth is left alone, so this suits building an
            // error message and not reading on.
            ++pos_;
            return std::string("sequence");
        case Kind::Object:
            ++pos_;
            return std::string("map");
    }
    return std::string();
}

Result<void> Reader::finish() {
    skip_white_space();
    if (!at_end()) {
        ++pos_;
        return tl::unexpected(error("trailing characters"));
    }
    return {};
}

Error invalid_type(Reader& reader, std::string_view expected) {
    auto found = reader.describe_value();
    if (!found) {
        return found.error();
    }
    return reader.error(fmt::format("invalid type: {}, expected {}", *found, expected));
}

// max is inclusive. The number is consumed before its range is checked, so a range error points at
// its last digit.
Result<std::uint64_t> read_unsigned(Reader& reader, std::uint64_t max, std::string_view expected) {
    auto kind = reader.peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    if (*kind != Kind::Number) {
        return tl::unexpected(invalid_type(reader, expected));
    }
    auto text = reader.read_number();
    if (!text) {
        return tl::unexpected(text.error());
    }
    if (text->find_first_of(".eE") != std::string_view::npos) {
        return tl::unexpected(
            reader.error(fmt::format("invalid type: floating point `{}`, expected {}", *text, expected)));
    }
    // from_chars accepts no minus sign for unsigned types, so negative zero, which is valid JSON,
    // is handled before it.
    if (*text == "-0") {
        return 0;
    }
    std::uint64_t value = 0;
    auto [end, status] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Covers negatives, numbers too large for 64 bits and those above max: with a max of 255, 255
    // passes while 256 and -5 are refused.
    if (text->front() == '-' || status != std::errc() || end != text->data() + text->size() || value > max) {
        return tl::unexpected(
            reader.error(fmt::format("invalid value: integer `{}`, expected {}", *text, expected)));
    }
    return value;
}

Result<std::string> read_string_field(Reader& reader) {
    auto kind = reader.peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    if (*kind != Kind::String) {
        return tl::unexpected(invalid_type(reader, "a string"));
    }
    return reader.read_string();
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace korvane_launcher_core::json

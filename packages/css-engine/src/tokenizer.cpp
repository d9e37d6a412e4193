// CSS tokenizer working on UTF-8 bytes: every byte >= 0x80 belongs to a non-ASCII code point,
// which CSS treats as a name code point, so multibyte sequences pass through unchanged.
#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "css_engine/atom.hpp"
#include "css_engine/token.hpp"

#include "support/utf8.hpp"

namespace css_engine {

bool Token::is_ident(std::string_view name) const {
    return type == TokenType::Ident && ascii_iequals(value, name);
}

namespace {

// Written in place of NUL and invalid bytes by preprocess_css, and for escapes that are cut off by
// the end of input or name no valid code point.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of a valid UTF-8 sequence starting at s[i], or 0 when it is invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length. ASCII and continuation bytes both give 0, so callers test
    // for a byte >= 0x80 before they ask.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > s.size()) {
        return 0;
    }
    // Keeps the payload bits of the lead byte; each continuation byte adds six more. E2 82 AC:
    // 0x2, then 0x82, then 0x20AC.
    char32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Each length has a smallest code point it may encode. C0 80 decodes to 0, which fits in one
    // byte, so it is rejected. Surrogates and values above 0x10FFFF are refused too.
    bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The cast matters where char is signed: bytes from 0x80 up would be negative there and fail the
// comparison.
bool is_name_start(char c) {
    return is_letter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_name(char c) {
    return is_name_start(c) || is_digit(c) || c == '-';
}
// No '\r' or '\f' here, because preprocess_css has already turned them into '\n'.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
// The c >= 0 test keeps the bytes of multibyte characters out where char is signed.
bool is_non_printable(char c) {
    return (c >= 0 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// A forward-only cursor over a view, which must outlive the tokenizer. next() picks the token type
// from a few characters of lookahead and hands over to a reader that leaves pos_ just behind the
// token. Malformed input does not fail; it gives BadString, BadUrl or Delim tokens, or a token
// that ends early.
class Tokenizer {
  public:
    explicit Tokenizer(std::string_view input) : s_(input) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        // A guess of about three bytes a token, to save reallocations; the list can outgrow it.
        out.reserve(s_.size() / 3 + 1);
        for (;;) {
            Token t = next();
            bool eof = t.type == TokenType::Eof;
            out.push_back(std::move(t));
            // Eof is pushed before returning, so the list is never empty and ends with it.
            // TreeBuilder uses it as its stop mark.
            if (eof) {
                return out;
            }
        }
    }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;

    // Gives '\0' past the end, so lookahead needs no bounds check of its own. Preprocessed text
    // has no NUL, and more() tells the end apart where that matters.
    char at(std::size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
    bool more(std::size_t k = 0) const { return pos_ + k < s_.size(); }

    // A backslash at the very end of the input counts as an escape, and consume_escape then writes
    // the replacement character. One before a newline does not.
    bool valid_escape(std::size_t k) const {
        return more(k) && at(k) == '\\' && (!more(k + 1) || at(k + 1) != '\n');
    }

    bool starts_ident(std::size_t k) const {
        if (!more(k)) {
            return false;
        }
        char c = at(k);
        if (c == '-') {
            // After a '-' comes a name start, a second '-' or an escape: "-a" and "--x" start an
            // identifier, "-1" does not.
            return (more(k + 1) && (is_name_start(at(k + 1)) || at(k + 1) == '-')) || valid_escape(k + 1);
        }
        if (is_name_start(c)) {
            return true;
        }
        return valid_escape(k);
    }

    // Only looks ahead. A sign or a dot needs a digit behind it, so "+.5" starts a number while
    // "+a" and ".a" do not.
    bool starts_number(std::size_t k) const {
        char c = at(k);
        if (!more(k)) {
            return false;
        }
        if (c == '+' || c == '-') {
            return (more(k + 1) && is_digit(at(k + 1))) ||
                   (more(k + 2) && at(k + 1) == '.' && is_digit(at(k + 2)));
        }
        if (c == '.') {
            return more(k + 1) && is_digit(at(k + 1));
        }
        return is_digit(c);
    }

    void consume_comments() {
        while (more(1) && at(0) == '/' && at(1) == '*') {
            auto end = s_.find("*/", pos_ + 2);
            pos_ = end == std::string_view::npos ? s_.size() : end + 2;
        }
    }

    // After the backslash.
    void consume_escape(std::string& out) {
        if (!more()) {
            out += kReplacement;
            return;
        }
        char c = at(0);
        if (is_hex(c)) {
            char32_t cp = 0;
            int n = 0;
            // Reads at most six hex digits, then swallows one whitespace character that marks
            // their end. "\31 a" gives "1a", while "\31a" would be the single code point 0x31A.
            while (n < 6 && more() && is_hex(at(0))) {
                char h = at(0);
                // For letters, | 0x20 folds to lower case, so 'A' and 'a' both give 10.
                cp = cp * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                ++pos_;
                ++n;
            }
            if (more() && is_space(at(0))) {
                ++pos_;
            }
            // These values have no valid encoding or are ruled out, so the replacement is written
            // instead.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
                out += kReplacement;
            } else {
                support::append_utf8(out, cp);
            }
            return;
        }
        // Any other code point stands for itself; copy a whole UTF-8 sequence.
        std::size_t n = static_cast<unsigned char>(c) >= 0x80
                            ? std::max<std::size_t>(1, utf8_sequence_length(s_, pos_))
                            : 1;
        // A length of 0 was raised to 1 above, so pos_ advances even on a malformed byte.
        out.append(s_.substr(pos_, n));
        pos_ += n;
    }

    // Copies runs of name bytes and splices decoded escapes between them. Returns an empty string
    // if no name starts here, so callers check that first.
    std::string consume_name() {
        std::string out;
        for (;;) {
            std::size_t start = pos_;
            while (more() && is_name(at(0))) {
                ++pos_;
            }
            out.append(s_.substr(start, pos_ - start));
            if (valid_escape(0)) {
                ++pos_;
                consume_escape(out);
                continue;
            }
            return out;
        }
    }

    Token number_token() {
        Token t;
        t.offset = static_cast<std::uint32_t>(pos_);
        std::size_t start = pos_;
        bool integer = true;
        if (at(0) == '+' || at(0) == '-') {
            t.has_sign = true;
            ++pos_;
        }
        while (more() && is_digit(at(0))) {
            ++pos_;
        }
        // The dot belongs to the number only with a digit behind it: "1." is the number 1 followed
        // by a delimiter.
        if (more(1) && at(0) == '.' && is_digit(at(1))) {
            integer = false;
            pos_ += 2;
            while (more() && is_digit(at(0))) {
                ++pos_;
            }
        }
        // An 'e' is an exponent only when a digit, or a sign and a digit, follows. "1e3" is the
        // non-integer 1000, whereas "1em" keeps its 'e' for the unit.
        if ((at(0) == 'e' || at(0) == 'E') &&
            ((more(1) && is_digit(at(1))) ||
             (more(2) && (at(1) == '+' || at(1) == '-') && is_digit(at(2))))) {
            integer = false;
            // Skips the 'e', plus the sign if there is one.
            pos_ += is_digit(at(1)) ? 1 : 2;
            while (more() && is_digit(at(0))) {
                ++pos_;
            }
        }
        std::string_view repr = s_.substr(start, pos_ - start);
        // std::from_chars does not accept a leading '+'.
        if (!repr.empty() && repr[0] == '+') {
            repr.remove_prefix(1);
        }
        double value = 0;
        auto [p, ec] = std::from_chars(repr.data(), repr.data() + repr.size(), value);
        // from_chars stores nothing on this error, so the value is set by hand: "1e-999" becomes 0
        // and "-1e999" becomes -HUGE_VAL.
        if (ec == std::errc::result_out_of_range) {
            // Tiny magnitudes underflow to zero, huge ones saturate.
            bool tiny =
                repr.find("e-") != std::string_view::npos || repr.find("E-") != std::string_view::npos;
            value = tiny ? 0.0 : (repr[0] == '-' ? -HUGE_VAL : HUGE_VAL);
        }
        (void)p;
        t.number = value;
        t.is_integer = integer;
        // Checked after the exponent has been taken, so "1e3px" is 1000 with unit px.
        if (starts_ident(0)) {
            t.type = TokenType::Dimension;
            t.unit = consume_name();
        } else if (more() && at(0) == '%') {
            ++pos_;
            t.type = TokenType::Percentage;
        } else {
            t.type = TokenType::Number;
        }
        return t;
    }

    // Skips to just behind the closing ')' or to the end of input, so tokenizing resumes after the
    // broken url. Escapes are stepped over whole, so that "\)" does not end it.
    void consume_bad_url_remnants() {
        while (more()) {
            if (at(0) == ')') {
                ++pos_;
                return;
            }
            if (valid_escape(0)) {
                ++pos_;
                std::string ignored;
                consume_escape(ignored);
                continue;
            }
            ++pos_;
        }
    }

    // Entered behind "url(" with the offset set and the value empty. Reads the unquoted address up
    // to ')', dropping whitespace at both ends.
    Token url_token(Token t) {
        t.type = TokenType::Url;
        while (more() && is_space(at(0))) {
            ++pos_;
        }
        for (;;) {
            if (!more()) {
                return t;  // parse error: EOF in url
            }
            char c = at(0);
            if (c == ')') {
                ++pos_;
                return t;
            }
            // Whitespace may only be followed by ')' or the end of input: "url(a b)" becomes a
            // BadUrl with no value.
            if (is_space(c)) {
                while (more() && is_space(at(0))) {
                    ++pos_;
                }
                if (!more()) {
                    return t;
                }
                if (at(0) == ')') {
                    ++pos_;
                    return t;
                }
                consume_bad_url_remnants();
                t.type = TokenType::BadUrl;
                t.value.clear();
                return t;
            }
            if (c == '"' || c == '\'' || c == '(' || is_non_printable(c)) {
                consume_bad_url_remnants();
                t.type = TokenType::BadUrl;
                t.value.clear();
                return t;
            }
            if (c == '\\') {
                if (valid_escape(0)) {
                    ++pos_;
                    consume_escape(t.value);
                    continue;
                }
                // The backslash stands before a newline, which is no escape, so the url is bad.
                consume_bad_url_remnants();
                t.type = TokenType::BadUrl;
                t.value.clear();
                return t;
            }
            t.value += c;
            ++pos_;
        }
    }

    // Yields an Ident, a Function when '(' follows directly, or a Url or BadUrl for an unquoted
    // url. The '(' is consumed with the name.
    Token ident_like() {
        Token t;
        t.offset = static_cast<std::uint32_t>(pos_);
        t.value = consume_name();
        if (more() && at(0) == '(') {
            ++pos_;
            if (ascii_iequals(t.value, "url")) {
                // Leaves one whitespace character of a run, so two characters of lookahead are
                // enough to find a quote. The one left over becomes the Whitespace token in front
                // of the string.
                while (more(1) && is_space(at(0)) && is_space(at(1))) {
                    ++pos_;
                }
                char a = at(0);
                char b = at(1);
                bool quoted =
                    more() && (a == '"' || a == '\'' || (is_space(a) && more(1) && (b == '"' || b == '\'')));
                if (!quoted) {
                    // The value still holds the name "url", and url_token appends the address to
                    // it.
                    t.value.clear();
                    return url_token(std::move(t));
                }
            }
            t.type = TokenType::Function;
            return t;
        }
        t.type = TokenType::Ident;
        return t;
    }

    Token string_token(char quote) {
        Token t;
        // next() has already consumed the opening quote, hence the step back.
        t.offset = static_cast<std::uint32_t>(pos_ - 1);
        t.type = TokenType::String;
        for (;;) {
            // A string cut off by the end of input is kept as a normal String.
            if (!more()) {
                return t;
            }
            char c = at(0);
            if (c == quote) {
                ++pos_;
                return t;
            }
            if (c == '\n') {
                t.type = TokenType::BadString;
                t.value.clear();
                return t;  // the newline is left for a whitespace token
            }
            if (c == '\\') {
                // A backslash as the last character adds nothing here, unlike in names, where the
                // replacement is written.
                if (!more(1)) {
                    ++pos_;
                    continue;
                }
                // A backslash before a newline continues the string on the next line; neither
                // character is kept.
                if (at(1) == '\n') {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                consume_escape(t.value);
                continue;
            }
            // The character at pos_ is none of the three stop characters, so the run holds at
            // least one byte and the loop advances.
            std::size_t start = pos_;
            while (more() && at(0) != quote && at(0) != '\n' && at(0) != '\\') {
                ++pos_;
            }
            t.value.append(s_.substr(start, pos_ - start));
        }
    }

    Token simple(TokenType type, std::size_t length) {
        Token t;
        t.type = type;
        t.offset = static_cast<std::uint32_t>(pos_);
        pos_ += length;
        return t;
    }

    Token delim() {
        Token t;
        t.type = TokenType::Delim;
        t.offset = static_cast<std::uint32_t>(pos_);
        std::size_t n = static_cast<unsigned char>(at(0)) >= 0x80
                            ? std::max<std::size_t>(1, utf8_sequence_length(s_, pos_))
                            : 1;
        t.value = std::string(s_.substr(pos_, n));
        pos_ += n;
        return t;
    }

    Token next() {
        consume_comments();
        if (!more()) {
            // The default token type has to be Eof, since run() stops on it.
            Token t;
            t.offset = static_cast<std::uint32_t>(pos_);
            return t;
        }
        char c = at(0);
        if (is_space(c)) {
            Token t = simple(TokenType::Whitespace, 1);
            while (more() && is_space(at(0))) {
                ++pos_;
            }
            return t;
        }
        switch (c) {
            case '"':
            case '\'':
                ++pos_;
                return string_token(c);
            case '#':
                if (more(1) && (is_name(at(1)) || valid_escape(1))) {
                    Token t;
                    t.offset = static_cast<std::uint32_t>(pos_);
                    t.type = TokenType::Hash;
                    ++pos_;
                    // Must be worked out before consume_name moves the cursor: "#fff" can be an
                    // id, "#123" cannot.
                    t.hash_is_id = starts_ident(0);
                    t.value = consume_name();
                    return t;
                }
                return delim();
            case '(':
                return simple(TokenType::LeftParen, 1);
            case ')':
                return simple(TokenType::RightParen, 1);
            case '[':
                return simple(TokenType::LeftSquare, 1);
            case ']':
                return simple(TokenType::RightSquare, 1);
            case '{':
                return simple(TokenType::LeftCurly, 1);
            case '}':
                return simple(TokenType::RightCurly, 1);
            case ',':
                return simple(TokenType::Comma, 1);
            case ':':
                return simple(TokenType::Colon, 1);
            case ';':
                return simple(TokenType::Semicolon, 1);
            case '+':
            case '.':
                if (starts_number(0)) {
                    return number_token();
                }
                return delim();
            case '-':
                // The order counts. "-1" must be tried as a number first, and "-->" before
                // identifiers, because "--" alone already starts one.
                if (starts_number(0)) {
                    return number_token();
                }
                if (more(2) && at(1) == '-' && at(2) == '>') {
                    return simple(TokenType::Cdc, 3);
                }
                if (starts_ident(0)) {
                    return ident_like();
                }
                return delim();
            case '<':
                // substr shortens itself near the end of input, so no length check is needed.
                if (s_.substr(pos_, 4) == "<!--") {
                    return simple(TokenType::Cdo, 4);
                }
                return delim();
            case '@':
                if (starts_ident(1)) {
                    Token t;
                    t.offset = static_cast<std::uint32_t>(pos_);
                    t.type = TokenType::AtKeyword;
                    ++pos_;
                    t.value = consume_name();
                    return t;
                }
                return delim();
            case '\\':
                if (valid_escape(0)) {
                    return ident_like();
                }
                return delim();
            default:
                break;
        }
        if (is_digit(c)) {
            return number_token();
        }
        if (is_name_start(c)) {
            return ident_like();
        }
        return delim();
    }
};

}  // namespace

// Normalizes line breaks to '\n' and replaces NUL and invalid UTF-8. The first pass only looks for
// something to change, so text without it is copied in one go. Running it on its own output
// changes nothing.
std::string preprocess_css(std::string_view input) {
    bool clean = true;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto c = static_cast<unsigned char>(input[i]);
        if (c == '\r' || c == '\f' || c == 0) {
            clean = false;
            break;
        }
        if (c >= 0x80) {
            std::size_t n = utf8_sequence_length(input, i);
            if (n == 0) {
                clean = false;
                break;
            }
            // The loop's ++i adds the last step.
            i += n - 1;
        }
    }
    if (clean) {
        return std::string(input);
    }
    std::string out;
    // Only a starting size: a replacement is longer than the byte it stands for.
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto c = static_cast<unsigned char>(input[i]);
        if (c == '\r') {
            out += '\n';
            // "\r\n" becomes one newline, not two.
            if (i + 1 < input.size() && input[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\f') {
            out += '\n';
        } else if (c == 0) {
            out += kReplacement;
        } else if (c >= 0x80) {
            std::size_t n = utf8_sequence_length(input, i);
            // Consumes a single byte, so a cut-off sequence such as E2 82 gives two replacements.
            if (n == 0) {
                out += kReplacement;
            } else {
                out.append(input.substr(i, n));
                i += n - 1;
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Token offsets count bytes of the preprocessed text, not of `input`; they differ once a "\r\n"
// has shrunk or a replacement was written.
std::vector<Token> tokenize(std::string_view input) {
    std::string text = preprocess_css(input);
    return Tokenizer(text).run();
}

// For text already passed through preprocess_css. A raw '\r' or '\f' would not be treated as
// whitespace here.
std::vector<Token> tokenize_preprocessed(std::string_view text) {
    return Tokenizer(text).run();
}

std::string describe_tokens(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& t : tokens) {
        // Eof writes nothing, so it gets no separator and leaves no trailing space.
        if (!out.empty() && t.type != TokenType::Eof) {
            out += ' ';
        }
        // Marks integers with ",int", which keeps 1 and 1e0 apart. A dimension adds its unit last:
        // "1.5em" gives "dimension(1.5,em)".
        auto num = [&] { return fmt::format("{}{}", t.number, t.is_integer ? ",int" : ""); };
        switch (t.type) {
            case TokenType::Ident:
                out += "ident(" + t.value + ")";
                break;
            case TokenType::Function:
                out += "function(" + t.value + ")";
                break;
            case TokenType::AtKeyword:
                out += "at(" + t.value + ")";
                break;
            case TokenType::Hash:
                out += (t.hash_is_id ? "hash-id(" : "hash(") + t.value + ")";
                break;
            case TokenType::String:
                out += "string(" + t.value + ")";
                break;
            case TokenType::BadString:
                out += "bad-string";
                break;
            case TokenType::Url:
                out += "url(" + t.value + ")";
                break;
            case TokenType::BadUrl:
                out += "bad-url";
                break;
            case TokenType::Delim:
                out += "delim(" + t.value + ")";
                break;
            case TokenType::Number:
                out += "number(" + num() + ")";
                break;
            case TokenType::Percentage:
                out += "percentage(" + num() + ")";
                break;
            case TokenType::Dimension:
                out += "dimension(" + num() + "," + t.unit + ")";
                break;
            case TokenType::Whitespace:
                out += "ws";
                break;
            case TokenType::Cdo:
                out += "<!--";
                break;
            case TokenType::Cdc:
                out += "-->";
                break;
            case TokenType::Colon:
                out += ":";
                break;
            case TokenType::Semicolon:
                out += ";";
                break;
            case TokenType::Comma:
                out += ",";
                break;
            case TokenType::LeftSquare:
                out += "[";
                break;
            case TokenType::RightSquare:
                out += "]";
                break;
            case TokenType::LeftParen:
                out += "(";
                break;
            case TokenType::RightParen:
                out += ")";
                break;
            case TokenType::LeftCurly:
                out += "{";
                break;
            case TokenType::RightCurly:
                out += "}";
                break;
            case TokenType::Eof:
                break;
        }
    }
    return out;
}

}  // namespace css_engine

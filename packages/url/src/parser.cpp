/*
 * Turns URL text into a Url record by walking it byte by byte through a state machine. Both entry
 * points lead to one loop: a fresh parse starts at the scheme with an empty record and an optional
 * base, while an override starts in a given state and edits an existing record in place. Input is
 * cleaned first, then each step looks at one byte, may append to a shared buffer, and picks the
 * next state. States hand a byte on by stepping the position back, and they must clear the buffer
 * before the next state collects its own text.
 */
#include "parser.hpp"

#include <string>

#include "host_parser.hpp"
#include "support/utf8.hpp"
#include "url/percent_encoding.hpp"

namespace url {

namespace {

// Lies outside 0 to 255, the range of a byte read as unsigned char, so no input byte can be
// mistaken for the end. This is why the character helpers take int.
constexpr int eof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
// Changes ASCII capitals alone; digits, '+', '-' and '.' pass through, so the Scheme state can
// apply it to each byte it accepts.
char to_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// The cast matters where char is signed: byte 0xC3 would be -61 there, compare as below 0x20, and
// be trimmed from the end of a non-ASCII input.
bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Folds ASCII letters only; bytes of 0x80 and above must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// An escaped dot counts as a dot, in either letter case, so "%2E" is dropped from a path just as
// "." is.
bool is_single_dot(std::string_view s) {
    return s == "." || ascii_iequals(s, "%2e");
}

// Covers each mix of plain and escaped dots, so a segment such as ".%2E" climbs one level like
// "..".
bool is_double_dot(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// Exactly two bytes, a letter and then ':' or '|', so "C:" and "C|" match but "C:x" does not.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// The '|' form fails here. Path rewrites a leading "C|" to "C:" before storing it, so stored drive
// segments are recognised by this stricter test.
bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// The drive must be a whole segment: "C:", "C|/x" and "C:?q" match, while "C:x" does not, because
// its third byte continues the segment.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    if (s.size() == 2) {
        return true;
    }
    const char third = s[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Tabs and line feeds vanish anywhere; C0 controls and blanks at either end are dropped first.
std::string preprocess(std::string_view input, bool trim) {
    if (trim) {
        while (!input.empty() && is_c0_or_space(input.front())) {
            input.remove_prefix(1);
        }
        while (!input.empty() && is_c0_or_space(input.back())) {
            input.remove_suffix(1);
        }
    }
    std::string out;
    out.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return support::utf8_with_replacement(out);
}

}  // namespace

// An opaque path is held as a single string in the first element of path_, so that element must
// exist when opaque_path_ is set. A query or fragment that is present but empty still counts as
// following the path.
void Parser::strip_trailing_spaces_from_opaque_path(Url& url) {
    if (!url.opaque_path_ || url.fragment_ || url.query_) {
        return;
    }
    std::string& path = url.path_.front();
    while (!path.empty() && path.back() == ' ') {
        path.pop_back();
    }
}

// The record is built locally and handed out only on success, so a failure midway exposes nothing
// but the reason.
tl::expected<Url, ParseError> Parser::parse(std::string_view input, const Url* base) {
    Url url;
    ParseError why{};
    if (!run(input, base, url, std::nullopt, why)) {
        return tl::unexpected(why);
    }
    return url;
}

// Passes no base, so the override must not be a state that reads one, such as Relative or
// RelativeSlash. Edits go straight into the caller's record and are not rolled back: with a Host
// override, "h:99999" stores the host before Port refuses the number and false is returned.
bool Parser::parse_with_override(std::string_view input, Url& url, ParserState state_override) {
    ParseError ignored{};
    return run(input, nullptr, url, state_override, ignored);
}

bool Parser::run(std::string_view raw_input, const Url* base, Url& url,
                 std::optional<ParserState> state_override, ParseError& why) {
    // Only a fresh parse trims the ends; an override keeps leading and trailing blanks as part of
    // the new value. Positions below refer to this cleaned copy, not to the raw input.
    const std::string input = preprocess(raw_input, !state_override);
    const bool overriding = state_override.has_value();
    ParserState state = state_override.value_or(ParserState::SchemeStart);
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    // Records the reason and yields false in one expression, so a state can leave the loop with a
    // single return.
    const auto fail = [&why](ParseError error) {
        why = error;
        return false;
    };

    const auto shorten_path = [&url] {
        if (url.scheme_ == "file" && url.path_.size() == 1 &&
            is_normalized_windows_drive_letter(url.path_[0])) {
            return;
        }
        if (!url.path_.empty()) {
            url.path_.pop_back();
        }
    };

    // `p` may step to -1 ("start over") and past the end (the EOF position) as the algorithm says.
    for (std::ptrdiff_t p = 0;; ++p) {
        // Signed, so that comparing it with a position of -1 gives the expected answer.
        const auto size = static_cast<std::ptrdiff_t>(input.size());
        const int c =
            p >= 0 && p < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : eof;
        // The text after the current byte, used to look one byte ahead; empty when the current
        // byte is the last one or the end has been reached.
        const std::string_view remaining =
            p + 1 < size ? std::string_view(input).substr(static_cast<std::size_t>(p + 1))
                         : std::string_view();
        const std::string_view from_here = p >= 0 && p < size
                                               ? std::string_view(input).substr(static_cast<std::size_t>(p))
                                               : std::string_view();
        // Taken from the scheme as it stood before this step. Scheme and Relative assign the
        // scheme during their step, so they ask url.is_special() afterwards instead of using this
        // value.
        const bool special = is_special_scheme(url.scheme_);

        switch (state) {
            case ParserState::SchemeStart:
                if (is_alpha(c)) {
                    buffer += to_lower(c);
                    state = ParserState::Scheme;
                } else if (!overriding) {
                    state = ParserState::NoScheme;
                    // Stepping back cancels the loop's increment, so the next state sees the same
                    // byte. The same idiom is used throughout for a byte that a state examines but
                    // does not consume.
                    --p;
                } else {
                    return false;
                }
                break;

            case ParserState::Scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer += to_lower(c);
                } else if (c == ':') {
                    if (overriding) {
                        // These three refusals return true with the record unchanged: the override
                        // is ignored rather than reported as an error. Here, switching between a
                        // special and a non-special scheme is ignored, so "http" cannot become
                        // "foo".
                        if (is_special_scheme(url.scheme_) != is_special_scheme(buffer)) {
                            return true;
                        }
                        // A file URL carries neither credentials nor a port, so a record that has
                        // either keeps its scheme.
                        if ((url.includes_credentials() || url.port_) && buffer == "file") {
                            return true;
                        }
                        // A file URL with an empty host cannot move to another scheme, since the
                        // other special schemes require a host.
                        if (url.scheme_ == "file" && url.host_ && url.host_->kind == Host::Kind::Empty) {
                            return true;
                        }
                    }
                    url.scheme_ = buffer;
                    if (overriding) {
                        // A port that was explicit under the old scheme may be the default of the
                        // new one: port 443 on an http URL is dropped when the scheme becomes
                        // https.
                        if (url.port_ && url.port_ == default_port(url.scheme_)) {
                            url.port_.reset();
                        }
                        return true;
                    }
                    buffer.clear();
                    if (url.scheme_ == "file") {
                        state = ParserState::File;
                    } else if (url.is_special() && base && base->scheme_ == url.scheme_) {
                        state = ParserState::SpecialRelativeOrAuthority;
                    } else if (url.is_special()) {
                        state = ParserState::SpecialAuthoritySlashes;
                    } else if (!remaining.empty() && remaining.front() == '/') {
                        state = ParserState::PathOrAuthority;
                        // Consumes the slash already seen through the lookahead, so
                        // PathOrAuthority starts on the byte after it.
                        ++p;
                    } else {
                        url.opaque_path_ = true;
                        // Creates the one element that OpaquePath appends to and that the
                        // trailing-space removal reads.
                        url.path_.assign(1, std::string());
                        state = ParserState::OpaquePath;
                    }
                } else if (!overriding) {
                    buffer.clear();
                    state = ParserState::NoScheme;
                    // What looked like a scheme was not one, so reading restarts at the first
                    // byte: in "a/b" the '/' ends the attempt, and the increment turns -1 into 0.
                    // An override has no such fallback, and text that ends without ':' is refused.
                    p = -1;
                } else {
                    return false;
                }
                break;

            case ParserState::NoScheme:
                if (!base) {
                    return fail(ParseError::RelativeWithoutBase);
                }
                // An opaque path has no segments to resolve against, so such a base accepts
                // nothing but a fragment. The '#' is consumed here, which is why that branch does
                // not step back.
                if (base->opaque_path_ && c != '#') {
                    return fail(ParseError::RelativeToOpaqueBase);
                }
                if (base->opaque_path_ && c == '#') {
                    url.scheme_ = base->scheme_;
                    url.opaque_path_ = true;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    url.fragment_ = std::string();
                    state = ParserState::Fragment;
                } else if (base->scheme_ != "file") {
                    state = ParserState::Relative;
                    --p;
                } else {
                    state = ParserState::File;
                    --p;
                }
                break;

            case ParserState::SpecialRelativeOrAuthority:
                if (c == '/' && !remaining.empty() && remaining.front() == '/') {
                    state = ParserState::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = ParserState::Relative;
                    --p;
                }
                break;

            case ParserState::PathOrAuthority:
                if (c == '/') {
                    state = ParserState::Authority;
                } else {
                    state = ParserState::Path;
                    --p;
                }
                break;

            case ParserState::Relative:
                // The base is non-null here, because NoScheme and Scheme check it before choosing
                // a route to this state. The scheme must be copied before the test below, which
                // depends on it to treat '\' as a slash.
                url.scheme_ = base->scheme_;
                if (c == '/' || (url.is_special() && c == '\\')) {
                    state = ParserState::RelativeSlash;
                } else {
                    // Everything but the fragment is inherited first, then cut back by what the
                    // input supplies. Empty input therefore yields the base without its fragment,
                    // "?q" replaces the query, and a path drops the query and the base's last
                    // segment.
                    url.username_ = base->username_;
                    url.password_ = base->password_;
                    url.host_ = base->host_;
                    url.port_ = base->port_;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = std::string();
                        state = ParserState::Query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = ParserState::Fragment;
                    } else if (c != eof) {
                        url.query_.reset();
                        shorten_path();
                        state = ParserState::Path;
                        --p;
                    }
                }
                break;

            case ParserState::RelativeSlash:
                if (url.is_special() && (c == '/' || c == '\\')) {
                    state = ParserState::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = ParserState::Authority;
                } else {
                    url.username_ = base->username_;
                    url.password_ = base->password_;
                    url.host_ = base->host_;
                    url.port_ = base->port_;
                    state = ParserState::Path;
                    --p;
                }
                break;

            case ParserState::SpecialAuthoritySlashes:
                state = ParserState::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && !remaining.empty() && remaining.front() == '/') {
                    ++p;
                } else {
                    --p;
                }
                break;

            case ParserState::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = ParserState::Authority;
                    --p;
                }
                break;

            case ParserState::Authority:
                if (c == '@') {
                    if (at_sign_seen) {
                        // Only the last '@' separates credentials from the host. In "a@b@h" the
                        // second one shows that the first belonged to the credentials, so "%40b"
                        // is appended to the "a" already stored.
                        buffer.insert(0, "%40");
                    }
                    at_sign_seen = true;
                    for (const char byte : buffer) {
                        // The first ':' splits the user name from the password and is not stored;
                        // later ones belong to the password. The flag outlives this loop, so text
                        // after a further '@' continues the password.
                        if (byte == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        percent_encode_append(password_token_seen ? url.password_ : url.username_,
                                              std::string_view(&byte, 1), PercentEncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) {
                        return fail(ParseError::CredentialsWithoutHost);
                    }
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = ParserState::Host;
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case ParserState::Host:
            case ParserState::Hostname:
                // File hosts follow their own rules, such as allowing an empty host, so an
                // override on a file URL is redirected before any byte is consumed.
                if (overriding && url.scheme_ == "file") {
                    --p;
                    state = ParserState::FileHost;
                } else if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) {
                        return fail(ParseError::HostMissing);
                    }
                    // A Hostname override may not carry a port, and is refused before the stored
                    // host is touched. A Host override goes on to Port instead.
                    if (state_override == ParserState::Hostname) {
                        return false;
                    }
                    auto host = parse_host(buffer, !special);
                    if (!host) {
                        return fail(host.error());
                    }
                    url.host_ = std::move(*host);
                    buffer.clear();
                    state = ParserState::Port;
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    // Leaves the delimiter for PathStart to read again.
                    --p;
                    if (special && buffer.empty()) {
                        return fail(ParseError::HostMissing);
                    }
                    // Credentials or a port need a host to belong to, so an override cannot empty
                    // the host while either is set.
                    if (overriding && buffer.empty() && (url.includes_credentials() || url.port_)) {
                        return false;
                    }
                    auto host = parse_host(buffer, !special);
                    if (!host) {
                        return fail(host.error());
                    }
                    url.host_ = std::move(*host);
                    buffer.clear();
                    state = ParserState::PathStart;
                    if (overriding) {
                        return true;
                    }
                } else {
                    if (c == '[') {
                        inside_brackets = true;
                    } else if (c == ']') {
                        inside_brackets = false;
                    }
                    buffer += static_cast<char>(c);
                }
                break;

            case ParserState::Port:
                // With an override, the first byte that is not a digit ends the number instead of
                // failing, so "8080abc" sets 8080. In a fresh parse, only a delimiter or the end
                // may follow the digits.
                if (is_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                           overriding) {
                    if (!buffer.empty()) {
                        unsigned long value = 0;
                        for (const char digit : buffer) {
                            value = value * 10 + static_cast<unsigned long>(digit - '0');
                            // Checked after each digit, so a long run of digits cannot overflow
                            // the sum; leading zeros are harmless, and "0080" gives 80.
                            if (value > 65535) {
                                return fail(ParseError::PortOutOfRange);
                            }
                        }
                        const auto port = static_cast<std::uint16_t>(value);
                        if (default_port(url.scheme_) == port) {
                            url.port_.reset();
                        } else {
                            url.port_ = port;
                        }
                        buffer.clear();
                    }
                    if (overriding) {
                        return true;
                    }
                    state = ParserState::PathStart;
                    --p;
                } else {
                    return fail(ParseError::InvalidPort);
                }
                break;

            case ParserState::File:
                url.scheme_ = "file";
                // An engaged but default host, not an absent one: later tests of whether host_ is
                // set see a file URL as having a host.
                url.host_ = Host{};
                if (c == '/' || c == '\\') {
                    state = ParserState::FileSlash;
                } else if (base && base->scheme_ == "file") {
                    url.host_ = base->host_;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = std::string();
                        state = ParserState::Query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = ParserState::Fragment;
                    } else if (c != eof) {
                        url.query_.reset();
                        if (!starts_with_windows_drive_letter(from_here)) {
                            shorten_path();
                        } else {
                            url.path_.clear();
                        }
                        state = ParserState::Path;
                        --p;
                    }
                } else {
                    state = ParserState::Path;
                    --p;
                }
                break;

            case ParserState::FileSlash:
                if (c == '/' || c == '\\') {
                    state = ParserState::FileHost;
                } else {
                    if (base && base->scheme_ == "file") {
                        url.host_ = base->host_;
                        if (!starts_with_windows_drive_letter(from_here) && !base->path_.empty() &&
                            is_normalized_windows_drive_letter(base->path_[0])) {
                            url.path_.push_back(base->path_[0]);
                        }
                    }
                    state = ParserState::Path;
                    --p;
                }
                break;

            case ParserState::FileHost:
                if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (!overriding && is_windows_drive_letter(buffer)) {
                        // The buffer is kept: it is the path's first segment.
                        state = ParserState::Path;
                    } else if (buffer.empty()) {
                        url.host_ = Host{};
                        if (overriding) {
                            return true;
                        }
                        state = ParserState::PathStart;
                    } else {
                        auto host = parse_host(buffer, !special);
                        if (!host) {
                            return fail(host.error());
                        }
                        // For file URLs, "localhost" means the same as no host, so both are stored
                        // alike.
                        if (host->kind == Host::Kind::Domain && host->name == "localhost") {
                            *host = Host{};
                        }
                        url.host_ = std::move(*host);
                        if (overriding) {
                            return true;
                        }
                        buffer.clear();
                        state = ParserState::PathStart;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case ParserState::PathStart:
                if (special) {
                    state = ParserState::Path;
                    if (c != '/' && c != '\\') {
                        --p;
                    }
                } else if (!overriding && c == '?') {
                    url.query_ = std::string();
                    state = ParserState::Query;
                } else if (!overriding && c == '#') {
                    url.fragment_ = std::string();
                    state = ParserState::Fragment;
                } else if (c != eof) {
                    state = ParserState::Path;
                    // A leading slash is consumed here; if Path saw it, an extra empty segment
                    // would be stored in front.
                    if (c != '/') {
                        --p;
                    }
                } else if (overriding && !url.host_) {
                    url.path_.emplace_back();
                }
                break;

            case ParserState::Path:
                // With an override, '?' and '#' are ordinary path bytes and get encoded below
                // instead of starting a query or fragment.
                if (c == eof || c == '/' || (special && c == '\\') ||
                    (!overriding && (c == '?' || c == '#'))) {
                    const bool slash = c == '/' || (special && c == '\\');
                    // A final dot segment leaves an empty one, which keeps the trailing slash:
                    // "/a/b/.." gives ["a", ""], while "/a/b/../c" gives ["a", "c"]. A single dot
                    // followed by a slash adds nothing.
                    if (is_double_dot(buffer)) {
                        shorten_path();
                        if (!slash) {
                            url.path_.emplace_back();
                        }
                    } else if (is_single_dot(buffer) && !slash) {
                        url.path_.emplace_back();
                    } else if (!is_single_dot(buffer)) {
                        // Only the first segment of a file path can be a drive; "C|" is stored as
                        // "C:" so that shorten_path recognises it later.
                        if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer)) {
                            buffer[1] = ':';
                        }
                        url.path_.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query_ = std::string();
                        state = ParserState::Query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = ParserState::Fragment;
                    }
                } else {
                    const char byte = static_cast<char>(c);
                    // Encoding one byte at a time suffices for multi-byte characters too, since
                    // percent-encoding works on bytes.
                    percent_encode_append(buffer, std::string_view(&byte, 1), PercentEncodeSet::Path);
                }
                break;

            case ParserState::OpaquePath:
                if (c == '?') {
                    url.query_ = std::string();
                    state = ParserState::Query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = ParserState::Fragment;
                } else if (c != eof) {
                    const char byte = static_cast<char>(c);
                    percent_encode_append(url.path_.front(), std::string_view(&byte, 1),
                                          PercentEncodeSet::C0Control);
                }
                break;

            case ParserState::Query:
                // The query is gathered whole and encoded at its end, with a set that depends on
                // the scheme. query_ must already hold a string: the states that lead here set
                // one, and a caller overriding with Query has to do so itself. The text is
                // appended to it.
                if ((!overriding && c == '#') || c == eof) {
                    percent_encode_append(*url.query_, buffer,
                                          special ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
                    buffer.clear();
                    if (c == '#') {
                        url.fragment_ = std::string();
                        state = ParserState::Fragment;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case ParserState::Fragment:
                if (c != eof) {
                    const char byte = static_cast<char>(c);
                    // Like the query, fragment_ must be set before this state is entered; a
                    // further '#' is simply part of the text.
                    percent_encode_append(*url.fragment_, std::string_view(&byte, 1),
                                          PercentEncodeSet::Fragment);
                }
                break;
        }

        // The end is itself a step, so that states can flush their buffer. A state that steps back
        // there leaves p at size - 1, and the loop runs again with the end as input for the next
        // state.
        if (p >= size) {
            return true;
        }
    }
}

}  // namespace url

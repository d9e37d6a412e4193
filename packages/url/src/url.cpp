/*
 * Implements the URL record around the parser: the table of special schemes, the error texts,
 * serialisation, getters and three setters. Parsing itself is handed to Parser, and the getters
 * here build their text from the stored components on each call. The setters run Parser from a
 * chosen state on a copy and move it back only on success, so a refused value leaves the record as
 * it was. An absent query or fragment differs from an empty one: serialize tells them apart,
 * search and hash do not.
 */
#include "url/url.hpp"

#include <array>
#include <utility>

#include "parser.hpp"

namespace url {

namespace {

struct SpecialScheme {
    std::string_view name;
    // Empty for a special scheme that has no default port.
    std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

// Compares exactly, so the scheme must come in lower case and without its ':'.
bool is_special_scheme(std::string_view scheme) {
    for (const auto& entry : special_schemes) {
        if (entry.name == scheme) {
            return true;
        }
    }
    return false;
}

// Empty both for "file" and for a scheme outside the table; is_special_scheme tells the two apart.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& entry : special_schemes) {
        if (entry.name == scheme) {
            return entry.port;
        }
    }
    return std::nullopt;
}

std::string_view describe(ParseError error) {
    switch (error) {
        case ParseError::RelativeWithoutBase:
            return "relative URL without a base";
        case ParseError::RelativeToOpaqueBase:
            return "relative URL against a base with an opaque path";
        case ParseError::CredentialsWithoutHost:
            return "credentials without a host";
        case ParseError::HostMissing:
            return "empty host";
        case ParseError::InvalidPort:
            return "invalid port";
        case ParseError::PortOutOfRange:
            return "port out of range";
        case ParseError::ForbiddenHostCodePoint:
            return "forbidden code point in host";
        case ParseError::ForbiddenDomainCodePoint:
            return "forbidden code point in domain";
        case ParseError::InvalidDomain:
            return "invalid domain";
        case ParseError::InvalidIpv4:
            return "invalid IPv4 address";
        case ParseError::InvalidIpv6:
            return "invalid IPv6 address";
    }
    return "not a valid URL";
}

tl::expected<Url, ParseError> Url::parse_with_reason(std::string_view input, const Url* base) {
    return Parser::parse(input, base);
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
    auto parsed = Parser::parse(input, base);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

// A base that does not parse fails the whole call, even when the input could stand alone.
std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
    const auto parsed_base = Parser::parse(base, nullptr);
    if (!parsed_base) {
        return std::nullopt;
    }
    return parse(input, &*parsed_base);
}

bool Url::is_special() const {
    return is_special_scheme(scheme_);
}

std::string Url::serialize(bool exclude_fragment) const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        if (includes_credentials()) {
            out += username_;
            if (!password_.empty()) {
                out += ':';
                out += password_;
            }
            out += '@';
        }
        out += serialize_host(*host_);
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
    } else if (!opaque_path_ && path_.size() > 1 && path_.front().empty()) {
        // Without it, a path starting "//" would read back as an authority.
        out += "/.";
    }
    out += pathname();
    // Tests presence, not content: an empty query still writes its '?'.
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (!exclude_fragment && fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        const auto inner = Url::parse(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
        return scheme_ + "://" + host_text();
    }
    return "null";
}

std::string Url::host_text() const {
    if (!host_) {
        return {};
    }
    if (!port_) {
        return serialize_host(*host_);
    }
    return serialize_host(*host_) + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_ ? serialize_host(*host_) : std::string();
}

std::string Url::port_text() const {
    return port_ ? std::to_string(*port_) : std::string();
}

// An opaque path is one string kept in path_.front(). Otherwise each segment brings its own '/',
// so "a" and "" give "/a/", and no segments give an empty string.
std::string Url::pathname() const {
    if (opaque_path_) {
        return path_.front();
    }
    std::string out;
    for (const auto& segment : path_) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

// The added ':' ends the scheme for the parser. The result says whether the scheme changed, so
// setting the current one again returns false just as a refused value does.
bool Url::set_protocol(std::string_view value) {
    const std::string before = scheme_;
    Url changed = *this;
    if (Parser::parse_with_override(std::string(value) + ":", changed, ParserState::SchemeStart)) {
        *this = std::move(changed);
    }
    return scheme_ != before;
}

// An empty value removes the query, while a lone "?" goes on to the parser with a query that is
// present but empty.
void Url::set_search(std::string_view value) {
    if (value.empty()) {
        query_.reset();
        Parser::strip_trailing_spaces_from_opaque_path(*this);
        return;
    }
    if (value.front() == '?') {
        value.remove_prefix(1);
    }
    Url changed = *this;
    changed.query_ = std::string();
    if (Parser::parse_with_override(value, changed, ParserState::Query)) {
        *this = std::move(changed);
    }
}

// Works as set_search does; only one leading '#' is dropped, so "##a" hands "#a" to the parser.
void Url::set_hash(std::string_view value) {
    if (value.empty()) {
        fragment_.reset();
        Parser::strip_trailing_spaces_from_opaque_path(*this);
        return;
    }
    if (value.front() == '#') {
        value.remove_prefix(1);
    }
    Url changed = *this;
    changed.fragment_ = std::string();
    if (Parser::parse_with_override(value, changed, ParserState::Fragment)) {
        *this = std::move(changed);
    }
}

}  // namespace url

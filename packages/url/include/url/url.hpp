// A parsed URL record and its parser, serialisation, getters and setters, after the WHATWG URL
// Standard. Texts are UTF-8; invalid UTF-8 in an input is read as U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "url/host.hpp"

namespace url {

// Why a text is not a URL: the parser's failures, one for each way the URL standard's parser
// gives up on an input.
enum class ParseError {
    RelativeWithoutBase,       // no scheme, and no base to resolve against
    RelativeToOpaqueBase,      // no scheme, and the base has an opaque path
    CredentialsWithoutHost,    // "@" followed by nothing
    HostMissing,               // a special URL with an empty host
    InvalidPort,               // a port with a character other than a digit
    PortOutOfRange,            // a port above 65535
    ForbiddenHostCodePoint,    // in the host of a non-special URL
    ForbiddenDomainCodePoint,  // in a domain, after decoding and IDNA
    InvalidDomain,             // refused by IDNA processing
    InvalidIpv4,
    InvalidIpv6,
};

// A short English phrase for the failure, such as "empty host" or "invalid port".
std::string_view describe(ParseError error);

class Url {
  public:
    // Parses `input`, relative to `base` when one is given. Nothing when it is not a valid URL.
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
    // Parses `base` first; nothing when either does not parse.
    static std::optional<Url> parse(std::string_view input, std::string_view base);
    // As `parse`, saying why the text is not a URL.
    static tl::expected<Url, ParseError> parse_with_reason(std::string_view input, const Url* base = nullptr);

    // The serialisation; `href` with the fragment left out when `exclude_fragment` is set.
    std::string href() const { return serialize(false); }
    std::string serialize(bool exclude_fragment) const;

    // The record's own parts.
    const std::string& scheme() const { return scheme_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    const std::optional<Host>& host() const { return host_; }
    std::optional<std::uint16_t> port() const { return port_; }
    bool has_opaque_path() const { return opaque_path_; }
    // The path segments; a URL with an opaque path has exactly one, the opaque text.
    const std::vector<std::string>& path_segments() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool is_special() const;
    bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

    // The getters of the URL interface, in its text forms.
    std::string origin() const;
    std::string protocol() const { return scheme_ + ":"; }
    std::string host_text() const;  // hostname and ":port" when a port is set
    std::string hostname() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;

    // The setters of the URL interface. A value the URL cannot take leaves it unchanged; the
    // protocol setter says whether the scheme changed.
    bool set_protocol(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    bool operator==(const Url&) const = default;

  private:
    friend class Parser;
    // Records come only from the parser, so every Url in hand is a valid one.
    Url() = default;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<Host> host_;
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    std::vector<std::string> path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The port a special scheme implies ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace url

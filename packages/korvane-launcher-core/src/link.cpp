/*
 * Turns an incoming link into a normalized one, or into nothing when it is not accepted.
 * normalize_link parses the text, admitted checks scheme and host against the release channel, and
 * stream_id then looks for a stream in the path or, when the path is empty, in the query. A link
 * that names a stream is rebuilt around that id alone. A link without one keeps its own text,
 * except that a staging scheme is swapped for the production scheme. No state is kept between
 * calls.
 */
#include "korvane_launcher_core/link.hpp"

#include <support/utf8.hpp>
#include <url/form_urlencoded.hpp>
#include <url/percent_encoding.hpp>
#include <url/url.hpp>

#include "korvane_launcher_core/release_settings.hpp"

namespace korvane_launcher_core {

namespace {

constexpr std::string_view production_scheme = "korvane";
constexpr std::string_view staging_scheme = "korvane-staging";
constexpr std::string_view app_link_host = "open";

bool admitted(const url::Url& link, ReleaseChannel channel) {
    // A channel that is neither Staging nor Production sets both flags, so it admits the links of
    // both.
    const bool production = channel != ReleaseChannel::Staging;
    const bool staging = channel != ReleaseChannel::Production;
    const std::string& scheme = link.scheme();
    if (!link.host()) {
        return false;
    }
    // Hosts compare byte for byte: web hosts come lower-cased from the parser, app-link hosts keep
    // their case, so "OPEN" is not "open".
    const std::string host = link.hostname();
    if (scheme == "https") {
        return (production && (host == release_settings::production_web_host ||
                               host == release_settings::product_domain)) ||
               (staging && host == release_settings::staging_web_host);
    }
    if (scheme == production_scheme) {
        return production && host == app_link_host;
    }
    if (scheme == staging_scheme) {
        return staging && host == app_link_host;
    }
    // Other schemes, plain http included, are refused.
    return false;
}

// Unicode White_Space at the front of `text`: its length in bytes, or 0.
std::size_t leading_white_space(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto b0 = static_cast<unsigned char>(text[0]);
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) {
        return 1;
    }
    static constexpr std::string_view multi_byte[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    for (const std::string_view space : multi_byte) {
        if (text.starts_with(space)) {
            return space.size();
        }
    }
    return 0;
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character, then
// asks leading_white_space about that character alone. For "a\xC2\xA0" start moves from 2 to 1,
// the two bytes match, and the result is 2.
std::size_t trailing_white_space(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    // A white-space character ends at the last byte; find where the last character starts.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const std::string_view last = text.substr(start);
    return leading_white_space(last) == last.size() ? last.size() : 0;
}

// `text` is valid UTF-8.
std::string_view strip_white_space(std::string_view text) {
    // Both helpers return 0 for empty text, so text made only of white space ends as an empty view
    // instead of looping.
    while (const std::size_t n = leading_white_space(text)) {
        text.remove_prefix(n);
    }
    while (const std::size_t n = trailing_white_space(text)) {
        text.remove_suffix(n);
    }
    return text;
}

// Expects a path without outer slashes. Everything after the first slash is the id, so
// "stream/a/b" gives "a/b", while "stream" alone gives nothing.
std::optional<std::string> stream_id_from_path(std::string_view path) {
    const std::size_t slash = path.find('/');
    if (slash == path.npos) {
        return std::nullopt;
    }
    const std::string_view first = path.substr(0, slash);
    if (first != "stream" && first != "streams") {
        return std::nullopt;
    }
    // Decoding can produce arbitrary bytes ("%FF"), so the UTF-8 check comes after it, and before
    // strip_white_space, which relies on valid text.
    const std::string decoded = url::percent_decode(path.substr(slash + 1));
    if (!support::is_valid_utf8(decoded)) {
        return std::nullopt;
    }
    const std::string_view id = strip_white_space(decoded);
    if (id.empty()) {
        return std::nullopt;
    }
    return std::string(id);
}

// The first "stream" pair with a non-blank value wins: "stream=&stream=x" gives "x".
std::optional<std::string> stream_id_from_query(const url::Url& link) {
    if (!link.query()) {
        return std::nullopt;
    }
    for (const auto& [name, value] : url::parse_form_urlencoded(*link.query())) {
        if (name != "stream") {
            continue;
        }
        const std::string_view id = strip_white_space(value);
        if (!id.empty()) {
            return std::string(id);
        }
    }
    return std::nullopt;
}

std::optional<std::string> stream_id(const url::Url& link) {
    // Admitted links have a host, so their path is a list of segments, never opaque.
    const std::string pathname = link.pathname();
    std::string_view path = pathname;
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    // A path that is not empty decides alone. "/other?stream=x" has no stream, because the query
    // is read only when nothing but slashes stood in the path.
    if (!path.empty()) {
        return stream_id_from_path(path);
    }
    return stream_id_from_query(link);
}

}  // namespace

std::optional<std::string> normalize_link(std::string_view link, bool links_enabled, ReleaseChannel channel) {
    if (!links_enabled) {
        return std::nullopt;
    }
    auto parsed = url::Url::parse(link);
    if (!parsed || !admitted(*parsed, channel)) {
        return std::nullopt;
    }
    // The id is encoded afresh, so "a b" becomes "stream=a+b". Other query pairs, the path and the
    // fragment of the incoming link are dropped, and https links become app links here too.
    if (const auto id = stream_id(*parsed)) {
        return std::string("korvane://open/?") + url::serialize_form_urlencoded({{"stream", *id}});
    }
    if (parsed->scheme() == staging_scheme) {
        if (!parsed->set_protocol(production_scheme)) {
            return std::nullopt;
        }
        return parsed->href();
    }
    // This is the caller's own text, not the parser's rewritten form of it.
    return std::string(link);
}

}  // namespace korvane_launcher_core

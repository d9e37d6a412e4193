// Random texts through the URL parser (alone and against a base), the setters and the form
// encoding. Checks that a serialisation reads back unchanged, that a failure always has a reason,
// and that form encoding is stable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/stop.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace {

bool is_windows_drive_letter(std::string_view segment) {
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return segment.size() == 2 && alpha(segment[0]) && (segment[1] == ':' || segment[1] == '|');
}

// A new scheme keeps the host and the path as they were, though they may read otherwise under it.
// Only "file" reads differently from the schemes a setter can leave: its host "localhost" is the
// empty host, and a drive letter as the first segment is written with ':' ("ftp://b/h|" becomes
// "file://b/h|", which reads back as "file://b/h:"). The file scheme takes no credentials or port.
std::string as_reread_after_new_scheme(const url::Url& changed) {
    if (changed.scheme() != "file") {
        return changed.href();
    }
    std::string path = changed.pathname();
    const auto& segments = changed.path_segments();
    if (!segments.empty() && is_windows_drive_letter(segments.front())) {
        path[2] = ':';
    }
    const std::string host = changed.hostname() == "localhost" ? std::string() : changed.hostname();
    return "file://" + host + path + changed.search() + changed.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Before the first NUL: the input; after it: a base URL.
    const std::size_t split = bytes.find('\0');
    const std::string_view input = bytes.substr(0, split);
    const std::string_view base = split == bytes.npos ? std::string_view() : bytes.substr(split + 1);

    auto parsed = split == bytes.npos ? url::Url::parse(input) : url::Url::parse(input, base);
    if (parsed) {
        const std::string href = parsed->href();
        const auto again = url::Url::parse(href);
        if (!again || again->href() != href) {
            support::stop("url_fuzz: a serialisation did not read back unchanged");
        }
        static_cast<void>(parsed->origin());
        url::Url changed = *parsed;
        changed.set_search(base);
        changed.set_hash(base);
        const bool new_scheme = changed.set_protocol(base);
        const auto reread = url::Url::parse(changed.href());
        if (!reread) {
            support::stop("url_fuzz: a changed URL did not read back");
        }
        if (reread->href() != (new_scheme ? as_reread_after_new_scheme(changed) : changed.href())) {
            support::stop("url_fuzz: a changed URL did not read back as expected");
        }
    } else if (split == bytes.npos && url::Url::parse_with_reason(input).has_value()) {
        support::stop("url_fuzz: the two parse entries disagree");
    }

    const std::string once = url::serialize_form_urlencoded(url::parse_form_urlencoded(input));
    if (url::serialize_form_urlencoded(url::parse_form_urlencoded(once)) != once) {
        support::stop("url_fuzz: form encoding is not stable");
    }
    return 0;
}

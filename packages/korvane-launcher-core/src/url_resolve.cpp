#include "url_resolve.hpp"

#include <curl/curl.h>

namespace korvane_launcher_core {

namespace {

CURLU* handle_of(const ParsedUrl& url) { return static_cast<CURLU*>(url.handle.get()); }

tl::expected<std::string, std::string> get_part(CURLU* handle, CURLUPart part) {
    char* value = nullptr;
    CURLUcode code = curl_url_get(handle, part, &value, 0);
    if (code != CURLUE_OK) {
        return tl::unexpected(std::string(curl_url_strerror(code)));
    }
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

tl::expected<ParsedUrl, std::string> parse_absolute_url(std::string_view text) {
    std::shared_ptr<void> handle(curl_url(), [](void* h) { curl_url_cleanup(static_cast<CURLU*>(h)); });
    CURLU* url = static_cast<CURLU*>(handle.get());
    const std::string input(text);
    CURLUcode code = curl_url_set(url, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        return tl::unexpected(std::string(curl_url_strerror(code)));
    }
    auto scheme = get_part(url, CURLUPART_SCHEME);
    if (!scheme) {
        return tl::unexpected(scheme.error());
    }
    auto path = get_part(url, CURLUPART_PATH);
    if (!path) {
        return tl::unexpected(path.error());
    }
    return ParsedUrl{std::move(*scheme), std::move(*path), std::move(handle)};
}

tl::expected<std::string, std::string> resolve_reference(const ParsedUrl& base, std::string_view reference) {
    CURLU* url = curl_url_dup(handle_of(base));
    std::unique_ptr<CURLU, void (*)(CURLU*)> owner(url, curl_url_cleanup);
    CURLUcode code = curl_url_set(url, CURLUPART_PATH, base.path.c_str(), 0);
    if (code == CURLUE_OK) {
        const std::string input(reference);
        code = curl_url_set(url, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
    }
    if (code != CURLUE_OK) {
        return tl::unexpected(std::string(curl_url_strerror(code)));
    }
    return get_part(url, CURLUPART_URL);
}

}  // namespace korvane_launcher_core

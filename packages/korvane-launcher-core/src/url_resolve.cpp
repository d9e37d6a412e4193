#include "url_resolve.hpp"

#include <algorithm>

#include <url/url.hpp>

namespace korvane_launcher_core {

tl::expected<std::string, UrlFailure> resolve_in_folder(std::string_view base_text,
                                                        std::string_view reference) {
    std::optional<url::Url> base = url::Url::parse(base_text);
    if (!base) {
        return tl::unexpected(UrlFailure::InvalidBase);
    }
    if (base->scheme() != "http" && base->scheme() != "https") {
        return tl::unexpected(UrlFailure::NotHttp);
    }
    // Query and fragment play no part in resolving a path, so the folder is the serialisation up
    // to the end of the path. An http(s) path never holds a raw "?", so the first one starts the
    // query, even an empty one.
    std::string folder = base->serialize(true);
    folder.resize(std::min(folder.size(), folder.find('?')));
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    std::optional<url::Url> folder_url = url::Url::parse(folder);
    std::optional<url::Url> resolved = folder_url ? url::Url::parse(reference, &*folder_url) : std::nullopt;
    if (!resolved) {
        return tl::unexpected(UrlFailure::InvalidReference);
    }
    return resolved->href();
}

}  // namespace korvane_launcher_core

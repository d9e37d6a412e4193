#include "url_resolve.hpp"

#include <algorithm>

namespace korvane_launcher_core {

tl::expected<std::string, UrlFailure> resolve_in_folder(std::string_view base_text,
                                                        std::string_view reference) {
    auto base = url::Url::parse_with_reason(base_text);
    if (!base) {
        return tl::unexpected(UrlFailure{UrlFailure::Kind::InvalidBase, base.error()});
    }
    if (base->scheme() != "http" && base->scheme() != "https") {
        return tl::unexpected(UrlFailure{UrlFailure::Kind::NotHttp});
    }
    // Query and fragment play no part in resolving a path, so the folder is the serialisation up
    // to the end of the path. An http(s) path never holds a raw "?", so the first one starts the
    // query, even an empty one.
    std::string folder = base->serialize(true);
    folder.resize(std::min(folder.size(), folder.find('?')));
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    // The folder is a serialisation of a valid URL with "/" added to its path, so it parses.
    const auto folder_url = url::Url::parse_with_reason(folder);
    if (!folder_url) {
        return tl::unexpected(UrlFailure{UrlFailure::Kind::InvalidBase, folder_url.error()});
    }
    auto resolved = url::Url::parse_with_reason(reference, &*folder_url);
    if (!resolved) {
        return tl::unexpected(UrlFailure{UrlFailure::Kind::InvalidReference, resolved.error()});
    }
    return resolved->href();
}

}  // namespace korvane_launcher_core

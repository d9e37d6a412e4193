/*
 * Turns the text of a URI list into the local file paths it names. local_paths_from_uri_list cuts
 * the list into lines and hands each usable one to local_path, which parses it, checks scheme and
 * host and decodes the path. An entry that fails a check is skipped, and the rest are still read.
 */
#include "uri_list.hpp"

#include <optional>
#include <string>

#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace zindle {

namespace {

// Folds just the letters A to Z, so the result does not depend on the locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::filesystem::path> local_path(std::string_view uri, std::string_view host_name) {
    const auto parsed = url::Url::parse(uri);
    if (!parsed || parsed->scheme() != "file" || parsed->has_opaque_path()) {
        return std::nullopt;
    }
    // "localhost" is parsed as the empty host.
    const auto& host = parsed->host();
    if (host && host->kind != url::Host::Kind::Empty &&
        !(host->kind == url::Host::Kind::Domain && !host_name.empty() &&
          equal_ignoring_case(host->name, host_name))) {
        return std::nullopt;
    }
    std::string path;
    for (const auto& segment : parsed->path_segments()) {
        const std::string decoded = url::percent_decode(segment);
        if (decoded.find('\0') != std::string::npos) {
            return std::nullopt;  // would cut the name short
        }
        // The slashes come from the split, the text from decoding: /a%20b/c has the segments a%20b
        // and c and gives the path /a b/c.
        path += '/';
        path += decoded;
    }
    if (path.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(path));
}

}  // namespace

std::vector<std::filesystem::path> local_paths_from_uri_list(std::string_view list,
                                                             std::string_view host_name) {
    std::vector<std::filesystem::path> paths;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // Moves past the line before it is checked, so that the continue below cannot loop
        // forever; a last line without a newline empties the list.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (auto path = local_path(line, host_name)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

}  // namespace zindle

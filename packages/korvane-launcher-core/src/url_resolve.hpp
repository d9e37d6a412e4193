// Absolute URLs and relative references, as far as the release checks need them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace korvane_launcher_core {

struct ParsedUrl {
    std::string scheme;  // lower case
    std::string path;
    std::shared_ptr<void> handle;
};

// The error is the parser's text.
tl::expected<ParsedUrl, std::string> parse_absolute_url(std::string_view text);

// Resolves `reference` against `base` (with base.path in place of the parsed one).
tl::expected<std::string, std::string> resolve_reference(const ParsedUrl& base, std::string_view reference);

}  // namespace korvane_launcher_core

// Release URLs: an absolute base and a reference resolved inside the folder it names.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>
#include <url/url.hpp>

namespace korvane_launcher_core {

struct UrlFailure {
    enum class Kind { InvalidBase, NotHttp, InvalidReference };
    Kind kind;
    url::ParseError why{};  // for InvalidBase and InvalidReference
};

// The base's path gets a trailing "/" first, so the reference lands inside that folder rather
// than beside it.
tl::expected<std::string, UrlFailure> resolve_in_folder(std::string_view base, std::string_view reference);

}  // namespace korvane_launcher_core

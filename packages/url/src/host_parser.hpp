// The host parser: bracketed IPv6, opaque hosts of non-special URLs, domains through IDNA and
// domains that end in a number read as IPv4.
#pragma once

#include <string_view>

#include <tl/expected.hpp>

#include "url/host.hpp"
#include "url/url.hpp"

namespace url {

tl::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace url

// The host parser: bracketed IPv6, opaque hosts of non-special URLs, domains through IDNA and
// domains that end in a number read as IPv4.
#pragma once

#include <optional>
#include <string_view>

#include "url/host.hpp"

namespace url {

std::optional<Host> parse_host(std::string_view input, bool is_opaque);

}  // namespace url

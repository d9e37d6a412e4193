// Domain to ASCII through ICU's UTS #46 processing, with the URL standard's options.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

// `domain` is valid UTF-8. Nothing when the domain is refused or maps to the empty text.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace url

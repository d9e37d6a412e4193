// Punycode (RFC 3492) for single domain labels, for the labels longer than ICU converts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

// `label` is valid UTF-8. The encoded label without its "xn--" prefix; nothing when a delta
// overflows 32 bits, as the RFC's overflow handling demands.
std::optional<std::string> punycode_encode(std::string_view label);

// The UTF-8 text of an encoded label given without its "xn--" prefix; nothing when it is not a
// valid encoding or holds a code point that is not a scalar value.
std::optional<std::string> punycode_decode(std::string_view encoded);

}  // namespace url

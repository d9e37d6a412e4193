// Text as other programs hand it over: UTF-8 that may be malformed, and Latin-1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// The code points of `utf8`; each malformed byte (a bad lead, a cut or overlong sequence, an
// encoded surrogate or a value past U+10FFFF) becomes U+FFFD.
std::vector<std::uint32_t> decode_utf8(std::string_view utf8);

std::string latin1_to_utf8(std::string_view latin1);

// Characters Latin-1 cannot hold become '?'.
std::string utf8_to_latin1(std::string_view utf8);

}  // namespace zindle

// UTF-8 checks and the lossy decode that URL texts go through.
#pragma once

#include <string>
#include <string_view>

namespace url {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8 the way the Encoding standard does, each maximal invalid subpart becoming
// U+FFFD, and returns the result as UTF-8. A leading byte order mark is kept, never stripped.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace url

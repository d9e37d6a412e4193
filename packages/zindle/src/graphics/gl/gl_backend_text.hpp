// UTF-8 checks for the texts the GL driver hands back.
#pragma once

#include <string>
#include <string_view>

namespace zindle::gl_text {

bool is_valid_utf8(std::string_view text);
// Invalid sequences become U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace zindle::gl_text

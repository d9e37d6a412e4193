// Full Unicode case mapping of UTF-8 text (text-transform upper- and lowercase), which can change
// the length ("ß" upper-cases to "SS").
#pragma once

#include <string>
#include <string_view>

namespace rich_text {

std::string to_upper_case(std::string_view text, std::string_view locale = {});
std::string to_lower_case(std::string_view text, std::string_view locale = {});

}  // namespace rich_text

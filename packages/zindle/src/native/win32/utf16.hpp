// UTF-16 as the Windows API hands it over, against our UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zindle::win32 {

std::wstring to_utf16(std::string_view utf8);
// Each unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::wstring_view utf16);

}  // namespace zindle::win32

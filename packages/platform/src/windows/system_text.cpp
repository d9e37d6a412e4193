/*
 * Turns a Windows error code into a UTF-8 sentence: the system allocates the message, its trailing
 * blanks and line breaks are cut, and a code without a message gives its number.
 */
#include "system_text.hpp"

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace platform::windows {

std::string error_text(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) {
        return fmt::format("system error {}", error);
    }
    std::wstring_view text(message, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    // Converted before the free, as the view points into the system's buffer.
    std::string utf8 = support::utf8_with_replacement(text);
    ::LocalFree(message);
    return utf8;
}

}  // namespace platform::windows

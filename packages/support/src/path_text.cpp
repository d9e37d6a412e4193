/*
 * Works on the path's native string in both directions: UTF-16 conversion on Windows, the bytes
 * themselves elsewhere.
 */
#include "support/path_text.hpp"

#include "support/utf8.hpp"

namespace support {

std::filesystem::path utf8_path(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(utf16_with_replacement(text));
#else
    return std::filesystem::path(std::string(text));
#endif
}

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    return utf8_from_utf16(path.native());
#else
    const std::string& native = path.native();
    if (!is_valid_utf8(native)) {
        return std::nullopt;
    }
    return native;
#endif
}

std::string path_utf8_for_display(const std::filesystem::path& path) {
    const auto& native = path.native();
    // The view's character type follows the path's, wchar_t or char, and so selects the matching
    // overload.
    return utf8_with_replacement(std::basic_string_view<std::filesystem::path::value_type>(native));
}

}  // namespace support

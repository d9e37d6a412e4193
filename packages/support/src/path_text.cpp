#include "support/path_text.hpp"

#include "support/utf8.hpp"

namespace support {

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

}  // namespace support

// Text other programs hand the window: the file lists of drops and clipboard bytes in either
// encoding. Every path taken must be absolute and whole; conversions must never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text_codec.hpp"
#include "uri_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto& path : zindle::local_paths_from_uri_list(input, "thishost")) {
        const std::string& text = path.native();
        if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) {
            std::abort();
        }
    }
    for (const std::uint32_t c : zindle::decode_utf8(input)) {
        if (c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF)) {
            std::abort();
        }
    }
    if (zindle::utf8_to_latin1(zindle::latin1_to_utf8(input)) != input) {
        std::abort();  // Latin-1 survives the round trip unchanged
    }
    return 0;
}

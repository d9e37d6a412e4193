// WOFF 2.0 through the woff2 library (Brotli plus the glyf/loca and hmtx transforms), with the
// output bounded before and while it is built.
#include <string>

#include <woff2/decode.h>
#include <woff2/output.h>

#include "decoders/web_font.hpp"

namespace decoders {

// Checks the signature, then the size the header announces, and only then converts. The announced
// size is merely a claim, so the output sink gets the limit too.
tl::expected<std::vector<std::uint8_t>, std::string> decode_woff2(std::span<const std::uint8_t> bytes,
                                                                  std::size_t size_limit) {
    if (bytes.size() < 4 || bytes[0] != 'w' || bytes[1] != 'O' || bytes[2] != 'F' || bytes[3] != '2') {
        return tl::unexpected(std::string("Invalid WOFF2 font: the header is missing."));
    }
    // The library returns 0 when it cannot read the size from the header.
    const std::size_t final_size = woff2::ComputeWOFF2FinalSize(bytes.data(), bytes.size());
    if (final_size == 0) {
        return tl::unexpected(std::string("Invalid WOFF2 font: the header is damaged."));
    }
    if (final_size > size_limit) {
        return tl::unexpected(std::string("The font is larger than the decoder limit."));
    }
    std::string buffer;
    woff2::WOFF2StringOut output(&buffer);
    // Makes writes past `size_limit` fail during conversion, even if the header announced a
    // smaller font.
    output.SetMaxSize(size_limit);
    if (!woff2::ConvertWOFF2ToTTF(bytes.data(), bytes.size(), &output)) {
        return tl::unexpected(std::string("Invalid WOFF2 font: the data is damaged or truncated."));
    }
    // Cuts the string to the length the library reports as written before it is copied into the
    // result.
    buffer.resize(output.Size());
    return std::vector<std::uint8_t>(buffer.begin(), buffer.end());
}

}  // namespace decoders

// Web fonts (WOFF 1.0 and WOFF 2.0) turned back into plain sfnt font files (TrueType or
// OpenType) that a font reader opens directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace decoders {

// 30 MiB: the largest font file either decoder will build unless told otherwise.
inline constexpr std::size_t kDefaultFontSizeLimit = 30u * 1024u * 1024u;

// The table data is inflated and the table directory rebuilt; the tables themselves, their
// checksums and order are kept. Damaged, truncated or oversized files are errors.
tl::expected<std::vector<std::uint8_t>, std::string> decode_woff(
    std::span<const std::uint8_t> bytes, std::size_t size_limit = kDefaultFontSizeLimit);
// Includes the Brotli stage and the reconstruction of transformed glyph tables.
tl::expected<std::vector<std::uint8_t>, std::string> decode_woff2(
    std::span<const std::uint8_t> bytes, std::size_t size_limit = kDefaultFontSizeLimit);

}  // namespace decoders

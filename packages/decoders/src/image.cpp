/*
 * Recognises an image by its leading bytes and passes it to the decoder for that format, along
 * with the allocation limit. decode_image detects the format and then calls decode_image_as, which
 * takes the format as given without looking at the signature. The size check and its error text
 * also live here, shared by the format decoders.
 */
#include "decoders/image.hpp"

#include <algorithm>
#include <cstring>

#include "image_decoders.hpp"

namespace decoders {
namespace detail {

// Dividing instead of multiplying avoids overflow, so once this passes, width * height * 4 is at
// most `limit`. With 512 MiB, 134217728 pixels are allowed; at height 10000 the widest image that
// passes is 13421.
bool fits_limit(std::uint64_t width, std::uint64_t height, std::size_t limit) {
    if (width == 0 || height == 0) {
        return false;
    }
    const std::uint64_t pixels_allowed = limit / 4;
    return width <= pixels_allowed / height;
}

tl::unexpected<std::string> too_large() {
    return tl::unexpected(std::string("The image is larger than the decoder limit."));
}

}  // namespace detail

namespace {

// The length test comes first so that memcmp never reads past the end of short input.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() &&
           std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<ImageFormat> guess_image_format(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) {
        return ImageFormat::Png;
    }
    if (starts_with(bytes, "\xff\xd8\xff")) {
        return ImageFormat::Jpeg;
    }
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
        return ImageFormat::Gif;
    }
    // Bytes 4 to 7 hold the RIFF chunk's size, which varies from file to file and is not compared.
    if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) {
        return ImageFormat::WebP;
    }
    return std::nullopt;
}

tl::expected<RgbaImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                  std::size_t allocation_limit) {
    const std::optional<ImageFormat> format = guess_image_format(bytes);
    if (!format) {
        return tl::unexpected(std::string("The data is not a PNG, JPEG, GIF or WebP image."));
    }
    return decode_image_as(*format, bytes, allocation_limit);
}

tl::expected<RgbaImage, std::string> decode_image_as(ImageFormat format, std::span<const std::uint8_t> bytes,
                                                     std::size_t allocation_limit) {
    switch (format) {
        case ImageFormat::Png:
            return detail::decode_png(bytes, allocation_limit);
        case ImageFormat::Jpeg:
            return detail::decode_jpeg(bytes, allocation_limit);
        case ImageFormat::Gif:
            return detail::decode_gif(bytes, allocation_limit);
        case ImageFormat::WebP:
            return detail::decode_webp(bytes, allocation_limit);
    }
    // Reached only when `format` holds a value outside the enumerators, such as one cast from an
    // integer.
    return tl::unexpected(std::string("Unknown image format."));
}

}  // namespace decoders

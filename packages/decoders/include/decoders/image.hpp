// Raster images (PNG, JPEG, GIF, WebP) decoded to 8-bit RGBA with straight alpha, rows tightly
// packed. Every decoder checks the image's size against an allocation limit before it allocates
// the pixels, so a small hostile file cannot ask for gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace decoders {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Gif, WebP };

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// 512 MiB: the largest pixel buffer a decoder may allocate unless told otherwise.
inline constexpr std::size_t kDefaultImageAllocationLimit = 512u * 1024u * 1024u;

// The format named by the file's leading signature, or nothing.
std::optional<ImageFormat> guess_image_format(std::span<const std::uint8_t> bytes);

// Decodes the bytes in the format their signature names. Animated GIF and WebP give their first
// frame. Errors are short English texts; a file that is truncated, corrupt or larger than the
// limit is an error, never a crash.
tl::expected<RgbaImage, std::string> decode_image(
    std::span<const std::uint8_t> bytes, std::size_t allocation_limit = kDefaultImageAllocationLimit);
tl::expected<RgbaImage, std::string> decode_image_as(
    ImageFormat format, std::span<const std::uint8_t> bytes,
    std::size_t allocation_limit = kDefaultImageAllocationLimit);

}  // namespace decoders

// The per-format decoders behind decode_image_as; each checks the size before allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "decoders/image.hpp"

namespace decoders::detail {

using ImageResult = tl::expected<RgbaImage, std::string>;

// True when a width x height RGBA buffer is not empty and stays within the limit.
bool fits_limit(std::uint64_t width, std::uint64_t height, std::size_t limit);
tl::unexpected<std::string> too_large();

ImageResult decode_png(std::span<const std::uint8_t> bytes, std::size_t limit);
ImageResult decode_jpeg(std::span<const std::uint8_t> bytes, std::size_t limit);
ImageResult decode_gif(std::span<const std::uint8_t> bytes, std::size_t limit);
ImageResult decode_webp(std::span<const std::uint8_t> bytes, std::size_t limit);

}  // namespace decoders::detail

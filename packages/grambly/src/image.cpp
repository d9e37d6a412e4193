/*
 * Implements images as tightly packed rows of four-byte pixels in red, green, blue, alpha order.
 * Colours are floats outside and bytes inside, converted by color_to_byte and byte_to_color.
 * Rectangles and pixel positions are checked before the bytes are touched, and a failed check
 * stops the program.
 */
#include "grambly/image.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "support/stop.hpp"

namespace grambly {

namespace {

std::uint32_t to_whole_pixels(float v) {
    if (!(v > 0.0f)) {
        return 0;  // negative and NaN
    }
    // The 32-bit maximum rounds up to 4294967296 as a float, so the test uses >= to keep the cast
    // below in range. Fractions are cut off: 2.9 becomes 2.
    if (v >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// Clamps to 0..255 and truncates, so 0.5 becomes 127. The negated test also sends NaN to 0;
// casting an out-of-range float would be undefined.
std::uint8_t color_to_byte(float component) {
    const float v = component * 255.0f;
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v > 255.0f) {
        return 255;
    }
    return static_cast<std::uint8_t>(v);
}

float byte_to_color(std::uint8_t byte) {
    return static_cast<float>(byte) / 255.0f;
}

FrameworkImage FrameworkImage::filled(std::uint16_t width, std::uint16_t height, FrameworkColor color) {
    FrameworkImage image;
    image.width = width;
    image.height = height;
    const std::uint8_t pixel[4] = {color_to_byte(color.r), color_to_byte(color.g), color_to_byte(color.b),
                                   color_to_byte(color.a)};
    // Widened first, because 65535 * 65535 does not fit in an int.
    const std::size_t count = std::size_t{width} * height;
    image.bytes.resize(count * 4);
    if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0) {
        return image;  // already zero
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(image.bytes.data() + i * 4, pixel, 4);
    }
    return image;
}

// Negative positions count as 0 and fractions are dropped. From a 10 wide image, the rectangle
// (1.7, 2, 3, 2) starts at x = 1: row 0 copies 12 bytes from (2 * 10 + 1) * 4 = 84, row 1 from
// 124.
FrameworkImage FrameworkImage::copy_rect(FrameworkRect rect) const {
    const std::uint64_t x = to_whole_pixels(rect.x);
    const std::uint64_t y = to_whole_pixels(rect.y);
    const std::uint64_t w = to_whole_pixels(rect.w);
    const std::uint64_t h = to_whole_pixels(rect.h);
    if (w > std::numeric_limits<std::uint16_t>::max() || h > std::numeric_limits<std::uint16_t>::max()) {
        support::stop("index out of range: the copied rectangle is larger than an image can be");
    }
    // An empty rectangle passes wherever it lies, as it reads nothing. The sums are 64-bit and
    // cannot wrap past the check.
    if ((w > 0 && h > 0) && (x + w > width || y + h > height)) {
        support::stop("index out of range: the copied rectangle reaches outside the image");
    }
    FrameworkImage out;
    out.width = static_cast<std::uint16_t>(w);
    out.height = static_cast<std::uint16_t>(h);
    out.bytes.resize(w * h * 4);
    // A rectangle with no width copies no bytes, and memcpy takes no null pointer even for none.
    for (std::uint64_t row = 0; w > 0 && row < h; ++row) {
        std::memcpy(out.bytes.data() + row * w * 4, bytes.data() + ((y + row) * width + x) * 4, w * 4);
    }
    return out;
}

FrameworkColor FrameworkImage::read_pixel(std::uint32_t x, std::uint32_t y) const {
    // Pixel (1, 2) of a 4 wide image starts at byte (2 * 4 + 1) * 4 = 36.
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    if (at + 4 > bytes.size()) {
        support::stop("index out of range: the pixel lies outside the image");
    }
    return FrameworkColor{byte_to_color(bytes[at]), byte_to_color(bytes[at + 1]),
                          byte_to_color(bytes[at + 2]), byte_to_color(bytes[at + 3])};
}

void FrameworkImage::write_pixel(std::uint32_t x, std::uint32_t y, FrameworkColor color) {
    // Each coordinate is checked separately: x = 4 in a 4 wide image would otherwise land on the
    // next row's first pixel.
    if (x >= width) {
        support::stop("assertion failed: x < width");
    }
    if (y >= height) {
        support::stop("assertion failed: y < height");
    }
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    bytes[at] = color_to_byte(color.r);
    bytes[at + 1] = color_to_byte(color.g);
    bytes[at + 2] = color_to_byte(color.b);
    bytes[at + 3] = color_to_byte(color.a);
}

}  // namespace grambly

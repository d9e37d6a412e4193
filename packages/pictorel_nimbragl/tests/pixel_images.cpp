/*
 * Tells pixels beside a colour change from flat ones, and encodes RGBA frames as PNG. write_png
 * picks the channel layout and passes the bytes to write_encoded, which compresses them in memory
 * before it touches the file.
 */
#include "pixel_images.hpp"

#include <png.h>

#include <fstream>
#include "support/path_text.hpp"

namespace pixel_test {

bool is_edge(const std::vector<std::uint8_t>& image, int width, int height, int x, int y, int contrast) {
    const std::uint8_t* centre = &image[static_cast<std::size_t>((y * width + x) * 4)];
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
            if (channel_distance(centre, &image[static_cast<std::size_t>((ny * width + nx) * 4)]) >
                contrast) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// Encoded in memory and written through a path: libpng's own file writing takes a narrow name.
bool write_encoded(const std::string& path, png_image& png, const std::uint8_t* pixels) {
    // Without a buffer, the first call only reports the size needed; the second fills a buffer of
    // that size and sets size to the bytes used. The row stride of 0 means that rows follow each
    // other without gaps.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr) == 0) {
        return false;
    }
    std::vector<char> bytes(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels, 0, nullptr) == 0) {
        return false;
    }
    std::ofstream out(support::utf8_path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(size));
    // A path that cannot be opened leaves the stream failed, so this gives false.
    return static_cast<bool>(out);
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
               PngAlpha alpha) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    if (alpha == PngAlpha::Keep) {
        png.format = PNG_FORMAT_RGBA;
        return write_encoded(path, png, rgba.data());
    }
    // Three of every four bytes are kept: a 2 by 2 image shrinks from 16 bytes to 12.
    std::vector<std::uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    png.format = PNG_FORMAT_RGB;
    return write_encoded(path, png, rgb.data());
}

}  // namespace pixel_test

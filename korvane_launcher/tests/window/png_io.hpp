// Screenshots in and out of PNG files (libpng): straight RGBA, rows top to bottom.
#pragma once

#include <png.h>

#include <cstdio>
#include <optional>
#include <string>

#include "x11_probe.hpp"

namespace launcher_test {

// The header is read first, then the pixels; if either step fails the result is nullopt, never a
// partly decoded image.
inline std::optional<Image> read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // The size macro depends on the format as well as the dimensions, so the format is set first:
    // 2 by 3 pixels in RGBA take 24 bytes.
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

inline bool write_png(const std::string& path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows, the layout Image::at indexes.
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

}  // namespace launcher_test

#include "pixel_images.hpp"

#include <png.h>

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

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
               PngAlpha alpha) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    if (alpha == PngAlpha::Keep) {
        png.format = PNG_FORMAT_RGBA;
        return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    }
    std::vector<std::uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace pixel_test

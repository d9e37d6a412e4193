// The large pictures the decoder benchmarks read: a photo-like RGB picture (smooth gradients under
// fine noise, which neither format compresses away), encoded once by the formats' own libraries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace bench_images {

// Makes one synthetic RGB picture and encodes it as PNG or JPEG in memory. picture() fills a
// tightly packed buffer of three bytes per pixel, and png() and jpeg() take that buffer with the
// size fixed by kWidth and kHeight, so a vector of another size must not be passed to them.
constexpr std::uint32_t kWidth = 3000;
constexpr std::uint32_t kHeight = 2000;

inline std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    // A fixed seed gives the same picture in every run, which keeps timings comparable.
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte modulo 17 lies in 0 to 16, so the noise lies in -8 to 8: a top byte of
            // 20 gives 3 - 8 = -5. All three channels share this value.
            const int noise = static_cast<int>((seed >> 24) % 17) - 8;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            // Red rises from left to right: x = 1500 gives 127 before noise. The clamp matters at
            // the edges, where 0 - 8 would otherwise wrap to 248 in a byte.
            p[0] = static_cast<std::uint8_t>(
                std::clamp<int>(static_cast<int>(x * 255 / kWidth) + noise, 0, 255));
            p[1] = static_cast<std::uint8_t>(
                std::clamp<int>(static_cast<int>(y * 255 / kHeight) + noise, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp<int>(128 + noise * 3, 0, 255));
        }
    }
    return rgb;
}

inline std::vector<std::uint8_t> png(const std::vector<std::uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Asks for the encoded size first, so that the buffer can be allocated before the real write
    // below.
    png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline std::vector<std::uint8_t> jpeg(const std::vector<std::uint8_t>& rgb) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates the memory itself and enlarges it as needed. buffer
    // and size are final only after jpeg_finish_compress().
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that must be set before; it also resets the quality, so
    // jpeg_set_quality() has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<std::uint8_t*>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress() does not release the output buffer; it belongs to the caller, and
    // its bytes have been copied by now.
    std::free(buffer);
    return out;
}

}  // namespace bench_images

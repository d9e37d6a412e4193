// Images made with the formats' own encoders, for the decoders' tests and the fuzz targets' seeds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "decoders/image.hpp"

namespace decoders::test_images {

using Bytes = std::vector<std::uint8_t>;

// A small picture with every kind of pixel: opaque colours, half and full transparency.
inline RgbaImage pattern(std::uint32_t w = 7, std::uint32_t h = 5) {
    RgbaImage image{w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Channels wrap modulo 256 on larger pictures: red is exact up to x = 7 (252) and
            // becomes 32 at x = 8; green is exact up to y = 4 (240).
            image.pixels.push_back(static_cast<std::uint8_t>(x * 36));
            image.pixels.push_back(static_cast<std::uint8_t>(y * 60));
            image.pixels.push_back(static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0));
            // The left column is tested first, so pixel (0, 0) is fully transparent; the rest of
            // the top row gets alpha 128 and the remaining pixels 255.
            image.pixels.push_back(static_cast<std::uint8_t>(x == 0 ? 0 : (y == 0 ? 128 : 255)));
        }
    }
    return image;
}

inline Bytes encode_png(const RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    // Thrown, not an empty result: a test (which then fails with the message) or the seed writer
    // would otherwise go on with no picture at all.
    const auto fail = [&png] {
        throw std::runtime_error(std::string("encode_png: libpng could not write the image: ") + png.message);
    };
    png_alloc_size_t size = 0;
    // A macro that takes png by name and only measures the output; the row stride of 0 means
    // tightly packed rows.
    if (!png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr)) {
        fail();
    }
    Bytes out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        fail();
    }
    out.resize(size);
    return out;
}

// Alpha is dropped, and with gray only the red channel is stored, so a gray source needs equal
// colour channels to compare well after decoding. Fatal errors go to libjpeg's standard handler,
// which prints a message and ends the process.
inline Bytes encode_jpeg(const RgbaImage& image, bool gray, int quality = 100, bool progressive = false) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = gray ? 1 : 4;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    // Needs in_color_space already set, and resets quality and sampling, so the changes below must
    // follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;  // no chroma blur
    }
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(image.width * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = &image.pixels[cinfo.next_scanline * image.width * 4];
        if (gray) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                row[x] = src[x * 4];
            }
        } else {
            std::memcpy(row.data(), src, row.size());
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and size are final only after jpeg_finish_compress. The library allocated the
    // buffer with malloc and jpeg_destroy_compress leaves it alone, so it is copied here and freed
    // below.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// A GIF of two frames: the first covers the canvas from (1, 1) with a transparent index, the
// second paints everything red and must never be seen.
inline Bytes encode_gif(bool interlace, std::uint16_t screen_w = 6, std::uint16_t screen_h = 5) {
    struct Sink {
        Bytes bytes;
    } sink;
    // giflib takes a plain function pointer, so the lambda captures nothing and finds the sink
    // through UserData. Returning n reports the whole block as written.
    auto write = [](GifFileType* gif, const GifByteType* data, int n) {
        auto* s = static_cast<Sink*>(gif->UserData);
        s->bytes.insert(s->bytes.end(), data, data + n);
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, write, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Graphics control extensions belong to GIF89a, and the version goes out with the header that
    // EGifPutScreenDesc writes, so it is set first.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screen_w, screen_h, 2, 0, map);
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    // The extension governs only the next image, so it must precede the first descriptor; the
    // second frame has no transparent index.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 1, 1, 4, 3, interlace, nullptr);
    // Rows in picture order; an interlaced frame is written in pass order (rows 0, 2, 1 here).
    const GifPixelType rows[3][4] = {{1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 1, 2}};
    const int order[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EGifPutLine(gif, const_cast<GifPixelType*>(rows[interlace ? order[i] : i]), 4);
    }
    GifPixelType red[30];
    std::fill(std::begin(red), std::end(red), 1);
    EGifPutImageDesc(gif, 0, 0, 6, 5, false, nullptr);
    for (int y = 0; y < 5; ++y) {
        EGifPutLine(gif, red, 6);
    }
    EGifCloseFile(gif, &error);
    // EGifPutScreenDesc made its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    return sink.bytes;
}

inline Bytes encode_webp_lossless(const RgbaImage& image) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
                               static_cast<int>(image.height), static_cast<int>(image.width * 4), &out);
    // A failed encode returns size 0 and leaves out null, which gives an empty result.
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

inline Bytes encode_webp_animation(const RgbaImage& first) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder =
        WebPAnimEncoderNew(static_cast<int>(first.width), static_cast<int>(first.height), &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    auto add = [&](const RgbaImage& frame, int timestamp) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Must be set before the import, so that the pixels stay ARGB instead of being converted
        // to YUV, which would lose colour.
        picture.use_argb = 1;
        picture.width = static_cast<int>(frame.width);
        picture.height = static_cast<int>(frame.height);
        WebPPictureImportRGBA(&picture, frame.pixels.data(), static_cast<int>(frame.width * 4));
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
    };
    add(first, 0);
    RgbaImage second = first;
    // Every byte, alpha included, becomes 200, so a decoder that returned this frame would not
    // match the first.
    std::fill(second.pixels.begin(), second.pixels.end(), 200);
    add(second, 100);
    // The null frame ends the animation and fixes the last duration: frames start at 0 and 100 ms
    // and the end is 200, so each lasts 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

}  // namespace decoders::test_images

// PNG through libpng's row reader with its expanding transforms: every colour type and depth
// comes out as 8-bit RGBA. (The library's simplified reader mixes up the rows of interlaced
// 16-bit files, so it is not used.) libpng reports errors by a long jump back into this file.
#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "image_decoders.hpp"

namespace decoders::detail {
namespace {

// The largest chunk libpng may hold in memory at once. Image data is streamed whatever its chunks'
// sizes, and the chunks libpng still keeps whole (the palette, transparency) are small.
constexpr png_alloc_size_t kChunkLimit = 8u * 1024u * 1024u;

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    char message[128] = {};
};

void read_bytes(png_structp png, png_bytep out, png_size_t wanted) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->at < wanted) {
        png_error(png, "the file ends early");
    }
    std::memcpy(out, source->bytes.data() + source->at, wanted);
    source->at += wanted;
}

void on_error(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    std::strncpy(source->message, message, sizeof source->message - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

ImageResult decode_png(std::span<const std::uint8_t> bytes, std::size_t limit) {
    RgbaImage out;
    std::vector<png_bytep> rows;
    Source source{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
    if (png == nullptr) {
        return tl::unexpected(std::string("Invalid PNG image: the reader cannot start."));
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return tl::unexpected(std::string("Invalid PNG image: ") + source.message);
    }
    png_set_read_fn(png, &source, read_bytes);
    // libpng reads a text, palette-suggestion, EXIF or calibration chunk whole into a buffer the
    // size its length field claims, and only warns when that length is past its chunk limit: a few
    // bytes claiming 2 GB got 2 GB, zeroed, before the read found the file short. The pixels need
    // none of those chunks (only the header, palette, transparency and image data), so all others
    // are skipped unread, and the cap bounds whatever libpng still keeps whole.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, kChunkLimit);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!fits_limit(width, height, limit)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return too_large();
    }
    const int colour_type = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to an alpha channel
    png_set_scale_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // only takes effect without an alpha channel
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return tl::unexpected(std::string("Invalid PNG image: unsupported pixel layout."));
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = out.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

}  // namespace decoders::detail

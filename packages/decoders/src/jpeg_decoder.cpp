// JPEG through libjpeg. The library reports fatal errors through a callback that must not
// return, so the decoding function keeps every C++ object it owns alive across the jump back.
#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#include "image_decoders.hpp"

namespace decoders::detail {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Recoverable oddities stay quiet, but a file that ends early is an error: the library would
// otherwise pad the missing rows with grey and call it a picture.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        fail(cinfo);
    }
}

std::uint8_t mul255(unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

}  // namespace

ImageResult decode_jpeg(std::span<const std::uint8_t> bytes, std::size_t limit) {
    RgbaImage out;
    std::vector<std::uint8_t> cmyk_row;
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = fail;
    errors.base.emit_message = on_message;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return tl::unexpected(std::string("Invalid JPEG image: ") + errors.message);
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(limit, 0x7fffffff));
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!fits_limit(cinfo.image_width, cinfo.image_height, limit)) {
        jpeg_destroy_decompress(&cinfo);
        return too_large();
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    if (!fits_limit(out.width, out.height, limit)) {
        jpeg_destroy_decompress(&cinfo);
        return too_large();
    }
    const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
    out.pixels.resize(stride * out.height);
    if (cmyk) {
        cmyk_row.resize(stride);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* row = out.pixels.data() + stride * cinfo.output_scanline;
        JSAMPROW target = cmyk ? cmyk_row.data() : row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk) {
            // Adobe's files store CMYK inverted, which is what nearly every CMYK JPEG is.
            const bool inverted = cinfo.saw_Adobe_marker != 0;
            for (std::uint32_t x = 0; x < out.width; ++x) {
                unsigned c = cmyk_row[x * 4], m = cmyk_row[x * 4 + 1], y = cmyk_row[x * 4 + 2],
                         k = cmyk_row[x * 4 + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                row[x * 4] = mul255(c, k);
                row[x * 4 + 1] = mul255(m, k);
                row[x * 4 + 2] = mul255(y, k);
                row[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

}  // namespace decoders::detail

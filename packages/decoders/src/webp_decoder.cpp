// WebP through libwebp; an animation's first frame comes from its demuxing decoder, which
// composes it onto the canvas.
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "image_decoders.hpp"

namespace decoders::detail {
namespace {

// Opens the container twice: first with the demuxer, just to learn the canvas size, then with the
// animation decoder once that size has passed the limit.
ImageResult decode_animated(std::span<const std::uint8_t> bytes, std::size_t limit) {
    // WebPData only points at the input, so `bytes` has to stay valid until the decoder is
    // deleted.
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) {
        return tl::unexpected(std::string("Invalid WebP image: the container cannot be read."));
    }
    const std::uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    // Both sizes are copied out by now, so releasing the demuxer here spares the later returns
    // from doing it.
    WebPDemuxDelete(demux);
    // Has to come before WebPAnimDecoderNew, which allocates canvas-sized buffers of its own.
    if (!fits_limit(width, height, limit)) {
        return too_large();
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return tl::unexpected(std::string("Invalid WebP image: the decoder cannot start."));
    }
    // MODE_RGBA is the variant without premultiplied alpha, matching the straight alpha that
    // RgbaImage promises.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        return tl::unexpected(std::string("Invalid WebP image: the animation cannot be read."));
    }
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &frame, &timestamp) || frame == nullptr) {
        WebPAnimDecoderDelete(decoder);
        return tl::unexpected(std::string("Invalid WebP image: its first frame cannot be decoded."));
    }
    RgbaImage out;
    out.width = width;
    out.height = height;
    // `frame` points into memory owned by the decoder, so the pixels are copied before the decoder
    // is deleted.
    out.pixels.assign(frame, frame + static_cast<std::size_t>(width) * height * 4);
    WebPAnimDecoderDelete(decoder);
    return out;
}

}  // namespace

// Reads only the header first. That gives the size for the limit check and shows whether the file
// is animated, which the plain WebPDecodeRGBAInto call below does not handle.
ImageResult decode_webp(std::span<const std::uint8_t> bytes, std::size_t limit) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
        return tl::unexpected(std::string("Invalid WebP image: the header cannot be read."));
    }
    if (features.has_animation) {
        return decode_animated(bytes, limit);
    }
    // The library reports sizes as signed ints, so they are tested for sign before the casts to
    // unsigned.
    if (features.width <= 0 || features.height <= 0 ||
        !fits_limit(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height),
                    limit)) {
        return too_large();
    }
    RgbaImage out;
    out.width = static_cast<std::uint32_t>(features.width);
    out.height = static_cast<std::uint32_t>(features.height);
    const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
    out.pixels.resize(stride * out.height);
    // Decodes straight into `out.pixels`, with no second buffer. libwebp is told the buffer's size
    // and the row stride, which is 400 bytes for a width of 100, and returns null on failure; the
    // partly filled image is then dropped.
    if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(),
                           static_cast<int>(stride)) == nullptr) {
        return tl::unexpected(std::string("Invalid WebP image: the picture data is damaged or truncated."));
    }
    return out;
}

}  // namespace decoders::detail

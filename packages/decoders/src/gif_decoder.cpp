// GIF through giflib, record by record up to the first image, so an animation's later frames are
// never read. The frame is composed onto a transparent canvas of the logical screen's size.
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "image_decoders.hpp"

namespace decoders::detail {
namespace {

// A read cursor handed to giflib as its user data. `at` never passes the end of `bytes`, because
// read_bytes advances it by no more than what is left. giflib keeps a pointer to it, so it has to
// outlive the GIF handle.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// giflib's input callback. It copies as much as is left and returns that count; a short count is
// how giflib learns that the data has ended. With 10 bytes, `at` at 8 and 5 wanted, it copies 2
// and returns 2. A negative request counts as 0.
int read_bytes(GifFileType* gif, GifByteType* out, int wanted) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const std::size_t left = reader->bytes.size() - reader->at;
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(wanted, 0)));
    std::memcpy(out, reader->bytes.data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

// Lets unique_ptr close the handle on every return path of decode_gif. The close error is dropped,
// since the result is already settled by then.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// GifErrorString gives null for codes it does not know, hence the fallback text.
tl::unexpected<std::string> gif_error(int code) {
    const char* text = GifErrorString(code);
    return tl::unexpected(std::string("Invalid GIF image: ") + (text ? text : "unknown error"));
}

}  // namespace

ImageResult decode_gif(std::span<const std::uint8_t> bytes, std::size_t limit) {
    Reader reader{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_bytes, &error));
    if (!gif) {
        return gif_error(error);
    }
    // Pixel indices are bytes, 0 to 255, so -1 matches none of them and means that no colour is
    // transparent.
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            return gif_error(gif->Error);
        }
        if (record == TERMINATE_RECORD_TYPE) {
            return tl::unexpected(std::string("Invalid GIF image: it holds no picture."));
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                return gif_error(gif->Error);
            }
            // giflib puts the block's length in block[0], so the payload starts at block[1]: bit 0
            // of the flags says whether block[4] holds a transparent index. A later control block
            // without that bit resets the index to -1.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                transparent = (block[1] & 0x01) != 0 ? block[4] : -1;
            }
            // The remaining sub-blocks have to be read until giflib returns null; otherwise the
            // next record type would be read from the middle of the extension.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    return gif_error(gif->Error);
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            return gif_error(gif->Error);
        }
        const GifImageDesc& frame = gif->Image;
        // A frame's own colour map takes precedence over the screen's shared one.
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (colours == nullptr || frame.Width <= 0 || frame.Height <= 0) {
            return tl::unexpected(
                std::string("Invalid GIF image: its first frame has no colours or no size."));
        }
        // A screen of size 0 (seen in the wild) takes the frame's extent.
        const std::uint64_t width = gif->SWidth > 0 ? gif->SWidth : std::uint64_t(frame.Left) + frame.Width;
        // On a screen of height 0, a frame with Top 10 and Height 20 gives a canvas of 30 rows.
        const std::uint64_t height =
            gif->SHeight > 0 ? gif->SHeight : std::uint64_t(frame.Top) + frame.Height;
        if (!fits_limit(width, height, limit)) {
            return too_large();
        }
        RgbaImage out;
        out.width = static_cast<std::uint32_t>(width);
        out.height = static_cast<std::uint32_t>(height);
        // Zero bytes are transparent black, which is what remains wherever the frame does not
        // reach or put_row skips a pixel.
        out.pixels.assign(width * height * 4, 0);
        std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
        // Copies the decoded `line` to frame row `y` of the canvas. Rows and columns beyond the
        // canvas are clipped, since a frame may reach past the logical screen.
        auto put_row = [&](int y) {
            const long long canvas_y = static_cast<long long>(frame.Top) + y;
            if (canvas_y < 0 || canvas_y >= static_cast<long long>(height)) {
                return;
            }
            for (int x = 0; x < frame.Width; ++x) {
                const long long canvas_x = static_cast<long long>(frame.Left) + x;
                const int index = line[static_cast<std::size_t>(x)];
                // Skipped pixels keep the canvas's transparent zeroes. The ColorCount test also
                // keeps an index beyond the palette from reading past the end of Colors.
                if (canvas_x >= static_cast<long long>(width) || index == transparent ||
                    index >= colours->ColorCount) {
                    continue;
                }
                std::uint8_t* p = &out.pixels[(static_cast<std::size_t>(canvas_y) * width +
                                               static_cast<std::size_t>(canvas_x)) *
                                              4];
                const GifColorType c = colours->Colors[index];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
                p[3] = 255;
            }
        };
        // Interlaced rows are stored in four passes, while DGifGetLine hands them out in stored
        // order, so `y` has to follow the passes. For 10 rows the order is 0, 8, then 4, then 2,
        // 6, then 1, 3, 5, 7, 9.
        if (frame.Interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) {
                    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                        return gif_error(gif->Error);
                    }
                    put_row(y);
                }
            }
        } else {
            for (int y = 0; y < frame.Height; ++y) {
                if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                    return gif_error(gif->Error);
                }
                put_row(y);
            }
        }
        return out;
    }
}

}  // namespace decoders::detail

// Images made in the test with the formats' own encoders, decoded back and compared pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "decoders/image.hpp"
#include "image_encoders.hpp"

namespace decoders {
namespace {

using namespace test_images;

// Largest per-channel difference over pixels whose alpha is not zero in the expected image.
int max_difference(const RgbaImage& got, const RgbaImage& want, bool compare_alpha = true) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.pixels.size(), want.pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i + 3 < std::min(got.pixels.size(), want.pixels.size()); i += 4) {
        for (int c = 0; c < (compare_alpha ? 4 : 3); ++c) {
            worst = std::max(worst, std::abs(int(got.pixels[i + c]) - int(want.pixels[i + c])));
        }
    }
    return worst;
}

// The chunk with its length, type and checksum, put right after a PNG's header. Written into a
// buffer of its final size: GCC's overflow warning misreads the same bytes pushed one by one at -O3.
Bytes with_chunk(const Bytes& png, const char (&type)[5], const Bytes& data) {
    Bytes chunk(4 + 4 + data.size() + 4);
    const auto put_u32 = [&chunk](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            chunk[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    put_u32(0, static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    put_u32(8 + data.size(),
            static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()))));
    Bytes out = png;
    out.insert(out.begin() + 33, chunk.begin(), chunk.end());  // signature and header are 33 bytes
    return out;
}

TEST(Images, LosslessFormatsGiveTheirPixelsBack) {
    const RgbaImage want = pattern();
    struct Case {
        const char* name;
        Bytes bytes;
        ImageFormat format;
    } cases[] = {
        {"png rgba", encode_png(want), ImageFormat::Png},
        // Past libpng's chunk limit, which the pixels do not need: skipped, not a reason to refuse.
        {"png with a 9 MiB text chunk", with_chunk(encode_png(want), "iTXt", Bytes(9u << 20, 'a')),
         ImageFormat::Png},
        {"webp lossless", encode_webp_lossless(want), ImageFormat::WebP},
        {"webp animated, first frame", encode_webp_animation(want), ImageFormat::WebP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guess_image_format(c.bytes), c.format);
        auto decoded = decode_image(c.bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        // WebP may keep any colour under a fully transparent pixel.
        RgbaImage got = *decoded;
        RgbaImage expected = want;
        for (std::size_t i = 0; i < got.pixels.size(); i += 4) {
            if (expected.pixels[i + 3] == 0) {
                std::fill_n(&got.pixels[i], 3, 0);
                std::fill_n(&expected.pixels[i], 3, 0);
            }
        }
        EXPECT_EQ(max_difference(got, expected), 0);
    }
}

TEST(Images, PngVariantsComeOutAsEightBitRgba) {
    // Gray, gray with alpha, palette and 16-bit inputs written by libpng's own low-level writer;
    // interlaced 16-bit rows are the case the library's simplified reader gets wrong.
    struct Variant {
        const char* name;
        int color_type;
        int depth;
        bool interlace;
    } variants[] = {
        {"gray 8", PNG_COLOR_TYPE_GRAY, 8, false},
        {"gray+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
        {"rgb 16 interlaced", PNG_COLOR_TYPE_RGB, 16, true},
        {"rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::uint32_t w = 5, h = 3;
        Bytes file;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &file,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* f = static_cast<Bytes*>(png_get_io_ptr(p));
                f->insert(f->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, w, h, v.depth, v.color_type,
                     v.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color palette[4] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
        png_byte trans[2] = {0, 255};
        if (v.color_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_PLTE(png, info, palette, 4);
            png_set_tRNS(png, info, trans, 2, nullptr);
        }
        png_write_info(png, info);
        png_set_interlace_handling(png);  // png_write_image then writes each Adam7 pass itself
        const int channels = v.color_type == PNG_COLOR_TYPE_GRAY         ? 1
                             : v.color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                             : v.color_type == PNG_COLOR_TYPE_RGB        ? 3
                                                                         : 1;
        const int bytes_per_sample = v.depth == 16 ? 2 : 1;
        std::vector<std::vector<png_byte>> rows(h);
        RgbaImage want{w, h, {}};
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const auto level = static_cast<std::uint8_t>(40 * x + 10 * y);
                if (v.color_type == PNG_COLOR_TYPE_PALETTE) {
                    const int index = static_cast<int>((x + y) % 4);
                    want.pixels.insert(want.pixels.end(),
                                       {palette[index].red, palette[index].green, palette[index].blue,
                                        index == 0 ? png_byte(0) : png_byte(255)});
                    continue;
                }
                for (int c = 0; c < channels; ++c) {
                    const std::uint8_t value =
                        (c == 1 && v.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) ? 255 : level;
                    rows[y].push_back(value);
                    if (bytes_per_sample == 2) {
                        rows[y].push_back(value);  // 16-bit sample = value * 257, exact in 8 bits
                    }
                }
                want.pixels.insert(want.pixels.end(), {level, level, level, 255});
            }
            if (v.color_type == PNG_COLOR_TYPE_PALETTE) {
                // 2-bit indices, four to a byte, most significant first.
                rows[y].assign((w + 3) / 4, 0);
                for (std::uint32_t x = 0; x < w; ++x) {
                    rows[y][x / 4] |= static_cast<png_byte>(((x + y) % 4) << (6 - 2 * (x % 4)));
                }
            }
        }
        std::vector<png_bytep> pointers;
        for (auto& r : rows) {
            pointers.push_back(r.data());
        }
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);

        auto decoded = decode_image(file);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(max_difference(*decoded, want), 0);
    }
}

TEST(Images, JpegColourAndGrayStayCloseToTheSource) {
    // Flat 8x8 blocks survive JPEG's transform nearly unchanged.
    RgbaImage colour{16, 16, {}};
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const bool left = x < 8, top = y < 8;
            colour.pixels.insert(colour.pixels.end(), {std::uint8_t(left ? 230 : 20),
                                                       std::uint8_t(top ? 200 : 40), std::uint8_t(100), 255});
        }
    }
    auto decoded = decode_image(encode_jpeg(colour, false));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_LE(max_difference(*decoded, colour), 12);

    RgbaImage gray = colour;
    for (std::size_t i = 0; i < gray.pixels.size(); i += 4) {
        gray.pixels[i + 1] = gray.pixels[i + 2] = gray.pixels[i];
    }
    decoded = decode_image(encode_jpeg(gray, true));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_LE(max_difference(*decoded, gray), 4);
}

TEST(Images, GifGivesItsFirstFrameOnATransparentCanvas) {
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace ? "interlaced" : "progressive rows");
        auto decoded = decode_image(encode_gif(interlace));
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_EQ(decoded->width, 6u);
        ASSERT_EQ(decoded->height, 5u);
        const GifPixelType rows[3][4] = {{1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 1, 2}};
        const std::uint8_t colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (std::uint32_t y = 0; y < 5; ++y) {
            for (std::uint32_t x = 0; x < 6; ++x) {
                const std::uint8_t* p = &decoded->pixels[(y * 6 + x) * 4];
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
                const int index = inside ? rows[y - 1][x - 1] : 0;
                if (index == 0) {
                    EXPECT_EQ(p[3], 0) << x << "," << y;
                } else {
                    EXPECT_EQ(
                        (std::vector<int>{p[0], p[1], p[2], p[3]}),
                        (std::vector<int>{colours[index][0], colours[index][1], colours[index][2], 255}))
                        << x << "," << y;
                }
            }
        }
    }
}

// PNG's IHDR with a chosen size and a correct checksum, followed by nothing: a header that asks
// for far more memory than the file could fill.
Bytes png_header_claiming(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {w, h}) {
        for (int s = 24; s >= 0; s -= 8) {
            b.push_back(static_cast<std::uint8_t>(v >> s));
        }
    }
    b.insert(b.end(), {8, 6, 0, 0, 0});
    const uLong crc = crc32(0, b.data() + 12, 17);
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(static_cast<std::uint8_t>(crc >> s));
    }
    return b;
}

// A header of 10 x 6 followed by a chunk of the type whose length field claims about 2 GB, with
// only a few bytes after it.
Bytes png_chunk_claiming(const char (&type)[5]) {
    Bytes b = png_header_claiming(10, 6);
    b.insert(b.end(), {0x7e, 0, 0, 0});
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), {'\'', 'I', 'D', 'A', 'T', 0xbb});
    return b;
}

// The most memory the process has had resident at once so far.
std::uint64_t peak_resident_bytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
#endif
}

TEST(Images, DamagedTruncatedAndOversizedFilesAreErrors) {
    const RgbaImage picture = pattern(40, 30);
    const Bytes png = encode_png(picture);
    const Bytes jpeg = encode_jpeg(picture, false, 90);
    const Bytes gif = encode_gif(false);
    const Bytes webp = encode_webp_lossless(picture);
    auto cut = [](const Bytes& b, std::size_t n) {
        return Bytes(b.begin(), b.begin() + static_cast<long>(n));
    };
    auto scramble = [](Bytes b) {
        for (std::size_t i = b.size() / 3; i < b.size() * 2 / 3; ++i) {
            b[i] = static_cast<std::uint8_t>(b[i] * 31 + 7);
        }
        return b;
    };
    Bytes huge_gif = gif;
    huge_gif[6] = huge_gif[7] = huge_gif[8] = huge_gif[9] = 0xff;  // a 65535 x 65535 screen
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t limit;
    } cases[] = {
        {"empty", {}, kDefaultImageAllocationLimit},
        {"not an image", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
         kDefaultImageAllocationLimit},
        {"png signature only", cut(png, 8), kDefaultImageAllocationLimit},
        {"png truncated", cut(png, png.size() / 2), kDefaultImageAllocationLimit},
        {"png scrambled", scramble(png), kDefaultImageAllocationLimit},
        {"png header of 100000 x 100000", png_header_claiming(100000, 100000), kDefaultImageAllocationLimit},
        // Chunks that libpng would read whole into a zeroed buffer of the claimed size.
        {"png tEXt claiming 2 GB", png_chunk_claiming("tEXt"), kDefaultImageAllocationLimit},
        {"png zTXt claiming 2 GB", png_chunk_claiming("zTXt"), kDefaultImageAllocationLimit},
        {"png iTXt claiming 2 GB", png_chunk_claiming("iTXt"), kDefaultImageAllocationLimit},
        {"png sPLT claiming 2 GB", png_chunk_claiming("sPLT"), kDefaultImageAllocationLimit},
        {"png pCAL claiming 2 GB", png_chunk_claiming("pCAL"), kDefaultImageAllocationLimit},
        {"png sCAL claiming 2 GB", png_chunk_claiming("sCAL"), kDefaultImageAllocationLimit},
        {"jpeg truncated", cut(jpeg, jpeg.size() / 2), kDefaultImageAllocationLimit},
        {"jpeg header only", cut(jpeg, 20), kDefaultImageAllocationLimit},
        {"gif truncated", cut(gif, gif.size() / 2), kDefaultImageAllocationLimit},
        {"gif screen of 65535 x 65535", huge_gif, kDefaultImageAllocationLimit},
        {"webp truncated", cut(webp, webp.size() / 2), kDefaultImageAllocationLimit},
        {"webp scrambled", scramble(webp), kDefaultImageAllocationLimit},
        {"png over a small limit", png, 40 * 30 * 4 - 1},
        {"jpeg over a small limit", jpeg, 40 * 30 * 4 - 1},
        {"gif over a small limit", gif, 6 * 5 * 4 - 1},
        {"webp over a small limit", webp, 40 * 30 * 4 - 1},
    };
    const std::uint64_t peak_before = peak_resident_bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_image(c.bytes, c.limit);
        EXPECT_FALSE(decoded);
        if (!decoded) {
            EXPECT_FALSE(decoded.error().empty());
        }
    }
    // None of these files holds more than a few kilobytes; whatever their fields claim, decoding
    // them must not take memory on that scale.
    EXPECT_LT(peak_resident_bytes() - peak_before, 64u << 20);
    // The limit is inclusive: exactly the picture's size decodes.
    EXPECT_TRUE(decode_image(png, 40 * 30 * 4));
}

}  // namespace
}  // namespace decoders

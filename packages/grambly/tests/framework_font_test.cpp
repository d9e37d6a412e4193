// The built-in font: glyphs cached once per (character, size), their metrics and coverage as the
// rasteriser reports them for the font package's own file, and the atlas they land in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "glyph_bitmap.hpp"
#include "grambly/framework_font.hpp"
#include "recording_backend.hpp"
#include "support/path_text.hpp"

using namespace grambly;
using grambly_test::RecordingBackend;

namespace {

// Members are built in the order they are declared: the atlas is constructed from the back end and
// the font from the atlas, so the three must keep this order. The font result is dereferenced
// unchecked, which presumes that the built-in bytes parse.
struct Fixture {
    RecordingBackend backend;
    std::shared_ptr<SharedAtlas> atlas = std::make_shared<SharedAtlas>(backend, zindle::FilterMode::Linear);
    FrameworkFont font = *FrameworkFont::from_bytes(atlas, builtin_font_bytes());
};

// The glyph as FreeType renders it straight from the font package's file.
struct Reference {
    // Sizes and bearings are in whole pixels. `top` is the distance from the baseline up to the
    // highest row, so `top - rows` is where the bottom edge lies.
    int width, rows, left, top;
    float advance;
    // One byte per pixel, rows packed at exactly `width` bytes with any row padding left out.
    std::vector<std::uint8_t> coverage;
};
// The package's file, read through a path: FreeType's own file opening takes a narrow name.
std::vector<std::uint8_t> package_font_file() {
    std::ifstream file(support::utf8_path(GRAMBLY_BUILTIN_FONT_PATH), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Reference reference_glyph(char32_t c, int size) {
    // Static because FreeType does not copy a memory face's bytes: they have to outlive the face.
    // It also means that the file is read only once for all reference glyphs.
    static const std::vector<std::uint8_t> bytes = package_font_file();
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    EXPECT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    // A width of 0 tells FreeType to use the height for both axes.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    // For a character that the face does not map, FreeType loads glyph 0, the missing glyph, so
    // this function gives a reference for unmapped characters too.
    FT_Load_Char(face, c, FT_LOAD_RENDER);
    const FT_Bitmap& b = face->glyph->bitmap;
    // FreeType gives the advance in 26.6 fixed point, 64 units to the pixel: 512 units become 8.0.
    Reference r{static_cast<int>(b.width),
                static_cast<int>(b.rows),
                face->glyph->bitmap_left,
                face->glyph->bitmap_top,
                static_cast<float>(face->glyph->advance.x) / 64.0f,
                {}};
    for (unsigned y = 0; y < b.rows; ++y) {
        for (unsigned x = 0; x < b.width; ++x) {
            // `pitch` is the signed distance in bytes between rows and may exceed the width, hence
            // the int arithmetic. With width 3 and pitch 4, pixel (2, 1) is read from byte 6 and
            // stored at index 5.
            r.coverage.push_back(b.buffer[static_cast<int>(y) * b.pitch + static_cast<int>(x)]);
        }
    }
    // `b` refers into the face's glyph slot, so the pixels are copied out before the face is
    // released, and the face is released before its library.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return r;
}

}  // namespace

TEST(FrameworkFont, TheEmbeddedFontIsThePackagesFile) {
    const std::vector<std::uint8_t> bytes = package_font_file();
    const auto embedded = builtin_font_bytes();
    // The overload taking both end iterators also compares lengths, so a truncated or padded copy
    // fails as well.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), embedded.begin(), embedded.end()));
}

TEST(FrameworkFont, GlyphsMatchTheRasterisersMetricsAndCoverage) {
    Fixture f;
    for (const char32_t c : {U'A', U'g', U'@', U'\u00e9', U'~'}) {
        for (const int size : {13, 16, 40}) {
            f.font.cache_glyph(c, static_cast<std::uint16_t>(size));
            // `glyph` only looks up what `cache_glyph` stored under the same pair, so the caching
            // call has to come first.
            const GlyphInfo info = *f.font.glyph(c, static_cast<std::uint16_t>(size));
            const Reference ref = reference_glyph(c, size);
            EXPECT_EQ(info.advance, ref.advance);
            EXPECT_EQ(info.offset_x, ref.left);
            // A glyph whose top row is 7 above the baseline and which has 10 rows gives 7 - 10 =
            // -3: it hangs 3 pixels below.
            EXPECT_EQ(info.offset_y, ref.top - ref.rows) << "bottom edge, y up";
            const FrameworkRect rect = f.atlas->atlas.lookup(info.atlas_key)->rect;
            // These two are assertions because the loop below indexes the copied pixels by the
            // reference's size.
            ASSERT_EQ(rect.w, ref.width);
            ASSERT_EQ(rect.h, ref.rows);
            const FrameworkImage pixels = f.atlas->atlas.image().copy_rect(rect);
            for (std::size_t i = 0; i < ref.coverage.size(); ++i) {
                // Four bytes per pixel: coverage goes into alpha alone, while the colour stays 255
                // even where coverage is 0.
                ASSERT_EQ(pixels.bytes[i * 4], 255);
                ASSERT_EQ(pixels.bytes[i * 4 + 3], ref.coverage[i]) << "pixel " << i;
            }
        }
    }
    // A fixed-width face: every glyph advances the same at one size.
    EXPECT_EQ(f.font.glyph(U'A', 13)->advance, f.font.glyph(U'~', 13)->advance);
}

TEST(FrameworkFont, EachPairIsRasterisedOnceUnderAFreshKey) {
    Fixture f;
    f.font.cache_glyph(U'x', 13);
    // Ids count up from 100001, one for each new pair. The third pair below gets 100003, which
    // also shows that the repeated request for 'x' at 13 used up no id.
    EXPECT_EQ(f.font.glyph(U'x', 13)->atlas_key, AtlasKey::of_id(100001));
    // A copy, not a reference, so that the comparison after the second request can notice a
    // changed pixel.
    const std::vector<std::uint8_t> atlas_before = f.atlas->atlas.image().bytes;
    f.font.cache_glyph(U'x', 13);
    EXPECT_EQ(f.font.glyph_count(), 1u);
    EXPECT_EQ(f.atlas->atlas.entry_count(), 1u);
    EXPECT_EQ(f.atlas->atlas.image().bytes, atlas_before);

    f.font.cache_glyph(U'x', 14);
    EXPECT_EQ(f.font.glyph_count(), 2u);
    EXPECT_NE(f.font.glyph(U'x', 14)->atlas_key, f.font.glyph(U'x', 13)->atlas_key);

    // Unmapped: the missing glyph, under its own key. A blank glyph: an empty image, still a cursor step.
    f.font.cache_glyph(U'\U0010FFFD', 13);
    f.font.cache_glyph(U' ', 13);
    const GlyphInfo missing = *f.font.glyph(U'\U0010FFFD', 13);
    EXPECT_EQ(missing.atlas_key, AtlasKey::of_id(100003));
    EXPECT_EQ(missing.advance, reference_glyph(U'\U0010FFFD', 13).advance);
    const GlyphInfo space = *f.font.glyph(U' ', 13);
    const FrameworkRect blank = f.atlas->atlas.lookup(space.atlas_key)->rect;
    EXPECT_EQ(blank.w, 0);
    EXPECT_GT(space.advance, 0);
    const FrameworkRect before_blank = f.atlas->atlas.lookup(missing.atlas_key)->rect;
    // The blank is cached right after the missing glyph, so it sits next to it on the same row:
    // the cursor moved on by that glyph's width plus a gap of 4.
    EXPECT_EQ(blank.x, before_blank.x + before_blank.w + 4);
}

TEST(FrameworkFont, AGlyphNoAtlasCanHoldDrawsNothingButStillAdvances) {
    // An '@' of 1000 pixels is taller than an atlas held to 512 a side can ever be.
    RecordingBackend backend;
    // Set before the atlas is built on this back end, so the limit holds for the atlas from the
    // start.
    backend.max_texture_size = 512;
    const auto atlas = std::make_shared<SharedAtlas>(backend, zindle::FilterMode::Linear);
    FrameworkFont font = *FrameworkFont::from_bytes(atlas, builtin_font_bytes());
    const Reference big = reference_glyph(U'@', 1000);
    // Checks the premise: if the font's '@' fitted into 512 rows, the expectations below would
    // test nothing.
    ASSERT_GT(big.rows, 512);
    const GlyphInfo at = font.cached_glyph(U'@', 1000);
    EXPECT_EQ(at.advance, big.advance);
    EXPECT_EQ(at.width, 0);
    EXPECT_EQ(at.height, 0);
    // Even the glyph that did not fit has a key that resolves, to a rectangle without area, so a
    // caller can look it up like any other.
    const auto entry = atlas->atlas.lookup(at.atlas_key);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->rect.w * entry->rect.h, 0);
    EXPECT_EQ(atlas->atlas.width(), 512);
    // The atlas goes on taking glyphs that fit.
    const GlyphInfo small = font.cached_glyph(U'@', 13);
    EXPECT_EQ(small.width, reference_glyph(U'@', 13).width);

    // A bitmap with a side past 16 bits becomes no image rather than a truncated one.
    std::vector<unsigned char> coverage(70000, 0x80);
    // 70000 does not fit into 16 bits; cut down, it would pass for a width of 4464.
    FT_Bitmap wide{};
    wide.rows = 1;
    wide.width = 70000;
    wide.pitch = 70000;
    wide.buffer = coverage.data();
    EXPECT_FALSE(glyph_image(wide).has_value());
    // Only the width changes. With a single row the pitch is never needed to reach another one, so
    // the same buffer serves for a three-pixel image.
    wide.width = 3;
    const std::optional<FrameworkImage> three = glyph_image(wide);
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(three->width, 3);
    EXPECT_EQ(three->read_pixel(2, 0), (FrameworkColor{1, 1, 1, byte_to_color(0x80)}));
}

TEST(FrameworkFont, BytesThatAreNoFontGiveTheReadersMessage) {
    RecordingBackend backend;
    const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    const auto font =
        FrameworkFont::from_bytes(std::make_shared<SharedAtlas>(backend, zindle::FilterMode::Linear), junk);
    // The failure comes back as a value in the result. The error is a variant, and `get_if` gives
    // null for any other alternative, so the pointer is asserted before the message is read.
    ASSERT_FALSE(font.has_value());
    const auto* error = std::get_if<framework_error::UnknownError>(&font.error());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->message.starts_with("The font could not be read")) << error->message;
}

// Fonts, glyph rasterising, the atlas packer and glyph runs through the context.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nimbra/context.hpp"
#include "nimbra/fonts.hpp"
#include "recording_renderer.hpp"
#include "support/path_text.hpp"

namespace {

using namespace nimbra;
using nimbra_test::RecordedCall;
using nimbra_test::RecordingRenderer;
using Kind = RecordedCall::Kind;

// A file that cannot be opened gives an empty vector, not an error of its own.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(support::utf8_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kColor = std::string(NIMBRA_TEST_DATA) + "/color.ttf";

// Glyph indices of the colour test font (see tests/data/make_test_fonts.py).
constexpr std::uint32_t kSquare = 1, kDot = 2, kRedSquare = 3, kBadIndex = 4, kRing = 5;

// Glyph runs name glyphs by index, so characters are looked up here through a FreeType library
// separate from the fonts under test. 0 means the face has no glyph for c.
std::uint32_t glyph_index(const std::string& path, char32_t c) {
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, path.c_str(), 0, &face);
    const std::uint32_t index = FT_Get_Char_Index(face, c);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return index;
}

// Drives NimbraFonts directly, without a context. SetUp loads two fonts, which take ids 0 and 1;
// tests that add another rely on that.
class FontsTest : public ::testing::Test {
  protected:
    RecordingRenderer renderer;
    NimbraFonts fonts{0};
    FontId color_font = 0;
    FontId dejavu = 0;
    // Replaced by each run rather than appended to, so a test must copy a quad it still needs
    // after the next run.
    std::vector<GlyphQuad> quads;

    void SetUp() override {
        color_font = fonts.add_font("color", read_file(kColor)).value();
        dejavu = fonts.add_font("dejavu", read_file(kDejaVu)).value();
    }

    Status run(FontId font, float size, std::vector<PositionedGlyph> glyphs) {
        return fonts.render_glyphs(renderer, font, size, glyphs, quads);
    }

    // The RGBA pixel of a placed glyph's bitmap at (column, row), read from the uploaded atlas.
    std::array<std::uint8_t, 4> pixel(const GlyphQuad& q, int column, int row) const {
        // Texture coordinates are fractions of a 1024-pixel atlas, so s0 = 11/1024 gives column
        // 11. Dividing by a power of two is exact, and the cast loses nothing.
        const int x = static_cast<int>(q.s0 * 1024) + column;
        const int y = static_cast<int>(q.t0 * 1024) + row;
        const auto* p = &renderer.atlas[static_cast<std::size_t>((y * 1024 + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST(GlyphAtlasPacker, PlacesInRowsWithAOnePixelGap) {
    GlyphAtlas atlas;
    EXPECT_EQ(atlas.alloc(10, 12), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    EXPECT_EQ(atlas.alloc(8, 8), (std::pair<std::uint32_t, std::uint32_t>{11, 0}));
    EXPECT_EQ(atlas.row_height, 13u);
    // The two glyphs above took 11 and 9 columns, gap included, so the row stands at x = 20, and
    // 20 + 1011 passes 1024.
    EXPECT_EQ(atlas.alloc(1010, 5), (std::pair<std::uint32_t, std::uint32_t>{0, 13}));  // a new row
    EXPECT_EQ(atlas.alloc(0, 7), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    EXPECT_FALSE(atlas.alloc(1024, 1));  // needs 1025 columns
    // The current row starts at y = 13, and 13 + 1012 = 1025 is one too many; a new row would
    // start lower still.
    EXPECT_FALSE(atlas.alloc(5, 1011));  // too tall for this row and for a new one
    // 13 + 1011 = 1024 fits exactly. It also shows that the refused requests moved nothing: had
    // they opened a new row, this height would no longer fit.
    EXPECT_TRUE(atlas.alloc(5, 1010));   // the row grows to fit
}

TEST_F(FontsTest, LoadingRefusesNonFontsAndCollectionsAndKeepsEarlierFontsOfAName) {
    EXPECT_EQ(fonts.add_font("junk", {1, 2, 3, 4}).error(), NimbraError::font("Incorrect font data format"));
    EXPECT_EQ(fonts.add_font("ttc", read_file(std::string(NIMBRA_TEST_DATA) + "/collection.ttc")).error(),
              NimbraError::font("Incorrect font data format"));
    // A repeated name gets a fresh id instead of replacing the font. The id is 2 because the two
    // refused loads used none up.
    const FontId again = fonts.add_font("color", read_file(kColor)).value();
    EXPECT_EQ(again, 2u);
    ASSERT_TRUE(run(color_font, 10, {{kSquare, 0, 0}}));
    EXPECT_EQ(quads.size(), 1u);
    ASSERT_TRUE(run(again, 10, {{kSquare, 0, 0}}));
    EXPECT_EQ(quads.size(), 1u);
    EXPECT_EQ(run(7, 10, {{kSquare, 0, 0}}).error(), NimbraError::font("Font 7 not found"));
}

TEST_F(FontsTest, MasksAreExactCoverageWithSubpixelVariants) {
    // The square glyph at 10 px is 6 × 6 pixels above the baseline.
    ASSERT_TRUE(run(color_font, 10, {{kSquare, 20, 30}}));
    ASSERT_EQ(quads.size(), 1u);
    const GlyphQuad q = quads[0];
    EXPECT_EQ(q.x0, 20);
    EXPECT_EQ(q.y0, 24);
    EXPECT_EQ(q.x1, 26);
    EXPECT_EQ(q.y1, 30);
    // The first glyph sits at the atlas origin, and its quad covers just the 6 bitmap pixels, not
    // the gap the packer adds.
    EXPECT_EQ(q.s0, 0);
    EXPECT_FLOAT_EQ(q.s1, 6.0f / 1024);
    EXPECT_FALSE(q.color);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(pixel(q, c, r), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
        }
    }

    // x = 10.3 is drawn at 10 with the quarter-pixel variant: one column wider, edges partly covered.
    ASSERT_TRUE(run(color_font, 10, {{kSquare, 10.3f, 0}, {kSquare, -0.3f, 0}, {kSquare, 7.0f, 0}}));
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].x0, 10);
    EXPECT_EQ(quads[0].x1 - quads[0].x0, 7);
    // The square spans 10.25 to 16.25 and so touches seven columns: 0.75 × 255 = 191.25 in the
    // first, 0.25 × 255 = 63.75 in the last.
    EXPECT_EQ(pixel(quads[0], 0, 2)[3], 191);  // 0.75 covered
    EXPECT_EQ(pixel(quads[0], 6, 2)[3], 64);   // 0.25 covered
    // The fraction is cut down to a quarter, not rounded to the nearest: -0.3 is -1 + 0.7, and 0.7
    // becomes 0.5 rather than 0.75.
    EXPECT_EQ(quads[1].x0, -1);                // -0.3 is -1 plus half a pixel
    EXPECT_EQ(pixel(quads[1], 0, 2)[3], 128);
    EXPECT_EQ(quads[2].x1 - quads[2].x0, 6);    // whole pixels need no variant
    // One key for each of the offsets 0, 1/4 and 1/2, although the two runs placed four glyphs.
    EXPECT_EQ(fonts.cached_glyph_count(), 3u);  // 7.0 shares the first key
}

TEST_F(FontsTest, HolesStayEmptyUnderTheNonZeroRule) {
    ASSERT_TRUE(run(color_font, 10, {{kRing, 0, 0}}));
    // The bitmap is 6 × 6, so the corners test the ring itself and pixels 2 and 3 its hole, where
    // the windings of the two contours must cancel to zero.
    const GlyphQuad q = quads.at(0);
    EXPECT_EQ(pixel(q, 0, 0)[3], 255);
    EXPECT_EQ(pixel(q, 2, 2)[3], 0);  // the cut-out runs from 2 to 4 px
    EXPECT_EQ(pixel(q, 3, 3)[3], 0);
    EXPECT_EQ(pixel(q, 5, 5)[3], 255);
}

TEST_F(FontsTest, SizesQuantiseToSixtyFourthsAndBlankGlyphsAreSkipped) {
    ASSERT_TRUE(run(dejavu, 16.0f, {{glyph_index(kDejaVu, 'H'), 0, 0}}));
    ASSERT_TRUE(run(dejavu, 16.007f, {{glyph_index(kDejaVu, 'H'), 0, 0}}));
    // In 64ths, 16.0 is 1024 and 16.007 is 1024.4, the same key; 16.02 is 1025.3 and makes a new
    // one.
    EXPECT_EQ(fonts.cached_glyph_count(), 1u);
    ASSERT_TRUE(run(dejavu, 16.02f, {{glyph_index(kDejaVu, 'H'), 0, 0}}));
    EXPECT_EQ(fonts.cached_glyph_count(), 2u);

    ASSERT_TRUE(run(dejavu, 16.0f, {{glyph_index(kDejaVu, ' '), 0, 0}, {glyph_index(kDejaVu, 'H'), 5, 0}}));
    EXPECT_EQ(quads.size(), 1u);  // the space draws nothing and is not cached
    EXPECT_EQ(fonts.cached_glyph_count(), 2u);
    // A negative size is no error: the run succeeds and leaves no quads, even those of the run
    // before.
    ASSERT_TRUE(run(dejavu, -3.0f, {{glyph_index(kDejaVu, 'H'), 0, 0}}));
    EXPECT_TRUE(quads.empty());
}

TEST_F(FontsTest, ColourGlyphsCompositeTheirLayers) {
    ASSERT_TRUE(run(color_font, 10, {{kRedSquare, 0, 0}, {kBadIndex, 10, 0}}));
    // The glyph with the bad layer does not fail the run or drop out; both quads arrive, and the
    // color flag tells which kind of bitmap each one has.
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_TRUE(quads[0].color);
    EXPECT_EQ(pixel(quads[0], 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));      // palette red
    EXPECT_EQ(pixel(quads[0], 3, 3), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));  // 0xFFFF: white
    // A layer naming an entry past the palette: the plain outline serves.
    EXPECT_FALSE(quads[1].color);
    EXPECT_EQ(pixel(quads[1], 3, 3), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(FontsTest, AFullAtlasIsFlushedEmptiedAndTheRunRestartsOnce) {
    // At 1000 px the square and the ring are 600 × 600: one per atlas. The dot is 200 × 200.
    ASSERT_TRUE(run(color_font, 1000, {{kSquare, 0, 0}}));
    // The dot fits beside the square (601 + 201 = 802 columns), but the next 600-pixel glyph fits
    // neither there nor in a row starting at y = 601, which forces the flush.
    ASSERT_TRUE(run(color_font, 1000, {{kDot, 0, 0}, {kBadIndex, 0, 0}}));
    EXPECT_EQ(renderer.count(Kind::Flush), 1u);
    EXPECT_EQ(fonts.atlas_generation(), 1u);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].s0, 0.0f);                 // the glyph that found no room opens the emptied atlas,
    EXPECT_FLOAT_EQ(quads[0].s0, 601.0f / 1024);  // and the restarted run places the dot again beside it
    // The square is gone from the cache along with its pixels; what remains is the dot and the
    // glyph that forced the flush.
    EXPECT_EQ(fonts.cached_glyph_count(), 2u);

    // Two 600-pixel glyphs never fit together: the run fails after one restart instead of looping.
    EXPECT_EQ(run(color_font, 1000, {{kSquare, 0, 0}, {kRing, 0, 0}}).error(),
              NimbraError::font("Glyph run too large for atlas"));
    // The failed run adds two flushes: one when the square finds no room beside the earlier
    // glyphs, one when the ring finds none beside the square.
    EXPECT_EQ(renderer.count(Kind::Flush), 3u);
    EXPECT_TRUE(quads.empty());
}

TEST_F(FontsTest, GlyphsThatCanNeverFitAndFailingBackEnds) {
    // At 2000 px the square is 1200 pixels wide, more than even an empty atlas holds. The single
    // flush below shows that one emptying is tried before giving up.
    EXPECT_EQ(run(color_font, 2000, {{kSquare, 0, 0}}).error(),
              NimbraError::font("Glyph too large for atlas"));
    EXPECT_EQ(renderer.count(Kind::Flush), 1u);
    EXPECT_EQ(run(color_font, 20000, {{kSquare, 0, 0}}).error(),
              NimbraError::font("Glyph too large for atlas"));

    renderer.fail_updates = NimbraError::texture("texture '0' not found");
    // A failed upload is wrapped: the renderer's error appears, quoted, inside the text of a new
    // texture error.
    EXPECT_EQ(run(color_font, 10, {{kSquare, 0, 0}}).error(),
              NimbraError::texture("Texture(\"texture '0' not found\")"));
    renderer.fail_updates.reset();

    // A flush that fails while the atlas is full leaves atlas and cache as they were.
    ASSERT_TRUE(run(color_font, 1000, {{kSquare, 0, 0}}));
    const auto generation = fonts.atlas_generation();
    const auto cached = fonts.cached_glyph_count();
    renderer.fail_flush = NimbraError::shader("lost");
    // A flush error comes back unchanged, unlike the upload error above. The flush has to succeed
    // before anything is emptied, since quads already handed out still point at the old pixels.
    EXPECT_EQ(run(color_font, 1000, {{kRing, 0, 0}}).error(), NimbraError::shader("lost"));
    EXPECT_EQ(fonts.atlas_generation(), generation);
    EXPECT_EQ(fonts.cached_glyph_count(), cached);
}

// Runs glyphs through the context, which adds transform, paint and alpha. The 9 is the atlas image
// id that the tests find again in the paint.
class GlyphRunTest : public ::testing::Test {
  protected:
    RecordingRenderer renderer;
    NimbraContext ctx{NimbraFonts(9)};

    void SetUp() override {
        // Must come before the font settings, because beginning a frame resets the state to its
        // defaults.
        ctx.begin_frame(renderer, std::nullopt);
        ASSERT_EQ(ctx.fonts().add_font("color", read_file(kColor)).value(), 0u);
        ctx.set_font_face_id(0);
        ctx.set_font_size(10);
    }
};

TEST_F(GlyphRunTest, QuadsBecomeTwoTrianglesUnderTheTransformWithTheAtlasPaint) {
    ctx.transform({2, 0, 0, 2, 100, 50});
    ctx.set_fill_paint(NimbraPaint::solid({0, 1, 0, 0.5f}));
    ctx.set_global_alpha(0.5f);
    const PositionedGlyph glyph{kSquare, 3, 4};
    ASSERT_TRUE(ctx.draw_glyphs(renderer, std::span(&glyph, 1)));
    const RecordedCall& call = renderer.last(Kind::Triangles);
    EXPECT_EQ(call.paint.image, ImageId{9});
    // Paint alpha times global alpha: 0.5 × 0.5.
    EXPECT_FLOAT_EQ(call.paint.inner_color.a, 0.25f);
    EXPECT_FLOAT_EQ(call.paint.inner_color.g, 1.0f);
    ASSERT_EQ(call.vertices.size(), 6u);
    // Rasterised at 20 px (text scale 2): 12 × 12 pixels at (6, -4) .. (18, 8), mapped back by 1/2.
    EXPECT_EQ(call.vertices[0], (NimbraVertex{106, 46, 0, 0}));
    const float s1 = 12.0f / 1024;
    // The quad mapped back is (3, -2) to (9, 4); doubling and moving by (100, 50) gives (106, 46)
    // to (118, 58). The first triangle runs top left, bottom right, top right.
    EXPECT_EQ(call.vertices[1], (NimbraVertex{118, 58, s1, s1}));
    EXPECT_EQ(call.vertices[2], (NimbraVertex{118, 46, s1, 0}));
    EXPECT_EQ(call.vertices[4], (NimbraVertex{106, 58, 0, s1}));

    ASSERT_TRUE(ctx.draw_glyphs(renderer, {}));  // an empty run still makes its call
    EXPECT_TRUE(renderer.last(Kind::Triangles).vertices.empty());
    EXPECT_EQ(renderer.count(Kind::Triangles), 2u);
}

TEST_F(GlyphRunTest, ColourGlyphsAreNotTintedByTheTextColour) {
    ctx.set_fill_paint(NimbraPaint::solid({0, 0, 0, 0.8f}));
    const std::vector<PositionedGlyph> glyphs{{kSquare, 0, 0}, {kRedSquare, 10, 0}, {kSquare, 20, 0}};
    ASSERT_TRUE(ctx.draw_glyphs(renderer, glyphs));
    // The run is split wherever the kind of glyph changes. Joining the two plain squares into one
    // call would draw them out of order with the coloured one between them.
    ASSERT_EQ(renderer.count(Kind::Triangles), 3u);
    const auto& plain = renderer.calls[renderer.calls.size() - 3];
    const auto& color = renderer.calls[renderer.calls.size() - 2];
    EXPECT_EQ(plain.paint.inner_color, (RgbaColor{0, 0, 0, 0.8f}));
    // White keeps the bitmap's own colours, while the fill's alpha still fades the glyph.
    EXPECT_EQ(color.paint.inner_color, (RgbaColor{1, 1, 1, 0.8f}));
    EXPECT_EQ(color.paint.image, plain.paint.image);
    EXPECT_EQ(color.vertices.size(), 6u);
    EXPECT_EQ(color.vertices[0].x, 10);
    EXPECT_EQ(renderer.last(Kind::Triangles).paint.inner_color, (RgbaColor{0, 0, 0, 0.8f}));
}

// Checks the size indirectly, through the glyph cache. A scale of 1.004 goes up to 1.01, so 10
// becomes 10.1 px; rounding to the nearest hundredth would give 10.
TEST_F(GlyphRunTest, TextScaleRoundsUpToHundredthsTimesThePixelRatio) {
    struct Case {
        float scale, ratio, pixel_size;
    };
    for (const Case c : {Case{1.004f, 1.0f, 10.1f}, Case{1.0f, 1.25f, 12.5f}}) {
        // Set before the frame begins, which is when the context takes up the ratio. The new frame
        // also drops the previous case's transform and font, so both are set again.
        renderer.ratio = c.ratio;
        ctx.begin_frame(renderer, std::nullopt);
        ctx.set_font_face_id(0);
        ctx.set_font_size(10);
        ctx.transform({c.scale, 0, 0, c.scale, 0, 0});
        const PositionedGlyph glyph{kDot, 0, 0};
        ASSERT_TRUE(ctx.draw_glyphs(renderer, std::span(&glyph, 1)));
        const std::size_t cached = ctx.fonts().cached_glyph_count();
        std::vector<GlyphQuad> quads;
        const std::vector<PositionedGlyph> same{{kDot, 0, 0}};
        ASSERT_TRUE(ctx.fonts().render_glyphs(renderer, 0, c.pixel_size, same, quads));
        // Rendering the same glyph directly at the expected size must hit the entry the context
        // made; any other size in 64ths of a pixel would add one.
        EXPECT_EQ(ctx.fonts().cached_glyph_count(), cached) << c.scale << " at " << c.ratio;
    }
}

}  // namespace

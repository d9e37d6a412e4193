// Words are shaped one at a time and kept per face: the glyphs and places must be those of the
// whole run shaped at once, whether the words come from the cache or not.
#include <gtest/gtest.h>
#include <hb.h>

#include <rich_text/layout_context.hpp>

#include "loaded_face.hpp"
#include "shape_cache.hpp"
#include "test_fonts.hpp"

namespace rich_text {
namespace {

std::string outfit(const std::string& face) {
    return std::string(RICH_TEXT_OUTFIT_DIR) + "/" + face + "/Outfit_" + face + ".ttf";
}

struct Placed {
    std::uint32_t id;
    float x;
    friend bool operator==(const Placed&, const Placed&) = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << p.id << "@" << p.x;
}

// The glyphs of a one-line layout in visual order, pen positions from the line's start.
std::vector<Placed> laid_out(const TextLayout& layout) {
    std::vector<Placed> out;
    EXPECT_EQ(layout.lines().size(), 1u);
    float left = 0;
    bool first = true;
    for (const auto& item : layout.lines()[0].items) {
        if (const auto* run = std::get_if<GlyphRun>(&item)) {
            for (const Glyph& g : run->glyphs) {
                if (first) {
                    left = run->offset;
                    first = false;
                }
                out.push_back({g.id, g.x - left});
            }
        }
    }
    return out;
}

// The same text shaped whole by HarfBuzz at one pixel per font unit.
std::vector<Placed> shaped_whole(const support::SharedBytes& bytes, std::string_view text, bool rtl) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    std::vector<Placed> out;
    float pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        out.push_back({infos[i].codepoint, pen + float(pos[i].x_offset)});
        pen += float(pos[i].x_advance);
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

TEST(ShapedWords, PlaceGlyphsAsTheWholeRunDoes) {
    struct Case {
        std::string font;
        std::string family;
        std::string text;
        hb_script_t script;
        bool rtl;
    };
    const Case cases[] = {
        // kerning and ligatures inside words, a doubled space, punctuation against a space
        {testing::dejavu("DejaVuSans.ttf"), "DejaVu Sans", "AVATAR office, Ta. To  fix \"Wo\" VA",
         HB_SCRIPT_LATIN, false},
        {testing::dejavu("DejaVuSans-Bold.ttf"), "DejaVu Sans", "Yes, WAVE offline", HB_SCRIPT_LATIN, false},
        // a face that kerns some characters against the space
        {outfit("400Regular"), "Outfit", "Launcher AV To ffi Wave  update \"Yo\" 7 / 4 T", HB_SCRIPT_LATIN,
         false},
        // letters that join within words; words that do not join across the space
        {testing::dejavu("DejaVuSans.ttf"), "DejaVu Sans",
         "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 ! \u0644\u0627",
         HB_SCRIPT_ARABIC, true},
        {testing::dejavu("DejaVuSans.ttf"), "DejaVu Sans",
         "\u05E9\u05DC\u05D5\u05DD ! \u05E2\u05D5\u05DC\u05DD", HB_SCRIPT_HEBREW, true},
        // a mark after a space belongs to it, so the space is not shaped on its own
        {testing::dejavu("DejaVuSans.ttf"), "DejaVu Sans", "a \u0301b e\u0301 \u0308", HB_SCRIPT_LATIN,
         false},
    };
    for (const Case& c : cases) {
        support::SharedBytes bytes = testing::read_font(c.font);
        auto face = detail::LoadedFace::load(FontData{bytes, 0});
        ASSERT_TRUE(face);
        // Otherwise these cases shape whole runs only.
        EXPECT_TRUE(face->space_rules(c.script, c.rtl).apart) << c.font;

        FontContext fonts{FontCollection(FontCollection::Options{false})};
        fonts.collection.register_fonts(bytes);
        LayoutContext context;
        TextStyle style;
        style.font_family = {c.family};
        style.font_size = face->upem;
        std::vector<Placed> whole = shaped_whole(bytes, c.text, c.rtl);
        for (const char* pass : {"cold", "warm"}) {
            EXPECT_EQ(laid_out(layout_plain_text(fonts, context, c.text, style, 1.0f)), whole)
                << c.text << " (" << pass << " cache)";
        }
    }
}

TEST(ShapedWords, CacheStaysBoundedAndKeepsWhatIsInUse) {
    detail::ShapeCache cache;
    constexpr std::size_t n = detail::ShapeCache::kGenerationSize;
    cache.insert("kept", {detail::ShapedGlyph{7, 0, 0, 0, 100}});
    for (std::size_t i = 0; i < 5 * n; ++i) {
        cache.insert("word" + std::to_string(i), {});
        ASSERT_LE(cache.size(), 2 * n);
        if (i % (n / 2) == 0) {
            const auto* kept = cache.find("kept");
            ASSERT_TRUE(kept) << i;
            EXPECT_EQ((*kept)[0].id, 7u);
        }
    }
    EXPECT_FALSE(cache.find("word0"));
    EXPECT_TRUE(cache.find("word" + std::to_string(5 * n - 1)));
}

}  // namespace
}  // namespace rich_text

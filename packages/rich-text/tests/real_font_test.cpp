// Shaping, fallback and bidi with installed fonts.
#include <gtest/gtest.h>

#include <rich_text/layout_context.hpp>

#include "test_fonts.hpp"

namespace rich_text {
namespace {

TextStyle family(const std::string& name, float size = 20) {
    TextStyle style;
    style.font_family = {name};
    style.font_size = size;
    return style;
}

std::vector<const GlyphRun*> runs(const TextLayout& layout, std::size_t line = 0) {
    std::vector<const GlyphRun*> out;
    for (const auto& item : layout.lines()[line].items) {
        if (auto* run = std::get_if<GlyphRun>(&item)) {
            out.push_back(run);
        }
    }
    return out;
}

struct Fixture : ::testing::Test {
    FontContext fonts{FontCollection(FontCollection::Options{false})};
    LayoutContext context;
    void SetUp() override {
        for (auto file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
            fonts.collection.register_fonts(testing::read_font(testing::dejavu(file)));
        }
        fonts.collection.register_fonts(testing::read_font(testing::square_font_path()));
    }
    TextLayout lay(std::string_view text, const TextStyle& style) {
        return layout_plain_text(fonts, context, text, style, 1.0f);
    }
};

using RealFonts = Fixture;

TEST_F(RealFonts, KerningTightensPairs) {
    auto style = family("DejaVu Sans");
    float pair = lay("AV", style).width();
    float apart = lay("A", style).width() + lay("V", style).width();
    EXPECT_LT(pair, apart - 0.5f);
}

TEST_F(RealFonts, LigaturesFormUnlessLettersAreSpaced) {
    auto style = family("DejaVu Sans");
    auto ligated = lay("ffi", style);
    EXPECT_LT(runs(ligated)[0]->glyphs.size(), 3u);
    style.letter_spacing = 1;
    auto spaced = lay("ffi", style);
    EXPECT_EQ(runs(spaced)[0]->glyphs.size(), 3u);
}

TEST_F(RealFonts, CaretsInsideALigatureShareItsWidth) {
    auto style = family("DejaVu Sans");
    for (std::string text : {"ffi", "ffi \u05E9\u05DC"}) {
        auto layout = lay(text, style);
        ASSERT_LT(runs(layout)[0]->glyphs.size(), 3u);  // one ligature glyph for the three letters
        float end = layout.cursor_rect(3, Affinity::Downstream, 0).x0;
        float one = layout.cursor_rect(1, Affinity::Downstream, 0).x0;
        float two = layout.cursor_rect(2, Affinity::Downstream, 0).x0;
        EXPECT_GT(one, 0) << text;
        EXPECT_GT(two, one) << text;
        EXPECT_GT(end, two) << text;
        // On screen, the caret stops between the letters too.
        Caret caret;
        std::vector<std::size_t> seen;
        for (int i = 0; i < 3; ++i) {
            caret = layout.caret_moved_visually(caret, Side::Right);
            seen.push_back(caret.offset);
        }
        EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3})) << text;
        caret = layout.caret_moved_visually(caret, Side::Left);
        EXPECT_EQ(caret.offset, 2u) << text;
    }
}

// A run ends where the script, the style, the font or an inline box changes, also in the middle
// of a word and after characters common to every script.
TEST_F(RealFonts, RunsEndWhereScriptStyleFontOrBoxChange) {
    struct Piece {
        enum Kind { Text, Span, End, Box } kind;
        std::string text;
    };
    using P = Piece;
    struct Case {
        std::vector<Piece> pieces;
        std::vector<std::string> runs;
        bool square = false;  // the square font first, which has no arrow
    };
    const Case cases[] = {
        {{{P::Text, "\u041F\u0440\u0438abc def"}}, {"\u041F\u0440\u0438", "abc def"}},
        {{{P::Text, "12 \u03B1\u03B2 cd"}}, {"12 \u03B1\u03B2 ", "cd"}},
        {{{P::Text, "abc-\u0433\u0434 x"}}, {"abc-", "\u0433\u0434 ", "x"}},
        {{{P::Text, "ab"}, {P::Span, ""}, {P::Text, "cd"}, {P::End, ""}, {P::Text, "ef"}},
         {"ab", "cd", "ef"}},
        {{{P::Text, "ab"}, {P::Box, ""}, {P::Text, "cd ef"}}, {"ab", "cd ef"}},
        {{{P::Text, "ab\u2192ab"}}, {"ab", "\u2192", "ab"}, true},
    };
    TextStyle square = family("Square Test");
    square.font_family.push_back(std::string("DejaVu Serif"));
    for (const Case& c : cases) {
        const TextStyle style = c.square ? square : family("DejaVu Sans");
        TextStyle other = style;
        other.brush = 7;
        auto builder = context.tree_builder(fonts, 1.0f, style);
        std::string all;
        for (const Piece& p : c.pieces) {
            switch (p.kind) {
                case P::Text:
                    builder.push_text(p.text);
                    all += p.text;
                    break;
                case P::Span:
                    builder.push_style_span(other);
                    break;
                case P::End:
                    builder.pop_style_span();
                    break;
                case P::Box:
                    builder.push_inline_box(InlineBox{1, 10, 10, 0, InlineBoxKind::InFlow});
                    break;
            }
        }
        auto layout = builder.build();
        layout.break_all_lines(std::nullopt);
        std::vector<std::string> got;
        for (const GlyphRun* run : runs(layout)) {
            got.emplace_back(layout.text().substr(run->text_start, run->text_end - run->text_start));
        }
        EXPECT_EQ(got, c.runs) << all;
    }
}

// Spans of one paragraph may share font choices where their families and attributes agree; each
// still gets the face and synthesis it gets alone, whatever came before it.
TEST_F(RealFonts, EachSpanOfAParagraphGetsTheFontItGetsAlone) {
    TextStyle sans = family("DejaVu Sans");
    TextStyle sans_brush = sans;
    sans_brush.brush = 1;
    TextStyle serif = family("DejaVu Serif");
    serif.brush = 2;
    TextStyle italic = sans;
    italic.font_style = FontStyle::italic();
    TextStyle bold = sans;
    bold.font_weight = 700;
    TextStyle big = sans;
    big.font_size = 30;
    TextStyle serif_italic = serif;
    serif_italic.font_style = FontStyle::italic();
    const std::vector<TextStyle> spans{sans_brush, serif, italic, bold, big, sans_brush, serif_italic, sans};
    auto builder = context.tree_builder(fonts, 1.0f, sans);
    for (const TextStyle& span : spans) {
        builder.push_style_span(span);
        builder.push_text("ab");
        builder.pop_style_span();
    }
    auto layout = builder.build();
    layout.break_all_lines(std::nullopt);
    auto together = runs(layout);
    ASSERT_EQ(together.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(i);
        auto alone_layout = lay("ab", spans[i]);
        const GlyphRun& alone = *runs(alone_layout).at(0);
        const GlyphRun& run = *together[i];
        EXPECT_TRUE(run.font == alone.font);
        EXPECT_EQ(run.synthesis, alone.synthesis);
        EXPECT_EQ(run.font_size, alone.font_size);
        EXPECT_EQ(run.advance, alone.advance);
        EXPECT_EQ(run.brush, spans[i].brush);
    }
    EXPECT_FALSE(together[1]->font == together[0]->font);  // serif, not sans
    EXPECT_EQ(together[2]->synthesis.skew_degrees, 14);
    EXPECT_TRUE(together[3]->synthesis.embolden);
    EXPECT_EQ(together[6]->synthesis.skew_degrees, 14);
}

TEST_F(RealFonts, MissingCharacterFallsBackToTheNextFamily) {
    TextStyle style = family("Square Test");
    style.font_family.push_back(std::string("DejaVu Serif"));
    auto layout = lay("a\u2192b", style);  // the square font has no arrow
    auto rs = runs(layout);
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_TRUE(rs[0]->font == rs[2]->font);
    EXPECT_FALSE(rs[0]->font == rs[1]->font);
    EXPECT_NE(rs[1]->glyphs[0].id, 0u);

    // Without another family in the list, the collection's coverage fallback finds one.
    auto fallback = lay("a\u2192", family("Square Test"));
    auto fr = runs(fallback);
    ASSERT_EQ(fr.size(), 2u);
    EXPECT_NE(fr[1]->glyphs[0].id, 0u);
}

TEST(SystemFonts, TextReadsOnlyTheFacesItsCharactersNeed) {
    FontContext fonts;
    LayoutContext context;
    TextStyle style;
    style.font_family = {GenericFamily::SansSerif};
    style.font_size = 20;
    ASSERT_GT(fonts.collection.generic_families(GenericFamily::SansSerif).size(), 1u)
        << "two sans-serif families, one to be left unread (scripts/setup.sh installs them)";
    const TextLayout layout = layout_plain_text(fonts, context, "Update", style, 1.0f);
    EXPECT_GT(layout.width(), 0);
    EXPECT_EQ(fonts.source_cache.size(), 1u);
}

TEST_F(RealFonts, MixedDirectionTextReordersPerLine) {
    auto style = family("DejaVu Sans");
    // "abc" then the Hebrew word "shalom" then "def": the Hebrew run reads right to left.
    std::string text = "abc \u05E9\u05DC\u05D5\u05DD def";
    auto layout = lay(text, style);
    auto rs = runs(layout);
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_FALSE(rs[0]->is_rtl());
    EXPECT_TRUE(rs[1]->is_rtl());
    EXPECT_FALSE(rs[2]->is_rtl());
    // The first Hebrew letter in text order is drawn rightmost in its run.
    std::size_t shin = text.find("\u05E9");
    float shin_x = layout.cursor_rect(shin, Affinity::Downstream, 0).x0;
    float last_x = layout.cursor_rect(text.find("\u05DD"), Affinity::Downstream, 0).x0;
    EXPECT_GT(shin_x, last_x);
    // A point on the left half of the leftmost Hebrew letter puts the caret after it in text order.
    const GlyphRun& hebrew = *rs[1];
    auto hit = layout.nearest_cluster_at_point(hebrew.offset + 1, 5);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->rtl);
    EXPECT_EQ(hit->caret_offset(), text.find(" def"));

    // A right-to-left paragraph starts at the right edge.
    auto rtl = layout_plain_text(fonts, context, "\u05D0\u05D1 ab", style, 1.0f);
    rtl.align(500, Alignment::Start);
    EXPECT_GT(rtl.lines()[0].metrics.offset, 400);
    auto rtl_runs = runs(rtl);
    ASSERT_EQ(rtl_runs.size(), 2u);
    EXPECT_FALSE(rtl_runs[0]->is_rtl());  // "ab" is visually first (leftmost)
}

TEST_F(RealFonts, SyntheticStylesWhenNoFaceHasThem) {
    TextStyle style = family("DejaVu Sans");
    style.font_style = FontStyle::italic();
    style.font_weight = 700;
    auto layout = lay("a", style);
    auto rs = runs(layout);
    EXPECT_EQ(rs[0]->synthesis.skew_degrees, 14);
    EXPECT_TRUE(rs[0]->synthesis.embolden);
}

TEST_F(RealFonts, VariationsKeepTheRunWhole) {
    // A style with variation settings (here on a face without axes) shapes its text as one run,
    // so pairs kern and letters ligate as without the settings.
    auto plain = family("DejaVu Sans");
    auto varied = plain;
    varied.font_variations = {FontVariation{Tag(0x77676874) /* wght */, 500}};
    for (std::string text : {"AVA", "office"}) {
        auto a = lay(text, plain);
        auto b = lay(text, varied);
        EXPECT_EQ(runs(b).size(), 1u) << text;
        EXPECT_EQ(runs(b)[0]->glyphs.size(), runs(a)[0]->glyphs.size()) << text;
        EXPECT_EQ(b.width(), a.width()) << text;
    }
}

}  // namespace
}  // namespace rich_text

/*
 * These tests follow a font from raw bytes to the numbers that layout reads. Bytes registered in a
 * collection yield family names, a family name with attributes is matched to a face, and a font
 * context loads that face's data through its source cache. The metrics provider answers from a
 * shared context, and code that wants the collection or cache of that context itself must hold its
 * lock. Some tests build a collection with the option false and register their own files, while
 * others use a default context and depend on fonts installed on the machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <rich_text/font_collection.hpp>
#include <rich_text/font_metrics_provider.hpp>
#include <rich_text/font_reader.hpp>
#include <rich_text/layout_context.hpp>

#include "test_fonts.hpp"

namespace rich_text {
namespace {

using testing::read_font;

// The face name is used twice, as the folder and in the file name: "400Regular" gives
// 400Regular/Outfit_400Regular.ttf under the font directory.
std::string outfit(const std::string& face) {
    return std::string(RICH_TEXT_OUTFIT_DIR) + "/" + face + "/Outfit_" + face + ".ttf";
}

TEST(FontCollection, OutfitFacesRegisterAndMatchByWeight) {
    FontCollection collection(FontCollection::Options{false});
    EXPECT_EQ(collection.register_fonts(read_font(outfit("400Regular"))),
              (std::vector<std::string>{"Outfit"}));
    // The second file reports the same family name as the first, so the two become faces of one
    // family and not two families.
    EXPECT_EQ(collection.register_fonts(read_font(outfit("600SemiBold"))),
              (std::vector<std::string>{"Outfit"}));
    ASSERT_TRUE(collection.has_family("outfit"));
    EXPECT_EQ(collection.family_faces("OUTFIT").size(), 2u);
    // A family name with a weight word added is not a family of its own, and asking for its faces
    // gives an empty list.
    EXPECT_TRUE(collection.family_faces("Outfit Light").empty());
    struct Case {
        float want, got;
    };
    // CSS Fonts 4: 400-500 look up to 500 first, then down; above 500 look up first.
    for (Case c : {Case{400, 400}, Case{450, 400}, Case{500, 400}, Case{550, 600}, Case{600, 600},
                   Case{700, 600}, Case{300, 400}, Case{100, 400}}) {
        // Only 400 and 600 exist here. 450 finds nothing up to 500 and drops to 400, 700 finds
        // nothing heavier and drops to 600, and 300 finds nothing lighter and rises to 400.
        auto face = collection.match("Outfit", FontAttributes{c.want, FontStyle::normal(), 1.0f});
        ASSERT_TRUE(face);
        EXPECT_EQ(collection.face_info(*face).attributes.weight, c.got) << c.want;
    }
}

TEST(FontCollection, UnusableBytesAreRejectedHarmlessly) {
    // All the bad inputs go into one collection, so anything that one of them left behind would
    // still show in the checks after the loop.
    FontCollection collection(FontCollection::Options{false});
    std::vector<support::SharedBytes> junk = {
        support::SharedBytes(),
        support::SharedBytes::copy_of(std::string_view("not a font at all")),
        // A TrueType version tag, then junk: every byte of the literal and no more (its NULs included).
        support::SharedBytes::copy_of(std::string_view("\x00\x01\x00\x00\x00\x10garbage", 13)),
    };
    // A real font cut short keeps its header but loses its tables.
    auto real = read_font(testing::square_font_path());
    // The copy takes the first 40 bytes only, so the input starts like a real font and has to be
    // refused for what is missing further on.
    junk.push_back(support::SharedBytes::copy_of(real.bytes().first(40)));
    for (const auto& bytes : junk) {
        // Registration signals failure by returning no family names, not by throwing.
        EXPECT_TRUE(collection.register_fonts(bytes).empty());
    }
    EXPECT_FALSE(collection.has_family("Square Test"));
    EXPECT_FALSE(collection.match("Square Test", {}));
}

TEST(FontCollection, RegisteredFamiliesComeAheadOfSystemOnes) {
    FontContext context;
    ASSERT_TRUE(context.collection.has_family("DejaVu Sans"));
    auto system_face = context.collection.match("DejaVu Sans", {});
    ASSERT_TRUE(system_face);
    // A face found on the system and one given as bytes can share a collection; the registered
    // flag tells them apart.
    EXPECT_FALSE(context.collection.face_info(*system_face).registered);
    EXPECT_FALSE(context.collection.generic_families(GenericFamily::SansSerif).empty());
    EXPECT_FALSE(context.collection.generic_families(GenericFamily::Monospace).empty());

    // The bytes are kept in a variable so that the loaded data can be compared with this very
    // buffer at the end.
    auto bytes = read_font(testing::square_font_path());
    context.collection.register_fonts(bytes);
    auto face = context.collection.match("square test", {});
    ASSERT_TRUE(face);
    EXPECT_TRUE(context.collection.face_info(*face).registered);
    auto data = context.load(*face);
    ASSERT_TRUE(data);
    // Loading a registered face hands back the buffer that was registered, not a copy of equal
    // content.
    EXPECT_TRUE(data->data.same_buffer(bytes));
}

TEST(FontCollection, StyleAndStretchMatching) {
    FontContext context;
    // The match is dereferenced at once, so DejaVu Sans has to be installed for this test.
    auto pick = [&](FontAttributes a) {
        return context.collection.face_info(*context.collection.match("DejaVu Sans", a));
    };
    auto italic = pick({400, FontStyle::italic(), 1.0f});
    // Any slanted kind is accepted, because the slanted face of DejaVu Sans is an oblique one and
    // not a true italic.
    EXPECT_NE(italic.attributes.style.kind, FontStyle::Kind::Normal);
    auto bold_condensed = pick({700, FontStyle::normal(), 0.8f});
    EXPECT_EQ(bold_condensed.attributes.weight, 700);
    // The request is for 0.8, but the nearest condensed face may have another width, so the test
    // asks only for something narrower than normal.
    EXPECT_LT(bold_condensed.attributes.width, 1.0f);
    auto normal = pick({400, FontStyle::normal(), 1.0f});
    EXPECT_EQ(normal.attributes.width, 1.0f);
    EXPECT_EQ(normal.attributes.style.kind, FontStyle::Kind::Normal);
}

TEST(FontCollection, SourceCacheReleasesFacesUnusedFor128Prunes) {
    FontContext context = testing::square_context();
    auto face = context.collection.match("Square Test", {});
    ASSERT_TRUE(face);
    ASSERT_TRUE(context.load(*face));
    EXPECT_EQ(context.source_cache.size(), 1u);
    // An entry outlives exactly kMaxUnusedPrunes prunes without a use; the next prune drops it.
    // The loop stops at that limit, so the face must still be there.
    for (std::uint32_t i = 0; i < SourceCache::kMaxUnusedPrunes; ++i) {
        context.source_cache.prune();
    }
    EXPECT_EQ(context.source_cache.size(), 1u);
    context.load(*face);  // a use resets the count
    for (std::uint32_t i = 0; i < SourceCache::kMaxUnusedPrunes; ++i) {
        context.source_cache.prune();
    }
    EXPECT_EQ(context.source_cache.size(), 1u);
    // This is the first prune beyond the limit since the last load, and it is the one that empties
    // the cache.
    context.source_cache.prune();
    EXPECT_EQ(context.source_cache.size(), 0u);
}

TEST(FontCollection, CoverageFallbackKeepsTheAskedWeight) {
    FontContext context(FontCollection(FontCollection::Options{false}));
    context.collection.register_fonts(read_font(testing::dejavu("DejaVuSans.ttf")));
    context.collection.register_fonts(read_font(testing::dejavu("DejaVuSans-Bold.ttf")));
    // Both registered files contain the arrow U+2192, so coverage alone cannot decide between them
    // and the asked weight has to.
    auto regular = context.collection.fallback_for(U'\u2192', FontAttributes{400, FontStyle::normal(), 1.0f});
    auto bold = context.collection.fallback_for(U'\u2192', FontAttributes{700, FontStyle::normal(), 1.0f});
    ASSERT_TRUE(regular && bold);
    EXPECT_EQ(context.collection.face_info(*regular).attributes.weight, 400);
    EXPECT_EQ(context.collection.face_info(*bold).attributes.weight, 700);
    EXPECT_FALSE(context.collection.fallback_for(U'\U0010FFFD', {}));  // no face has it
}

// A layout context keeps the faces it found for a family list from one build to the next: a face
// registered since, or another collection, must still be taken into account.
TEST(FontCollection, BuildsSeeFacesRegisteredSinceAndOtherCollections) {
    // One layout context serves every build below. With a new one for each build, nothing could be
    // remembered and the test would prove nothing.
    LayoutContext layout;
    TextStyle style = testing::square_style();
    // The family that is missing at first is listed first, so registering it later must change the
    // font chosen for the same style.
    style.font_family = {std::string("DejaVu Sans"), std::string("Square Test")};
    auto first_font = [&](FontContext& fonts) {
        TextLayout text = layout_plain_text(fonts, layout, "ab", style, 1.0f);
        EXPECT_EQ(text.lines().size(), 1u);
        return std::get<GlyphRun>(text.lines()[0].items.at(0)).font;
    };
    const support::SharedBytes dejavu = read_font(testing::dejavu("DejaVuSans.ttf"));
    FontContext fonts = testing::square_context();
    EXPECT_FALSE(first_font(fonts).data.same_buffer(dejavu));
    // Registering changes the collection in place, so the context object is the same one as before
    // and only its contents differ.
    fonts.collection.register_fonts(dejavu);
    EXPECT_TRUE(first_font(fonts).data.same_buffer(dejavu));
    FontContext other = testing::square_context();
    EXPECT_FALSE(first_font(other).data.same_buffer(dejavu));
    // Going back to the first collection checks that the answer found for the other one did not
    // replace it.
    EXPECT_TRUE(first_font(fonts).data.same_buffer(dejavu));
}

TEST(SharedFontContext, QueriesFromSeveralThreadsAreSerialised) {
    SharedFontContext shared(testing::square_context());
    VantorFontMetricsProvider provider(shared);
    ComputedFont font;
    font.families = {std::string("Square Test")};
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the total is compared once after they have all been
    // joined. The counter is atomic because all four may raise it at once.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread has its own layout context; only the fonts are shared between them.
            LayoutContext context;
            for (int i = 0; i < 50; ++i) {
                if (provider.query_metrics(false, font, 10).ascent != 8) {
                    ++wrong;
                }
                // The provider is queried before this guard exists, with no lock held by the
                // caller. Layout works directly on the font context, so the guard is held from
                // here to the end of the round.
                auto guard = shared.lock();
                auto layout = layout_plain_text(*guard, context, "abc", testing::square_style(), 1.0f);
                if (layout.width() != 30) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong, 0);
}

TEST(FontReader, SquareFontMetricsAndAdvances) {
    auto reader = FontReader::open(FontData{read_font(testing::square_font_path()), 0});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->units_per_em(), 1000u);
    auto glyph = reader->glyph_for(U'A');
    ASSERT_TRUE(glyph);
    EXPECT_FALSE(reader->glyph_for(U'\u2192'));
    // The advance is one em, so at size 20 it is 20 units whatever the font's 1000 units per em.
    EXPECT_EQ(reader->glyph_advance(*glyph, 20), 20);
    auto m = reader->metrics(10);
    EXPECT_EQ(m.ascent, 8);
    EXPECT_EQ(m.descent, 2);
    EXPECT_EQ(m.leading, 0);
    EXPECT_EQ(m.cap_height, 8);
    EXPECT_EQ(m.x_height, 8);
    // Offsets are positive above the baseline: the underline sits 1 below it and the strikeout 3
    // above it at size 10.
    EXPECT_EQ(m.underline_offset, -1);
    EXPECT_EQ(m.underline_size, 0.5f);
    EXPECT_EQ(m.strikeout_offset, 3);
    EXPECT_FALSE(FontReader::open(FontData{support::SharedBytes::copy_of(std::string_view("nope")), 0}));
}

TEST(FontMetricsProvider, AnswersFromTheFirstAvailableFont) {
    SharedFontContext shared(testing::square_context());
    VantorFontMetricsProvider provider(shared);
    EXPECT_EQ(VantorFontMetricsProvider::debug_name(), "VantorFontMetricsProvider");

    ComputedFont square;
    square.families = {std::string("Square Test")};
    auto m = provider.query_metrics(false, square, 10);
    EXPECT_EQ(m.zero_advance_measure, 10);
    EXPECT_EQ(m.ic_width, 10);  // the square font has U+6C34
    EXPECT_EQ(m.x_height, 8);
    EXPECT_EQ(m.cap_height, 8);
    EXPECT_EQ(m.ascent, 8);
    auto vertical = provider.query_metrics(true, square, 10);
    EXPECT_EQ(vertical.ascent, m.ascent);

    ComputedFont unknown;
    unknown.families = {std::string("No Such Family")};
    // For an unknown family the optional measures come back empty, which differs from a measured
    // zero, while the ascent is a plain 0.
    auto none = provider.query_metrics(false, unknown, 10);
    EXPECT_FALSE(none.zero_advance_measure);
    EXPECT_FALSE(none.ic_width);
    EXPECT_FALSE(none.x_height);
    EXPECT_FALSE(none.cap_height);
    EXPECT_EQ(none.ascent, 0);

    EXPECT_EQ(VantorFontMetricsProvider::default_font_size(GenericFamily::Monospace), 13);
    for (auto g : {GenericFamily::Serif, GenericFamily::SansSerif, GenericFamily::Cursive,
                   GenericFamily::Fantasy, GenericFamily::SystemUi}) {
        EXPECT_EQ(VantorFontMetricsProvider::default_font_size(g), 16);
    }
    // With no generic family given the size is 16, as for the families in the loop; monospace
    // alone among those tested gets 13.
    EXPECT_EQ(VantorFontMetricsProvider::default_font_size(std::nullopt), 16);
}

TEST(FontMetricsProvider, LatinOnlyFontHasNoIdeographicAdvance) {
    FontContext context(FontCollection(FontCollection::Options{false}));
    context.collection.register_fonts(read_font(testing::dejavu("DejaVuSans.ttf")));
    VantorFontMetricsProvider provider{SharedFontContext(std::move(context))};
    ComputedFont font;
    font.families = {std::string("DejaVu Sans")};
    auto m = provider.query_metrics(false, font, 16);
    EXPECT_TRUE(m.zero_advance_measure);
    // The measure for ideographs stays empty when the font lacks the character, and is not filled
    // from another measure.
    EXPECT_FALSE(m.ic_width);
    EXPECT_GT(m.ascent, 0);
}

TEST(FontMetricsProvider, LooksForARareCharacterWithoutReadingTheFacesThatLackIt) {
    FontContext context;  // the system's faces: none of them has U+10FFFD
    // The face that sans-serif text is drawn with, which the measurements below read.
    const std::vector<std::string> sans = context.collection.generic_families(GenericFamily::SansSerif);
    ASSERT_FALSE(sans.empty()) << "the tests need a sans-serif font installed";
    auto face = context.collection.match(sans.front(), {});
    ASSERT_TRUE(face) << sans.front();
    // The missing character is ruled out without loading the face, so the cache stays empty. The
    // same question for 'A' does load it, which raises the count to one.
    EXPECT_FALSE(context.has_glyph(*face, U'\U0010FFFD'));
    EXPECT_EQ(context.source_cache.size(), 0u);
    EXPECT_TRUE(context.has_glyph(*face, U'A'));
    EXPECT_EQ(context.source_cache.size(), 1u);

    // The ideographic advance is looked for across every sans-serif face; only the one the other
    // measurements read is loaded.
    SharedFontContext shared(std::move(context));
    VantorFontMetricsProvider provider(shared);
    ComputedFont font;
    font.families = {GenericFamily::SansSerif};
    const auto m = provider.query_metrics(false, font, 16);
    EXPECT_TRUE(m.zero_advance_measure);
    auto guard = shared.lock();
    // With a single sans-serif family the bound below would hold even if every face were read, so
    // a second one is required.
    ASSERT_GT(guard->collection.generic_families(GenericFamily::SansSerif).size(), 1u)
        << "two sans-serif families, one to be left unread (scripts/setup.sh installs them)";
    // One face is read for the ordinary measures, and a second is allowed only if some face
    // supplied the ideographic advance.
    EXPECT_LE(guard->source_cache.size(), m.ic_width ? 2u : 1u);
    EXPECT_GE(guard->source_cache.size(), 1u);
}

}  // namespace
}  // namespace rich_text

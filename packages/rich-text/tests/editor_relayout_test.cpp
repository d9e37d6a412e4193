// An edit lays out again only the hard lines it touched; what the editor shows must be what a
// layout of the whole new text gives.
#include <gtest/gtest.h>

#include <random>

#include <rich_text/layout_context.hpp>
#include <rich_text/plain_editor.hpp>

#include "hard_line_splice.hpp"
#include "test_fonts.hpp"

namespace rich_text {
namespace {

// Floats summed in another order can differ in their last digits, so coordinates get this
// tolerance while ids, levels and text offsets must be equal.
constexpr float kNear = 1e-3f;

// The edited and the fresh editor share these contexts and this style, so they differ in how the
// layout came about and not in its inputs.
struct Relayout : ::testing::Test {
    FontContext fonts{FontCollection(FontCollection::Options{false})};
    LayoutContext context;
    TextStyle style;

    void SetUp() override {
        for (auto file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
            fonts.collection.register_fonts(testing::read_font(testing::dejavu(file)));
        }
        style.font_family = {std::string("DejaVu Sans")};
        style.font_size = 16;
    }

    // Makes both the editor under test and the fresh one it is compared with, so the settings are
    // the same. A null width means no wrapping, and the layout is made once everything is set.
    PlainEditor editor(std::string_view text, std::optional<float> width) {
        PlainEditor e(16);
        e.set_style(style);
        e.set_width(width);
        e.set_scale(1.5f);
        e.set_text(text);
        e.refresh_layout(fonts, context);
        return e;
    }
};

void expect_same_runs(const Line& got, const Line& want, const std::string& where) {
    // A failed ASSERT ends this helper alone. The counts are settled before the loop indexes both
    // lists.
    ASSERT_EQ(got.items.size(), want.items.size()) << where;
    for (std::size_t i = 0; i < got.items.size(); ++i) {
        const auto* g = std::get_if<GlyphRun>(&got.items[i]);
        const auto* w = std::get_if<GlyphRun>(&want.items[i]);
        // An item that is not a glyph run gives a null pointer and fails here, so the helper
        // serves lines of text without inline boxes.
        ASSERT_TRUE(g && w) << where;
        EXPECT_TRUE(g->font == w->font) << where;
        EXPECT_EQ(g->bidi_level, w->bidi_level) << where;
        EXPECT_EQ(g->text_start, w->text_start) << where;
        EXPECT_EQ(g->text_end, w->text_end) << where;
        EXPECT_NEAR(g->offset, w->offset, kNear) << where;
        EXPECT_NEAR(g->baseline, w->baseline, kNear) << where;
        ASSERT_EQ(g->glyphs.size(), w->glyphs.size()) << where;
        for (std::size_t k = 0; k < g->glyphs.size(); ++k) {
            EXPECT_EQ(g->glyphs[k].id, w->glyphs[k].id) << where;
            EXPECT_NEAR(g->glyphs[k].x, w->glyphs[k].x, kNear) << where;
            EXPECT_NEAR(g->glyphs[k].y, w->glyphs[k].y, kNear) << where;
        }
    }
}

// Lines, runs, glyphs, and the caret at every offset and a selection of everything.
void expect_same_layout(const TextLayout& got, const TextLayout& want, const std::string& where,
                        std::size_t caret_step = 1) {
    // The texts must agree first, because the caret loop takes its offsets from got and uses them
    // on want as well.
    ASSERT_EQ(got.text(), want.text()) << where;
    EXPECT_NEAR(got.width(), want.width(), kNear) << where;
    EXPECT_NEAR(got.height(), want.height(), kNear) << where;
    EXPECT_EQ(got.has_right_to_left(), want.has_right_to_left()) << where;
    ASSERT_EQ(got.lines().size(), want.lines().size()) << where;
    for (std::size_t l = 0; l < got.lines().size(); ++l) {
        const Line& g = got.lines()[l];
        const Line& w = want.lines()[l];
        const std::string at = where + ", line " + std::to_string(l);
        EXPECT_EQ(g.text_start, w.text_start) << at;
        EXPECT_EQ(g.text_end, w.text_end) << at;
        EXPECT_EQ(g.break_reason, w.break_reason) << at;
        EXPECT_EQ(g.right_to_left, w.right_to_left) << at;
        EXPECT_NEAR(g.metrics.min_coord, w.metrics.min_coord, kNear) << at;
        EXPECT_NEAR(g.metrics.baseline, w.metrics.baseline, kNear) << at;
        EXPECT_NEAR(g.metrics.line_height, w.metrics.line_height, kNear) << at;
        EXPECT_NEAR(g.metrics.offset, w.metrics.offset, kNear) << at;
        EXPECT_NEAR(g.metrics.advance, w.metrics.advance, kNear) << at;
        expect_same_runs(g, w, at);
    }
    // Offsets are bytes, so carets inside multi-byte characters are compared too. With a step of 1
    // the end of the text is included; with a larger step only when the step divides the size.
    for (std::size_t offset = 0; offset <= got.text().size(); offset += caret_step) {
        // At a line wrap or a change of direction one offset has two caret places, one for each
        // affinity.
        for (Affinity affinity : {Affinity::Downstream, Affinity::Upstream}) {
            Rect g = got.cursor_rect(offset, affinity, 1);
            Rect w = want.cursor_rect(offset, affinity, 1);
            EXPECT_NEAR(g.x0, w.x0, kNear) << where << ", caret at " << offset;
            EXPECT_NEAR(g.y0, w.y0, kNear) << where << ", caret at " << offset;
            EXPECT_EQ(got.line_of(offset, affinity), want.line_of(offset, affinity)) << where;
        }
    }
    EXPECT_EQ(got.selection_rects(0, got.text().size()).size(),
              want.selection_rects(0, want.text().size()).size())
        << where;
    EXPECT_EQ(got.text_offset_at_point(got.width() / 2, got.height() / 2),
              want.text_offset_at_point(want.width() / 2, want.height() / 2))
        << where;
}

// Edits a person makes, at random places in text of several scripts and directions, with and
// without wrapping; after each one the editor's layout is compared with a fresh one.
TEST_F(Relayout, RandomEditsGiveTheLayoutOfTheWholeNewText) {
    // Each line brings another case: plain Latin, Hebrew followed by Latin, Arabic with its
    // joining letters, a combining accent with tabs, an empty line, and an end without a newline.
    const std::string start =
        "The launcher keeps the game current.\n"
        "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD and some words\n"
        "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\n"
        "cafe\u0301\tcolumns\tline\n"
        "\n"
        "last line without a break";
    // A newline splits a hard line, and two at once leave an empty one between. Lam and alef
    // usually join into one ligature and the accent belongs to the e before it, so shaping depends
    // on more than single characters.
    const std::string pieces[] = {"x",
                                  " ",
                                  "\n",
                                  "word ",
                                  "\u05D0\u05D1",
                                  "\u0644\u0627",
                                  "e\u0301",
                                  "\t",
                                  "\n\n",
                                  "long words that wrap a line"};
    for (std::optional<float> width : {std::optional<float>(), std::optional<float>(130.0f)}) {
        PlainEditor e = editor(start, width);
        // The fixed seed lets a failing step be met again, and seeding anew for each width starts
        // both runs with the same draws.
        std::mt19937 random(7);
        for (int step = 0; step < 160; ++step) {
            auto driver = e.driver(fonts, context);
            const std::size_t size = e.text().size();
            // The draws stand in separate statements, so their order is fixed. An offset can land
            // inside a multi-byte character, and b can lie before a, which gives a selection made
            // backwards.
            const std::size_t a = std::uniform_int_distribution<std::size_t>(0, size)(random);
            const std::size_t b = std::uniform_int_distribution<std::size_t>(0, size)(random);
            const int op = std::uniform_int_distribution<int>(0, 6)(random);
            std::string what;
            switch (op) {
                case 0:
                case 1:
                    driver.select_byte_range(a, a);
                    what =
                        pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
                    driver.insert_or_replace_selection(what);
                    break;
                case 2:
                    driver.select_byte_range(a, b);
                    driver.insert_or_replace_selection("\u05D2 y");
                    break;
                case 3:
                    driver.select_byte_range(a, a);
                    driver.delete_backward();
                    break;
                case 4:
                    driver.select_byte_range(a, a);
                    driver.delete_word_forward();
                    break;
                case 5:
                    driver.select_byte_range(size, size);  // typing at the end
                    // Steps that divide by 3 add a newline and the others a letter, so the last
                    // line is sometimes empty and sometimes grows.
                    driver.insert_or_replace_selection(step % 3 == 0 ? "\n" : "z");
                    break;
                default:
                    driver.select_byte_range(a, a);
                    // Arabic composing text is replaced by Latin and then cleared, so three calls
                    // act on the layout before one comparison.
                    driver.set_compose("\u0627\u0628", std::nullopt);
                    driver.set_compose("ab", std::nullopt);
                    driver.clear_compose();
                    break;
            }
            // The comparison needs a layout that the edit has already brought up to date.
            ASSERT_FALSE(e.is_layout_dirty());
            PlainEditor fresh = editor(e.text(), width);
            expect_same_layout(e.layout(), fresh.layout(),
                               "step " + std::to_string(step) + " op " + std::to_string(op) +
                                   (width ? " wrapped" : " unwrapped"));
            // A fatal failure in the helper returns only from the helper. Without this test the
            // loop would go on editing and report the same failure for later steps.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// A paragraph takes its direction from its own text, never from the paragraph before it, so a
// line of neutral characters (digits, brackets that mirror, replacement characters, a NUL) after a
// Hebrew line reads left to right, edited or laid out afresh; an edit of the line above that
// changes its direction leaves the neutral line as it was.
TEST_F(Relayout, NeutralParagraphsKeepTheirOwnDirection) {
    // The bytes between from and to are replaced by insert; equal ends make it a plain insertion.
    struct Case {
        std::string text;
        std::size_t from, to;
        std::string insert;
    };
    const std::string hebrew = "\u05D0\u05D1";
    // The length is given because a NUL stands inside, and the bare literal would end after "(1)".
    // The ten bytes are 3 for "(1)", 1 for the NUL, 3 for U+FFFD and 3 for "[2]".
    const std::string neutral = std::string("(1)\0\uFFFD[2]", 10);
    // The Hebrew takes 4 bytes and the break 1, so the neutral line runs from 5 to 15, and the
    // first two cases insert at its end and its start. The next two turn the direction of the line
    // above, once each way. The last has a carriage return as its first break.
    const Case cases[] = {
        {hebrew + "\n" + neutral, hebrew.size() + 1 + neutral.size(), hebrew.size() + 1 + neutral.size(),
         "3"},
        {hebrew + "\n" + neutral, hebrew.size() + 1, hebrew.size() + 1, "!"},
        {"ab\n" + neutral + "\nc", 0, 2, hebrew},
        {hebrew + "\n" + neutral + "\n" + hebrew, 0, hebrew.size(), "ab"},
        {hebrew + "\r" + neutral + "\n" + neutral, hebrew.size() + 1, hebrew.size() + 1, "4"},
    };
    for (std::optional<float> width : {std::optional<float>(), std::optional<float>(300.0f)}) {
        for (const Case& c : cases) {
            PlainEditor e = editor(c.text, width);
            auto driver = e.driver(fonts, context);
            driver.select_byte_range(c.from, c.to);
            driver.insert_or_replace_selection(c.insert);
            PlainEditor fresh = editor(e.text(), width);
            expect_same_layout(e.layout(), fresh.layout(),
                               "edit at " + std::to_string(c.from) + " of \"" + c.text + "\"");
        }
    }

    // Laid out alone, the neutral text has nothing before it that could lend it a direction, so
    // its glyphs are the reference.
    PlainEditor alone = editor(neutral, std::nullopt);
    ASSERT_EQ(alone.layout().lines().size(), 1u);
    PlainEditor after_hebrew = editor(hebrew + "\n" + neutral, std::nullopt);
    ASSERT_EQ(after_hebrew.layout().lines().size(), 2u);
    // If the line above were not right-to-left, the check on the neutral line would prove nothing.
    EXPECT_TRUE(after_hebrew.layout().lines()[0].right_to_left);
    const Line& line = after_hebrew.layout().lines()[1];
    EXPECT_FALSE(line.right_to_left);
    const auto* run = std::get_if<GlyphRun>(&line.items.at(0));
    const auto* want = std::get_if<GlyphRun>(&alone.layout().lines()[0].items.at(0));
    ASSERT_TRUE(run && want);
    // Even levels run left to right and odd ones right to left. At an odd level a bracket takes
    // its mirrored glyph, which the ids below would show.
    EXPECT_EQ(run->bidi_level, 0);
    ASSERT_EQ(run->glyphs.size(), want->glyphs.size());
    for (std::size_t k = 0; k < run->glyphs.size(); ++k) {
        EXPECT_EQ(run->glyphs[k].id, want->glyphs[k].id) << k;  // no mirrored bracket
    }
}

// The splice itself, on hard lines in the middle, at the start and at the end; and where it cannot
// keep the layout exact it says so and leaves the layout alone.
TEST_F(Relayout, HardLinesAreReplacedInPlace) {
    // Builds a layout without the editor, so that the splice can be called on its data. The flag
    // is set before break_all_lines, so that it is in place when the lines are made.
    auto lay = [&](std::string_view text, bool at_end) {
        auto builder = context.tree_builder(fonts, 1.0f, style);
        builder.set_white_space_mode(WhiteSpaceMode::Preserve);
        builder.push_text(text);
        TextLayout layout = builder.build();
        layout.data().line_after_final_break = at_end;
        layout.break_all_lines(std::nullopt);
        layout.align(200.0f, Alignment::Start);
        return layout;
    };
    // new_text is old_text with the bytes between from and old_to replaced by piece. Both ends lie
    // at the start of a hard line or at the end of the text.
    struct Case {
        std::string old_text;
        std::size_t from, old_to;
        std::string piece;
        std::string new_text;
    };
    // In turn: a middle line gains Hebrew, one line becomes two, the last line loses its newline
    // and the empty line after it, and the only right-to-left line goes, after which
    // has_right_to_left must match a text without any.
    const Case cases[] = {
        {"ab\ncd\nef", 3, 6, "\u05D0\u05D1 cd!\n", "ab\n\u05D0\u05D1 cd!\nef"},
        {"ab\ncd\nef", 0, 3, "one\ntwo\n", "one\ntwo\ncd\nef"},
        {"ab\ncd\nef\n", 6, 9, "e", "ab\ncd\ne"},
        {"ab\n\u05D0\u05D1\nef", 3, 8, "xy\n", "ab\nxy\nef"},
    };
    for (const Case& c : cases) {
        TextLayout layout = lay(c.old_text, true);
        // Only a piece that reaches the end of the new text is laid out as its end. In the third
        // case 6 + 1 equals the 7 bytes of the new text; in the first 3 + 9 falls short of 14.
        const bool at_end = c.from + c.piece.size() == c.new_text.size();
        TextLayout piece = lay(c.piece, at_end);
        ASSERT_TRUE(detail::splice_hard_lines(layout.data(), c.from, c.old_to, std::move(piece.data())))
            << c.new_text;
        expect_same_layout(layout, lay(c.new_text, true), c.new_text);
    }

    auto builder = context.tree_builder(fonts, 1.0f, style);
    builder.set_white_space_mode(WhiteSpaceMode::Preserve);
    builder.push_text("a");
    builder.push_inline_box(InlineBox{1, 0, 10, 10});
    builder.push_text("b\nc");
    TextLayout with_box = builder.build();
    with_box.break_all_lines(std::nullopt);
    TextLayout piece = lay("d", true);
    // Bytes 3 to 4 are the c on the second line. The box on the first line is enough for a
    // refusal, although the edit does not touch that line.
    EXPECT_FALSE(detail::splice_hard_lines(with_box.data(), 3, 4, std::move(piece.data())));
    EXPECT_EQ(with_box.text(), "ab\nc");
}

// Inside one long unwrapped line only the words around an edit are shaped again. Edits of every
// kind at random places in such a line, among kerned capitals, punctuation, digits, combining
// marks and a Greek word, with a Hebrew line after it that aligns to the widest line.
TEST_F(Relayout, EditsInsideALongLineGiveTheLayoutOfTheWholeNewText) {
    const std::string words[] = {"AVAST",   "To", "Wave,", "e\u0301te\u0301", "(12)", "\u03B1\u03B2\u03B3",
                                 "offline", "ff", "ok."};
    std::string line;
    for (std::size_t i = 0; line.size() < 2600; ++i) {
        // 7 and 9 share no factor, so the index runs 0, 7, 5, 3, 1, 8, 6, 4, 2 and starts again,
        // which uses all nine words. Every fifth word is followed by two spaces.
        line += words[i * 7 % std::size(words)];
        line += i % 5 == 4 ? "  " : " ";
    }
    const std::string start = "short first line\n" + line + "\n\u05E9\u05DC\u05D5\u05DD end\n" + line;
    // The lone accent joins the character before it, V and AV can kern with capitals beside them,
    // and the Greek letter brings another script into Latin words, so an edit can change the
    // shaping around it.
    const std::string pieces[] = {"x", " ", "V", "\u0301", "AV ", "\u03B4", "word word", "."};
    PlainEditor e = editor(start, std::nullopt);
    std::mt19937 random(11);
    for (int step = 0; step < 60; ++step) {
        auto driver = e.driver(fonts, context);
        const std::size_t size = e.text().size();
        std::size_t a = std::uniform_int_distribution<std::size_t>(0, size)(random);
        // Continuation bytes have the form 10xxxxxx, so the offset moves on to the next character
        // start. With e, 0xCC, 0x81 an offset at 0x81 moves past it; one at 0xCC stays, between
        // the letter and its accent.
        while (a < size && (std::uint8_t(e.text()[a]) & 0xC0) == 0x80) {
            ++a;
        }
        const int op = std::uniform_int_distribution<int>(0, 4)(random);
        switch (op) {
            case 0:
            case 1:
                driver.select_byte_range(a, a);
                driver.insert_or_replace_selection(
                    pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)]);
                break;
            case 2:
                driver.select_byte_range(a, a);
                driver.delete_backward();
                break;
            case 3:
                driver.select_byte_range(a, a);
                driver.delete_word_forward();
                break;
            default:
                driver.select_byte_range(size, size);  // typing at the end
                driver.insert_or_replace_selection(step % 4 == 0 ? " " : "k");
                break;
        }
        PlainEditor fresh = editor(e.text(), std::nullopt);
        // The text starts out above 5,200 bytes, so carets are compared at every seventh offset to
        // keep 60 steps quick.
        expect_same_layout(e.layout(), fresh.layout(),
                           "step " + std::to_string(step) + " op " + std::to_string(op), 7);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The splice inside a line, with the words it keeps at either end; and the cases it refuses,
// leaving the layout as it was.
TEST_F(Relayout, WordsInsideALineAreReplacedInPlace) {
    auto lay = [&](std::string_view text) {
        auto builder = context.tree_builder(fonts, 1.0f, style);
        builder.set_white_space_mode(WhiteSpaceMode::Preserve);
        builder.push_text(text);
        TextLayout layout = builder.build();
        layout.data().line_after_final_break = true;
        layout.break_all_lines(std::nullopt);
        layout.align(std::nullopt, Alignment::Start);
        return layout;
    };
    // The splice within a line takes a piece that is shaped but not yet broken into lines, so this
    // stops after build where lay goes on.
    auto shaped = [&](std::string_view text) {
        auto builder = context.tree_builder(fonts, 1.0f, style);
        builder.set_white_space_mode(WhiteSpaceMode::Preserve);
        builder.push_text(text);
        return builder.build();
    };
    // left_kept and right_kept count the bytes at either end of piece that repeat words of the old
    // text. For " two thrXee four" with 4 and 4 they are " two" and "four", and the part between
    // is new.
    struct Case {
        std::string old_text;
        std::size_t from, old_to;
        std::string piece;
        std::size_t left_kept, right_kept;
        std::string new_text;  // empty where the splice must refuse
    };
    // The tab stands on the line after the edited one, where it does not stop the splice. That
    // line must still move along when the text before it changes length.
    const std::string tail = "\n\tnext line\n";
    // The accepted cases change the middle, the start and the end of the line and then delete a
    // word, with nothing kept on the right. Among the refused ones, byte 9 lies between e and its
    // accent and byte 5 between A and V.
    const Case cases[] = {
        {"one two three four" + tail, 3, 18, " two thrXee four", 4, 4, "one two thrXee four" + tail},
        {"one two three four" + tail, 0, 7, "onX two", 0, 3, "onX two three four" + tail},
        {"one two three four" + tail, 7, 18, " three fourk", 6, 0, "one two three fourk" + tail},
        {"one two three four", 3, 13, " two", 4, 0, "one two four"},
        // Refused: a kept word that the piece shapes otherwise, a right-to-left letter, a letter of
        // another script in a Latin item, a tab on the line, a cut inside a cluster, a cut inside
        // a kerned pair.
        {"one two three four", 3, 13, " twX thrXee", 4, 5, ""},
        {"one two three four", 3, 13, " two \u05D0hree", 4, 0, ""},
        {"one two three four", 3, 13, " two \u03B1", 4, 0, ""},
        {"one\ttwo three four", 7, 18, " three fourk", 6, 0, ""},
        {"one two e\u0301 four", 9, 16, "\u0301 fourk", 0, 0, ""},
        {"one AVAST four", 5, 14, "VAST fourk", 4, 0, ""},
    };
    for (const Case& c : cases) {
        TextLayout layout = lay(c.old_text);
        TextLayout piece = shaped(c.piece);
        const bool done = detail::splice_within_line(layout.data(), c.from, c.old_to, c.left_kept,
                                                     c.right_kept, std::move(piece.data()));
        if (c.new_text.empty()) {
            EXPECT_FALSE(done) << c.piece;
            // A refusal must leave nothing half done, so the whole layout is compared with a new
            // one of the old text.
            expect_same_layout(layout, lay(c.old_text), "refused " + c.piece);
        } else {
            ASSERT_TRUE(done) << c.new_text;
            expect_same_layout(layout, lay(c.new_text), c.new_text);
        }
    }
}

}  // namespace
}  // namespace rich_text

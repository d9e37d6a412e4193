// Exact layout with the square font: every glyph advances one em, ascent 0.8 em, descent 0.2 em.
#include <gtest/gtest.h>

#include <array>

#include <rich_text/layout_context.hpp>

#include "test_fonts.hpp"

namespace rich_text {
namespace {

using testing::square_context;
using testing::square_style;

// Keeps a font context and a layout context together for as long as a test builds with them. Tests
// that loop over cases make a new one for each case, so no case sees what an earlier one left in
// the contexts.
struct Built {
    FontContext fonts = square_context();
    LayoutContext context;
};

// Builds at scale 1 with one style and breaks the lines, but does not align them. An empty width
// sets no limit, so only hard breaks in the text end a line. Tests that need spans, boxes or
// another scale use the tree builder directly.
TextLayout build(Built& b, std::string_view text, std::optional<float> width,
                 const TextStyle& style = square_style(), WhiteSpaceMode mode = WhiteSpaceMode::Collapse) {
    auto builder = b.context.tree_builder(b.fonts, 1.0f, style);
    builder.set_white_space_mode(mode);
    builder.push_text(text);
    auto layout = builder.build();
    layout.break_all_lines(width);
    return layout;
}

// Cuts the layout's text by each line's range, whose end is exclusive. The ranges refer to the
// text after white space was processed, and a line keeps its trailing spaces and line feed, so "aa
// bb " with the space is the expected form.
std::vector<std::string> line_texts(const TextLayout& layout) {
    std::vector<std::string> out;
    for (const auto& line : layout.lines()) {
        out.emplace_back(layout.text().substr(line.text_start, line.text_end - line.text_start));
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(SquareLayout, LineBreakingModes) {
    // Each call changes a fresh copy of the square style, so a case differs from the plain one
    // only in the property it sets.
    auto style_with = [](auto change) {
        TextStyle s = square_style();
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        float width;
        TextStyle style;
        WhiteSpaceMode mode;
        Lines lines;
    };
    const TextStyle plain = square_style();
    // Letters are 10 wide. In 55, "aa bb" takes 50 and its trailing space hangs past the edge
    // without forcing a break. A word too long for the line overflows unless its style allows
    // breaks inside words. With break-word, "aa bbbbb" in 30 breaks at the space first and only
    // then splits the long word into "bbb" and "bb". For the tab, "a" ends at 10, the stop is at
    // 80 and "b" ends at 90, so 90 fits and 89 wraps.
    std::vector<Case> cases = {
        {"fits", "aa bb", 50, plain, WhiteSpaceMode::Collapse, {"aa bb"}},
        {"wraps at spaces", "aa bb cc", 55, plain, WhiteSpaceMode::Collapse, {"aa bb ", "cc"}},
        {"trailing space hangs", "aaaa bbbb", 40, plain, WhiteSpaceMode::Collapse, {"aaaa ", "bbbb"}},
        {"collapses white space", "  aa \n\t bb  ", 1000, plain, WhiteSpaceMode::Collapse, {"aa bb "}},
        {"pre-line keeps breaks, collapses the spaces around them",
         "  aa   bb \n\t cc",
         1000,
         plain,
         WhiteSpaceMode::PreserveBreaks,
         {"aa bb\n", "cc"}},
        {"long word overflows", "aaaaaa bb", 30, plain, WhiteSpaceMode::Collapse, {"aaaaaa ", "bb"}},
        {"nowrap",
         "aa bb cc",
         30,
         style_with([](TextStyle& s) { s.text_wrap_mode = TextWrapMode::NoWrap; }),
         WhiteSpaceMode::Collapse,
         {"aa bb cc"}},
        {"break-all",
         "aaaaa",
         20,
         style_with([](TextStyle& s) { s.word_break = WordBreak::BreakAll; }),
         WhiteSpaceMode::Collapse,
         {"aa", "aa", "a"}},
        {"overflow-wrap anywhere",
         "aaaaa b",
         20,
         style_with([](TextStyle& s) { s.overflow_wrap = OverflowWrap::Anywhere; }),
         WhiteSpaceMode::Collapse,
         {"aa", "aa", "a ", "b"}},
        {"overflow-wrap break-word prefers spaces",
         "aa bbbbb",
         30,
         style_with([](TextStyle& s) { s.overflow_wrap = OverflowWrap::BreakWord; }),
         WhiteSpaceMode::Collapse,
         {"aa ", "bbb", "bb"}},
        {"hard breaks when preserved",
         "aa\nbb\n\ncc",
         1000,
         plain,
         WhiteSpaceMode::Preserve,
         {"aa\n", "bb\n", "\n", "cc"}},
        {"a final line feed makes no line of its own",
         "aa\nbb\n",
         1000,
         plain,
         WhiteSpaceMode::Preserve,
         {"aa\n", "bb\n"}},
        {"a tab reaches the next stop, eight spaces on",
         "a\tb",
         90,
         plain,
         WhiteSpaceMode::Preserve,
         {"a\tb"}},
        {"a tab hangs like a space", "a\tb", 89, plain, WhiteSpaceMode::Preserve, {"a\t", "b"}},
        {"preserved spaces", "a  b", 1000, plain, WhiteSpaceMode::Preserve, {"a  b"}},
        {"keep-all keeps ideographs together",
         "\u4E00\u4E01\u4E02 \u4E03",
         30,
         style_with([](TextStyle& s) { s.word_break = WordBreak::KeepAll; }),
         WhiteSpaceMode::Collapse,
         {"\u4E00\u4E01\u4E02 ", "\u4E03"}},
        {"ideographs break anywhere by default",
         "\u4E00\u4E01\u4E02",
         20,
         plain,
         WhiteSpaceMode::Collapse,
         {"\u4E00\u4E01", "\u4E02"}},
    };
    for (const auto& c : cases) {
        Built b;
        auto layout = build(b, c.text, c.width, c.style, c.mode);
        EXPECT_EQ(line_texts(layout), c.lines) << c.name;
    }
}

TEST(SquareLayout, TabsLineUpInColumns) {
    Built b;
    auto layout =
        build(b, "a\tb\nabcdefghi\tc\nabcdefgh\td", std::nullopt, square_style(), WhiteSpaceMode::Preserve);
    ASSERT_EQ(layout.lines().size(), 3u);
    // Stops every 80 px from the start of each hard line.
    EXPECT_EQ(layout.cursor_rect(2, Affinity::Downstream, 0).x0, 80);
    // Offset 14 is "c". The nine letters before the tab end at 90, past the first stop, so the tab
    // runs on to 160.
    EXPECT_EQ(layout.cursor_rect(14, Affinity::Downstream, 0).x0, 160);
    // Offset 25 is "d". Its eight letters end exactly on the stop at 80, and the tab still moves
    // on to the next one, so a tab is never zero wide here.
    EXPECT_EQ(layout.cursor_rect(25, Affinity::Downstream, 0).x0, 160);
}

TEST(SquareLayout, LineBoxesFollowTheLineHeightModel) {
    // The natural height is 8 + 2 = 10. A factor of 2 on the font size gives 20, so 5 of the extra
    // 10 goes above and the baseline is 8 + 5 = 13. An absolute 14 leaves 4 extra, 2 on each side,
    // and the baseline is at 10.
    struct Case {
        LineHeight line_height;
        float baseline, height;
    };
    // Font size 10: ascent 8, descent 2; the half-leading splits the extra space evenly.
    std::vector<Case> cases = {
        {LineHeight::metrics_relative(1.0f), 8, 10},
        {LineHeight::font_size_relative(2.0f), 13, 20},
        {LineHeight::absolute(14), 10, 14},
    };
    for (const auto& c : cases) {
        Built b;
        TextStyle style = square_style();
        style.line_height = c.line_height;
        // A width of 20 forces a second line, so the test can also see that it starts where the
        // first line box ends.
        auto layout = build(b, "aa aa", 20, style);
        ASSERT_EQ(layout.lines().size(), 2u);
        EXPECT_EQ(layout.lines()[0].metrics.baseline, c.baseline);
        EXPECT_EQ(layout.lines()[0].metrics.line_height, c.height);
        EXPECT_EQ(layout.lines()[1].metrics.min_coord, c.height);
        EXPECT_EQ(layout.height(), 2 * c.height);
    }
}

TEST(SquareLayout, SpansScaleAndMixSizes) {
    Built b;
    // The scale multiplies every size given in a style: 10 becomes 20 and 20 becomes 40, and all
    // results below are in scaled units.
    auto builder = b.context.tree_builder(b.fonts, 2.0f, square_style(10));
    builder.push_text("aa ");
    TextStyle big = square_style(20);
    big.brush = 7;
    builder.push_style_span(big);
    builder.push_text("bb");
    builder.pop_style_span();
    auto layout = builder.build();
    layout.break_all_lines(std::nullopt);
    ASSERT_EQ(layout.lines().size(), 1u);
    const auto& line = layout.lines()[0];
    // At scale 2: "aa " is 3 x 20, "bb" 2 x 40; the tall run sets the line box.
    EXPECT_EQ(layout.width(), 140);
    // The taller run sets the baseline at 0.8 x 40 = 32, and the smaller run shares it.
    EXPECT_EQ(line.metrics.baseline, 32);
    EXPECT_EQ(line.metrics.line_height, 40);
    ASSERT_EQ(line.items.size(), 2u);
    const auto& run = std::get<GlyphRun>(line.items[1]);
    EXPECT_EQ(run.brush, 7u);
    EXPECT_EQ(run.font_size, 40);
    // A run's offset is measured from the line's start, and glyph positions include it: the second
    // glyph is at 60 + 40 = 100.
    EXPECT_EQ(run.offset, 60);
    EXPECT_EQ(run.advance, 80);
    ASSERT_EQ(run.glyphs.size(), 2u);
    EXPECT_EQ(run.glyphs[1].x, 100);
    EXPECT_EQ(run.glyphs[1].y, 32);
    EXPECT_FALSE(run.font.data.empty());
    // Decoration metrics at the run's size: offsets positive above the baseline.
    EXPECT_EQ(run.metrics.underline_offset, -4);
    EXPECT_EQ(run.metrics.underline_size, 2);
    EXPECT_EQ(run.metrics.strikethrough_offset, 12);
    EXPECT_EQ(run.metrics.ascent, 32);
    // The text range is counted over the whole text, not within the span, so the run after "aa "
    // covers 3 to 5.
    EXPECT_EQ(run.text_start, 3u);
    EXPECT_EQ(run.text_end, 5u);
    // A run refers to its style by an index into the layout's own list.
    EXPECT_EQ(layout.styles()[run.style_index].brush, 7u);
}

TEST(SquareLayout, InlineBoxesTakeRoomAndSitOnTheBaseline) {
    Built b;
    auto builder = b.context.tree_builder(b.fonts, 1.0f, square_style());
    builder.push_text("aa ");
    // Boxes are pushed with no size and get one after the build, because the layout hands out its
    // boxes for changing.
    builder.push_inline_box(InlineBox{42, 0, 0, 0, InlineBoxKind::InFlow});
    builder.push_text(" bb");
    builder.push_inline_box(InlineBox{43, 0, 0, 0, InlineBoxKind::OutOfFlow});
    auto layout = builder.build();
    ASSERT_EQ(layout.inline_boxes().size(), 2u);
    // The index is the box's place in the text. The spaces on both sides of the first box survive,
    // which makes the text six characters long and puts the second box at 6.
    EXPECT_EQ(layout.inline_boxes()[0].index, 3u);
    EXPECT_EQ(layout.inline_boxes()[1].index, 6u);
    layout.inline_boxes()[0].width = 25;
    layout.inline_boxes()[0].height = 30;
    auto widths = layout.calculate_content_widths();
    // The narrowest useful width is the widest piece that cannot be split, here the box at 25
    // against 20 for a word. The widest is everything on one line: 30 + 25 + 30 = 85, with nothing
    // for the out-of-flow box.
    EXPECT_EQ(widths.min, 25);
    EXPECT_EQ(widths.max, 85);
    // "aa " and the box take 55 of the 60. The space after the box hangs, and "bb" moves to the
    // second line.
    layout.break_all_lines(60);
    ASSERT_EQ(layout.lines().size(), 2u);
    const auto& line = layout.lines()[0];
    EXPECT_EQ(line.metrics.baseline, 30);  // the box rises 30 above the baseline
    // The 30 above the baseline comes from the box and the 2 below it from the text's descent.
    EXPECT_EQ(line.metrics.line_height, 32);
    const PositionedInlineBox* box = nullptr;
    for (const auto& item : line.items) {
        if (auto* p = std::get_if<PositionedInlineBox>(&item)) {
            box = p;
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->id, 42u);
    EXPECT_EQ(box->x, 30);
    // The box's y is its top edge, the baseline at 30 less its height of 30.
    EXPECT_EQ(box->y, 0);
    EXPECT_EQ(box->width, 25);
    // The out-of-flow box takes no room at the end of the second line.
    const auto& second = layout.lines()[1];
    // A box at the very end of the text is still placed, as the last item of the last line and
    // right after "bb", which ends at 20.
    auto* oof = std::get_if<PositionedInlineBox>(&second.items.back());
    ASSERT_NE(oof, nullptr);
    EXPECT_EQ(oof->id, 43u);
    EXPECT_EQ(oof->x, 20);
    EXPECT_EQ(oof->width, 0);
}

TEST(SquareLayout, FloatedBoxesStandInTheLineOutOfFlowOnesDoNot) {
    struct Case {
        InlineBoxKind kind;
        float max_width, box_width, second_b_x, baseline;
    };
    // With the box in the line the widths add up to 20 + 25 + 20 = 65 and the second "b" starts at
    // 20 + 25 + 10 = 55. Out of flow, the same box adds neither width nor height, so the line is
    // 40 wide, that "b" starts at 30 and the baseline stays at the text's 8.
    std::vector<Case> cases = {
        {InlineBoxKind::InFlow, 65, 25, 55, 30},
        {InlineBoxKind::Floated, 65, 25, 55, 30},
        {InlineBoxKind::OutOfFlow, 40, 0, 30, 8},
    };
    for (const auto& c : cases) {
        Built b;
        auto builder = b.context.tree_builder(b.fonts, 1.0f, square_style());
        builder.push_text("aa");
        builder.push_inline_box(InlineBox{9, 0, 0, 0, c.kind});
        builder.push_text("bb");
        auto layout = builder.build();
        layout.inline_boxes()[0].width = 25;
        layout.inline_boxes()[0].height = 30;
        EXPECT_EQ(layout.calculate_content_widths().max, c.max_width) << int(c.kind);
        layout.break_all_lines(std::nullopt);
        const auto& line = layout.lines()[0];
        EXPECT_EQ(line.metrics.baseline, c.baseline) << int(c.kind);
        // The box is item 1 because it splits the text into two runs. All kinds report the same x,
        // where the box stands in the text, even if they take no room.
        const auto& box = std::get<PositionedInlineBox>(line.items[1]);
        EXPECT_EQ(box.x, 20) << int(c.kind);
        // The placed width is what the box takes up in the line, so it is 0 for an out-of-flow box
        // although 25 was set.
        EXPECT_EQ(box.width, c.box_width) << int(c.kind);
        // Caret offsets count text only and not boxes: offset 3 is the second "b" in "aabb".
        EXPECT_EQ(layout.cursor_rect(3, Affinity::Downstream, 0).x0, c.second_b_x) << int(c.kind);
    }
}

TEST(SquareLayout, TabStopsCountSizedInlineBoxes) {
    Built b;
    auto builder = b.context.tree_builder(b.fonts, 1.0f, square_style());
    builder.set_white_space_mode(WhiteSpaceMode::Preserve);
    builder.push_text("a");
    builder.push_inline_box(InlineBox{1, 0, 0, 0, InlineBoxKind::InFlow});
    builder.push_text("\tb");
    auto layout = builder.build();
    layout.break_all_lines(std::nullopt);
    // The box still has no width, so the tab starts at 10 and ends at the first stop.
    EXPECT_EQ(layout.cursor_rect(2, Affinity::Downstream, 0).x0, 80);
    // Once the box is 75 wide the tab starts at 85 and reaches the stop at 160.
    layout.inline_boxes()[0].width = 75;
    // Content widths take the new size into account before the lines are broken again: 160 to the
    // stop plus 10 for "b".
    EXPECT_EQ(layout.calculate_content_widths().max, 170);
    // The lines have to be broken again after a box is resized before carets are read, as the
    // tab's width depends on where it starts.
    layout.break_all_lines(std::nullopt);
    EXPECT_EQ(layout.cursor_rect(2, Affinity::Downstream, 0).x0, 160);
}

TEST(SquareLayout, SelectionRectanglesFollowPiecesOnScreen) {
    // "ab ALEF-BET-GIMEL cd" shows a b _ GIMEL BET ALEF _ c d, ten units a letter.
    Built b;
    // Each Hebrew letter takes two bytes, so ALEF is 3 to 5, BET 5 to 7 and GIMEL 7 to 9, and the
    // text ends at 12.
    auto layout = build(b, "ab \u05D0\u05D1\u05D2 cd", std::nullopt);
    struct Case {
        std::size_t start, end;
        std::vector<Rect> rects;
    };
    // A range that is continuous in the text can be split on screen. Bytes 1 to 5 cover "b" and
    // the space at 10 to 30 and ALEF at 50 to 60, with GIMEL and BET unselected between them.
    // Pieces that touch are joined into one rectangle, so the whole line gives just one.
    std::vector<Case> cases = {
        {0, 12, {{0, 0, 90, 10}}},
        {3, 9, {{30, 0, 60, 10}}},
        {1, 5, {{10, 0, 30, 10}, {50, 0, 60, 10}}},   // b, space and ALEF
        {5, 11, {{30, 0, 50, 10}, {60, 0, 80, 10}}},  // BET, GIMEL, space and c
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout.selection_rects(c.start, c.end), c.rects) << c.start << ".." << c.end;
    }
    // Carets at a direction change: the same offset shows at two places by affinity.
    EXPECT_EQ(layout.cursor_rect(3, Affinity::Upstream, 0).x0, 30);
    EXPECT_EQ(layout.cursor_rect(3, Affinity::Downstream, 0).x0, 60);
    // Moving right from x 30 crosses GIMEL, the leftmost Hebrew letter. Its right edge is where it
    // starts in the text, so the caret lands on 7.
    EXPECT_EQ((layout.caret_moved_visually(Caret{3, Affinity::Upstream}, Side::Right)),
              (Caret{7, Affinity::Downstream}));
    EXPECT_TRUE(layout.has_right_to_left());
    // The line takes its direction from its left-to-right start, even though it contains
    // right-to-left text.
    EXPECT_FALSE(layout.lines()[0].right_to_left);
    // A point picks the caret that shows on its side: after the space, before ALEF, between
    // ALEF and BET.
    EXPECT_EQ(layout.caret_at_point(28, 5), (Caret{3, Affinity::Upstream}));
    EXPECT_EQ(layout.caret_at_point(58, 5), (Caret{3, Affinity::Downstream}));
    EXPECT_EQ(layout.caret_at_point(52, 5), (Caret{5, Affinity::Downstream}));
}

TEST(SquareLayout, APointPastAWrappedLineKeepsTheCaretOnThatLine) {
    Built b;
    auto layout = build(b, "aa bb cc", 55);
    ASSERT_EQ(line_texts(layout), (Lines{"aa bb ", "cc"}));
    // Offset 6 is both the end of the first line and the start of the second, so the affinity has
    // to say which. A point right of the first line gives upstream; without it the caret would
    // jump down to the second line.
    EXPECT_EQ(layout.caret_at_point(100, 5), (Caret{6, Affinity::Upstream}));
    EXPECT_EQ(layout.cursor_rect(6, Affinity::Upstream, 0).y0, 0);
    // Left of the second line the same offset comes back with the other affinity.
    EXPECT_EQ(layout.caret_at_point(-5, 15), (Caret{6, Affinity::Downstream}));
    EXPECT_EQ(layout.caret_at_point(100, 15), (Caret{8, Affinity::Downstream}));
}

TEST(SquareLayout, LineBreakStaysAtTheParagraphEndAfterACarriageReturn) {
    // The carriage return starts a left-to-right paragraph inside the right-to-left line.
    Built b;
    std::string text = "\u05D0\rab\ncd";
    auto layout = build(b, text, std::nullopt, square_style(), WhiteSpaceMode::Preserve);
    ASSERT_EQ(line_texts(layout), (Lines{"\u05D0\rab\n", "cd"}));
    EXPECT_TRUE(layout.lines()[0].right_to_left);
    // The line runs right to left, so its end is on the left, and the caret before the line feed
    // stands at the line's left edge.
    EXPECT_EQ(layout.cursor_rect(text.find('\n'), Affinity::Downstream, 0).x0,
              layout.lines()[0].metrics.offset);
    for (Side side : {Side::Left, Side::Right}) {
        Caret caret{0, Affinity::Downstream};
        // Twelve steps are more than the text's eight bytes, so moves made after the caret has
        // reached an end are tried too. None may take it past the end of the text.
        for (int i = 0; i < 12; ++i) {
            caret = layout.caret_moved_visually(caret, side);
            ASSERT_LE(caret.offset, text.size());
        }
    }
}

TEST(SquareLayout, AlignmentAndJustify) {
    struct Case {
        Alignment alignment;
        std::vector<float> offsets;
    };
    std::vector<Case> cases = {
        {Alignment::Start, {0, 0}}, {Alignment::Left, {0, 0}},     {Alignment::Right, {20, 70}},
        {Alignment::End, {20, 70}}, {Alignment::Center, {10, 35}}, {Alignment::Justify, {0, 0}},
    };
    for (const auto& c : cases) {
        Built b;
        // The trailing space does not count when free room is worked out: the first line is 70
        // wide with 20 free, and "cc" is 20 wide with 70 free. Centring gives half of each, 10 and
        // 35.
        auto layout = build(b, "aaa bbb cc", 90);
        ASSERT_EQ(line_texts(layout), (Lines{"aaa bbb ", "cc"}));
        // Alignment comes after breaking, since it moves lines that already exist. Start equals
        // left here because the text runs left to right.
        layout.align(90, c.alignment);
        for (std::size_t l = 0; l < 2; ++l) {
            EXPECT_EQ(layout.lines()[l].metrics.offset, c.offsets[l]) << int(c.alignment) << " line " << l;
        }
        if (c.alignment == Alignment::Justify) {
            // The one inner space of the first line takes all 20 px; the last line stays put.
            const auto& run = std::get<GlyphRun>(layout.lines()[0].items[0]);
            // Glyph 4 is the first "b". It stood at 40 and moves by the full 20.
            EXPECT_EQ(run.glyphs[4].x, 60);
            // The run's advance includes the hanging space: eight glyphs make 80, plus the 20
            // added.
            EXPECT_EQ(run.advance, 100);
            // A selection across the widened space stays one rectangle.
            EXPECT_EQ(layout.selection_rects(1, 6), (std::vector<Rect>{{10, 0, 80, 10}}));
        }
    }
}

TEST(SquareLayout, TextIndent) {
    struct Case {
        bool hanging, each_line;
        Lines lines;
        std::vector<float> offsets;
    };
    // The indent takes room from the lines it applies to. In 60, an indented first line has 40
    // left, so "aa bb" at 50 no longer fits. Hanging turns the choice round: the first line gets
    // the full 60 and all the others are indented. With each_line, "dd" is indented too, since it
    // follows a hard break, while the line after a soft wrap is not.
    std::vector<Case> cases = {
        {false, false, {"aa ", "bb cc\n", "dd"}, {20, 0, 0}},
        {true, false, {"aa bb ", "cc\n", "dd"}, {0, 20, 20}},
        {false, true, {"aa ", "bb cc\n", "dd"}, {20, 0, 20}},
    };
    for (const auto& c : cases) {
        Built b;
        auto builder = b.context.tree_builder(b.fonts, 1.0f, square_style());
        builder.set_white_space_mode(WhiteSpaceMode::Preserve);
        builder.push_text("aa bb cc\ndd");
        auto layout = builder.build();
        // The indent is set before breaking because it decides where the lines break.
        layout.set_text_indent(20, c.hanging, c.each_line);
        layout.break_all_lines(60);
        layout.align(60, Alignment::Start);
        EXPECT_EQ(line_texts(layout), c.lines);
        // The comparison of texts above does not stop the test when it fails, so the loop is
        // bounded by both sizes.
        for (std::size_t l = 0; l < c.offsets.size() && l < layout.lines().size(); ++l) {
            EXPECT_EQ(layout.lines()[l].metrics.offset, c.offsets[l]) << l;
        }
    }
}

TEST(SquareLayout, ContentWidths) {
    struct Case {
        std::string text;
        TextStyle style;
        float min, max;
    };
    TextStyle anywhere = square_style();
    anywhere.overflow_wrap = OverflowWrap::Anywhere;
    TextStyle nowrap = square_style();
    nowrap.text_wrap_mode = TextWrapMode::NoWrap;
    // The minimum is the longest word, "bbbbb" at 50, and the maximum is all twelve characters at
    // 120. With breaks allowed anywhere the minimum falls to one letter, and without wrapping it
    // rises to the maximum. Empty text gives 0 for both.
    std::vector<Case> cases = {
        {"aaa bbbbb cc", square_style(), 50, 120},
        {"aaa bbbbb cc", anywhere, 10, 120},
        {"aaa bbbbb cc", nowrap, 120, 120},
        {"", square_style(), 0, 0},
    };
    for (const auto& c : cases) {
        Built b;
        auto layout = build(b, c.text, std::nullopt, c.style);
        auto widths = layout.calculate_content_widths();
        EXPECT_EQ(widths.min, c.min) << c.text;
        EXPECT_EQ(widths.max, c.max) << c.text;
    }
}

TEST(SquareLayout, ClusterLookupAndCaretOffsets) {
    Built b;
    auto layout = build(b, "ab\ncd", 1000, square_style(), WhiteSpaceMode::Preserve);
    ASSERT_EQ(layout.lines().size(), 2u);
    // x 13 is in the left half of "b", which spans 10 to 20.
    auto hit = layout.cluster_at_point(13, 5);
    ASSERT_TRUE(hit);
    // The cluster's offset is counted from the start of its run, so the run's own start has to be
    // added to get the place in the text.
    EXPECT_EQ(hit->cluster_offset + hit->run_text_start, 1u);
    EXPECT_EQ(hit->side, Side::Left);
    EXPECT_EQ(hit->style_index, 0u);
    EXPECT_FALSE(layout.cluster_at_point(25, 5));  // beyond the line's text: no exact hit
    struct Case {
        float x, y;
        std::size_t offset;
    };
    // The nearer edge of a letter wins: x 3 gives 0 and x 7 gives 1. Past the end of "ab" the
    // answer is 2, before the line feed; 3 would already be the start of the next line.
    std::vector<Case> cases = {
        {3, 5, 0},   {7, 5, 1},   {17, 5, 2},  // right half of "b" is before the line break
        {500, 5, 2}, {-10, 5, 0}, {16, 15, 5},
        {4, 15, 3},  {4, -50, 0}, {16, 500, 5},  // above the first and below the last line
    };
    for (const auto& c : cases) {
        // Unlike the exact lookup above, this one always finds an offset in these cases, because
        // points outside the text are taken to the nearest line and end.
        EXPECT_EQ(layout.text_offset_at_point(c.x, c.y), c.offset) << c.x << "," << c.y;
    }
}

TEST(SquareLayout, CaretAndSelectionRectangles) {
    Built b;
    auto layout = build(b, "aa bb cc", 55);
    ASSERT_EQ(line_texts(layout), (Lines{"aa bb ", "cc"}));
    // The last argument is the caret's width, added to the right of its position: 10 to 12.
    EXPECT_EQ(layout.cursor_rect(1, Affinity::Downstream, 2), (Rect{10, 0, 12, 10}));
    EXPECT_EQ(layout.cursor_rect(6, Affinity::Downstream, 2), (Rect{0, 10, 2, 20}));
    // The caret at the end of the first line stands after the hanging space, at 60, which is
    // beyond the wrapping width of 55.
    EXPECT_EQ(layout.cursor_rect(6, Affinity::Upstream, 2), (Rect{60, 0, 62, 10}));
    EXPECT_EQ(layout.cursor_rect(8, Affinity::Downstream, 2), (Rect{20, 10, 22, 20}));
    // The range takes the last "b" and the space from the first line and one "c" from the second.
    // Each line gets its own rectangle, and the hanging space is included up to 60.
    auto rects = layout.selection_rects(4, 7);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (Rect{40, 0, 60, 10}));
    EXPECT_EQ(rects[1], (Rect{0, 10, 10, 20}));
    EXPECT_TRUE(layout.selection_rects(3, 3).empty());
}

TEST(SquareLayout, EmptyLayoutHasACaretButNoLines) {
    Built b;
    auto layout = build(b, "", 100);
    EXPECT_TRUE(layout.lines().empty());
    EXPECT_EQ(layout.height(), 0);
    // With no line to stand on, the caret still gets the height of a line in the default style,
    // 10, at the origin.
    EXPECT_EQ(layout.cursor_rect(0, Affinity::Downstream, 1), (Rect{0, 0, 1, 10}));
    EXPECT_EQ(layout.text_offset_at_point(5, 5), 0u);
}

TEST(SquareLayout, VeryLongWordsAndLinesStayCorrect) {
    // 200,000 characters in one word and in one line of short words: both lay out in one pass.
    Built b;
    std::string word(200000, 'a');
    auto layout = build(b, word, 100);
    ASSERT_EQ(layout.lines().size(), 1u);
    // 2,000,000 is small enough for a float to hold exactly, so the sum can be compared without a
    // tolerance.
    EXPECT_EQ(layout.width(), 2000000);
    std::string words;
    for (int i = 0; i < 50000; ++i) {
        words += "abc ";
    }
    auto wrapped = build(b, words, 100);
    // Each word and its space take 40. Two words need 70 without the last space and fit in 100,
    // while three need 110, so every line holds two.
    EXPECT_EQ(wrapped.lines().size(), 50000u / 2);
    auto nowrap_style = square_style();
    nowrap_style.text_wrap_mode = TextWrapMode::NoWrap;
    auto one_line = build(b, words, 100, nowrap_style);
    EXPECT_EQ(one_line.lines().size(), 1u);
}

// Every glyph and box of every line with its place, and each line's box, for comparing layouts.
std::vector<std::array<float, 4>> placed(const TextLayout& layout) {
    // Each entry is four floats, so layouts compare with a plain ==. The line's box comes first
    // and its items follow in order, which means a glyph that moves to another line changes the
    // result as well.
    std::vector<std::array<float, 4>> out;
    for (const auto& line : layout.lines()) {
        out.push_back(
            {line.metrics.min_coord, line.metrics.baseline, line.metrics.max_coord, line.metrics.offset});
        for (const auto& item : line.items) {
            if (const auto* run = std::get_if<GlyphRun>(&item)) {
                for (const Glyph& g : run->glyphs) {
                    // The run's advance is repeated for every glyph, so a change in the run's
                    // width shows even where no glyph moves.
                    out.push_back({float(g.id), g.x, g.y, run->advance});
                }
            } else if (const auto* box = std::get_if<PositionedInlineBox>(&item)) {
                out.push_back({float(box->id), box->x, box->y, box->width});
            }
        }
    }
    return out;
}

TEST(SquareLayout, MeasuredLinesAgreeWithBrokenOnesAndLeaveTheLinesAlone) {
    Built b;
    auto builder = b.context.tree_builder(b.fonts, 1.0f, square_style());
    // The text mixes two sizes, a box and a hard break, so that line heights and baselines differ
    // and a measurement that skipped one of them would disagree.
    builder.push_text("aaa bb ");
    builder.push_style_span(square_style(20));
    builder.push_text("cc dddd ");
    builder.pop_style_span();
    builder.push_inline_box(InlineBox{42, 0, 0, 0, InlineBoxKind::InFlow});
    builder.push_text(" e f\nggg hh");
    auto layout = builder.build();
    layout.inline_boxes()[0].width = 30;
    layout.inline_boxes()[0].height = 25;
    // The box gets a baseline of its own that differs from its height, where the boxes in the
    // other tests leave it unset.
    layout.inline_boxes()[0].baseline = 22.0f;
    layout.set_text_indent(5, false, false);
    // The layout is put into its final state once and recorded. Everything in the loop below
    // either works on a copy or must leave these lines as they are.
    layout.break_and_align(60, 60, Alignment::Center);
    const auto final_lines = placed(layout);
    const auto final_texts = line_texts(layout);
    ASSERT_GT(final_texts.size(), 2u);

    // The widths run from no limit, through 0 and 25, which are narrower than some pieces, up to
    // 400, where only the hard break is left. In the failure messages -1 stands for no limit.
    for (std::optional<float> width :
         {std::optional<float>(), std::optional<float>(0.0f), std::optional<float>(25.0f),
          std::optional<float>(60.0f), std::optional<float>(95.0f), std::optional<float>(400.0f)}) {
        // The copy is broken for real to get the expected values, while the original is only
        // measured.
        TextLayout broken = layout;
        broken.break_all_lines(width);
        LineMeasure m = layout.measure_lines(width);
        EXPECT_EQ(m.height, broken.height()) << width.value_or(-1);
        EXPECT_EQ(m.line_count, broken.lines().size()) << width.value_or(-1);
        // The first baseline is optional, so it is checked before it is read.
        ASSERT_TRUE(m.first_baseline);
        EXPECT_EQ(*m.first_baseline, broken.lines().front().metrics.baseline) << width.value_or(-1);
        EXPECT_EQ(placed(layout), final_lines) << width.value_or(-1);
        EXPECT_EQ(line_texts(layout), final_texts) << width.value_or(-1);

        // Breaking and aligning at once lays the lines out as the two steps do.
        for (Alignment a : {Alignment::Start, Alignment::Center, Alignment::Justify}) {
            // Both routes start from a new copy of the aligned layout, so old offsets are present
            // in each and have to be replaced. An empty width is passed to the alignment as well,
            // so that case is compared too.
            TextLayout two = layout;
            two.break_all_lines(width);
            two.align(width, a);
            TextLayout one = layout;
            one.break_and_align(width, width, a);
            EXPECT_EQ(placed(one), placed(two)) << width.value_or(-1);
            EXPECT_EQ(one.height(), two.height());
            EXPECT_EQ(one.width(), two.width());
        }
    }
    TextLayout empty = build(b, "", std::nullopt);
    // Empty text has no lines, and measuring it must give the same count of 0 and the same height
    // as the layout itself.
    LineMeasure none = empty.measure_lines(100);
    EXPECT_EQ(none.line_count, empty.lines().size());
    EXPECT_EQ(none.height, empty.height());
}

}  // namespace
}  // namespace rich_text

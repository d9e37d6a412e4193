#include <gtest/gtest.h>

#include <functional>

#include <rich_text/plain_editor.hpp>

#include "test_fonts.hpp"

namespace rich_text {
namespace {

using Op = std::function<void(PlainEditorDriver&)>;

struct EditorFixture {
    FontContext fonts = testing::square_context();
    LayoutContext context;
    PlainEditor editor{10};
    EditorFixture() { editor.set_style(testing::square_style(10)); }
    PlainEditorDriver driver() { return editor.driver(fonts, context); }
};

// The editor's state written as text: "[" marks the anchor and "|" the focus ("|" alone for a caret).
std::string show(const PlainEditor& e) {
    std::string t(e.text());
    auto s = e.selection();
    // Characters, not literals: GCC 12 at -O3 raises a false -Wrestrict on inserting a literal.
    auto mark = [&t](std::size_t at, char c) -> std::string& {
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c);
        return t;
    };
    if (s.is_collapsed()) {
        return mark(s.focus, '|');
    }
    if (s.anchor < s.focus) {
        mark(s.focus, '|');
        return mark(s.anchor, '[');
    }
    mark(s.anchor, '[');
    return mark(s.focus, '|');
}

// Parses the same notation into text and selection.
void load(EditorFixture& f, std::string marked) {
    auto focus = marked.find('|');
    marked.erase(focus, 1);
    auto anchor = marked.find('[');
    if (anchor != std::string::npos) {
        marked.erase(anchor, 1);
        if (anchor < focus) {
            --focus;
        }
    } else {
        anchor = focus;
    }
    f.editor.set_text(marked);
    f.driver().select_byte_range(anchor, focus);
}

TEST(PlainEditor, OperationTable) {
    struct Case {
        const char* before;
        Op op;
        const char* after;
    };
    using D = PlainEditorDriver;
    std::vector<Case> cases = {
        {"ab|c", [](D& d) { d.insert_or_replace_selection("XY"); }, "abXY|c"},
        {"a[bc|d", [](D& d) { d.insert_or_replace_selection("-"); }, "a-|d"},
        {"ab|c", [](D& d) { d.delete_backward(); }, "a|c"},
        {"|abc", [](D& d) { d.delete_backward(); }, "|abc"},
        {"ab|c", [](D& d) { d.delete_forward(); }, "ab|"},
        {"abc|", [](D& d) { d.delete_forward(); }, "abc|"},
        {"e\xCC\x81|x", [](D& d) { d.delete_backward(); }, "|x"},  // a whole grapheme cluster
        {"hello, world|", [](D& d) { d.delete_word_backward(); }, "hello, |"},
        {"hello, |world", [](D& d) { d.delete_word_backward(); }, "|world"},
        {"|hello, world", [](D& d) { d.delete_word_forward(); }, "|, world"},
        {"hello|, world", [](D& d) { d.delete_word_forward(); }, "hello|"},
        {"a[b|c", [](D& d) { d.delete_word_backward(); }, "a|c"},
        {"ab|c", [](D& d) { d.move_left(); }, "a|bc"},
        {"ab|c", [](D& d) { d.move_right(); }, "abc|"},
        {"a[bc|d", [](D& d) { d.move_left(); }, "a|bcd"},
        {"a[bc|d", [](D& d) { d.move_right(); }, "abc|d"},
        {"ab|c", [](D& d) { d.move_left(true); }, "a|b[c"},
        {"a|bc",
         [](D& d) {
             d.move_right(true);
             d.move_right(true);
         },
         "a[bc|"},
        {"foo-bar baz|", [](D& d) { d.move_word_left(); }, "foo-bar |baz"},
        {"foo-bar |baz", [](D& d) { d.move_word_left(); }, "foo-|bar baz"},
        {"e.g. |x", [](D& d) { d.move_word_left(); }, "|e.g. x"},  // "e.g" is one word
        {"foo, |bar", [](D& d) { d.move_word_left(); }, "|foo, bar"},
        {"|foo, bar", [](D& d) { d.move_word_right(); }, "foo|, bar"},
        {"foo|, bar", [](D& d) { d.move_word_right(); }, "foo, bar|"},
        {"foo|, bar", [](D& d) { d.move_word_right(true); }, "foo[, bar|"},
        {"ab\ncd|e\nf", [](D& d) { d.move_to_hard_line_start(); }, "ab\n|cde\nf"},
        {"ab\nc|de\nf", [](D& d) { d.move_to_hard_line_end(); }, "ab\ncde|\nf"},
        {"ab\nc|de\nf", [](D& d) { d.move_to_hard_line_end(true); }, "ab\nc[de|\nf"},
        {"ab\nc|de", [](D& d) { d.move_to_text_start(); }, "|ab\ncde"},
        {"ab\nc|de", [](D& d) { d.move_to_text_end(true); }, "ab\nc[de|"},
        {"ab\nc|de", [](D& d) { d.move_up(); }, "a|b\ncde"},
        {"a|b\ncde", [](D& d) { d.move_down(); }, "ab\nc|de"},
        {"ab\ncd|e", [](D& d) { d.move_down(); }, "ab\ncde|"},
        {"ab\nc|de", [](D& d) { d.move_to_line_start(); }, "ab\n|cde"},
        {"a|b\ncde", [](D& d) { d.move_to_line_end(); }, "ab|\ncde"},
        {"ab|c", [](D& d) { d.select_all(); }, "[abc|"},
    };
    for (const auto& c : cases) {
        EditorFixture f;
        load(f, c.before);
        auto d = f.driver();
        c.op(d);
        EXPECT_EQ(show(f.editor), c.after) << c.before;
    }
}

TEST(PlainEditor, MovesFollowSoftWrappedLines) {
    EditorFixture f;
    f.editor.set_width(40);  // four squares a line
    load(f, "aaa |bbb ccc");
    auto d = f.driver();
    d.move_to_line_end();
    // The end of a wrapped line keeps the caret on that line.
    EXPECT_EQ(show(f.editor), "aaa bbb |ccc");
    EXPECT_EQ(f.editor.cursor_geometry(1)->y0, 10);
    d.move_to_line_start();
    EXPECT_EQ(show(f.editor), "aaa |bbb ccc");
    d.move_up();
    EXPECT_EQ(show(f.editor), "|aaa bbb ccc");

    // Down from the end of a full line lands at the end of the shorter wrapped line below, and
    // stays shown there, not at the start of the line after it.
    load(f, "aaaa| bb cccc");  // lines "aaaa ", "bb ", "cccc"
    d.move_down();
    EXPECT_EQ(show(f.editor), "aaaa bb |cccc");
    EXPECT_EQ(f.editor.cursor_geometry(1)->y0, 10);
    d.move_down();
    EXPECT_EQ(show(f.editor), "aaaa bb cccc|");
    d.move_up();
    EXPECT_EQ(f.editor.cursor_geometry(1)->y0, 10);
}

TEST(PlainEditor, CaretAfterAFinalLineFeedHasALine) {
    EditorFixture f;
    load(f, "ab\n|");
    f.driver().refresh_layout();
    ASSERT_EQ(f.editor.layout().lines().size(), 2u);
    EXPECT_EQ(f.editor.cursor_geometry(1), (Rect{0, 10, 1, 20}));
    auto d = f.driver();
    d.move_up();
    EXPECT_EQ(show(f.editor), "|ab\n");
}

TEST(PlainEditor, CompositionReplacesTheSelectionUntilCleared) {
    EditorFixture f;
    load(f, "ab|c");
    auto d = f.driver();
    d.set_compose("k", std::nullopt);
    d.set_compose("ka", TextRange{2, 2});
    EXPECT_EQ(f.editor.text(), "abkac");
    EXPECT_EQ(f.editor.composition(), (TextRange{2, 4}));
    EXPECT_EQ(f.editor.text_without_composition(), "abc");
    EXPECT_EQ(show(f.editor), "abka|c");
    d.clear_compose();
    EXPECT_EQ(show(f.editor), "ab|c");
    EXPECT_FALSE(f.editor.composition());
    // A commit clears the preedit and inserts the final text.
    d.set_compose("ka", std::nullopt);
    d.clear_compose();
    d.insert_or_replace_selection("\xE3\x81\x8B");
    EXPECT_EQ(show(f.editor), "ab\xE3\x81\x8B|c");
    d.set_compose("x", std::nullopt);
    d.set_compose("", std::nullopt);  // an empty preedit ends the composition
    EXPECT_EQ(show(f.editor), "ab\xE3\x81\x8B|c");
}

TEST(PlainEditor, SelectedTextGeometryAndPoints) {
    EditorFixture f;
    load(f, "ab[cd|e");
    EXPECT_EQ(f.editor.selected_text(), "cd");
    auto d = f.driver();
    d.refresh_layout();
    auto rects = f.editor.selection_geometry();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (Rect{20, 0, 40, 10}));
    EXPECT_EQ(f.editor.cursor_geometry(1.5f), (Rect{40, 0, 41.5f, 10}));
    f.editor.set_show_cursor(false);
    EXPECT_FALSE(f.editor.cursor_geometry(1.5f));
    f.editor.set_show_cursor(true);
    f.editor.mark_layout_dirty();
    EXPECT_FALSE(f.editor.cursor_geometry(1.5f));
    d.move_to_point(13, 5);
    EXPECT_EQ(show(f.editor), "a|bcde");
    d.extend_selection_to_point(37, 5);
    EXPECT_EQ(show(f.editor), "a[bcd|e");
    EXPECT_EQ(f.editor.selected_text(), "bcd");
}

TEST(PlainEditor, WordAndLineSelectionAtAPoint) {
    EditorFixture f;
    load(f, "ab cd\nef gh|");
    auto d = f.driver();
    d.select_word_at_point(35, 5);
    EXPECT_EQ(show(f.editor), "ab [cd|\nef gh");
    d.select_hard_line_at_point(5, 15);
    EXPECT_EQ(show(f.editor), "ab cd\n[ef gh|");
}

// Hebrew letters in the square font are one square each and two bytes long.
#define ALEF "\u05D0"
#define BET "\u05D1"
#define GIMEL "\u05D2"

struct Step {
    std::size_t offset;
    float x;
};

// Presses left or right until the caret stops, writing down where it went.
std::vector<Step> walk(EditorFixture& f, Side side) {
    std::vector<Step> out;
    for (int i = 0; i < 20; ++i) {
        auto d = f.driver();
        side == Side::Left ? d.move_left() : d.move_right();
        Step step{f.editor.selection().focus, f.editor.cursor_geometry(1)->x0};
        if (!out.empty() && out.back().offset == step.offset && out.back().x == step.x) {
            break;
        }
        out.push_back(step);
    }
    return out;
}

std::vector<float> xs(const std::vector<Step>& steps) {
    std::vector<float> out;
    for (const auto& s : steps) {
        out.push_back(s.x);
    }
    return out;
}

std::vector<std::size_t> offsets(const std::vector<Step>& steps) {
    std::vector<std::size_t> out;
    for (const auto& s : steps) {
        out.push_back(s.offset);
    }
    return out;
}

TEST(PlainEditor, ArrowsMoveOnScreenThroughMixedDirections) {
    // Left-to-right paragraph "ab ALEF-BET-GIMEL cd": on screen a b _ GIMEL BET ALEF _ c d.
    EditorFixture f;
    load(f, "|ab " ALEF BET GIMEL " cd");
    auto right = walk(f, Side::Right);
    EXPECT_EQ(xs(right), (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    // Offset 3 shows at 30 after the space and at 60 before ALEF: the affinity tells them apart.
    EXPECT_EQ(offsets(right), (std::vector<std::size_t>{1, 2, 3, 7, 5, 3, 10, 11, 12}));
    auto left = walk(f, Side::Left);
    EXPECT_EQ(xs(left), (std::vector<float>{80, 70, 60, 50, 40, 30, 20, 10, 0}));
    EXPECT_EQ(offsets(left), (std::vector<std::size_t>{11, 10, 9, 5, 7, 9, 2, 1, 0}));

    // Right-to-left paragraph "ALEF-BET cd": on screen c d _ BET ALEF, starting at the right.
    EditorFixture g;
    load(g, "|" ALEF BET " cd");
    auto rtl_left = walk(g, Side::Left);
    EXPECT_EQ(xs(rtl_left), (std::vector<float>{40, 30, 20, 10, 0}));
    EXPECT_EQ(offsets(rtl_left), (std::vector<std::size_t>{2, 4, 5, 6, 5}));
    auto rtl_right = walk(g, Side::Right);
    EXPECT_EQ(xs(rtl_right), (std::vector<float>{10, 20, 30, 40, 50}));
    EXPECT_EQ(offsets(rtl_right), (std::vector<std::size_t>{6, 7, 4, 2, 0}));
}

TEST(PlainEditor, ArrowsCrossSoftWrapsInMixedText) {
    EditorFixture f;
    f.editor.set_width(40);  // lines "ab ", "ALEF BET ", "cd"; the second shows BET ALEF _
    load(f, "|ab " ALEF BET " cd");
    std::vector<std::string> seen;
    for (int i = 0; i < 9; ++i) {
        f.driver().move_right();
        auto r = *f.editor.cursor_geometry(1);
        seen.push_back(std::to_string(f.editor.selection().focus) + "@" + std::to_string(int(r.x0)) + "," +
                       std::to_string(int(r.y0)));
    }
    // The end of the first line, then the second from its left edge, then the third.
    EXPECT_EQ(seen, (std::vector<std::string>{"1@10,0", "2@20,0", "3@30,0", "7@0,10", "5@10,10", "3@20,10",
                                              "8@0,20", "9@10,20", "10@20,20"}));
    for (int i = 0; i < 3; ++i) {
        f.driver().move_left();
    }
    EXPECT_EQ(f.editor.selection().focus, 7u);  // back over the wrap: before the second line's space
    EXPECT_EQ(f.editor.cursor_geometry(1)->x0, 20);
}

TEST(PlainEditor, MixedDirectionSelectionsMoveAndCollapseOnScreen) {
    EditorFixture f;
    load(f, "ab| " ALEF BET " cd");  // on screen: a b _ BET ALEF _ c d
    auto d = f.driver();
    d.move_right(true);  // over the space, then over BET, which is after ALEF in text order
    d.move_right(true);
    EXPECT_EQ(show(f.editor), "ab[ " ALEF "|" BET " cd");
    // The selected text is the space and ALEF: two pieces on screen with BET between them.
    EXPECT_EQ(f.editor.selection_geometry(), (std::vector<Rect>{{20, 0, 30, 10}, {40, 0, 50, 10}}));
    d.move_left();  // collapses at the end that is further left on screen, the anchor
    EXPECT_EQ(show(f.editor), "ab| " ALEF BET " cd");
    d.select_byte_range(3, 7);  // the Hebrew word alone is one piece
    EXPECT_EQ(f.editor.selection_geometry(), (std::vector<Rect>{{30, 0, 50, 10}}));

    // Word moves follow the paragraph's direction: left is forward in right-to-left text.
    EditorFixture g;
    load(g, "|" ALEF BET " " GIMEL ALEF);
    auto e = g.driver();
    e.move_word_left();
    EXPECT_EQ(show(g.editor), ALEF BET "| " GIMEL ALEF);
    e.move_word_right();
    EXPECT_EQ(show(g.editor), "|" ALEF BET " " GIMEL ALEF);
}

TEST(PlainEditor, CopiesAreIndependentAndTextIsSanitised) {
    EditorFixture f;
    f.editor.set_text("abc");
    PlainEditor copy = f.editor;
    copy.set_text("placeholder");
    EXPECT_EQ(f.editor.text(), "abc");
    f.editor.set_text(
        "a\xFF"
        "b");
    EXPECT_EQ(f.editor.text(),
              "a\xEF\xBF\xBD"
              "b");
    auto d = f.driver();
    d.select_byte_range(2, 100);  // inside a character and past the end: clamped to boundaries
    EXPECT_EQ(f.editor.selection().anchor, 1u);
    EXPECT_EQ(f.editor.selection().focus, 5u);
}

}  // namespace
}  // namespace rich_text

// Random text and styles through building, breaking, alignment, hit testing and the editor,
// whose layout after the edits must show what the whole text laid out afresh shows.
// The first bytes pick styles, widths and editor operations; the rest is the text (any bytes:
// ill-formed UTF-8 must be handled too). A width byte of 1 gives the editor one long line without
// wrapping instead: the text repeated past 2,600 bytes, edited in the middle as well as at the ends
// and with plain insertions too, so that edits take the path that shapes only the words around them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <rich_text/layout_context.hpp>
#include <rich_text/plain_editor.hpp>

#include "../full_bounds.hpp"

namespace {

support::SharedBytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return support::SharedBytes(
        std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

rich_text::FontContext& fonts() {
    static rich_text::FontContext context = [] {
        rich_text::FontContext c(rich_text::FontCollection(rich_text::FontCollection::Options{false}));
        c.collection.register_fonts(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        c.collection.register_fonts(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"));
        return c;
    }();
    return context;
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

rich_text::TextStyle style_from(Reader& r) {
    using namespace rich_text;
    TextStyle s;
    std::uint8_t a = r.byte(), b = r.byte();
    s.font_family = {(a & 1) ? FamilyName(std::string("DejaVu Serif"))
                             : FamilyName(std::string("DejaVu Sans"))};
    s.font_size = float(1 + (b % 64));
    s.font_weight = (a & 2) ? 700.0f : 400.0f;
    s.font_style = (a & 4) ? FontStyle::italic() : FontStyle::normal();
    s.word_break = WordBreak(b % 3);
    s.overflow_wrap = OverflowWrap((b >> 2) % 3);
    s.text_wrap_mode = (a & 8) ? TextWrapMode::NoWrap : TextWrapMode::Wrap;
    s.letter_spacing = float(int(a >> 4) - 8);
    s.word_spacing = float(int(b >> 5) - 2);
    s.line_height = LineHeight{LineHeight::Kind(a % 3), float(b % 5)};
    return s;
}

bool near(float a, float b) {
    return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(b));
}

// A line's glyphs left to right with their fonts, whatever runs they fall into: a run of one
// level may be split where a layout of the whole text gives a neutral digit a level of its own.
std::vector<std::pair<const rich_text::GlyphRun*, rich_text::Glyph>> glyphs_of(const rich_text::Line& line) {
    std::vector<std::pair<const rich_text::GlyphRun*, rich_text::Glyph>> out;
    for (const auto& item : line.items) {
        if (const auto* run = std::get_if<rich_text::GlyphRun>(&item)) {
            for (const auto& g : run->glyphs) {
                out.emplace_back(run, g);
            }
        }
    }
    return out;
}

// Edits lay out only the hard lines they touch; what shows must be what the whole text laid out
// afresh shows: the same lines with the same glyphs in the same places.
void expect_fresh_layout(const rich_text::PlainEditor& editor, rich_text::LayoutContext& context) {
    using namespace rich_text;
    PlainEditor fresh(editor);
    fresh.set_text(editor.text());
    fresh.refresh_layout(fonts(), context);
    const TextLayout& got = editor.layout();
    const TextLayout& want = fresh.layout();
    if (got.lines().size() != want.lines().size() || !near(got.height(), want.height()) ||
        !near(got.width(), want.width())) {
        __builtin_trap();
    }
    for (std::size_t l = 0; l < got.lines().size(); ++l) {
        const Line& g = got.lines()[l];
        const Line& w = want.lines()[l];
        if (g.text_start != w.text_start || g.text_end != w.text_end || g.break_reason != w.break_reason ||
            !near(g.metrics.baseline, w.metrics.baseline) || !near(g.metrics.offset, w.metrics.offset)) {
            __builtin_trap();
        }
        auto gg = glyphs_of(g);
        auto wg = glyphs_of(w);
        if (gg.size() != wg.size()) {
            __builtin_trap();
        }
        for (std::size_t k = 0; k < gg.size(); ++k) {
            if (!(gg[k].first->font == wg[k].first->font) || gg[k].second.id != wg[k].second.id ||
                !near(gg[k].second.x, wg[k].second.x) || !near(gg[k].second.y, wg[k].second.y)) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rich_text;
    // An input costs the building and breaking of its text, then every editor operation's
    // relayout: the grown inputs (some 360 bytes) ran at 66 a CPU-second, with the text cut at 128
    // bytes and 12 operations at 105. One input in 16 keeps its whole text and all 24 operations,
    // for the faults that need a long text or a long edit.
    static constexpr std::size_t kSmallText = 128;
    static constexpr std::size_t kSmallOperations = 12;
    const bool full = korvane_fuzzing::runs_at_full_bounds(data, size);
    Reader r{data, size};
    static LayoutContext context;
    TextStyle root = style_from(r);
    TextStyle span = style_from(r);
    const std::uint8_t width_byte = r.byte();
    float width = float(width_byte) * 4;
    float scale = 0.5f + float(r.byte() % 8) * 0.25f;
    std::uint8_t ops = r.byte();
    std::string text(reinterpret_cast<const char*>(r.data), full ? r.size : std::min(r.size, kSmallText));

    auto builder = context.tree_builder(fonts(), scale, root);
    std::size_t third = text.size() / 3;
    builder.set_white_space_mode((ops & 1) ? WhiteSpaceMode::Preserve : WhiteSpaceMode::Collapse);
    builder.push_text(std::string_view(text).substr(0, third));
    builder.push_style_span(span);
    builder.push_inline_box(InlineBox{1, 0, 0, 0, InlineBoxKind(ops % 3)});
    builder.push_text(std::string_view(text).substr(third, third));
    builder.pop_style_span();
    builder.push_text(std::string_view(text).substr(2 * third));
    auto layout = builder.build();
    for (auto& box : layout.inline_boxes()) {
        box.width = float(ops);
        box.height = float(ops / 2);
    }
    auto widths = layout.calculate_content_widths();
    layout.set_text_indent(float(ops % 17) - 8, ops & 2, ops & 4);
    layout.break_all_lines(width);
    layout.align(std::max(width, widths.max), Alignment(ops % 6));
    // At most about 16 points a side: a long text in a narrow width has hundreds of lines as wide
    // as the whole text, and every hit test looks through the lines. More points find little the
    // walks below and the editor's own hit tests do not, and took most of each run.
    const float step_y = std::max(7.0f, layout.height() / 16);
    const float step_x = std::max(11.0f, layout.width() / 16);
    for (float y = -5; y < layout.height() + 5; y += step_y) {
        for (float x = -5; x < layout.width() + 5; x += step_x) {
            std::size_t offset = layout.text_offset_at_point(x, y);
            if (offset > layout.text().size()) {
                __builtin_trap();
            }
            (void)layout.cluster_at_point(x, y);
            (void)layout.cursor_rect(offset, Affinity::Upstream, 1);
        }
    }
    (void)layout.selection_rects(0, layout.text().size());
    (void)layout.selection_rects(text.size() / 4, text.size() / 2);
    // Walks on screen, each way from both ends: every caret lands inside the text on a character
    // boundary, and every step either moves or stops the walk.
    auto on_boundary = [&](std::size_t offset) {
        return offset == layout.text().size() ||
               (offset < layout.text().size() && (std::uint8_t(layout.text()[offset]) & 0xC0) != 0x80);
    };
    for (Side side : {Side::Left, Side::Right}) {
        for (std::size_t from : {std::size_t(0), layout.text().size()}) {
            Caret caret{from, Affinity::Downstream};
            for (std::size_t step = 0; step < 64; ++step) {
                Caret next = layout.caret_moved_visually(caret, side);
                if (!on_boundary(next.offset)) {
                    __builtin_trap();
                }
                (void)layout.cursor_rect(next.offset, next.affinity, 1);
                if (next == caret) {
                    break;
                }
                caret = next;
            }
        }
    }

    const bool long_line = width_byte == 1;
    std::string editor_text = text;
    while (long_line && !text.empty() && editor_text.size() < 2600) {
        editor_text += text;
    }
    PlainEditor editor(root.font_size);
    editor.set_style(root);
    editor.set_width(width > 0 && !long_line ? std::optional<float>(width) : std::nullopt);
    editor.set_text(editor_text);
    auto driver = editor.driver(fonts(), context);
    for (std::size_t i = 0; i < (full ? 24 : kSmallOperations); ++i) {
        std::uint8_t op = data[i % (size ? size : 1)] ^ std::uint8_t(i * 37);
        bool extend = op & 0x80;
        switch (op % 16) {
            case 0:
                driver.move_left(extend);
                break;
            case 1:
                driver.move_right(extend);
                break;
            case 2:
                driver.move_up(extend);
                break;
            case 3:
                driver.move_down(extend);
                break;
            case 4:
                driver.move_word_left(extend);
                break;
            case 5:
                driver.move_word_right(extend);
                break;
            case 6:
                driver.move_to_line_start(extend);
                break;
            case 7:
                driver.move_to_line_end(extend);
                break;
            case 8:
                driver.delete_backward();
                break;
            case 9:
                driver.delete_word_forward();
                break;
            case 10:
                if (long_line) {
                    static constexpr const char* kInserts[] = {
                        "x",         " ",      "  ",     "e\u0301", "\u0301", "fi",     "f",   "i",
                        "x\n\u05D0", "\u05D0", "\u03A9", "\t",      "-",      "\u2019", "a b", ""};
                    driver.insert_or_replace_selection(kInserts[op >> 4]);
                } else {
                    driver.insert_or_replace_selection("x\n\u05D0");
                }
                break;
            case 11:
                driver.set_compose("ka", TextRange{1, 2});
                break;
            case 12:
                driver.clear_compose();
                break;
            case 13:
                if (long_line) {
                    const std::size_t at = editor.text().size() * op / 256;
                    driver.select_byte_range(at, extend ? at + op % 32 : at);
                } else {
                    driver.move_to_point(float(op), float(op) / 3);
                }
                break;
            case 14:
                driver.select_word_at_point(float(op), 3);
                break;
            default:
                driver.move_to_hard_line_end(extend);
                break;
        }
        if (editor.selection().focus > editor.text().size() ||
            editor.selection().anchor > editor.text().size()) {
            __builtin_trap();
        }
    }
    driver.refresh_layout();
    (void)editor.cursor_geometry(1.5f);
    (void)editor.selection_geometry();
    expect_fresh_layout(editor, context);
    return 0;
}

/*
 * Parses the value of each CSS longhand into its field of the computed style. One table, indexed
 * by PropertyId, holds a row per longhand with its name, whether it inherits, a function that
 * applies a value and one that copies the field between styles. longhand_from_name turns a
 * property name into an id, and longhand turns the id into its row. An apply function reads from
 * the ValueReader, writes to c.style and returns false when the grammar does not match; leftover
 * input is for the caller to check, as validate_longhand does. font-family must be applied before
 * font-size, which looks at the family.
 */
#include "properties/longhands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "keywords.hpp"
#include "properties/grid.hpp"
#include "properties/parsers.hpp"
#include "support/enum_table.hpp"

namespace css_engine::props {
namespace {

using namespace keywords;

using CS = ComputedStyle;

// The group and field are template arguments, so each instance is a plain function that fits in a
// table row. It copies one field and leaves the rest of the group in the target alone; a property
// spread over several fields needs its own copy function.
template <auto Group, auto Field>
void copy_field(const CS& from, CS& to) {
    (to.*Group).mut().*Field = (*(from.*Group)).*Field;
}

// Stores a parsed value into one field.
template <auto Group, auto Field, auto Parse>
bool store(ValueReader& r, ComputeContext& c) {
    // Parse has to succeed before the group is opened for writing, so a rejected value leaves the
    // field as it was.
    auto v = Parse(r, c);
    if (!v)
        return false;
    (c.style.*Group).mut().*Field = std::move(*v);
    return true;
}

// Parsers with the (reader, context) shape, one per value kind.
std::optional<LengthPct> p_lp_nonneg(ValueReader& r, ComputeContext& c) {
    // The wrappers below fix the flags of the shared parsers, because store calls its parser with
    // a reader and a context and nothing else.
    return lp(r, c, true);
}
std::optional<LengthPctAuto> p_lp_auto(ValueReader& r, ComputeContext& c) {
    return lp_auto(r, c);
}
std::optional<Size> p_size(ValueReader& r, ComputeContext& c) {
    return size(r, c, false, true);
}
std::optional<Size> p_max_size(ValueReader& r, ComputeContext& c) {
    // Both flags are the reverse of those in p_size: in CSS the maximum sizes take none where
    // width and height take auto.
    return size(r, c, true, false);
}
std::optional<Color> p_color(ValueReader& r, ComputeContext&) {
    return color(r);
}
std::optional<float> p_line_width(ValueReader& r, ComputeContext& c) {
    return line_width(r, c);
}
std::optional<CornerRadius> p_radius(ValueReader& r, ComputeContext& c) {
    return corner_radius(r, c);
}
std::optional<LengthPctNormal> p_gap(ValueReader& r, ComputeContext& c) {
    return lp_normal(r, c, true);
}
std::optional<LengthPctNormal> p_spacing(ValueReader& r, ComputeContext& c) {
    // The default value stands for normal, which stays distinct from a written length of 0.
    if (r.take_ident("normal"))
        return LengthPctNormal{};
    auto v = lp(r, c);
    if (!v)
        return std::nullopt;
    // Percentages of the font size are resolved now.
    if (v->has_percent && !v->calc) {
        // At a font size of 16px, 10% becomes 0 + 0.1 * 16 = 1.6px. Descendants then inherit 1.6px
        // rather than a percentage of their own size. A calc() value is kept as it is by the
        // return below.
        return LengthPctNormal{false, LengthPct::from_px(v->px + v->fraction * c.lengths.font_size)};
    }
    return LengthPctNormal{false, *v};
}
std::optional<float> p_nonneg_number(ValueReader& r, ComputeContext&) {
    return number(r, true);
}
std::optional<std::int32_t> p_integer(ValueReader& r, ComputeContext&) {
    if (r.at_end())
        return std::nullopt;
    // The value is peeked at and consumed only when it is an integer, so a failed attempt leaves
    // the reader in place.
    auto v = parse_integer(r.peek());
    if (v)
        r.next();
    return v;
}
bool apply_z_index(ValueReader& r, ComputeContext& c) {
    if (r.take_ident("auto")) {
        // An empty z_index means auto. It must not be stored as 0, because CSS gives a positioned
        // box with z-index 0 a stacking context and one with auto none of its own.
        c.style.box.mut().z_index.reset();
        return true;
    }
    auto v = p_integer(r, c);
    if (!v)
        return false;
    c.style.box.mut().z_index = *v;
    return true;
}
std::optional<float> p_alpha(ValueReader& r, ComputeContext&) {
    if (r.at_end())
        return std::nullopt;
    if (r.peek().is_token(TokenType::Percentage)) {
        // Percentages become fractions, and values out of range are clamped rather than refused:
        // 150% gives 1 and -0.5 gives 0.
        float v = static_cast<float>(r.next().token.number / 100.0);
        return std::clamp(v, 0.0f, 1.0f);
    }
    auto n = number(r);
    if (!n)
        return std::nullopt;
    return std::clamp(*n, 0.0f, 1.0f);
}

// The table is a reference template argument, so it must be an object with static storage, such as
// the tables in the keywords namespace. Each pair of type and table yields a function of the shape
// that store expects.
template <class E, const auto& Table>
std::optional<E> p_keyword(ValueReader& r, ComputeContext&) {
    return r.keyword<E>(Table);
}

// ---- fonts -----------------------------------------------------------------------------------

// Keyword sizes relative to the default size, by the CSS Fonts scale.
std::optional<float> font_size_keyword(ValueReader& r, float base) {
    // Factors relative to medium, which is 1. With a base of 16, x-small gives 12, x-large 24 and
    // xxx-large 48.
    static const std::pair<std::string_view, float> kScale[] = {
        {"xx-small", 3.0f / 5}, {"x-small", 3.0f / 4}, {"small", 8.0f / 9}, {"medium", 1},
        {"large", 6.0f / 5},    {"x-large", 3.0f / 2}, {"xx-large", 2},     {"xxx-large", 3}};
    for (const auto& [name, f] : kScale) {
        if (r.take_ident(name))
            return base * f;
    }
    return std::nullopt;
}

bool apply_font_size(ValueReader& r, ComputeContext& c) {
    const FontGroup& parent = *c.parent.font;
    // The smaller monospace default applies when the generic monospace keyword is the entire
    // family list. A list such as Courier, monospace has two entries and keeps the normal base.
    // This reads the family already stored in c.style, so font-family has to be applied first.
    bool mono =
        c.style.font->family.size() == 1 && c.style.font->family[0].generic == FontFamily::Generic::Monospace;
    float base = mono ? c.default_monospace_font_size : c.default_font_size;
    std::optional<float> px;
    bool keyword = false;
    if (auto k = font_size_keyword(r, base)) {
        px = k;
        keyword = true;
    } else if (r.take_ident("larger")) {
        // larger and smaller step from the parent's size by a factor of 1.2: a parent at 20px
        // gives 24px or about 16.7px. The monospace base plays no part in them.
        px = parent.size * 1.2f;
    } else if (r.take_ident("smaller")) {
        px = parent.size / 1.2f;
    } else {
        // em and percentages refer to the parent's font size.
        LengthContext saved = c.lengths;
        // The font size in the context is swapped for the parent's during the parse, since an
        // element's own size cannot depend on itself. The context is restored before the result is
        // tested, so the failing return does not leave the parent's size behind for later
        // properties.
        c.lengths.font_size = parent.size;
        auto v = lp(r, c, true);
        c.lengths = saved;
        if (!v)
            return false;
        // Percentages that are still open are taken from the parent as well: 150% under a 20px
        // parent gives 30px.
        px = v->resolve(parent.size);
    }
    FontGroup& f = c.style.font.mut();
    // A calc() result can turn out negative even where a plain negative length would not be
    // accepted, so the size is held at 0 or above.
    f.size = std::max(0.0f, *px);
    // Set only when a size keyword was scaled from the monospace default. Lengths, percentages,
    // larger and smaller clear it, so that no earlier value of the flag lives on beside a new
    // size.
    f.size_from_monospace_keyword = keyword && mono;
    return true;
}

bool apply_font_family(ValueReader& r, ComputeContext& c) {
    // The families are collected here and stored at the end, so an error in a later entry leaves
    // the old list untouched.
    std::vector<FontFamily> out;
    for (;;) {
        // Reached at the start of each round, this rejects an empty value and also a list that
        // ends in a comma.
        if (r.at_end())
            return false;
        if (r.peek().is_token(TokenType::String)) {
            // A quoted name is never generic: "monospace" in quotes asks for a family of that
            // name.
            out.push_back(FontFamily{FontFamily::Generic::None, r.next().token.value});
        } else {
            // One generic keyword alone, or a run of identifiers joined by single spaces.
            std::string name;
            int words = 0;
            FontFamily::Generic generic = FontFamily::Generic::None;
            // Takes identifiers up to the next token of another kind, so Times New Roman is read
            // as three words and joined into one name, whatever white space stood between them.
            while (!r.at_end() && r.peek().is_token(TokenType::Ident)) {
                const std::string& w = r.peek().token.value;
                // Just the first word can name a generic family, and it counts as one only if no
                // other word follows. The decision is therefore put off until the run has ended.
                if (words == 0) {
                    for (const auto& [gname, g] : kGenericFamily) {
                        if (ascii_iequals(w, gname))
                            generic = g;
                    }
                }
                static const std::string_view kReserved[] = {"initial", "inherit", "unset",
                                                             "default", "revert",  "revert-layer"};
                // The CSS-wide keywords and default may not appear unquoted in a family name. Each
                // word of the run is tested, not merely the first, and a match fails the whole
                // list.
                for (auto res : kReserved) {
                    if (ascii_iequals(w, res))
                        return false;
                }
                if (!name.empty())
                    name += ' ';
                name += w;
                ++words;
                r.next();
            }
            // Neither a string nor an identifier stood here, for instance a number or a second
            // comma.
            if (words == 0)
                return false;
            // A single generic keyword is stored as its enum value with no name. With more words,
            // as in monospace foo, the generic found earlier is ignored and the joined text
            // becomes an ordinary family name.
            if (words == 1 && generic != FontFamily::Generic::None) {
                out.push_back(FontFamily{generic, {}});
            } else {
                out.push_back(FontFamily{FontFamily::Generic::None, name});
            }
        }
        if (r.at_end())
            break;
        if (!r.take_comma())
            return false;
    }
    c.style.font.mut().family = std::move(out);
    return true;
}

bool apply_font_weight(ValueReader& r, ComputeContext& c) {
    // bolder and lighter step from the parent's weight through 100, 400, 700 and 900. bolder turns
    // 300 into 400, 400 into 700 and 600 into 900; lighter turns 800 into 700, 700 into 400 and
    // 400 into 100. Weights already past the end of the scale stay as they are, so bolder keeps
    // 950 and lighter keeps 50.
    float parent = c.parent.font->weight;
    float w;
    if (r.take_ident("normal"))
        w = 400;
    else if (r.take_ident("bold"))
        w = 700;
    else if (r.take_ident("bolder"))
        w = parent < 350 ? 400 : parent < 550 ? 700 : parent < 900 ? 900 : parent;
    else if (r.take_ident("lighter"))
        w = parent < 100 ? parent : parent < 550 ? 100 : parent < 750 ? 400 : 700;
    else {
        // Both ends of the range are allowed: 1 and 1000 pass, 0 and 1001 fail.
        auto n = number(r);
        if (!n || *n < 1 || *n > 1000)
            return false;
        w = *n;
    }
    c.style.font.mut().weight = w;
    return true;
}

bool apply_font_style(ValueReader& r, ComputeContext& c) {
    FontGroup& f = c.style.font.mut();
    if (r.take_ident("normal")) {
        f.style = FontStyleKind::Normal;
    } else if (r.take_ident("italic")) {
        f.style = FontStyleKind::Italic;
    } else if (r.take_ident("oblique")) {
        f.style = FontStyleKind::Oblique;
        // The angle used for a bare oblique; an angle written after the keyword replaces it below.
        f.oblique_angle = 14;
        if (!r.at_end()) {
            auto a = parse_angle(r.peek());
            // Both limits are included, so -90deg and 90deg are accepted. Anything left after
            // oblique that is not an angle fails the value.
            if (!a || *a < -90 || *a > 90)
                return false;
            r.next();
            f.oblique_angle = *a;
        }
    } else {
        return false;
    }
    return true;
}

bool apply_font_stretch(ValueReader& r, ComputeContext& c) {
    // The keywords are names for percentages, kept as percent numbers and not as fractions.
    // semi-condensed stores 87.5, just as a written 87.5% does.
    static const std::pair<std::string_view, float> kStretch[] = {
        {"ultra-condensed", 50}, {"extra-condensed", 62.5f}, {"condensed", 75}, {"semi-condensed", 87.5f},
        {"normal", 100},         {"semi-expanded", 112.5f},  {"expanded", 125}, {"extra-expanded", 150},
        {"ultra-expanded", 200}};
    for (const auto& [name, v] : kStretch) {
        if (r.take_ident(name)) {
            c.style.font.mut().stretch = v;
            return true;
        }
    }
    // Any percentage from 0 upwards is taken, with no upper limit; negative ones fall through to
    // the failure.
    if (!r.at_end() && r.peek().is_token(TokenType::Percentage) && r.peek().token.number >= 0) {
        c.style.font.mut().stretch = static_cast<float>(r.next().token.number);
        return true;
    }
    return false;
}

bool apply_font_variation_settings(ValueReader& r, ComputeContext& c) {
    std::vector<FontVariation> out;
    // normal leaves the list empty, and an empty list is what gets stored for it.
    if (!r.take_ident("normal")) {
        for (;;) {
            if (r.at_end() || !r.peek().is_token(TokenType::String))
                return false;
            std::string tag = r.next().token.value;
            // OpenType axis tags have exactly four characters, as in "wght" 650. The length is
            // that of the string's value, without its quotes.
            if (tag.size() != 4)
                return false;
            for (char ch : tag) {
                // Printable ASCII only. Bytes above 0x7F are refused whether char is signed or
                // not: they are either negative, and so below 0x20, or greater than 0x7E.
                if (ch < 0x20 || ch > 0x7E)
                    return false;
            }
            // The number is required after each tag; a tag alone makes the value invalid.
            auto n = number(r);
            if (!n)
                return false;
            out.push_back(FontVariation{tag, *n});
            if (r.at_end())
                break;
            if (!r.take_comma())
                return false;
        }
    }
    c.style.font.mut().variation_settings = std::move(out);
    return true;
}

bool apply_line_height(ValueReader& r, ComputeContext& c) {
    // A number is tried before a length, so a bare 1.5 stays a multiplier that a descendant can
    // apply to its own font size. A length or percentage is fixed now: 150% at a font size of 20px
    // is stored as 30px.
    LineHeight lh;
    if (r.take_ident("normal")) {
        lh.kind = LineHeight::Kind::Normal;
    } else if (auto n = number(r, true)) {
        lh.kind = LineHeight::Kind::Number;
        lh.value = *n;
    } else if (auto v = lp(r, c, true)) {
        lh.kind = LineHeight::Kind::Length;
        // Uses the font size in the context, so c.lengths must already hold the element's own size
        // when this runs.
        lh.value = v->resolve(c.lengths.font_size);
    } else {
        return false;
    }
    c.style.text.mut().line_height = lh;
    return true;
}

// <length-percentage> && hanging? && each-line?, in any order.
bool apply_text_indent(ValueReader& r, ComputeContext& c) {
    std::optional<LengthPct> v;
    bool hanging = false, each_line = false;
    // Each round takes one part, and a part already seen is not tried again. A second hanging, a
    // second each-line or a second length therefore reaches the final branch and fails.
    while (!r.at_end()) {
        if (!hanging && r.take_ident("hanging"))
            hanging = true;
        else if (!each_line && r.take_ident("each-line"))
            each_line = true;
        else if (!v && (v = lp(r, c)))
            continue;
        else
            return false;
    }
    // The two keywords only modify the indent and mean nothing without a length.
    if (!v)
        return false;
    InheritedTextGroup& t = c.style.text.mut();
    t.text_indent = *v;
    // Both flags are written even when false, so that keywords from an earlier declaration do not
    // stay on.
    t.text_indent_hanging = hanging;
    t.text_indent_each_line = each_line;
    return true;
}

// The property covers a length and two flags. Copying the length alone would leave the target with
// its own hanging and each-line settings.
void copy_text_indent(const CS& from, CS& to) {
    InheritedTextGroup& t = to.text.mut();
    t.text_indent = from.text->text_indent;
    t.text_indent_hanging = from.text->text_indent_hanging;
    t.text_indent_each_line = from.text->text_indent_each_line;
}

bool apply_cursor(ValueReader& r, ComputeContext& c) {
    std::vector<std::string> urls;
    // Images are fallbacks in order of preference, each followed by a comma, and a keyword has to
    // end the list: url(a.cur) 4 4, pointer passes, while url(a.cur) alone fails at the comma.
    while (auto u = url(r)) {
        urls.push_back(*u);
        // Optional hotspot.
        if (auto x = number(r)) {
            // The hotspot needs both coordinates or neither. They are checked for their syntax and
            // not stored.
            if (!number(r))
                return false;
        }
        if (!r.take_comma())
            return false;
    }
    auto k = r.keyword<CursorKeyword>(kCursor);
    if (!k)
        return false;
    InheritedUiGroup& ui = c.style.ui.mut();
    ui.cursor = *k;
    ui.cursor_urls = std::move(urls);
    return true;
}

bool apply_caret_color(ValueReader& r, ComputeContext& c) {
    if (r.take_ident("auto")) {
        // An empty caret_color stands for auto.
        c.style.ui.mut().caret_color.reset();
        return true;
    }
    auto col = color(r);
    if (!col)
        return false;
    c.style.ui.mut().caret_color = *col;
    return true;
}

bool apply_color(ValueReader& r, ComputeContext& c) {
    auto col = color(r);
    if (!col)
        return false;
    // currentcolor on 'color' itself means the inherited colour, also inside color-mix().
    c.style.text.mut().color = col->resolved(c.parent.text->color);
    return true;
}

bool apply_display(ValueReader& r, ComputeContext& c) {
    auto d = display(r);
    if (!d)
        return false;
    BoxGroup& b = c.style.box.mut();
    // The two fields start out equal. copy_display takes original_display for both, so a change
    // made to display alone after parsing is not passed on to another style.
    b.display = *d;
    b.original_display = *d;
    return true;
}

bool apply_aspect_ratio(ValueReader& r, ComputeContext& c) {
    bool is_auto = false;
    float w = 0, h = 0;
    // Two rounds allow auto and the ratio in either order: auto 16/9 and 16/9 auto give the same
    // result. Both parts are optional, though one of them must be present.
    for (int k = 0; k < 2 && !r.at_end(); ++k) {
        if (!is_auto && r.take_ident("auto")) {
            is_auto = true;
            continue;
        }
        if (w == 0 && h == 0) {
            auto a = number(r, true);
            if (!a)
                return false;
            w = *a;
            // A single number is a ratio to 1, so 1.5 is stored as 1.5 and 1. The height of 1 also
            // marks the ratio as read, even when the width is 0.
            h = 1;
            if (r.take_delim('/')) {
                auto b = number(r, true);
                if (!b)
                    return false;
                h = *b;
            }
            continue;
        }
        return false;
    }
    if (!is_auto && w == 0 && h == 0)
        return false;
    BoxGroup& b = c.style.box.mut();
    // All three fields are written together. With auto alone the width and height stay 0, which
    // replaces any ratio set before.
    b.aspect_ratio_auto = is_auto;
    b.aspect_ratio_w = w;
    b.aspect_ratio_h = h;
    return true;
}

bool apply_flex_basis(ValueReader& r, ComputeContext& c) {
    Size s;
    if (r.take_ident("content")) {
        // content gets no kind of its own here and is stored the same way as max-content.
        s.kind = Size::Kind::MaxContent;
    } else {
        auto v = size(r, c, false, true);
        if (!v)
            return false;
        s = *v;
    }
    c.style.flex.mut().basis = s;
    return true;
}

// The four switches are template arguments so that each alignment property becomes a function of
// its own in the table. They go to the shared parser in the order given: justify-content, for
// example, turns on Content and LeftRight, and justify-items LeftRight and Legacy.
template <bool Content, bool Auto, bool LeftRight, bool Legacy, auto Field>
bool apply_alignment(ValueReader& r, ComputeContext& c) {
    auto a = alignment(r, Content, Auto, LeftRight, Legacy);
    if (!a)
        return false;
    c.style.flex.mut().*Field = *a;
    return true;
}

// Layer lists: comma-separated repetitions of one item grammar.
template <class T, auto Item, auto Field>
bool apply_layer_list(ValueReader& r, ComputeContext& c) {
    // Each item parser must stop at the comma that ends its layer, as the reader spans the whole
    // list. The list keeps the number of layers written for this property and is not matched to
    // the number of images.
    std::vector<T> out;
    for (;;) {
        auto v = Item(r, c);
        if (!v)
            return false;
        out.push_back(std::move(*v));
        if (r.at_end())
            break;
        if (!r.take_comma())
            return false;
    }
    c.style.background.mut().*Field = std::move(out);
    return true;
}

// text is a valid area to clip the background to but not one to position it against, so it is
// handled here and left out of p_origin_box.
std::optional<BackgroundBox> p_clip_box(ValueReader& r, ComputeContext&) {
    if (r.take_ident("text"))
        return BackgroundBox::Text;
    return r.keyword<BackgroundBox>(kBox);
}
std::optional<BackgroundBox> p_origin_box(ValueReader& r, ComputeContext&) {
    return r.keyword<BackgroundBox>(kBox);
}

std::optional<BackgroundSize> p_bg_size(ValueReader& r, ComputeContext& c) {
    BackgroundSize s;
    if (r.take_ident("cover")) {
        s.kind = BackgroundSize::Kind::Cover;
        return s;
    }
    if (r.take_ident("contain")) {
        s.kind = BackgroundSize::Kind::Contain;
        return s;
    }
    // Reads the size along one axis, either auto or a length that may not be negative.
    auto one = [&]() -> std::optional<LengthPctAuto> {
        if (r.take_ident("auto"))
            return LengthPctAuto::auto_();
        auto v = lp(r, c, true);
        if (!v)
            return std::nullopt;
        return LengthPctAuto::length(*v);
    };
    auto w = one();
    if (!w)
        return std::nullopt;
    s.width = *w;
    // The second value is optional. A comma has to be recognised as the end of this layer, or 50%,
    // cover would try to read the comma as a height.
    if (!r.at_end() && !r.peek().is_token(TokenType::Comma)) {
        auto h = one();
        if (!h)
            return std::nullopt;
        s.height = *h;
    }
    return s;
}

// Handles one axis of one layer. X selects left and right, otherwise top and bottom, so that a
// word for the wrong axis is not accepted.
template <bool X>
std::optional<LengthPct> p_bg_position_axis(ValueReader& r, ComputeContext& c) {
    auto frac = [](float f) { return LengthPct::from_fraction(f); };
    if (r.take_ident("center"))
        return frac(0.5f);
    // -1 means no edge keyword was found; otherwise 0 is the left or top edge and 1 the right or
    // bottom one, which is also the fraction that edge has as a position.
    float edge = -1;
    if (X ? r.take_ident("left") : r.take_ident("top"))
        edge = 0;
    else if (X ? r.take_ident("right") : r.take_ident("bottom"))
        edge = 1;
    if (edge < 0)
        return lp(r, c);
    // A bare edge ends at a comma or at the end of the value: left gives 0% and right gives 100%.
    if (r.at_end() || r.peek().is_token(TokenType::Comma))
        return frac(edge);
    auto off = lp(r, c);
    if (!off)
        return std::nullopt;
    // An offset from the left or top edge already is the position.
    if (edge == 0)
        return off;
    LengthPct out;
    if (off->calc)
        return std::nullopt;
    // An offset from the far edge is turned into one from the near edge, 100% minus the offset.
    // right 10px becomes -10px with a fraction of 1, and right 20% becomes 0px with a fraction of
    // 0.8.
    out.px = -off->px;
    out.fraction = 1 - off->fraction;
    // Has to be set even for a plain pixel offset, because the mirrored position now contains a
    // share of the available space.
    out.has_percent = true;
    return out;
}

std::optional<std::pair<BackgroundRepeatKeyword, BackgroundRepeatKeyword>> p_bg_repeat(ValueReader& r,
                                                                                       ComputeContext&) {
    using R = BackgroundRepeatKeyword;
    // The one-word forms are stored as a pair of horizontal and vertical behaviour, so repeat-x
    // becomes repeat with no-repeat. They cannot be combined with a second keyword.
    if (r.take_ident("repeat-x"))
        return std::make_pair(R::Repeat, R::NoRepeat);
    if (r.take_ident("repeat-y"))
        return std::make_pair(R::NoRepeat, R::Repeat);
    auto a = r.keyword<R>(kBackgroundRepeat);
    if (!a)
        return std::nullopt;
    // With one keyword both axes get the same behaviour: space is stored as space and space.
    auto b = r.keyword<R>(kBackgroundRepeat);
    return std::make_pair(*a, b.value_or(*a));
}

bool apply_background_image(ValueReader& r, ComputeContext& c) {
    auto list = image_list(r, c);
    if (!list)
        return false;
    c.style.background.mut().images = std::move(*list);
    return true;
}

bool apply_box_shadow(ValueReader& r, ComputeContext& c) {
    auto list = box_shadows(r, c);
    if (!list)
        return false;
    c.style.effects.mut().box_shadow = std::move(*list);
    return true;
}

bool apply_transform(ValueReader& r, ComputeContext& c) {
    // The optional tells failure from success and the list inside may be empty. transform: none
    // thus succeeds and clears the functions set earlier.
    auto list = transform_list(r, c);
    if (!list)
        return false;
    c.style.effects.mut().transform = std::move(*list);
    return true;
}

bool apply_transform_origin(ValueReader& r, ComputeContext& c) {
    // Two values at most; a third is the z offset.
    auto p = position(r, c, 2);
    if (!p)
        return false;
    // An optional z length is accepted and ignored: the painter is 2D.
    if (!r.at_end()) {
        if (!length_only(r, c))
            return false;
    }
    EffectsGroup& e = c.style.effects.mut();
    e.transform_origin_x = p->first;
    e.transform_origin_y = p->second;
    return true;
}

bool apply_outline_style(ValueReader& r, ComputeContext& c) {
    OutlineGroup& o = c.style.outline.mut();
    if (r.take_ident("auto")) {
        // auto is kept as a flag, with solid as the line style beside it, so code that looks at
        // style alone still finds a visible outline.
        o.style_auto = true;
        o.style = BorderStyle::Solid;
        return true;
    }
    auto s = border_style(r);
    // hidden is a border style that CSS does not allow for outlines, though the shared parser can
    // return it.
    if (!s || *s == BorderStyle::Hidden)
        return false;
    // Cleared so that an auto from an earlier declaration does not override the style written now.
    o.style_auto = false;
    o.style = *s;
    return true;
}

// The style and its auto flag belong together; copying one alone could pair a dashed style with a
// flag that says auto.
void copy_outline_style(const CS& from, CS& to) {
    OutlineGroup& o = to.outline.mut();
    o.style = from.outline->style;
    o.style_auto = from.outline->style_auto;
}

void copy_font_size(const CS& from, CS& to) {
    FontGroup& f = to.font.mut();
    f.size = from.font->size;
    // Travels with the size, since it records how that size came about.
    f.size_from_monospace_keyword = from.font->size_from_monospace_keyword;
}

void copy_font_style(const CS& from, CS& to) {
    FontGroup& f = to.font.mut();
    f.style = from.font->style;
    f.oblique_angle = from.font->oblique_angle;
}

void copy_display(const CS& from, CS& to) {
    // Reads original_display for both fields and ignores the source's display, so the target gets
    // the value that was declared.
    BoxGroup& b = to.box.mut();
    b.display = from.box->original_display;
    b.original_display = from.box->original_display;
}

void copy_aspect_ratio(const CS& from, CS& to) {
    BoxGroup& b = to.box.mut();
    b.aspect_ratio_auto = from.box->aspect_ratio_auto;
    b.aspect_ratio_w = from.box->aspect_ratio_w;
    b.aspect_ratio_h = from.box->aspect_ratio_h;
}

void copy_cursor(const CS& from, CS& to) {
    InheritedUiGroup& u = to.ui.mut();
    u.cursor = from.ui->cursor;
    u.cursor_urls = from.ui->cursor_urls;
}

// One property stored as two fields. The percentages are copied unresolved, since
// element_transform resolves them against the size of the box.
void copy_transform_origin(const CS& from, CS& to) {
    EffectsGroup& e = to.effects.mut();
    e.transform_origin_x = from.effects->transform_origin_x;
    e.transform_origin_y = from.effects->transform_origin_y;
}

// Field picks a side of the border, and the colour, style or width is a member of that side. store
// and copy_field reach a single member of a group, which is why the border longhands have this
// small family of templates instead.
template <auto Field>
bool apply_border_color(ValueReader& r, ComputeContext& c) {
    auto col = color(r);
    if (!col)
        return false;
    (c.style.border.mut().*Field).color = *col;
    return true;
}
template <auto Field>
bool apply_border_style(ValueReader& r, ComputeContext& c) {
    auto s = border_style(r);
    if (!s)
        return false;
    (c.style.border.mut().*Field).style = *s;
    return true;
}
template <auto Field>
bool apply_border_width(ValueReader& r, ComputeContext& c) {
    auto w = line_width(r, c);
    if (!w)
        return false;
    (c.style.border.mut().*Field).width = *w;
    return true;
}
template <auto Field>
void copy_border_color(const CS& from, CS& to) {
    (to.border.mut().*Field).color = ((*from.border).*Field).color;
}
template <auto Field>
void copy_border_style(const CS& from, CS& to) {
    (to.border.mut().*Field).style = ((*from.border).*Field).style;
}
template <auto Field>
void copy_border_width(const CS& from, CS& to) {
    (to.border.mut().*Field).width = ((*from.border).*Field).width;
}

bool apply_content(ValueReader& r, ComputeContext& c) {
    // Collected apart from the style and put in place as a whole at the end. That way an error
    // halfway leaves the old content alone, and a success drops the items and alternative text of
    // an earlier declaration.
    ContentGroup g;
    if (r.take_ident("normal")) {
        g.kind = ContentGroup::Kind::Normal;
    } else if (r.take_ident("none")) {
        g.kind = ContentGroup::Kind::None;
    } else {
        g.kind = ContentGroup::Kind::Items;
        using K = ContentItem::Kind;
        // A slash ends the items and starts the alternative text.
        while (!r.at_end() &&
               !(r.peek().kind == ComponentValue::Kind::Token && r.peek().token.is_delim('/'))) {
            ContentItem item;
            // The reference to the current value is used by several branches below. The function
            // branch moves the reader on as its last step, after all the arguments have been read.
            const ComponentValue& v = r.peek();
            if (v.is_token(TokenType::String)) {
                item.text = v.token.value;
                r.next();
            } else if (auto u = url(r)) {
                item.kind = K::Url;
                item.text = *u;
            } else if (auto q = r.keyword<K>({{"open-quote", K::OpenQuote},
                                              {"close-quote", K::CloseQuote},
                                              {"no-open-quote", K::NoOpenQuote},
                                              {"no-close-quote", K::NoCloseQuote}})) {
                item.kind = *q;
            } else if (v.is_function("counter") || v.is_function("counters") || v.is_function("attr")) {
                std::vector<ComponentValues> args = split_commas(v.children);
                bool counters = v.is_function("counters");
                item.kind = v.is_function("attr") ? K::Attr : counters ? K::Counters : K::Counter;
                // The number of required arguments: a name for counter() and attr(), a name and a
                // separator for counters(). One more is let through as the optional counter style.
                std::size_t need = counters ? 2 : 1;
                if (args.size() < need || args.size() > need + 1 || args[0].size() != 1 ||
                    !args[0][0].is_token(TokenType::Ident)) {
                    return false;
                }
                // The shared count check would allow attr() a second argument, which is taken for
                // a counter style just in the other two functions, so it is refused here.
                if (item.kind == K::Attr && args.size() != 1)
                    return false;
                item.text = args[0][0].token.value;
                if (counters) {
                    // The separator has to be a quoted string; counters(c, dot) fails.
                    if (args[1].size() != 1 || !args[1][0].is_token(TokenType::String))
                        return false;
                    item.separator = args[1][0].token.value;
                }
                if (item.kind != K::Attr) {
                    // CSS numbers counters in decimal unless a style is named. The style, if
                    // present, sits at index need: in counters(c, ".", upper-roman) need is 2 and
                    // args[2] holds the style, while in counter(c, upper-roman) need is 1 and it
                    // is args[1].
                    item.style = "decimal";
                    if (args.size() == need + 1) {
                        if (args[need].size() != 1 || !args[need][0].is_token(TokenType::Ident))
                            return false;
                        item.style = args[need][0].token.value;
                    }
                }
                r.next();
            } else if (auto img = image(r, c)) {
                item.kind = K::Url;
                item.text = img->url;
            } else {
                return false;
            }
            g.items.push_back(std::move(item));
        }
        // Neither an empty value nor one that starts with the slash has any content to show.
        if (g.items.empty())
            return false;
        if (r.take_delim('/')) {
            std::string alt;
            // Several strings after the slash are joined without anything between them. Other
            // tokens end the loop and stay in the reader as leftover input.
            while (!r.at_end() && r.peek().is_token(TokenType::String))
                alt += r.next().token.value;
            if (alt.empty())
                return false;
            g.alt = alt;
        }
    }
    c.style.content.mut() = std::move(g);
    return true;
}

void copy_content(const CS& from, CS& to) {
    // The whole group belongs to this one property, so it is copied in one go.
    to.content.mut() = *from.content;
}

std::optional<GridTrackList> p_track_list(ValueReader& r, ComputeContext& c) {
    // These four wrappers give the grid grammars the reader and context shape that store needs,
    // including the two grammars that use no context.
    return track_list(r, c);
}
std::optional<std::vector<TrackSize>> p_track_sizes(ValueReader& r, ComputeContext& c) {
    return track_size_list(r, c);
}
std::optional<GridTemplateAreas> p_areas(ValueReader& r, ComputeContext&) {
    return template_areas(r);
}
std::optional<GridLine> p_grid_line(ValueReader& r, ComputeContext&) {
    return grid_line(r);
}

bool apply_grid_auto_flow(ValueReader& r, ComputeContext& c) {
    bool column = false, dense = false, direction = false;
    // Two rounds accept a direction and dense in either order. A repeated word, or row together
    // with column, matches no branch and fails.
    for (int k = 0; k < 2 && !r.at_end(); ++k) {
        if (!direction && r.take_ident("row")) {
            direction = true;
        } else if (!direction && r.take_ident("column")) {
            direction = column = true;
        } else if (!dense && r.take_ident("dense")) {
            dense = true;
        } else {
            return false;
        }
    }
    // Guards against an empty value. dense alone is enough and keeps column false, so it means row
    // dense.
    if (!direction && !dense)
        return false;
    GridGroup& g = c.style.grid.mut();
    g.auto_flow_column = column;
    g.auto_flow_dense = dense;
    return true;
}

void copy_grid_auto_flow(const CS& from, CS& to) {
    GridGroup& g = to.grid.mut();
    g.auto_flow_column = from.grid->auto_flow_column;
    g.auto_flow_dense = from.grid->auto_flow_dense;
}

bool apply_font_language_override(ValueReader& r, ComputeContext& c) {
    std::string tag;
    if (!r.take_ident("normal")) {
        if (r.at_end() || !r.peek().is_token(TokenType::String))
            return false;
        tag = r.next().token.value;
        // An empty tag would read back as normal.
        if (tag.empty())
            return false;
    }
    c.style.font.mut().language_override = std::move(tag);
    return true;
}

bool apply_column_count(ValueReader& r, ComputeContext& c) {
    if (r.take_ident("auto")) {
        // An empty count stands for auto, which is why 0 never has to carry that meaning.
        c.style.misc.mut().column_count.reset();
        return true;
    }
    if (r.at_end())
        return false;
    auto n = parse_integer(r.peek());
    // At least one column is needed, so 0 and negative integers are invalid. The value is consumed
    // only after this test.
    if (!n || *n < 1)
        return false;
    r.next();
    c.style.misc.mut().column_count = *n;
    return true;
}

bool apply_column_width(ValueReader& r, ComputeContext& c) {
    if (r.take_ident("auto")) {
        c.style.misc.mut().column_width.reset();
        return true;
    }
    auto v = length_only(r, c, true);
    if (!v)
        return false;
    // No percentages are possible in this property, so the pixels say everything and the field
    // holds a plain number.
    c.style.misc.mut().column_width = v->px;
    return true;
}

std::optional<ListStyleType> p_list_style_type(ValueReader& r, ComputeContext&) {
    if (r.at_end())
        return std::nullopt;
    const ComponentValue& v = r.peek();
    if (v.is_token(TokenType::String)) {
        ListStyleType t{ListStyleType::Kind::String, v.token.value};
        r.next();
        return t;
    }
    if (v.is_function("symbols")) {
        r.next();
        // The arguments of symbols() are kept as text and not checked at this point.
        return ListStyleType{ListStyleType::Kind::Symbols, serialize(v.children)};
    }
    if (!v.is_token(TokenType::Ident))
        return std::nullopt;
    // none gets its own kind and must be recognised before the general case, which would otherwise
    // take it for a counter style called none.
    if (v.token.is_ident("none")) {
        r.next();
        return ListStyleType{ListStyleType::Kind::None, ""};
    }
    // These words are identifiers too, and without the test they would pass as names of counter
    // styles.
    for (std::string_view k : {"initial", "inherit", "unset", "default", "revert", "revert-layer"}) {
        if (v.token.is_ident(k))
            return std::nullopt;
    }
    // Predefined counter style names compare ASCII case-insensitively.
    std::string name = v.token.value;
    for (char& ch : name) {
        // Only A to Z are changed, by the fixed distance of 32 between the two cases in ASCII, so
        // Upper-Roman becomes upper-roman and other characters stay as written.
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    }
    r.next();
    return ListStyleType{ListStyleType::Kind::Named, name};
}

std::optional<Image> p_image_or_none(ValueReader& r, ComputeContext& c) {
    // none is a valid value and yields a default image, whereas an empty optional would make the
    // declaration fail.
    if (r.take_ident("none"))
        return Image{};
    return image(r, c);
}

bool apply_border_spacing(ValueReader& r, ComputeContext& c) {
    auto x = length_only(r, c, true);
    if (!x)
        return false;
    // A single length counts for both directions: 4px gives 4 and 4, while 4px 2px gives 4 across
    // and 2 down.
    auto y = r.at_end() ? x : length_only(r, c, true);
    if (!y)
        return false;
    InheritedUiGroup& u = c.style.ui.mut();
    u.border_spacing_x = x->px;
    u.border_spacing_y = y->px;
    return true;
}

void copy_border_spacing(const CS& from, CS& to) {
    InheritedUiGroup& u = to.ui.mut();
    u.border_spacing_x = from.ui->border_spacing_x;
    u.border_spacing_y = from.ui->border_spacing_y;
}

bool apply_text_decoration_line(ValueReader& r, ComputeContext& c) {
    // One bit per line, so several lines can be drawn at once. none leaves 0.
    std::uint8_t bits = 0;
    if (!r.take_ident("none")) {
        while (!r.at_end()) {
            // take_ident consumes the word it matches, so each round handles one keyword and a
            // word that matches nothing gives 0.
            std::uint8_t b = r.take_ident("underline")      ? text_decoration::kUnderline
                             : r.take_ident("overline")     ? text_decoration::kOverline
                             : r.take_ident("line-through") ? text_decoration::kLineThrough
                             : r.take_ident("blink")        ? text_decoration::kBlink
                                                            : 0;
            // Besides unknown words this refuses repeats. In underline overline underline the
            // third round finds its bit already set.
            if (b == 0 || (bits & b))
                return false;
            bits |= b;
        }
        // An empty value also ends with no bits set, and this keeps it from passing as none.
        if (bits == 0)
            return false;
    }
    c.style.misc.mut().text_decoration_line = bits;
    return true;
}

bool apply_object_position(ValueReader& r, ComputeContext& c) {
    // Both axes come from one parse and are stored as separate fields, with any percentages still
    // open, as the size of the box is not known yet.
    auto p = position(r, c);
    if (!p)
        return false;
    MiscGroup& m = c.style.misc.mut();
    m.object_position_x = p->first;
    m.object_position_y = p->second;
    return true;
}

void copy_object_position(const CS& from, CS& to) {
    MiscGroup& m = to.misc.mut();
    m.object_position_x = from.misc->object_position_x;
    m.object_position_y = from.misc->object_position_y;
}

std::optional<VerticalAlign> p_vertical_align(ValueReader& r, ComputeContext& c) {
    using K = VerticalAlign::Kind;
    // Keywords carry an empty length. Anything else has to be a length or percentage, which is
    // stored unresolved under the kind Length.
    if (auto k = r.keyword<K>(kVerticalAlign)) {
        return VerticalAlign{*k, {}};
    }
    auto v = lp(r, c);
    if (!v)
        return std::nullopt;
    return VerticalAlign{K::Length, *v};
}

std::optional<Easing> easing(ValueReader& r) {
    Easing e;
    using K = Easing::Kind;
    // Fills in the shared result as a cubic curve, both for the named easings and for
    // cubic-bezier(). The end points 0,0 and 1,1 are implied, so two control points are enough.
    auto bezier = [&](float a, float b, float c, float d) {
        e.kind = K::CubicBezier;
        e.x1 = a;
        e.y1 = b;
        e.x2 = c;
        e.y2 = d;
        return e;
    };
    if (r.take_ident("linear")) {
        e.kind = K::Linear;
        return e;
    }
    // Named easings are replaced by their control points, and the name itself is not kept. Code
    // that evaluates an easing needs no case for them.
    for (const NamedEasing& n : kNamedEasing) {
        if (r.take_ident(n.name))
            return bezier(n.x1, n.y1, n.x2, n.y2);
    }
    // step-start and step-end are short forms of steps(1, jump-start) and steps(1, jump-end), and
    // are stored in exactly that form.
    if (r.take_ident("step-start")) {
        e.kind = K::Steps;
        e.steps = 1;
        e.position = Easing::StepPosition::JumpStart;
        return e;
    }
    if (r.take_ident("step-end")) {
        e.kind = K::Steps;
        e.steps = 1;
        e.position = Easing::StepPosition::JumpEnd;
        return e;
    }
    if (r.at_end())
        return std::nullopt;
    const ComponentValue& f = r.peek();
    std::vector<ComponentValues> args = split_commas(f.children);
    if (f.is_function("cubic-bezier")) {
        if (args.size() != 4)
            return std::nullopt;
        float v[4];
        for (int i = 0; i < 4; ++i) {
            if (args[static_cast<std::size_t>(i)].size() != 1)
                return std::nullopt;
            auto n = parse_number(args[static_cast<std::size_t>(i)][0]);
            if (!n)
                return std::nullopt;
            v[i] = *n;
        }
        // The x values are time and must lie within 0 to 1, or the curve could have several
        // outputs for one moment. The y values are free, which lets an easing overshoot its
        // target.
        if (v[0] < 0 || v[0] > 1 || v[2] < 0 || v[2] > 1)
            return std::nullopt;
        r.next();
        return bezier(v[0], v[1], v[2], v[3]);
    }
    if (f.is_function("steps")) {
        if (args.empty() || args.size() > 2 || args[0].size() != 1)
            return std::nullopt;
        auto n = parse_integer(args[0][0]);
        if (!n)
            return std::nullopt;
        e.kind = K::Steps;
        e.steps = *n;
        if (args.size() == 2) {
            // The second argument gets its own reader so that extra tokens after the keyword are
            // noticed: steps(2, start end) fails.
            ValueReader pr(args[1]);
            auto pos = pr.keyword<Easing::StepPosition>(kStepPosition);
            if (!pos || !pr.at_end())
                return std::nullopt;
            e.position = *pos;
        }
        // jump-none rests at both the start and the end value, so n steps leave n - 1 jumps. With
        // one step there would be no jump at all, so it needs at least two.
        if (e.steps < 1 || (e.position == Easing::StepPosition::JumpNone && e.steps < 2))
            return std::nullopt;
        r.next();
        return e;
    }
    return std::nullopt;
}

// The shared loop of the transition and animation lists. On success the list has at least one
// entry, since the first item is required, and a trailing comma leads to another call of item with
// nothing left to read. The item parser gets the reader alone, without the context.
template <class T, class Item>
std::optional<std::vector<T>> comma_list(ValueReader& r, Item item) {
    std::vector<T> out;
    for (;;) {
        auto v = item(r);
        if (!v)
            return std::nullopt;
        out.push_back(std::move(*v));
        if (r.at_end())
            return out;
        if (!r.take_comma())
            return std::nullopt;
    }
}

std::optional<float> time_item(ValueReader& r, bool non_negative) {
    if (r.at_end())
        return std::nullopt;
    auto t = parse_time(r.peek());
    // Durations may not be negative but delays may; a negative delay starts the effect partway
    // through. The token is consumed after both tests have passed.
    if (!t || (non_negative && *t < 0))
        return std::nullopt;
    r.next();
    return t;
}

// Whether negative times are allowed is a template argument, so the lambda can use it without a
// capture. The table passes true for the two durations and false for the two delays.
template <auto Field, bool NonNegative>
bool apply_times(ValueReader& r, ComputeContext& c) {
    auto list = comma_list<float>(r, [](ValueReader& x) { return time_item(x, NonNegative); });
    if (!list)
        return false;
    c.style.animation.mut().*Field = std::move(*list);
    return true;
}

template <auto Field>
bool apply_easings(ValueReader& r, ComputeContext& c) {
    // The lists of one animation keep their own lengths here; nothing in these functions repeats
    // or cuts a list to fit the number of names.
    auto list = comma_list<Easing>(r, [](ValueReader& x) { return easing(x); });
    if (!list)
        return false;
    c.style.animation.mut().*Field = std::move(*list);
    return true;
}

bool apply_transition_property(ValueReader& r, ComputeContext& c) {
    auto list = comma_list<std::string>(r, [](ValueReader& x) -> std::optional<std::string> {
        if (x.at_end() || !x.peek().is_token(TokenType::Ident))
            return std::nullopt;
        std::string name = x.next().token.value;
        // Property names ignore ASCII case, so they are stored in lower case. This also lets the
        // checks for reserved words and none below compare exactly.
        for (char& ch : name) {
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
        }
        for (std::string_view k : {"initial", "inherit", "unset", "default", "revert", "revert-layer"}) {
            if (name == k)
                return std::nullopt;
        }
        // The name need not be a known property. CSS keeps unknown names in the list so that the
        // other lists still line up with it by index.
        return name;
    });
    if (!list)
        return false;
    // none is valid only as the sole entry. The test comes after the list is complete, since the
    // first item cannot know whether others follow.
    if (list->size() > 1 && std::find(list->begin(), list->end(), "none") != list->end())
        return false;
    c.style.animation.mut().transition_property = std::move(*list);
    return true;
}

bool apply_transition_behavior(ValueReader& r, ComputeContext& c) {
    // One flag per list entry, true for allow-discrete. The lambda's optional holds the flag, so
    // returning false there is a parsed normal and not a failure.
    auto list = comma_list<bool>(r, [](ValueReader& x) -> std::optional<bool> {
        if (x.take_ident("normal"))
            return false;
        if (x.take_ident("allow-discrete"))
            return true;
        return std::nullopt;
    });
    if (!list)
        return false;
    c.style.animation.mut().transition_allow_discrete = std::move(*list);
    return true;
}

bool apply_animation_name(ValueReader& r, ComputeContext& c) {
    auto list = comma_list<std::string>(r, [](ValueReader& x) -> std::optional<std::string> {
        if (x.take_ident("none"))
            return std::string();
        if (x.at_end() || !(x.peek().is_token(TokenType::Ident) || x.peek().is_token(TokenType::String)))
            return std::nullopt;
        // The name keeps its case, as CSS compares keyframe names exactly, in contrast to the
        // property names in apply_transition_property.
        return x.next().token.value;
    });
    if (!list)
        return false;
    c.style.animation.mut().animation_name = std::move(*list);
    return true;
}

bool apply_iteration_count(ValueReader& r, ComputeContext& c) {
    auto list = comma_list<float>(r, [](ValueReader& x) -> std::optional<float> {
        if (x.take_ident("infinite"))
            return INFINITY;
        return number(x, true);
    });
    if (!list)
        return false;
    c.style.animation.mut().animation_iteration_count = std::move(*list);
    return true;
}

bool apply_direction(ValueReader& r, ComputeContext& c) {
    using D = AnimationDirection;
    // The item parser returns an empty optional for an unknown word, which ends comma_list and
    // fails the value before the style is touched.
    auto list = comma_list<D>(r, [](ValueReader& x) { return x.keyword<D>(kAnimationDirection); });
    if (!list)
        return false;
    c.style.animation.mut().animation_direction = std::move(*list);
    return true;
}

bool apply_fill_mode(ValueReader& r, ComputeContext& c) {
    using F = AnimationFillMode;
    auto list = comma_list<F>(r, [](ValueReader& x) { return x.keyword<F>(kAnimationFillMode); });
    if (!list)
        return false;
    c.style.animation.mut().animation_fill_mode = std::move(*list);
    return true;
}

bool apply_play_state(ValueReader& r, ComputeContext& c) {
    auto list = comma_list<bool>(r, [](ValueReader& x) -> std::optional<bool> {
        // The stored flag asks whether the animation is paused, so running is false. As the result
        // is an optional, that false still counts as a parsed entry.
        if (x.take_ident("running"))
            return false;
        if (x.take_ident("paused"))
            return true;
        return std::nullopt;
    });
    if (!list)
        return false;
    c.style.animation.mut().animation_paused = std::move(*list);
    return true;
}

// Shortens the keyword rows of the table and is undefined again right after it, so the name does
// not leak into the rest of the file.
#define KW(Type, Table) p_keyword<Type, Table>

// Each row gives the id, the lower-case name, whether the property inherits, the apply function
// and the copy function. The rows must follow the order of PropertyId and end with the id named in
// the template argument; the assertions below check the count and the order. A new longhand
// therefore needs its row at the place of its enum value, and a property stored in several fields
// needs a copy function that covers them all.
constexpr support::EnumTable<PropertyId::AnimationPlayState, Longhand> kLonghands{{
    {PropertyId::FontFamily, "font-family", true, apply_font_family, copy_field<&CS::font, &FontGroup::family>},
    {PropertyId::FontSize, "font-size", true, apply_font_size, copy_font_size},
    {PropertyId::FontWeight, "font-weight", true, apply_font_weight, copy_field<&CS::font, &FontGroup::weight>},
    {PropertyId::FontStyle, "font-style", true, apply_font_style, copy_font_style},
    {PropertyId::FontStretch, "font-stretch", true, apply_font_stretch, copy_field<&CS::font, &FontGroup::stretch>},
    {PropertyId::FontVariationSettings, "font-variation-settings", true, apply_font_variation_settings,
     copy_field<&CS::font, &FontGroup::variation_settings>},
    {PropertyId::FontVariantCaps, "font-variant-caps", true,
     store<&CS::font, &FontGroup::variant_caps, KW(FontVariantCaps, kFontVariantCaps)>,
     copy_field<&CS::font, &FontGroup::variant_caps>},
    {PropertyId::FontSynthesisWeight, "font-synthesis-weight", true,
     store<&CS::font, &FontGroup::synthesis_weight, KW(bool, kAutoNone)>, copy_field<&CS::font, &FontGroup::synthesis_weight>},
    {PropertyId::FontSynthesisStyle, "font-synthesis-style", true,
     store<&CS::font, &FontGroup::synthesis_style, KW(FontSynthesisStyle, kFontSynthesisStyle)>,
     copy_field<&CS::font, &FontGroup::synthesis_style>},
    {PropertyId::FontSynthesisSmallCaps, "font-synthesis-small-caps", true,
     store<&CS::font, &FontGroup::synthesis_small_caps, KW(bool, kAutoNone)>,
     copy_field<&CS::font, &FontGroup::synthesis_small_caps>},
    {PropertyId::FontSynthesisPosition, "font-synthesis-position", true,
     store<&CS::font, &FontGroup::synthesis_position, KW(bool, kAutoNone)>,
     copy_field<&CS::font, &FontGroup::synthesis_position>},
    {PropertyId::FontLanguageOverride, "font-language-override", true, apply_font_language_override,
     copy_field<&CS::font, &FontGroup::language_override>},
    {PropertyId::FontOpticalSizing, "font-optical-sizing", true,
     store<&CS::font, &FontGroup::optical_sizing_auto, KW(bool, kAutoNone)>,
     copy_field<&CS::font, &FontGroup::optical_sizing_auto>},
    {PropertyId::Color, "color", true, apply_color, copy_field<&CS::text, &InheritedTextGroup::color>},
    {PropertyId::LineHeight, "line-height", true, apply_line_height, copy_field<&CS::text, &InheritedTextGroup::line_height>},
    {PropertyId::TextAlign, "text-align", true, store<&CS::text, &InheritedTextGroup::text_align, KW(TextAlign, kTextAlign)>,
     copy_field<&CS::text, &InheritedTextGroup::text_align>},
    {PropertyId::WhiteSpaceCollapse, "white-space-collapse", true,
     store<&CS::text, &InheritedTextGroup::white_space_collapse, KW(WhiteSpaceCollapse, kWhiteSpaceCollapse)>,
     copy_field<&CS::text, &InheritedTextGroup::white_space_collapse>},
    {PropertyId::TextWrapMode, "text-wrap-mode", true,
     store<&CS::text, &InheritedTextGroup::text_wrap_mode, KW(TextWrapMode, kTextWrapMode)>,
     copy_field<&CS::text, &InheritedTextGroup::text_wrap_mode>},
    {PropertyId::TextTransform, "text-transform", true,
     store<&CS::text, &InheritedTextGroup::text_transform, KW(TextTransform, kTextTransform)>,
     copy_field<&CS::text, &InheritedTextGroup::text_transform>},
    {PropertyId::WordBreak, "word-break", true, store<&CS::text, &InheritedTextGroup::word_break, KW(WordBreak, kWordBreak)>,
     copy_field<&CS::text, &InheritedTextGroup::word_break>},
    {PropertyId::OverflowWrap, "overflow-wrap", true,
     store<&CS::text, &InheritedTextGroup::overflow_wrap, KW(OverflowWrap, kOverflowWrap)>,
     copy_field<&CS::text, &InheritedTextGroup::overflow_wrap>},
    {PropertyId::LetterSpacing, "letter-spacing", true, store<&CS::text, &InheritedTextGroup::letter_spacing, p_spacing>,
     copy_field<&CS::text, &InheritedTextGroup::letter_spacing>},
    {PropertyId::WordSpacing, "word-spacing", true, store<&CS::text, &InheritedTextGroup::word_spacing, p_spacing>,
     copy_field<&CS::text, &InheritedTextGroup::word_spacing>},
    {PropertyId::TextIndent, "text-indent", true, apply_text_indent, copy_text_indent},
    {PropertyId::Direction, "direction", true, store<&CS::text, &InheritedTextGroup::direction, KW(Direction, kDirection)>,
     copy_field<&CS::text, &InheritedTextGroup::direction>},
    {PropertyId::TextRendering, "text-rendering", true,
     store<&CS::text, &InheritedTextGroup::text_rendering, KW(TextRendering, kTextRendering)>,
     copy_field<&CS::text, &InheritedTextGroup::text_rendering>},
    {PropertyId::Visibility, "visibility", true, store<&CS::ui, &InheritedUiGroup::visibility, KW(Visibility, kVisibility)>,
     copy_field<&CS::ui, &InheritedUiGroup::visibility>},
    {PropertyId::Cursor, "cursor", true, apply_cursor, copy_cursor},
    {PropertyId::CaretColor, "caret-color", true, apply_caret_color, copy_field<&CS::ui, &InheritedUiGroup::caret_color>},

    {PropertyId::Display, "display", false, apply_display, copy_display},
    {PropertyId::Position, "position", false, store<&CS::box, &BoxGroup::position, KW(Position, kPosition)>,
     copy_field<&CS::box, &BoxGroup::position>},
    {PropertyId::Float, "float", false, store<&CS::box, &BoxGroup::float_, KW(Float, kFloat)>, copy_field<&CS::box, &BoxGroup::float_>},
    {PropertyId::Clear, "clear", false, store<&CS::box, &BoxGroup::clear, KW(Clear, kClear)>, copy_field<&CS::box, &BoxGroup::clear>},
    {PropertyId::BoxSizing, "box-sizing", false, store<&CS::box, &BoxGroup::box_sizing, KW(BoxSizing, kBoxSizing)>,
     copy_field<&CS::box, &BoxGroup::box_sizing>},
    {PropertyId::OverflowX, "overflow-x", false, store<&CS::box, &BoxGroup::overflow_x, KW(Overflow, kOverflow)>,
     copy_field<&CS::box, &BoxGroup::overflow_x>},
    {PropertyId::OverflowY, "overflow-y", false, store<&CS::box, &BoxGroup::overflow_y, KW(Overflow, kOverflow)>,
     copy_field<&CS::box, &BoxGroup::overflow_y>},
    {PropertyId::Width, "width", false, store<&CS::box, &BoxGroup::width, p_size>, copy_field<&CS::box, &BoxGroup::width>},
    {PropertyId::Height, "height", false, store<&CS::box, &BoxGroup::height, p_size>, copy_field<&CS::box, &BoxGroup::height>},
    {PropertyId::MinWidth, "min-width", false, store<&CS::box, &BoxGroup::min_width, p_size>, copy_field<&CS::box, &BoxGroup::min_width>},
    {PropertyId::MinHeight, "min-height", false, store<&CS::box, &BoxGroup::min_height, p_size>,
     copy_field<&CS::box, &BoxGroup::min_height>},
    {PropertyId::MaxWidth, "max-width", false, store<&CS::box, &BoxGroup::max_width, p_max_size>,
     copy_field<&CS::box, &BoxGroup::max_width>},
    {PropertyId::MaxHeight, "max-height", false, store<&CS::box, &BoxGroup::max_height, p_max_size>,
     copy_field<&CS::box, &BoxGroup::max_height>},
    {PropertyId::AspectRatio, "aspect-ratio", false, apply_aspect_ratio, copy_aspect_ratio},
    {PropertyId::Top, "top", false, store<&CS::box, &BoxGroup::top, p_lp_auto>, copy_field<&CS::box, &BoxGroup::top>},
    {PropertyId::Right, "right", false, store<&CS::box, &BoxGroup::right, p_lp_auto>, copy_field<&CS::box, &BoxGroup::right>},
    {PropertyId::Bottom, "bottom", false, store<&CS::box, &BoxGroup::bottom, p_lp_auto>, copy_field<&CS::box, &BoxGroup::bottom>},
    {PropertyId::Left, "left", false, store<&CS::box, &BoxGroup::left, p_lp_auto>, copy_field<&CS::box, &BoxGroup::left>},
    {PropertyId::ZIndex, "z-index", false, apply_z_index, copy_field<&CS::box, &BoxGroup::z_index>},
    {PropertyId::Order, "order", false, store<&CS::box, &BoxGroup::order, p_integer>, copy_field<&CS::box, &BoxGroup::order>},

    {PropertyId::MarginTop, "margin-top", false, store<&CS::margin, &MarginGroup::top, p_lp_auto>,
     copy_field<&CS::margin, &MarginGroup::top>},
    {PropertyId::MarginRight, "margin-right", false, store<&CS::margin, &MarginGroup::right, p_lp_auto>,
     copy_field<&CS::margin, &MarginGroup::right>},
    {PropertyId::MarginBottom, "margin-bottom", false, store<&CS::margin, &MarginGroup::bottom, p_lp_auto>,
     copy_field<&CS::margin, &MarginGroup::bottom>},
    {PropertyId::MarginLeft, "margin-left", false, store<&CS::margin, &MarginGroup::left, p_lp_auto>,
     copy_field<&CS::margin, &MarginGroup::left>},
    {PropertyId::PaddingTop, "padding-top", false, store<&CS::padding, &PaddingGroup::top, p_lp_nonneg>,
     copy_field<&CS::padding, &PaddingGroup::top>},
    {PropertyId::PaddingRight, "padding-right", false, store<&CS::padding, &PaddingGroup::right, p_lp_nonneg>,
     copy_field<&CS::padding, &PaddingGroup::right>},
    {PropertyId::PaddingBottom, "padding-bottom", false, store<&CS::padding, &PaddingGroup::bottom, p_lp_nonneg>,
     copy_field<&CS::padding, &PaddingGroup::bottom>},
    {PropertyId::PaddingLeft, "padding-left", false, store<&CS::padding, &PaddingGroup::left, p_lp_nonneg>,
     copy_field<&CS::padding, &PaddingGroup::left>},

    {PropertyId::BorderTopWidth, "border-top-width", false, apply_border_width<&BorderGroup::top>, copy_border_width<&BorderGroup::top>},
    {PropertyId::BorderRightWidth, "border-right-width", false, apply_border_width<&BorderGroup::right>,
     copy_border_width<&BorderGroup::right>},
    {PropertyId::BorderBottomWidth, "border-bottom-width", false, apply_border_width<&BorderGroup::bottom>,
     copy_border_width<&BorderGroup::bottom>},
    {PropertyId::BorderLeftWidth, "border-left-width", false, apply_border_width<&BorderGroup::left>,
     copy_border_width<&BorderGroup::left>},
    {PropertyId::BorderTopStyle, "border-top-style", false, apply_border_style<&BorderGroup::top>, copy_border_style<&BorderGroup::top>},
    {PropertyId::BorderRightStyle, "border-right-style", false, apply_border_style<&BorderGroup::right>,
     copy_border_style<&BorderGroup::right>},
    {PropertyId::BorderBottomStyle, "border-bottom-style", false, apply_border_style<&BorderGroup::bottom>,
     copy_border_style<&BorderGroup::bottom>},
    {PropertyId::BorderLeftStyle, "border-left-style", false, apply_border_style<&BorderGroup::left>,
     copy_border_style<&BorderGroup::left>},
    {PropertyId::BorderTopColor, "border-top-color", false, apply_border_color<&BorderGroup::top>, copy_border_color<&BorderGroup::top>},
    {PropertyId::BorderRightColor, "border-right-color", false, apply_border_color<&BorderGroup::right>,
     copy_border_color<&BorderGroup::right>},
    {PropertyId::BorderBottomColor, "border-bottom-color", false, apply_border_color<&BorderGroup::bottom>,
     copy_border_color<&BorderGroup::bottom>},
    {PropertyId::BorderLeftColor, "border-left-color", false, apply_border_color<&BorderGroup::left>,
     copy_border_color<&BorderGroup::left>},
    {PropertyId::BorderTopLeftRadius, "border-top-left-radius", false, store<&CS::border, &BorderGroup::top_left, p_radius>,
     copy_field<&CS::border, &BorderGroup::top_left>},
    {PropertyId::BorderTopRightRadius, "border-top-right-radius", false, store<&CS::border, &BorderGroup::top_right, p_radius>,
     copy_field<&CS::border, &BorderGroup::top_right>},
    {PropertyId::BorderBottomRightRadius, "border-bottom-right-radius", false,
     store<&CS::border, &BorderGroup::bottom_right, p_radius>, copy_field<&CS::border, &BorderGroup::bottom_right>},
    {PropertyId::BorderBottomLeftRadius, "border-bottom-left-radius", false,
     store<&CS::border, &BorderGroup::bottom_left, p_radius>, copy_field<&CS::border, &BorderGroup::bottom_left>},

    {PropertyId::OutlineStyle, "outline-style", false, apply_outline_style, copy_outline_style},
    {PropertyId::OutlineWidth, "outline-width", false, store<&CS::outline, &OutlineGroup::width, p_line_width>,
     copy_field<&CS::outline, &OutlineGroup::width>},
    {PropertyId::OutlineColor, "outline-color", false, store<&CS::outline, &OutlineGroup::color, p_color>,
     copy_field<&CS::outline, &OutlineGroup::color>},
    {PropertyId::OutlineOffset, "outline-offset", false,
     +[](ValueReader& r, ComputeContext& c) {
         // The plus sign before the lambda turns it into the plain function pointer that the row
         // holds. The offset is parsed without the non-negative flag used for column-width, as CSS
         // lets an outline move inside the border edge.
         auto v = length_only(r, c);
         if (!v) return false;
         c.style.outline.mut().offset = v->px;
         return true;
     },
     copy_field<&CS::outline, &OutlineGroup::offset>},

    {PropertyId::BackgroundColor, "background-color", false, store<&CS::background, &BackgroundGroup::color, p_color>,
     copy_field<&CS::background, &BackgroundGroup::color>},
    {PropertyId::BackgroundImage, "background-image", false, apply_background_image,
     copy_field<&CS::background, &BackgroundGroup::images>},
    {PropertyId::BackgroundClip, "background-clip", false, apply_layer_list<BackgroundBox, p_clip_box, &BackgroundGroup::clip>,
     copy_field<&CS::background, &BackgroundGroup::clip>},
    {PropertyId::BackgroundOrigin, "background-origin", false,
     apply_layer_list<BackgroundBox, p_origin_box, &BackgroundGroup::origin>, copy_field<&CS::background, &BackgroundGroup::origin>},
    {PropertyId::BackgroundSize, "background-size", false,
     apply_layer_list<BackgroundSize, p_bg_size, &BackgroundGroup::size>, copy_field<&CS::background, &BackgroundGroup::size>},
    {PropertyId::BackgroundPositionX, "background-position-x", false,
     apply_layer_list<LengthPct, p_bg_position_axis<true>, &BackgroundGroup::position_x>,
     copy_field<&CS::background, &BackgroundGroup::position_x>},
    {PropertyId::BackgroundPositionY, "background-position-y", false,
     apply_layer_list<LengthPct, p_bg_position_axis<false>, &BackgroundGroup::position_y>,
     copy_field<&CS::background, &BackgroundGroup::position_y>},
    {PropertyId::BackgroundRepeat, "background-repeat", false,
     apply_layer_list<std::pair<BackgroundRepeatKeyword, BackgroundRepeatKeyword>, p_bg_repeat, &BackgroundGroup::repeat>,
     copy_field<&CS::background, &BackgroundGroup::repeat>},

    {PropertyId::FlexDirection, "flex-direction", false, store<&CS::flex, &FlexGroup::direction, KW(FlexDirection, kFlexDirection)>,
     copy_field<&CS::flex, &FlexGroup::direction>},
    {PropertyId::FlexWrap, "flex-wrap", false, store<&CS::flex, &FlexGroup::wrap, KW(FlexWrap, kFlexWrap)>,
     copy_field<&CS::flex, &FlexGroup::wrap>},
    {PropertyId::FlexGrow, "flex-grow", false, store<&CS::flex, &FlexGroup::grow, p_nonneg_number>,
     copy_field<&CS::flex, &FlexGroup::grow>},
    {PropertyId::FlexShrink, "flex-shrink", false, store<&CS::flex, &FlexGroup::shrink, p_nonneg_number>,
     copy_field<&CS::flex, &FlexGroup::shrink>},
    {PropertyId::FlexBasis, "flex-basis", false, apply_flex_basis, copy_field<&CS::flex, &FlexGroup::basis>},
    {PropertyId::AlignContent, "align-content", false, apply_alignment<true, false, false, false, &FlexGroup::align_content>,
     copy_field<&CS::flex, &FlexGroup::align_content>},
    {PropertyId::JustifyContent, "justify-content", false, apply_alignment<true, false, true, false, &FlexGroup::justify_content>,
     copy_field<&CS::flex, &FlexGroup::justify_content>},
    {PropertyId::AlignItems, "align-items", false, apply_alignment<false, false, false, false, &FlexGroup::align_items>,
     copy_field<&CS::flex, &FlexGroup::align_items>},
    {PropertyId::AlignSelf, "align-self", false, apply_alignment<false, true, false, false, &FlexGroup::align_self>,
     copy_field<&CS::flex, &FlexGroup::align_self>},
    {PropertyId::JustifyItems, "justify-items", false, apply_alignment<false, false, true, true, &FlexGroup::justify_items>,
     copy_field<&CS::flex, &FlexGroup::justify_items>},
    {PropertyId::JustifySelf, "justify-self", false, apply_alignment<false, true, true, false, &FlexGroup::justify_self>,
     copy_field<&CS::flex, &FlexGroup::justify_self>},
    {PropertyId::RowGap, "row-gap", false, store<&CS::flex, &FlexGroup::row_gap, p_gap>, copy_field<&CS::flex, &FlexGroup::row_gap>},
    {PropertyId::ColumnGap, "column-gap", false, store<&CS::flex, &FlexGroup::column_gap, p_gap>,
     copy_field<&CS::flex, &FlexGroup::column_gap>},

    {PropertyId::Opacity, "opacity", false, store<&CS::effects, &EffectsGroup::opacity, p_alpha>,
     copy_field<&CS::effects, &EffectsGroup::opacity>},
    {PropertyId::BoxShadow, "box-shadow", false, apply_box_shadow, copy_field<&CS::effects, &EffectsGroup::box_shadow>},
    {PropertyId::Transform, "transform", false, apply_transform, copy_field<&CS::effects, &EffectsGroup::transform>},
    {PropertyId::TransformOrigin, "transform-origin", false, apply_transform_origin, copy_transform_origin},
    {PropertyId::Content, "content", false, apply_content, copy_content},
    {PropertyId::GridTemplateRows, "grid-template-rows", false, store<&CS::grid, &GridGroup::template_rows, p_track_list>,
     copy_field<&CS::grid, &GridGroup::template_rows>},
    {PropertyId::GridTemplateColumns, "grid-template-columns", false,
     store<&CS::grid, &GridGroup::template_columns, p_track_list>, copy_field<&CS::grid, &GridGroup::template_columns>},
    {PropertyId::GridTemplateAreas, "grid-template-areas", false, store<&CS::grid, &GridGroup::template_areas, p_areas>,
     copy_field<&CS::grid, &GridGroup::template_areas>},
    {PropertyId::GridAutoRows, "grid-auto-rows", false, store<&CS::grid, &GridGroup::auto_rows, p_track_sizes>,
     copy_field<&CS::grid, &GridGroup::auto_rows>},
    {PropertyId::GridAutoColumns, "grid-auto-columns", false, store<&CS::grid, &GridGroup::auto_columns, p_track_sizes>,
     copy_field<&CS::grid, &GridGroup::auto_columns>},
    {PropertyId::GridAutoFlow, "grid-auto-flow", false, apply_grid_auto_flow, copy_grid_auto_flow},
    {PropertyId::GridRowStart, "grid-row-start", false, store<&CS::grid, &GridGroup::row_start, p_grid_line>,
     copy_field<&CS::grid, &GridGroup::row_start>},
    {PropertyId::GridRowEnd, "grid-row-end", false, store<&CS::grid, &GridGroup::row_end, p_grid_line>,
     copy_field<&CS::grid, &GridGroup::row_end>},
    {PropertyId::GridColumnStart, "grid-column-start", false, store<&CS::grid, &GridGroup::column_start, p_grid_line>,
     copy_field<&CS::grid, &GridGroup::column_start>},
    {PropertyId::GridColumnEnd, "grid-column-end", false, store<&CS::grid, &GridGroup::column_end, p_grid_line>,
     copy_field<&CS::grid, &GridGroup::column_end>},
    {PropertyId::ListStyleType, "list-style-type", true, store<&CS::ui, &InheritedUiGroup::list_style_type, p_list_style_type>,
     copy_field<&CS::ui, &InheritedUiGroup::list_style_type>},
    {PropertyId::ListStylePosition, "list-style-position", true,
     store<&CS::ui, &InheritedUiGroup::list_style_position, KW(ListStylePosition, kListStylePosition)>,
     copy_field<&CS::ui, &InheritedUiGroup::list_style_position>},
    {PropertyId::ListStyleImage, "list-style-image", true, store<&CS::ui, &InheritedUiGroup::list_style_image, p_image_or_none>,
     copy_field<&CS::ui, &InheritedUiGroup::list_style_image>},
    {PropertyId::ImageRendering, "image-rendering", true,
     store<&CS::ui, &InheritedUiGroup::image_rendering, KW(ImageRendering, kImageRendering)>,
     copy_field<&CS::ui, &InheritedUiGroup::image_rendering>},
    {PropertyId::BorderCollapse, "border-collapse", true,
     store<&CS::ui, &InheritedUiGroup::border_collapse, KW(BorderCollapse, kBorderCollapse)>,
     copy_field<&CS::ui, &InheritedUiGroup::border_collapse>},
    {PropertyId::BorderSpacing, "border-spacing", true, apply_border_spacing, copy_border_spacing},
    {PropertyId::TextDecorationLine, "text-decoration-line", false, apply_text_decoration_line,
     copy_field<&CS::misc, &MiscGroup::text_decoration_line>},
    {PropertyId::TextDecorationColor, "text-decoration-color", false, store<&CS::misc, &MiscGroup::text_decoration_color, p_color>,
     copy_field<&CS::misc, &MiscGroup::text_decoration_color>},
    {PropertyId::TextDecorationStyle, "text-decoration-style", false,
     store<&CS::misc, &MiscGroup::text_decoration_style, KW(TextDecorationStyle, kTextDecorationStyle)>,
     copy_field<&CS::misc, &MiscGroup::text_decoration_style>},
    {PropertyId::ObjectFit, "object-fit", false, store<&CS::misc, &MiscGroup::object_fit, KW(ObjectFit, kObjectFit)>,
     copy_field<&CS::misc, &MiscGroup::object_fit>},
    {PropertyId::ObjectPosition, "object-position", false, apply_object_position, copy_object_position},
    {PropertyId::VerticalAlign, "vertical-align", false, store<&CS::misc, &MiscGroup::vertical_align, p_vertical_align>,
     copy_field<&CS::misc, &MiscGroup::vertical_align>},
    {PropertyId::UnicodeBidi, "unicode-bidi", false, store<&CS::misc, &MiscGroup::unicode_bidi, KW(UnicodeBidi, kUnicodeBidi)>,
     copy_field<&CS::misc, &MiscGroup::unicode_bidi>},
    {PropertyId::TableLayout, "table-layout", false, store<&CS::misc, &MiscGroup::table_layout, KW(TableLayout, kTableLayout)>,
     copy_field<&CS::misc, &MiscGroup::table_layout>},
    {PropertyId::ColumnCount, "column-count", false, apply_column_count, copy_field<&CS::misc, &MiscGroup::column_count>},
    {PropertyId::ColumnWidth, "column-width", false, apply_column_width, copy_field<&CS::misc, &MiscGroup::column_width>},
    {PropertyId::ColumnSpan, "column-span", false, store<&CS::misc, &MiscGroup::column_span_all, KW(bool, kColumnSpan)>,
     copy_field<&CS::misc, &MiscGroup::column_span_all>},
    {PropertyId::TransitionProperty, "transition-property", false, apply_transition_property,
     copy_field<&CS::animation, &AnimationGroup::transition_property>},
    {PropertyId::TransitionDuration, "transition-duration", false, apply_times<&AnimationGroup::transition_duration, true>,
     copy_field<&CS::animation, &AnimationGroup::transition_duration>},
    {PropertyId::TransitionDelay, "transition-delay", false, apply_times<&AnimationGroup::transition_delay, false>,
     copy_field<&CS::animation, &AnimationGroup::transition_delay>},
    {PropertyId::TransitionTimingFunction, "transition-timing-function", false,
     apply_easings<&AnimationGroup::transition_timing>, copy_field<&CS::animation, &AnimationGroup::transition_timing>},
    {PropertyId::TransitionBehavior, "transition-behavior", false, apply_transition_behavior,
     copy_field<&CS::animation, &AnimationGroup::transition_allow_discrete>},
    {PropertyId::AnimationName, "animation-name", false, apply_animation_name,
     copy_field<&CS::animation, &AnimationGroup::animation_name>},
    {PropertyId::AnimationDuration, "animation-duration", false, apply_times<&AnimationGroup::animation_duration, true>,
     copy_field<&CS::animation, &AnimationGroup::animation_duration>},
    {PropertyId::AnimationDelay, "animation-delay", false, apply_times<&AnimationGroup::animation_delay, false>,
     copy_field<&CS::animation, &AnimationGroup::animation_delay>},
    {PropertyId::AnimationTimingFunction, "animation-timing-function", false,
     apply_easings<&AnimationGroup::animation_timing>, copy_field<&CS::animation, &AnimationGroup::animation_timing>},
    {PropertyId::AnimationIterationCount, "animation-iteration-count", false, apply_iteration_count,
     copy_field<&CS::animation, &AnimationGroup::animation_iteration_count>},
    {PropertyId::AnimationDirection, "animation-direction", false, apply_direction,
     copy_field<&CS::animation, &AnimationGroup::animation_direction>},
    {PropertyId::AnimationFillMode, "animation-fill-mode", false, apply_fill_mode,
     copy_field<&CS::animation, &AnimationGroup::animation_fill_mode>},
    {PropertyId::AnimationPlayState, "animation-play-state", false, apply_play_state,
     copy_field<&CS::animation, &AnimationGroup::animation_paused>},
}};

// A longhand added to the enum without a row, or a row too many, stops the build here.
static_assert(kLonghands.size() == kLonghandCount, "every longhand has one table entry");
static_assert(
    [] {
        // Runs while compiling and compares each row's own id with its position. Two rows swapped
        // by mistake would otherwise give a property the parser and the inheritance of another.
        for (std::size_t i = 0; i < kLonghands.size(); ++i) {
            if (support::enum_index(kLonghands[static_cast<PropertyId>(i)].id) != i)
                return false;
        }
        return true;
    }(),
    "every longhand's entry sits at its own id");

#undef KW

}  // namespace

const Longhand& longhand(PropertyId id) {
    // The id is used as an index, so it must be that of a longhand with a row. PropertyId::Custom
    // has none and must be kept out by the caller.
    return kLonghands[id];
}

bool validate_longhand(PropertyId id, const ComponentValues& value) {
    // Receives the parsed result and is thrown away, since only the outcome of the parse matters.
    ComputedStyle scratch;
    // The initial style serves as the parent, so relative values such as bolder or larger have
    // something to refer to. There is no base URL, and 16 and 13 are the default and the monospace
    // font size. The final true sets the validating mode, in which image URLs are left unresolved.
    ComputeContext ctx{*initial_style(), scratch, LengthContext{}, nullptr, 16, 13, true};
    ValueReader r(value);
    // An empty value is refused before any parser sees it.
    if (r.at_end())
        return false;
    // The order counts: at_end is asked after apply has consumed its part. For color: red blue the
    // parser succeeds on red, and the leftover blue makes the result false.
    return longhand(id).apply(r, ctx) && r.at_end();
}

}  // namespace css_engine::props

namespace css_engine {

bool is_inherited(PropertyId id) {
    // Custom properties inherit by default and have no row in the table, so they must be answered
    // before the lookup, which the short circuit ensures.
    return id == PropertyId::Custom || props::longhand(id).inherited;
}

std::optional<PropertyId> longhand_from_name(std::string_view name) {
    // Names by their lower-case spelling; every sheet looks each declaration up here.
    static const std::unordered_map<std::string_view, PropertyId> kByName = [] {
        // Filled once, on the first call. The keys are views of the names in the table, which
        // lives as long as the program, so no strings are copied.
        std::unordered_map<std::string_view, PropertyId> m;
        for (const auto& l : props::kLonghands)
            m.emplace(l.name, l.id);
        return m;
    }();
    // Short names are lower-cased in a buffer on the stack, so a lookup allocates nothing. A name
    // of more than 64 characters does not fit and skips the table.
    if (name.size() <= 64) {
        char lower[64];
        for (std::size_t i = 0; i < name.size(); ++i) {
            char ch = name[i];
            // Changes ASCII capitals only, so Font-Size is looked up as font-size.
            lower[i] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
        }
        // The length is passed along because the buffer has no terminating zero.
        auto it = kByName.find(std::string_view(lower, name.size()));
        if (it != kByName.end())
            return it->second;
    }
    // Legacy and logical aliases that map to one physical longhand here.
    static const std::pair<std::string_view, PropertyId> kAliases[] = {
        {"-webkit-box-sizing", PropertyId::BoxSizing}, {"word-wrap", PropertyId::OverflowWrap},
        {"grid-row-gap", PropertyId::RowGap},          {"grid-column-gap", PropertyId::ColumnGap},
        {"font-width", PropertyId::FontStretch},       {"-webkit-transform", PropertyId::Transform},
    };
    // Tried after the table has given no match, so the common names never pay for this scan. The
    // comparison ignores case by itself and needs no buffer: Word-Wrap finds overflow-wrap.
    for (const auto& [alias, id] : kAliases) {
        if (ascii_iequals(alias, name))
            return id;
    }
    // Also the result for names that are valid CSS but not longhands, such as a shorthand like
    // margin or a custom property, so an empty result alone does not mean the declaration is
    // invalid.
    return std::nullopt;
}

}  // namespace css_engine

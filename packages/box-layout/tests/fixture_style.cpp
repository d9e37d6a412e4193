/*
 * Turns CSS declarations, given as a map from property names to value strings, into a LayoutStyle.
 * The entry point trims each value, picks a branch by property name and hands the text to small
 * parsers, many of which cut it at top-level separators and then read numbers with their units.
 * Bad values are reported by throwing, and the property and value are added to the message on the
 * way out. Properties run in the map's key order, which settles what wins when two of them set the
 * same field. Whatever the map leaves out keeps the default of LayoutStyle.
 */
#include "fixture_style.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace box_layout::testing {

namespace {

// Marked noreturn so that a parser ending in a call to it needs no return after it. The
// runtime_error it throws is the type style_from_css catches.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// A string of nothing but spaces, tabs and newlines comes back empty. Past that check a last
// non-blank character must exist, so b needs no test of its own.
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\n");
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t\n");
    return s.substr(a, b - a + 1);
}

// Splits on whitespace (or on `sep`) outside parentheses and brackets.
std::vector<std::string> split(const std::string& s, char sep = ' ') {
    // The default separator stands for any run of whitespace and yields no empty pieces; another
    // one keeps them, so "a,,b" cut at a comma gives three. Nested text stays whole: "2, minmax(0,
    // 1fr)" cut at commas gives 2 and minmax(0, 1fr).
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : s) {
        if (c == '(' || c == '[')
            ++depth;
        if (c == ')' || c == ']')
            --depth;
        bool is_sep = sep == ' ' ? (c == ' ' || c == '\t' || c == '\n') : c == sep;
        if (is_sep && depth == 0) {
            if (!trim(cur).empty() || sep != ' ')
                out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it and is added here. Outside whitespace mode an empty
    // one counts only after an earlier piece: "a," gives two pieces, an empty string none.
    if (!trim(cur).empty() || (sep != ' ' && !out.empty()))
        out.push_back(trim(cur));
    return out;
}

// strtof reads the longest number at the front and leaves end on the rest, which becomes the unit:
// 1.5fr gives 1.5 and fr, a bare 3 an empty unit. If end has not moved there was no number, and
// unit is left untouched.
bool number(const std::string& s, float& out, std::string& unit) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    if (end == s.c_str())
        return false;
    unit = end;
    return true;
}

LengthPercentage length_percentage(const std::string& s) {
    float v;
    std::string unit;
    if (!number(s, v, unit))
        fail("not a length: " + s);
    // Zero alone may go without a unit, as in CSS.
    if (unit == "px" || (unit.empty() && v == 0))
        return LengthPercentage::length(v);
    // Percentages are kept as fractions, so 50% becomes 0.5.
    if (unit == "%")
        return LengthPercentage::percent(v / 100);
    fail("not a length: " + s);
}

// The word none, by which max-width and max-height ask for no limit, shares the auto value. For
// the rest length_percentage yields two kinds, so what is not a percentage is a length.
Dimension dimension(const std::string& s) {
    if (s == "auto" || s == "none")
        return Dimension::auto_();
    LengthPercentage lp = length_percentage(s);
    return lp.kind == LengthPercentage::Kind::Percent ? Dimension::percent(lp.value)
                                                      : Dimension::length(lp.value);
}

// Reads one to four values in CSS order. The parse argument settles what is allowed: margins pass
// dimension and so accept auto, while padding and borders pass length_percentage, which throws on
// it.
template <class T, class F>
Edges<T> four(const std::string& s, F parse) {
    std::vector<std::string> p = split(s);
    if (p.empty() || p.size() > 4)
        fail("bad sides: " + s);
    // A missing right or bottom copies the top, and a missing left copies the right: 1px 2px 3px
    // gives top 1, right 2, bottom 3 and left 2, returned as 2, 2, 1, 3.
    T a = parse(p[0]);
    T b = p.size() > 1 ? parse(p[1]) : a;
    T c = p.size() > 2 ? parse(p[2]) : a;
    T d = p.size() > 3 ? parse(p[3]) : b;
    return {d, b, a, c};  // top right bottom left -> left right top bottom
}

// Here auto gives no value, which keeps it apart from normal, read as stretch. An unlisted word
// throws, so a mistyped fixture does not pass for a default.
std::optional<AlignItems> item_alignment(const std::string& s) {
    if (s == "normal" || s == "stretch")
        return AlignItems::Stretch;
    if (s == "start" || s == "left" || s == "self-start")
        return AlignItems::Start;
    if (s == "end" || s == "right" || s == "self-end")
        return AlignItems::End;
    if (s == "flex-start")
        return AlignItems::FlexStart;
    if (s == "flex-end")
        return AlignItems::FlexEnd;
    if (s == "center")
        return AlignItems::Center;
    if (s == "baseline")
        return AlignItems::Baseline;
    if (s == "auto")
        return std::nullopt;
    fail("bad item alignment: " + s);
}

// Unlike for items, normal is the word that gives no value, stretch is a setting of its own, and
// auto throws.
std::optional<AlignContent> content_alignment(const std::string& s) {
    if (s == "start" || s == "left")
        return AlignContent::Start;
    if (s == "end" || s == "right")
        return AlignContent::End;
    if (s == "flex-start")
        return AlignContent::FlexStart;
    if (s == "flex-end")
        return AlignContent::FlexEnd;
    if (s == "center")
        return AlignContent::Center;
    if (s == "stretch")
        return AlignContent::Stretch;
    if (s == "space-between")
        return AlignContent::SpaceBetween;
    if (s == "space-around")
        return AlignContent::SpaceAround;
    if (s == "space-evenly")
        return AlignContent::SpaceEvenly;
    if (s == "normal")
        return std::nullopt;
    fail("bad content alignment: " + s);
}

// Returns the text between the parentheses of a call to fn. The name, the opening and the closing
// one are taken off: minmax(0, 1fr) has 14 characters, so 14 - 6 - 2 = 6 remain. The prefix test
// runs first, so back() is not asked of an empty string.
std::string inside(const std::string& s, const std::string& fn) {
    if (s.rfind(fn + "(", 0) != 0 || s.back() != ')')
        fail("expected " + fn + "(): " + s);
    return s.substr(fn.size() + 1, s.size() - fn.size() - 2);
}

MinTrackSizing min_sizing(const std::string& s) {
    if (s == "auto")
        return {};
    if (s == "min-content")
        return {MinTrackSizing::Kind::MinContent, {}};
    if (s == "max-content")
        return {MinTrackSizing::Kind::MaxContent, {}};
    // A flexible size sets no minimum of its own, so 1fr gets the same default as auto; its factor
    // is read by max_sizing.
    if (s.find("fr") != std::string::npos)
        return {};
    return {MinTrackSizing::Kind::Fixed, length_percentage(s)};
}

MaxTrackSizing max_sizing(const std::string& s) {
    if (s == "auto")
        return {};
    if (s == "min-content")
        return {MaxTrackSizing::Kind::MinContent, {}, 0};
    if (s == "max-content")
        return {MaxTrackSizing::Kind::MaxContent, {}, 0};
    float v;
    std::string unit;
    // A number is also found in 100px or 50%, so the unit decides. Those go on to
    // length_percentage, which parses the text again and throws on a unit it does not know.
    if (number(s, v, unit) && unit == "fr")
        return {MaxTrackSizing::Kind::Fraction, {}, v};
    return {MaxTrackSizing::Kind::Fixed, length_percentage(s), 0};
}

// The function forms are tried first, because the plain path reads the whole text as one size and
// uses it for both limits: 100px is a fixed 100 twice, and 1fr an auto minimum with a fraction of
// 1 as maximum. With minmax(0, 1fr) the minimum is a fixed 0 instead.
TrackSizing track(const std::string& s) {
    if (s.rfind("minmax(", 0) == 0) {
        std::vector<std::string> p = split(inside(s, "minmax"), ',');
        if (p.size() != 2)
            fail("bad minmax: " + s);
        return {min_sizing(p[0]), max_sizing(p[1])};
    }
    if (s.rfind("fit-content(", 0) == 0)
        return TrackSizing::fit_content(length_percentage(inside(s, "fit-content")));
    return {min_sizing(s), max_sizing(s)};
}

// Takes off the brackets and cuts the rest at blanks: [a b] gives one line two names, and [] gives
// none.
LineNames names(const std::string& s) {
    LineNames out;
    for (const std::string& n : split(s.substr(1, s.size() - 2)))
        out.push_back(n);
    return out;
}

// Tracks and line names of a list that may hold names and repeat(): names go to `line_names`,
// one list per line, components to `out`.
void track_list(const std::string& s, std::vector<GridTemplateComponent>& out,
                std::vector<LineNames>& line_names) {
    // There is one more line than there are components, so the list starts with an entry for the
    // first line, and each track or repeat() adds the one after it. For [a] 1fr [b] 2fr the
    // entries are a, b and an empty one.
    line_names.assign(1, {});
    if (s == "none") {
        line_names.clear();
        return;
    }
    for (const std::string& part : split(s)) {
        if (part.front() == '[') {
            LineNames n = names(part);
            // Names join the line opened last instead of making a new entry, so [a] [b] side by
            // side name the same line.
            line_names.back().insert(line_names.back().end(), n.begin(), n.end());
            continue;
        }
        if (part.rfind("repeat(", 0) == 0) {
            std::vector<std::string> p = split(inside(part, "repeat"), ',');
            if (p.size() != 2)
                fail("bad repeat: " + part);
            GridRepetition rep;
            if (p[0] == "auto-fill") {
                rep.kind = GridRepetition::Kind::AutoFill;
            } else if (p[0] == "auto-fit") {
                rep.kind = GridRepetition::Kind::AutoFit;
            } else {
                rep.count = static_cast<std::uint16_t>(std::atoi(p[0].c_str()));
            }
            // A repetition keeps its own names by the same rule: repeat(2, [x] 1fr [y]) stores one
            // track, with x before it and y after it. The copies are not written out here; the
            // count is stored.
            rep.line_names.assign(1, {});
            for (const std::string& inner : split(p[1])) {
                if (inner.front() == '[') {
                    LineNames n = names(inner);
                    rep.line_names.back().insert(rep.line_names.back().end(), n.begin(), n.end());
                } else {
                    rep.tracks.push_back(track(inner));
                    rep.line_names.emplace_back();
                }
            }
            out.emplace_back(std::move(rep));
        } else {
            out.emplace_back(track(part));
        }
        // A whole repeat() opens one line in the outer list, however many tracks it stands for.
        line_names.emplace_back();
    }
}

// Makes one rectangle per name, in order of first appearance. Lines count from 1 and an end is the
// line after the last cell: in the example below, a has rows 1 to 2 and columns 1 to 3, and b rows
// 1 to 3 and columns 3 to 4. Text without quotes, such as none, gives no areas.
std::vector<GridTemplateArea> areas(const std::string& s) {
    // Rows are quoted strings: "a a b" "c c b".
    std::vector<std::vector<std::string>> rows;
    std::size_t pos = 0;
    while ((pos = s.find('"', pos)) != std::string::npos) {
        std::size_t end = s.find('"', pos + 1);
        if (end == std::string::npos)
            fail("bad areas: " + s);
        rows.push_back(split(s.substr(pos + 1, end - pos - 1)));
        // Steps past the closing quote, which the next search would otherwise take for an opening
        // one.
        pos = end + 1;
    }
    std::vector<GridTemplateArea> out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& name = rows[r][c];
            // A dot is an empty cell: it makes no area but still counts in the column numbers.
            if (name == ".")
                continue;
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const GridTemplateArea& a) { return a.name == name; });
            auto row = static_cast<std::uint16_t>(r + 1);
            auto col = static_cast<std::uint16_t>(c + 1);
            if (it == out.end()) {
                out.push_back({name, row, static_cast<std::uint16_t>(row + 1), col,
                               static_cast<std::uint16_t>(col + 1)});
            } else {
                // Cells come row by row from the left, so the first cell met in a rectangular area
                // is its top left corner and just the ends have to grow. Without max, the first
                // cell of a later row would pull the column end back.
                it->row_end = std::max<std::uint16_t>(it->row_end, static_cast<std::uint16_t>(row + 1));
                it->column_end = std::max<std::uint16_t>(it->column_end, static_cast<std::uint16_t>(col + 1));
            }
        }
    }
    return out;
}

// Reads one grid line with its words in any order, so "span 2 a" and "a span 2" mean the same.
// Empty text and a lone auto give the default placement.
GridPlacement placement(const std::string& s) {
    std::vector<std::string> p = split(s);
    if (p.empty() || (p.size() == 1 && p[0] == "auto"))
        return {};
    bool span = false;
    std::optional<int> n;
    std::string name;
    for (const std::string& t : p) {
        char* end = nullptr;
        // A word is a number only if strtol uses all of it: -1 is one, while 2a is taken as a
        // name.
        long v = std::strtol(t.c_str(), &end, 10);
        if (t == "span") {
            span = true;
        } else if (end != t.c_str() && *end == 0) {
            n = static_cast<int>(v);
        } else {
            name = t;
        }
    }
    if (span) {
        auto count = static_cast<std::uint16_t>(n.value_or(1));
        return name.empty() ? GridPlacement::spanning(count) : GridPlacement::named_span(name, count);
    }
    // Without a span or a name a number must have been read, since empty text has already
    // returned.
    if (name.empty())
        return GridPlacement::at(static_cast<std::int16_t>(n.value_or(0)));
    return GridPlacement::named(name, static_cast<std::int16_t>(n.value_or(0)));
}

Line<GridPlacement> placement_pair(const std::string& s) {
    std::vector<std::string> p = split(s, '/');
    Line<GridPlacement> out{placement(p.at(0)), {}};
    if (p.size() > 1) {
        out.end = placement(p[1]);
    } else if (out.start.kind == GridPlacement::Kind::NamedLine && out.start.line == 0) {
        out.end = out.start;  // a lone name applies to both ends
    }
    return out;
}

}  // namespace

LayoutStyle style_from_css(const std::map<std::string, std::string>& properties) {
    LayoutStyle s;
    // Margins and insets hold Dimension and share this helper; padding and borders hold
    // LengthPercentage and use the twin below.
    auto set_side = [](Edges<Dimension>& e, const std::string& side, Dimension v) {
        if (side == "left")
            e.left = v;
        if (side == "right")
            e.right = v;
        if (side == "top")
            e.top = v;
        if (side == "bottom")
            e.bottom = v;
    };
    auto set_lp_side = [](Edges<LengthPercentage>& e, const std::string& side, LengthPercentage v) {
        if (side == "left")
            e.left = v;
        if (side == "right")
            e.right = v;
        if (side == "top")
            e.top = v;
        if (side == "bottom")
            e.bottom = v;
    };
    // Key order puts margin before margin-left, flex before flex-grow and grid-row before
    // grid-row-start, so in these pairs the narrower property is applied last and wins.
    for (const auto& [name, raw] : properties) {
        std::string v = trim(raw);
        try {
            if (name == "display") {
                if (v == "block" || v == "flow-root") {
                    s.display = Display::Block;
                    s.flow_root = v == "flow-root";
                } else if (v == "flex")
                    s.display = Display::Flex;
                else if (v == "grid")
                    s.display = Display::Grid;
                else if (v == "none")
                    s.display = Display::None;
                else
                    fail(v);
            } else if (name == "position") {
                // A fixed box is handled as absolute, and a value not named here, sticky for one,
                // becomes relative.
                s.position = v == "absolute" || v == "fixed" ? Position::Absolute
                             : v == "static"                 ? Position::Static
                                                             : Position::Relative;
            } else if (name == "box-sizing") {
                s.box_sizing = v == "border-box" ? BoxSizing::BorderBox : BoxSizing::ContentBox;
            } else if (name == "direction") {
                s.direction = v == "rtl" ? Direction::Rtl : Direction::Ltr;
            } else if (name == "overflow" || name == "overflow-x" || name == "overflow-y") {
                Overflow o = v == "hidden"                    ? Overflow::Hidden
                             : (v == "scroll" || v == "auto") ? Overflow::Scroll
                             : v == "clip"                    ? Overflow::Clip
                                                              : Overflow::Visible;
                // Plain overflow passes both tests and sets both axes, while each longhand fails
                // the test for the other axis.
                if (name != "overflow-y")
                    s.overflow.x = o;
                if (name != "overflow-x")
                    s.overflow.y = o;
            } else if (name == "width") {
                s.size.width = dimension(v);
            } else if (name == "height") {
                s.size.height = dimension(v);
            } else if (name == "min-width") {
                s.min_size.width = dimension(v);
            } else if (name == "min-height") {
                s.min_size.height = dimension(v);
            } else if (name == "max-width") {
                s.max_size.width = dimension(v);
            } else if (name == "max-height") {
                s.max_size.height = dimension(v);
            } else if (name == "margin") {
                s.margin = four<Dimension>(v, dimension);
            } else if (name.rfind("margin-", 0) == 0) {
                set_side(s.margin, name.substr(7), dimension(v));
            } else if (name == "padding") {
                s.padding = four<LengthPercentage>(v, length_percentage);
            } else if (name.rfind("padding-", 0) == 0) {
                set_lp_side(s.padding, name.substr(8), length_percentage(v));
            } else if (name == "border-width") {
                s.border = four<LengthPercentage>(v, length_percentage);
            } else if (name.rfind("border-", 0) == 0 && name.size() > 13 &&
                       name.substr(name.size() - 6) == "-width") {
                // The prefix takes 7 characters and the suffix 6, so border-left-width with its 17
                // leaves 4, the word left. The size test above keeps that count above zero.
                set_lp_side(s.border, name.substr(7, name.size() - 13), length_percentage(v));
            } else if (name == "left" || name == "right" || name == "top" || name == "bottom") {
                set_side(s.inset, name, dimension(v));
            } else if (name == "aspect-ratio") {
                // 16 / 9 gives about 1.78, and a lone number is divided by 1.
                std::vector<std::string> p = split(v, '/');
                float a = std::strtof(p.at(0).c_str(), nullptr);
                float b = p.size() > 1 ? std::strtof(p[1].c_str(), nullptr) : 1.0f;
                s.aspect_ratio = a / b;
            } else if (name == "flex-direction") {
                s.flex_direction = v == "row-reverse"      ? FlexDirection::RowReverse
                                   : v == "column"         ? FlexDirection::Column
                                   : v == "column-reverse" ? FlexDirection::ColumnReverse
                                                           : FlexDirection::Row;
            } else if (name == "flex-wrap") {
                s.flex_wrap = v == "wrap"           ? FlexWrap::Wrap
                              : v == "wrap-reverse" ? FlexWrap::WrapReverse
                                                    : FlexWrap::NoWrap;
            } else if (name == "flex-grow") {
                s.flex_grow = std::strtof(v.c_str(), nullptr);
            } else if (name == "flex-shrink") {
                s.flex_shrink = std::strtof(v.c_str(), nullptr);
            } else if (name == "flex-basis") {
                s.flex_basis = v == "content" ? Dimension::auto_() : dimension(v);
            } else if (name == "flex") {
                // The two keywords set the factors and leave the basis alone. Numbers fill in the
                // CSS defaults: 2 becomes grow 2, shrink 1 and basis 0%, and 1 0 50px sets all
                // three.
                std::vector<std::string> p = split(v);
                if (v == "none") {
                    s.flex_grow = 0;
                    s.flex_shrink = 0;
                } else if (v == "auto") {
                    s.flex_grow = 1;
                    s.flex_shrink = 1;
                } else {
                    s.flex_grow = std::strtof(p.at(0).c_str(), nullptr);
                    s.flex_shrink = p.size() > 1 ? std::strtof(p[1].c_str(), nullptr) : 1.0f;
                    s.flex_basis = p.size() > 2 ? dimension(p[2]) : Dimension::percent(0);
                }
            } else if (name == "justify-content") {
                s.justify_content = content_alignment(v);
            } else if (name == "align-content") {
                s.align_content = content_alignment(v);
            } else if (name == "align-items") {
                s.align_items = item_alignment(v);
            } else if (name == "align-self") {
                s.align_self = item_alignment(v);
            } else if (name == "justify-items") {
                s.justify_items = item_alignment(v);
            } else if (name == "justify-self") {
                s.justify_self = item_alignment(v);
            } else if (name == "gap") {
                // The row gap comes first, and it is the height: 10px 20px gives height 10 and
                // width 20. One value serves for both.
                std::vector<std::string> p = split(v);
                s.gap.height = length_percentage(p.at(0));
                s.gap.width = length_percentage(p.size() > 1 ? p[1] : p[0]);
            } else if (name == "row-gap") {
                s.gap.height = length_percentage(v);
            } else if (name == "column-gap") {
                s.gap.width = length_percentage(v);
            } else if (name == "text-align") {
                // Only the -webkit- keywords select a setting here; plain center or right become
                // Auto.
                s.text_align = v == "-webkit-center"  ? TextAlign::LegacyCenter
                               : v == "-webkit-left"  ? TextAlign::LegacyLeft
                               : v == "-webkit-right" ? TextAlign::LegacyRight
                                                      : TextAlign::Auto;
            } else if (name == "grid-template-columns") {
                track_list(v, s.grid_template_columns, s.grid_template_column_names);
            } else if (name == "grid-template-rows") {
                track_list(v, s.grid_template_rows, s.grid_template_row_names);
            } else if (name == "grid-auto-columns" || name == "grid-auto-rows") {
                auto& list = name == "grid-auto-columns" ? s.grid_auto_columns : s.grid_auto_rows;
                for (const std::string& t : split(v))
                    list.push_back(track(t));
            } else if (name == "grid-auto-flow") {
                // Looking for the words anywhere accepts either order, and dense alone means rows,
                // the default axis.
                bool dense = v.find("dense") != std::string::npos;
                bool column = v.find("column") != std::string::npos;
                s.grid_auto_flow = column ? (dense ? GridAutoFlow::ColumnDense : GridAutoFlow::Column)
                                          : (dense ? GridAutoFlow::RowDense : GridAutoFlow::Row);
            } else if (name == "grid-template-areas") {
                s.grid_template_areas = areas(v);
            } else if (name == "grid-row") {
                s.grid_row = placement_pair(v);
            } else if (name == "grid-column") {
                s.grid_column = placement_pair(v);
            } else if (name == "grid-row-start") {
                s.grid_row.start = placement(v);
            } else if (name == "grid-row-end") {
                s.grid_row.end = placement(v);
            } else if (name == "grid-column-start") {
                s.grid_column.start = placement(v);
            } else if (name == "grid-column-end") {
                s.grid_column.end = placement(v);
            } else if (name == "grid-area") {
                // row-start / column-start / row-end / column-end; a missing value repeats the name
                // it pairs with, or is auto.
                std::vector<std::string> p = split(v, '/');
                std::vector<GridPlacement> lines;
                for (const std::string& part : p)
                    lines.push_back(placement(part));
                // A name without a number is repeated; a number or a span leaves the side it pairs
                // with auto.
                auto copy_name = [&](std::size_t from) {
                    const GridPlacement& g = lines[from];
                    return g.kind == GridPlacement::Kind::NamedLine && g.line == 0 ? g : GridPlacement{};
                };
                // The order of these steps matters, as the column end reads the column start,
                // which may just have been filled. A lone header lands on all four sides, a / b
                // gives rows a to a and columns b to b, and 1 / 2 leaves both ends auto.
                if (lines.size() < 2)
                    lines.push_back(copy_name(0));
                if (lines.size() < 3)
                    lines.push_back(copy_name(0));
                if (lines.size() < 4)
                    lines.push_back(copy_name(1));
                // The starts come first and the ends after them, so rows take places 0 and 2 and
                // columns 1 and 3.
                s.grid_row = {lines[0], lines[2]};
                s.grid_column = {lines[1], lines[3]};
            } else {
                fail("unknown property");
            }
        } catch (const std::runtime_error& e) {
            // A parser sees just its own piece of text, so the property and the full value are
            // added here: "width: 3em (not a length: 3em)". The first failure ends the whole
            // conversion.
            throw std::runtime_error(name + ": " + v + " (" + e.what() + ")");
        }
    }
    return s;
}

}  // namespace box_layout::testing

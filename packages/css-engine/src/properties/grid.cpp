// Grid values: track lists with line names and repeat(), template areas, placements.
#include "properties/grid.hpp"

#include <algorithm>
#include <map>

#include "css_engine/atom.hpp"
#include "properties/parsers.hpp"

namespace css_engine::props {
namespace {

// Words that cannot name a grid line. Both line_names and grid_line use this list, so a name
// refused in a template is refused in a placement too.
bool is_reserved_ident(const Token& t) {
    for (std::string_view k :
         {"span", "auto", "initial", "inherit", "unset", "default", "revert", "revert-layer"}) {
        if (t.is_ident(k))
            return true;
    }
    return false;
}

// Reads one sizing value; a default TrackBreadth stands for auto. allow_flex is false for the
// lower bound of minmax(), where fr units are not permitted.
std::optional<TrackBreadth> breadth(ValueReader& r, ComputeContext& c, bool allow_flex) {
    TrackBreadth b;
    if (r.take_ident("auto"))
        return b;
    if (r.take_ident("min-content")) {
        b.kind = TrackBreadth::Kind::MinContent;
        return b;
    }
    if (r.take_ident("max-content")) {
        b.kind = TrackBreadth::Kind::MaxContent;
        return b;
    }
    // The fr unit is handled before the call to lp because it is a share of free space, not a
    // length. A negative factor is rejected.
    if (!r.at_end() && r.peek().is_token(TokenType::Dimension) && ascii_iequals(r.peek().token.unit, "fr")) {
        if (!allow_flex || r.peek().token.number < 0)
            return std::nullopt;
        b.kind = TrackBreadth::Kind::Flex;
        b.flex = static_cast<float>(r.next().token.number);
        return b;
    }
    auto v = lp(r, c, true);
    if (!v)
        return std::nullopt;
    b.kind = TrackBreadth::Kind::Length;
    b.length = *v;
    return b;
}

std::optional<TrackSize> track_size(ValueReader& r, ComputeContext& c) {
    if (r.at_end())
        return std::nullopt;
    const ComponentValue& v = r.peek();
    if (v.is_function("minmax")) {
        std::vector<ComponentValues> args = split_commas(v.children);
        if (args.size() != 2)
            return std::nullopt;
        // Each argument gets its own reader, and both must be used up, so extra tokens in either
        // one reject the function. minmax(100px, 1fr) passes; minmax(1fr, 100px) fails on its
        // lower bound.
        ValueReader a(args[0]), b(args[1]);
        auto min = breadth(a, c, false);
        auto max = breadth(b, c, true);
        if (!min || !max || !a.at_end() || !b.at_end())
            return std::nullopt;
        // The outer reader moves past the function only once its arguments have proved valid.
        r.next();
        return TrackSize{TrackSize::Kind::MinMax, *min, *max, {}};
    }
    if (v.is_function("fit-content")) {
        ValueReader a(v.children);
        auto len = lp(a, c, true);
        if (!len || !a.at_end())
            return std::nullopt;
        r.next();
        TrackSize t;
        t.kind = TrackSize::Kind::FitContent;
        t.fit_content = *len;
        return t;
    }
    auto b = breadth(r, c, true);
    if (!b)
        return std::nullopt;
    // A single breadth serves as both bounds: 100px gives min and max of 100px. With 1fr the min
    // is flexible too, a state that minmax() itself cannot produce, so users of TrackSize must
    // expect it.
    TrackSize t;
    t.min = *b;
    t.max = *b;
    return t;
}

// Collects the names in one square-bracket block, keeping their spelling. An empty block gives an
// empty list, while a reserved word or any token other than an identifier rejects the block.
std::optional<std::vector<std::string>> line_names(const ComponentValue& block) {
    std::vector<std::string> names;
    for (const auto& n : block.children) {
        if (n.is_whitespace())
            continue;
        if (!n.is_token(TokenType::Ident) || is_reserved_ident(n.token))
            return std::nullopt;
        names.push_back(n.token.value);
    }
    return names;
}

std::optional<TrackRepeat> repeat(const ComponentValue& f, ComputeContext& c) {
    std::vector<ComponentValues> args;
    // repeat( count , tracks ): only the first comma separates.
    ComponentValues first, rest;
    bool comma = false;
    // Commas inside a nested minmax() belong to that function's children, so they are not seen by
    // this loop.
    for (const auto& v : f.children) {
        if (!comma && v.is_token(TokenType::Comma)) {
            comma = true;
            continue;
        }
        (comma ? rest : first).push_back(v);
    }
    if (!comma)
        return std::nullopt;
    TrackRepeat out;
    ValueReader cr(first);
    if (cr.take_ident("auto-fill")) {
        out.kind = TrackRepeat::Kind::AutoFill;
    } else if (cr.take_ident("auto-fit")) {
        out.kind = TrackRepeat::Kind::AutoFit;
    } else {
        if (cr.at_end())
            return std::nullopt;
        auto n = parse_integer(cr.peek());
        if (!n || *n < 1)
            return std::nullopt;
        cr.next();
        // Caps the count, so repeat(20000, 1px) is stored with 10000 and cannot ask for an
        // unbounded number of tracks.
        out.count = std::min(*n, 10000);
    }
    if (!cr.at_end())
        return std::nullopt;
    ValueReader r(rest);
    // names holds one entry more than tracks: names[i] belongs to the line before tracks[i], and
    // the last entry to the line after the final track. For [a] 10px [b] 1fr the result is {a},
    // {b} and an empty entry beside two tracks.
    out.names.emplace_back();
    while (!r.at_end()) {
        if (r.peek().is_block(TokenType::LeftSquare)) {
            auto names = line_names(r.next());
            if (!names)
                return std::nullopt;
            // Appending instead of assigning lets adjacent blocks such as [a] [b] name the same
            // line.
            auto& slot = out.names.back();
            slot.insert(slot.end(), names->begin(), names->end());
            continue;
        }
        auto t = track_size(r, c);
        if (!t)
            return std::nullopt;
        out.tracks.push_back(*t);
        out.names.emplace_back();
    }
    if (out.tracks.empty())
        return std::nullopt;
    return out;
}

}  // namespace

// Reads the whole remaining input as a track template. Items keep their source order, and repeat()
// stays a single item here, not expanded into its tracks.
std::optional<GridTrackList> track_list(ValueReader& r, ComputeContext& c) {
    GridTrackList list;
    if (r.take_ident("none"))
        return list;
    if (r.take_ident("subgrid") || r.take_ident("masonry")) {
        // Not laid out by this system: the template behaves as none. Line names after subgrid.
        while (!r.at_end() && r.peek().is_block(TokenType::LeftSquare)) {
            if (!line_names(r.next()))
                return std::nullopt;
        }
        return list;
    }
    list.none = false;
    bool any_track = false;
    // Counts auto-fill and auto-fit repeats. More than one is rejected, since the free space could
    // not settle two unknown counts.
    int auto_repeats = 0;
    while (!r.at_end()) {
        const ComponentValue& v = r.peek();
        TrackListItem item;
        if (v.is_block(TokenType::LeftSquare)) {
            auto names = line_names(v);
            if (!names)
                return std::nullopt;
            r.next();
            item.kind = TrackListItem::Kind::Names;
            item.names = std::move(*names);
        } else if (v.is_function("repeat")) {
            auto rep = repeat(v, c);
            if (!rep)
                return std::nullopt;
            r.next();
            if (rep->kind != TrackRepeat::Kind::Count)
                ++auto_repeats;
            item.kind = TrackListItem::Kind::Repeat;
            item.repeat = std::move(*rep);
            any_track = true;
        } else {
            auto t = track_size(r, c);
            if (!t)
                return std::nullopt;
            item.kind = TrackListItem::Kind::Track;
            item.track = *t;
            any_track = true;
        }
        list.items.push_back(std::move(item));
    }
    // Line names alone do not make a template; at least one track or repeat() is required.
    if (!any_track || auto_repeats > 1)
        return std::nullopt;
    return list;
}

// Accepts plain track sizes only, with no line names, and needs at least one. A single bad size
// rejects the whole list.
std::optional<std::vector<TrackSize>> track_size_list(ValueReader& r, ComputeContext& c) {
    std::vector<TrackSize> out;
    while (!r.at_end()) {
        auto t = track_size(r, c);
        if (!t)
            return std::nullopt;
        out.push_back(*t);
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// Works in two passes: the strings are first split into a matrix of cell names, then each name's
// bounding box is computed and checked. Both "none" and success return a value; nullopt means
// invalid input.
std::optional<GridTemplateAreas> template_areas(ValueReader& r) {
    GridTemplateAreas out;
    if (r.take_ident("none"))
        return out;
    std::vector<std::vector<std::string>> cells;
    while (!r.at_end()) {
        if (!r.peek().is_token(TokenType::String))
            return std::nullopt;
        std::string row = r.next().token.value;
        // Tokens: names (runs of name characters) and null cells (runs of ".").
        std::vector<std::string> tokens;
        std::size_t i = 0;
        while (i < row.size()) {
            char ch = row[i];
            if (ch == ' ' || ch == '\t' || ch == '\n') {
                ++i;
            } else if (ch == '.') {
                // A run of dots is one empty cell, so "a ... b" has three columns, not five.
                while (i < row.size() && row[i] == '.')
                    ++i;
                tokens.emplace_back(".");
            } else {
                std::size_t j = i;
                // Bytes from 0x80 up count as name characters, which keeps non-ASCII names whole.
                // The cast is needed because char may be signed, and such bytes would then compare
                // as negative.
                auto name_char = [](char x) {
                    return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z') || (x >= '0' && x <= '9') ||
                           x == '-' || x == '_' || static_cast<unsigned char>(x) >= 0x80;
                };
                while (j < row.size() && name_char(row[j]))
                    ++j;
                if (j == i)
                    return std::nullopt;  // a trash token
                tokens.push_back(row.substr(i, j - i));
                i = j;
            }
        }
        if (tokens.empty())
            return std::nullopt;
        // All rows must have the same number of columns; the check below indexes the matrix on
        // that assumption.
        if (!cells.empty() && tokens.size() != cells.front().size())
            return std::nullopt;
        out.rows.push_back(row);
        cells.push_back(std::move(tokens));
    }
    if (cells.empty())
        return std::nullopt;
    out.columns = static_cast<std::int32_t>(cells.front().size());
    // Every name must cover one filled rectangle.
    std::map<std::string, GridArea> found;
    for (std::size_t y = 0; y < cells.size(); ++y) {
        for (std::size_t x = 0; x < cells[y].size(); ++x) {
            const std::string& n = cells[y][x];
            if (n == ".")
                continue;
            auto [it, fresh] = found.try_emplace(
                n, GridArea{n, static_cast<std::int32_t>(y + 1), static_cast<std::int32_t>(y + 2),
                            static_cast<std::int32_t>(x + 1), static_cast<std::int32_t>(x + 2)});
            if (!fresh) {
                GridArea& a = it->second;
                a.row_start = std::min(a.row_start, static_cast<std::int32_t>(y + 1));
                a.row_end = std::max(a.row_end, static_cast<std::int32_t>(y + 2));
                a.column_start = std::min(a.column_start, static_cast<std::int32_t>(x + 1));
                a.column_end = std::max(a.column_end, static_cast<std::int32_t>(x + 2));
            }
        }
    }
    for (const auto& [name, a] : found) {
        for (std::int32_t y = a.row_start; y < a.row_end; ++y) {
            for (std::int32_t x = a.column_start; x < a.column_end; ++x) {
                if (cells[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] != name)
                    return std::nullopt;
            }
        }
        out.areas.push_back(a);
    }
    return out;
}

// Reads one placement line: auto, or up to three parts, namely span, an integer and a name, each
// at most once. It stops at the first token that does not fit and leaves it in the reader for the
// caller.
std::optional<GridLine> grid_line(ValueReader& r) {
    GridLine g;
    if (r.take_ident("auto"))
        return g;
    bool span = false;
    std::optional<std::int32_t> n;
    std::optional<std::string> name;
    for (int k = 0; k < 3 && !r.at_end(); ++k) {
        const ComponentValue& v = r.peek();
        if (!span && v.is_token(TokenType::Ident) && v.token.is_ident("span")) {
            span = true;
            r.next();
        } else if (!n && v.is_token(TokenType::Number) && v.token.is_integer) {
            auto i = parse_integer(v);
            if (!i || *i == 0)
                return std::nullopt;
            // Zero is not a valid line number and is refused above; larger magnitudes are limited
            // to 10000 in either direction.
            n = std::clamp(*i, -10000, 10000);
            r.next();
        } else if (!name && v.is_token(TokenType::Ident) && !is_reserved_ident(v.token)) {
            name = v.token.value;
            r.next();
        } else {
            break;
        }
    }
    // The word span needs a number or a name beside it, and a span cannot be negative, although a
    // plain line number can.
    if (!n && !name)
        return std::nullopt;
    if (span && n && *n < 0)
        return std::nullopt;
    g.kind = span ? GridLine::Kind::Span : GridLine::Kind::Line;
    // A span without a number counts as 1, so span foo is stored as 1 and foo. For a plain line, 0
    // marks that no number was given, which is unambiguous because a written 0 was rejected.
    g.integer = n.value_or(span ? 1 : 0);
    g.name = name.value_or("");
    return g;
}

}  // namespace css_engine::props

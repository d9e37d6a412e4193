/*
 * Expands CSS shorthand declarations into the longhands they set. find_shorthand looks a name up
 * in kShorthands, whose entries pair a longhand list with an expander. The expander cuts the
 * component values into items and asks validate_longhand which longhand takes them, so the
 * longhand grammars decide what is valid. It appends one ShorthandPart per longhand to out, with
 * the initial flag set where a component was left out and must be reset. A false result means the
 * value does not match, and out may then already hold some parts, so its contents count only after
 * true.
 */
#include "properties/shorthands.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "css_engine/atom.hpp"
#include "properties/longhands.hpp"

namespace css_engine::props {
namespace {

using P = PropertyId;
using Parts = std::vector<ShorthandPart>;

// Top-level items of a value, whitespace dropped.
ComponentValues items_of(const ComponentValues& v) {
    // Expanders count and index items by position, so whitespace has to go first; otherwise "1px
    // 2px" would look like three items. Only the top level is filtered, and whitespace inside a
    // function or block stays in its children.
    ComponentValues out;
    for (const auto& c : v) {
        if (!c.is_whitespace())
            out.push_back(c);
    }
    return out;
}

// Items joined by single whitespace tokens, as a longhand value.
ComponentValues join_spaced(const ComponentValues& items) {
    ComponentValues out;
    for (const auto& c : items) {
        // The separator goes in before each item except the first, so there is no leading or
        // trailing whitespace and an empty input gives an empty value. Input should already be
        // free of whitespace, since existing whitespace tokens would be joined like any other
        // item.
        if (!out.empty()) {
            ComponentValue ws;
            ws.token.type = TokenType::Whitespace;
            out.push_back(ws);
        }
        out.push_back(c);
    }
    return out;
}

// Tests one item as the complete value of a longhand. A longhand that needs several words cannot
// pass here, which is why expand_place and the background code build longer values and call
// validate_longhand themselves.
bool valid_single(P id, const ComponentValue& v) {
    return validate_longhand(id, ComponentValues{v});
}

// top right bottom left from 1 to 4 values.
bool four_sides(const ComponentValues& value, std::array<P, 4> ids, Parts& out) {
    // Each side's item is checked against that side's own longhand before it is appended. When a
    // later side fails, the parts of the earlier sides are already in out.
    ComponentValues it = items_of(value);
    if (it.empty() || it.size() > 4)
        return false;
    // The row is the item count minus one, the column is the side, and the entry is the item to
    // use. With "1px 2px 3px" row 2 is {0, 1, 2, 1}: top 1px, right 2px, bottom 3px, and left
    // repeats the right value 2px.
    static constexpr int kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (int side = 0; side < 4; ++side) {
        const ComponentValue& v = it[static_cast<std::size_t>(kPick[it.size() - 1][side])];
        if (!valid_single(ids[static_cast<std::size_t>(side)], v))
            return false;
        out.push_back({ids[static_cast<std::size_t>(side)], {v}, false});
    }
    return true;
}

// A || B || C: each item goes to the first unfilled longhand that accepts it; the rest are
// reset to their initial values.
bool any_order(const ComponentValues& value, std::span<const P> ids, Parts& out) {
    // Matching is greedy with no backtracking, so the order of ids matters when two longhands
    // accept the same word: the earlier one wins. An empty value is rejected, because it would
    // otherwise reset every longhand.
    ComponentValues it = items_of(value);
    if (it.empty())
        return false;
    std::vector<bool> filled(ids.size(), false);
    std::vector<ComponentValues> values(ids.size());
    for (const ComponentValue& v : it) {
        bool placed = false;
        for (std::size_t k = 0; k < ids.size() && !placed; ++k) {
            // A filled longhand is skipped, so a repeated component finds no place and fails the
            // whole value. For a border side, "red 1px" puts red in the colour and 1px in the
            // width, while "1px 2px" fails at 2px.
            if (!filled[k] && valid_single(ids[k], v)) {
                filled[k] = true;
                values[k] = {v};
                placed = true;
            }
        }
        if (!placed)
            return false;
    }
    // Parts are appended only after every item has found a place, in the order of ids rather than
    // of the input. Callers such as expand_border and expand_list_style index the result by that
    // order. An unfilled longhand gets an empty value with initial set.
    for (std::size_t k = 0; k < ids.size(); ++k) {
        out.push_back({ids[k], values[k], !filled[k]});
    }
    return true;
}

// The flow-relative properties of the block axis and the inline axis, for horizontal writing:
// block start and end are top and bottom; inline start and end are left and right (the writing
// direction is not known while declarations are parsed, so right-to-left text keeps the left-to-
// right sides).
bool two_sides(const ComponentValues& value, std::array<P, 2> ids, Parts& out) {
    ComponentValues it = items_of(value);
    if (it.empty() || it.size() > 2)
        return false;
    for (std::size_t side = 0; side < 2; ++side) {
        // The index is capped at the last item, so a single value serves both sides: with "5px"
        // both sides read item 0, with "5px 8px" the second side reads item 1.
        const ComponentValue& v = it[std::min(side, it.size() - 1)];
        if (!valid_single(ids[side], v))
            return false;
        out.push_back({ids[side], {v}, false});
    }
    return true;
}

// The longhand ids are template arguments, so each instantiation is a plain function of value and
// output that can sit in the kShorthands table.
template <P A, P B>
bool expand_two_sides(const ComponentValues& v, Parts& out) {
    return two_sides(v, {A, B}, out);
}

// The value goes through whole and unsplit, unlike in the side helpers, so whatever the target
// longhand accepts, including values of several words, is accepted here with its spacing kept.
template <P A>
bool expand_one_side(const ComponentValues& v, Parts& out) {
    if (!validate_longhand(A, v))
        return false;
    out.push_back({A, v, false});
    return true;
}

// border-block and border-inline: one width, style and colour for both sides.
template <P W1, P S1, P C1, P W2, P S2, P C2>
bool expand_border_pair(const ComponentValues& v, Parts& out) {
    // The value is matched once against the first side's longhands, collected in a local list,
    // then copied to the second side. This relies on both sides sharing one grammar, since the
    // second side's longhands are not validated separately.
    Parts side;
    static constexpr P kIds[] = {W1, S1, C1};
    if (!any_order(v, kIds, side))
        return false;
    static constexpr P kSecond[] = {W2, S2, C2};
    for (std::size_t k = 0; k < 3; ++k) {
        out.push_back(side[k]);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        // The initial flag is copied with the value. For "solid" the style is set on both sides
        // while width and colour are reset on both.
        out.push_back({kSecond[k], side[k].value, side[k].initial});
    }
    return true;
}

// The ids here and in the other four_sides callers must be listed top, right, bottom, left,
// because the pick table works by position. Another order would silently give values to the wrong
// sides.
bool expand_margin(const ComponentValues& v, Parts& out) {
    return four_sides(v, {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft}, out);
}
bool expand_padding(const ComponentValues& v, Parts& out) {
    return four_sides(v, {P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft}, out);
}
bool expand_inset(const ComponentValues& v, Parts& out) {
    return four_sides(v, {P::Top, P::Right, P::Bottom, P::Left}, out);
}
bool expand_border_width(const ComponentValues& v, Parts& out) {
    return four_sides(v, {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth},
                      out);
}
bool expand_border_style(const ComponentValues& v, Parts& out) {
    return four_sides(v, {P::BorderTopStyle, P::BorderRightStyle, P::BorderBottomStyle, P::BorderLeftStyle},
                      out);
}
bool expand_border_color(const ComponentValues& v, Parts& out) {
    return four_sides(v, {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor},
                      out);
}

// Width, style and colour may come in any order, and the ones left out are reset. "border-top:
// solid" therefore also resets the top width and colour instead of keeping values from earlier
// declarations.
template <P W, P S, P C>
bool expand_border_side(const ComponentValues& v, Parts& out) {
    static constexpr P kIds[] = {W, S, C};
    return any_order(v, kIds, out);
}

bool expand_border(const ComponentValues& v, Parts& out) {
    // The value is parsed once, against the top side, and the three results are then repeated for
    // all four sides. The sides have to share the same grammar for this to hold.
    Parts side;
    static constexpr P kIds[] = {P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor};
    if (!any_order(v, kIds, side))
        return false;
    // The columns must stay in the order width, style, colour, because column k takes the value of
    // side[k], which any_order filled in the order of kIds.
    static constexpr P kAll[4][3] = {{P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor},
                                     {P::BorderRightWidth, P::BorderRightStyle, P::BorderRightColor},
                                     {P::BorderBottomWidth, P::BorderBottomStyle, P::BorderBottomColor},
                                     {P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor}};
    for (const auto& ids : kAll) {
        for (int k = 0; k < 3; ++k) {
            out.push_back(
                {ids[k], side[static_cast<std::size_t>(k)].value, side[static_cast<std::size_t>(k)].initial});
        }
    }
    return true;
}

// These three longhands apply to the whole outline, so unlike border there is nothing to copy to
// other sides.
bool expand_outline(const ComponentValues& v, Parts& out) {
    static constexpr P kIds[] = {P::OutlineWidth, P::OutlineStyle, P::OutlineColor};
    return any_order(v, kIds, out);
}

bool expand_border_radius(const ComponentValues& v, Parts& out) {
    ComponentValues it = items_of(v);
    // The horizontal radii come before the slash and the vertical radii after it. Each list has
    // one to four items and is spread over the corners on its own, so their lengths may differ.
    ComponentValues h, vert;
    bool slash = false;
    for (const auto& c : it) {
        // Only a delimiter token at the top level separates the lists. A slash inside a function
        // such as calc() is part of that item's children. A second top-level slash makes the value
        // invalid.
        if (c.kind == ComponentValue::Kind::Token && c.token.is_delim('/')) {
            if (slash)
                return false;
            slash = true;
            continue;
        }
        (slash ? vert : h).push_back(c);
    }
    // The vertical list is checked only when a slash was seen, so "10px /" fails while "10px"
    // passes and uses the same radii on both axes.
    if (h.empty() || h.size() > 4 || (slash && (vert.empty() || vert.size() > 4)))
        return false;
    if (!slash)
        vert = h;
    // Corners run top left, top right, bottom right, bottom left. For "10px 20px / 5px" the
    // horizontal picks are 10px, 20px, 10px, 20px and each vertical pick is 5px, so the top right
    // corner becomes "20px 5px".
    static constexpr int kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    static constexpr P kIds[] = {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius,
                                 P::BorderBottomLeftRadius};
    for (int corner = 0; corner < 4; ++corner) {
        ComponentValues pair = join_spaced({h[static_cast<std::size_t>(kPick[h.size() - 1][corner])],
                                            vert[static_cast<std::size_t>(kPick[vert.size() - 1][corner])]});
        // The pair is validated as one value because a corner longhand holds both radii. Even
        // without a slash the parts carry two values, so "10px" is stored as "10px 10px" for each
        // corner.
        if (!validate_longhand(kIds[corner], pair))
            return false;
        out.push_back({kIds[corner], pair, false});
    }
    return true;
}

bool expand_overflow(const ComponentValues& v, Parts& out) {
    ComponentValues it = items_of(v);
    if (it.empty() || it.size() > 2)
        return false;
    // The horizontal axis comes first and a single value covers both axes: "hidden" sets both,
    // while "hidden auto" gives x hidden and y auto.
    const ComponentValue& x = it[0];
    const ComponentValue& y = it.size() > 1 ? it[1] : it[0];
    if (!valid_single(P::OverflowX, x) || !valid_single(P::OverflowY, y))
        return false;
    out.push_back({P::OverflowX, {x}, false});
    out.push_back({P::OverflowY, {y}, false});
    return true;
}

bool expand_gap(const ComponentValues& v, Parts& out) {
    ComponentValues it = items_of(v);
    if (it.empty() || it.size() > 2)
        return false;
    // The row gap comes first, so "10px 20px" means 10px between rows and 20px between columns. A
    // single value is used for both.
    const ComponentValue& col = it.size() > 1 ? it[1] : it[0];
    if (!valid_single(P::RowGap, it[0]) || !valid_single(P::ColumnGap, col))
        return false;
    out.push_back({P::RowGap, {it[0]}, false});
    out.push_back({P::ColumnGap, {col}, false});
    return true;
}

template <P A, P J>
bool expand_place(const ComponentValues& v, Parts& out) {
    // Each half may be one or two words ("first baseline", "safe center"), so try the splits.
    ComponentValues it = items_of(v);
    // The shortest first half is tried first and the first split that both longhands accept wins.
    // For "first baseline center", split 1 leaves "first" alone and is refused, then split 2 gives
    // "first baseline" and "center". With no items the loop does not run and the value fails.
    for (std::size_t split = 1; split <= it.size(); ++split) {
        ComponentValues a(it.begin(), it.begin() + static_cast<std::ptrdiff_t>(split));
        ComponentValues j(it.begin() + static_cast<std::ptrdiff_t>(split), it.end());
        // Only the last split leaves the second half empty, which means that the whole value
        // belongs to both longhands. "safe center" reaches this at split 2, after "safe" and
        // "center" have been tried as separate halves.
        if (j.empty())
            j = a;
        ComponentValues sa = join_spaced(a), sj = join_spaced(j);
        if (validate_longhand(A, sa) && validate_longhand(J, sj)) {
            out.push_back({A, sa, false});
            out.push_back({J, sj, false});
            return true;
        }
    }
    return false;
}

// Builds constant keyword values through the same parser as author input, so generated parts have
// the same token form as parsed ones.
ComponentValues tokens_of(std::string_view text) {
    return parse_component_values(text);
}

bool expand_flex(const ComponentValues& v, Parts& out) {
    ComponentValues it = items_of(v);
    // The words none and auto stand for complete triples, "0 0 auto" and "1 1 auto". Any other
    // single keyword falls through and is tried as a basis in the loop below.
    if (it.size() == 1 && it[0].is_token(TokenType::Ident)) {
        if (it[0].token.is_ident("none")) {
            out.push_back({P::FlexGrow, tokens_of("0"), false});
            out.push_back({P::FlexShrink, tokens_of("0"), false});
            out.push_back({P::FlexBasis, tokens_of("auto"), false});
            return true;
        }
        if (it[0].token.is_ident("auto")) {
            out.push_back({P::FlexGrow, tokens_of("1"), false});
            out.push_back({P::FlexShrink, tokens_of("1"), false});
            out.push_back({P::FlexBasis, tokens_of("auto"), false});
            return true;
        }
    }
    if (it.empty() || it.size() > 3)
        return false;
    // Grow and shrink form one group, and the basis may stand before or after it. Both "2 30px"
    // and "30px 2" give grow 2, shrink 1 and basis 30px.
    std::optional<ComponentValue> grow, shrink, basis;
    for (std::size_t i = 0; i < it.size(); ++i) {
        const ComponentValue& c = it[i];
        bool is_number = c.is_token(TokenType::Number);
        if (is_number && !grow && !(basis && i > 0 && !shrink && grow)) {
            if (!valid_single(P::FlexGrow, c))
                return false;
            grow = c;
            // Shrink is recognised only as a number directly after grow, and it is consumed here
            // together with it. A later number finds grow already set and can only be tried as the
            // basis, so in "1 1 0" the last zero goes there, and "1 auto 2" fails because the
            // basis is taken.
            if (i + 1 < it.size() && it[i + 1].is_token(TokenType::Number)) {
                if (!valid_single(P::FlexShrink, it[i + 1]))
                    return false;
                shrink = it[i + 1];
                ++i;
            }
            continue;
        }
        if (!basis && valid_single(P::FlexBasis, c)) {
            // A unitless zero after grow/shrink is a basis only when it comes last.
            basis = c;
            continue;
        }
        return false;
    }
    // Omitted parts get the shorthand's own defaults as explicit values. They are not flagged as
    // initial because they differ from the longhands' initial values: "flex: 2" means "2 1 0%",
    // while the initial basis is auto.
    out.push_back({P::FlexGrow, grow ? ComponentValues{*grow} : tokens_of("1"), false});
    out.push_back({P::FlexShrink, shrink ? ComponentValues{*shrink} : tokens_of("1"), false});
    out.push_back({P::FlexBasis, basis ? ComponentValues{*basis} : tokens_of("0%"), false});
    return true;
}

// The direction and wrap keywords do not overlap, so the greedy matching in any_order gives the
// same result whichever comes first.
bool expand_flex_flow(const ComponentValues& v, Parts& out) {
    static constexpr P kIds[] = {P::FlexDirection, P::FlexWrap};
    return any_order(v, kIds, out);
}

bool expand_white_space(const ComponentValues& v, Parts& out) {
    ComponentValues it = items_of(v);
    if (it.size() != 1 || !it[0].is_token(TokenType::Ident)) {
        // The two longhands may also be written in any order.
        static constexpr P kIds[] = {P::WhiteSpaceCollapse, P::TextWrapMode};
        return any_order(v, kIds, out);
    }
    // Each row holds the shorthand keyword, then the collapse value and the wrap mode it stands
    // for. For example "pre-line" becomes "preserve-breaks" and "wrap".
    static const std::array<std::array<std::string_view, 3>, 6> kForms = {{
        {"normal", "collapse", "wrap"},
        {"pre", "preserve", "nowrap"},
        {"nowrap", "collapse", "nowrap"},
        {"pre-wrap", "preserve", "wrap"},
        {"break-spaces", "break-spaces", "wrap"},
        {"pre-line", "preserve-breaks", "wrap"},
    }};
    for (const auto& f : kForms) {
        if (it[0].token.is_ident(f[0])) {
            out.push_back({P::WhiteSpaceCollapse, tokens_of(f[1]), false});
            out.push_back({P::TextWrapMode, tokens_of(f[2]), false});
            return true;
        }
    }
    // A single keyword that is not in the table may still belong to one longhand. "wrap" sets the
    // wrap mode and leaves the collapse longhand to be reset.
    static constexpr P kIds[] = {P::WhiteSpaceCollapse, P::TextWrapMode};
    return any_order(v, kIds, out);
}

// One background layer: <image> || <position> [/ <size>]? || <repeat> || <box> <box>? ||
// <attachment>; the final layer may also carry a colour.
struct Layer {
    ComponentValues image, pos_x, pos_y, size, repeat, origin, clip, color;
};

bool parse_background_layer(const ComponentValues& v, bool final_layer, Layer& layer) {
    ComponentValues it = items_of(v);
    // i is a cursor over the items. Each pass of the loop either fills a free slot and moves the
    // cursor forward or rejects the layer, so the loop ends. The have flags make a second value
    // for the same slot fail instead of replacing the first.
    std::size_t i = 0;
    bool have_image = false, have_pos = false, have_repeat = false, have_box = false, have_attach = false,
         have_color = false;
    // Says whether an item could belong to a position, meaning an edge keyword, center or a length
    // or percentage. It is only a filter for collecting a run; the longhand grammars decide later
    // whether the words fit together.
    auto is_pos_word = [](const ComponentValue& c) {
        if (c.is_token(TokenType::Ident)) {
            return c.token.is_ident("left") || c.token.is_ident("right") || c.token.is_ident("top") ||
                   c.token.is_ident("bottom") || c.token.is_ident("center");
        }
        return parse_length_percentage(c).has_value();
    };
    while (i < it.size()) {
        const ComponentValue& c = it[i];
        if (!have_image && validate_longhand(P::BackgroundImage, {c})) {
            layer.image = {c};
            have_image = true;
            ++i;
            continue;
        }
        if (!have_pos && is_pos_word(c)) {
            // Take the longest run of position words (up to four) that forms a position.
            std::size_t end = i;
            // Collecting stops at four items or at the first that cannot be part of a position,
            // such as the slash before a size or a repeat keyword.
            while (end < it.size() && end - i < 4 && is_pos_word(it[end]))
                ++end;
            bool ok = false;
            // The run is shortened from the end until it forms a valid position. Words dropped
            // this way go back to the main loop, where have_pos stops them from starting a second
            // position.
            for (; end > i && !ok; --end) {
                ComponentValues run(it.begin() + static_cast<std::ptrdiff_t>(i),
                                    it.begin() + static_cast<std::ptrdiff_t>(end));
                // Split into the two axes through the position grammar.
                ComponentValues xs, ys;
                if (run.size() == 1) {
                    const ComponentValue& w = run[0];
                    // A single word sets one axis and the other becomes center. Only top and
                    // bottom name the vertical axis, so "top" gives x center and y top, while
                    // "left", "center" or "20%" is used for x.
                    if (w.is_token(TokenType::Ident) &&
                        (w.token.is_ident("top") || w.token.is_ident("bottom"))) {
                        xs = tokens_of("center");
                        ys = {w};
                    } else {
                        xs = {w};
                        ys = tokens_of("center");
                    }
                } else if (run.size() == 2) {
                    const ComponentValue& a = run[0];
                    const ComponentValue& b = run[1];
                    bool a_vertical = a.is_token(TokenType::Ident) &&
                                      (a.token.is_ident("top") || a.token.is_ident("bottom"));
                    bool b_horizontal = b.is_token(TokenType::Ident) &&
                                        (b.token.is_ident("left") || b.token.is_ident("right"));
                    // Two values are read as x then y unless a keyword shows the opposite order.
                    // "top left" and "center left" are both swapped, giving x left with y top and
                    // y center; "10px 20px" keeps its order.
                    if (a_vertical || b_horizontal) {
                        xs = {b};
                        ys = {a};
                    } else {
                        xs = {a};
                        ys = {b};
                    }
                } else {
                    // Edge-offset forms: [keyword offset?] twice, vertical keyword first or second.
                    std::size_t split = 1;
                    // An item after the first keyword that is not a keyword is its offset and
                    // stays with it. "right 10px top" splits after two items into "right 10px" and
                    // "top", and "right top 10px" splits after one into "right" and "top 10px".
                    if (split < run.size() && !run[split].is_token(TokenType::Ident))
                        ++split;
                    ComponentValues first(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(split));
                    ComponentValues second(run.begin() + static_cast<std::ptrdiff_t>(split), run.end());
                    // The vertical group may come first, so the groups are assigned by keyword and
                    // not by position: "top 5px left 10px" gives x "left 10px" and y "top 5px".
                    bool first_vertical = first[0].token.is_ident("top") || first[0].token.is_ident("bottom");
                    xs = join_spaced(first_vertical ? second : first);
                    ys = join_spaced(first_vertical ? first : second);
                }
                // Each axis is checked by its own longhand, which turns down combinations that the
                // word filter let through. The layer is written only once both pass, so a failed
                // attempt leaves nothing behind.
                if (validate_longhand(P::BackgroundPositionX, xs) &&
                    validate_longhand(P::BackgroundPositionY, ys)) {
                    layer.pos_x = xs;
                    layer.pos_y = ys;
                    ok = true;
                    i = end;
                    break;
                }
            }
            if (!ok)
                return false;
            have_pos = true;
            // An optional "/ size" right after the position.
            if (i < it.size() && it[i].kind == ComponentValue::Kind::Token && it[i].token.is_delim('/')) {
                ++i;
                std::size_t end2 = i;
                ComponentValues sz;
                // The size grows to two items as long as the longer value is still valid. "50%
                // auto" takes both, while "cover no-repeat" stops after cover and leaves no-repeat
                // for the repeat branch.
                while (end2 < it.size() && end2 - i < 2) {
                    ComponentValues trial = sz;
                    trial.push_back(it[end2]);
                    trial = join_spaced(items_of(trial));
                    if (!validate_longhand(P::BackgroundSize, trial))
                        break;
                    sz = trial;
                    ++end2;
                }
                // A slash must be followed by at least one valid size, so "left / no-repeat" fails
                // instead of ignoring the slash.
                if (sz.empty())
                    return false;
                layer.size = sz;
                i = end2;
            }
            continue;
        }
        if (!have_repeat && validate_longhand(P::BackgroundRepeat, {c})) {
            layer.repeat = {c};
            // repeat-x and repeat-y already describe both axes and take no second word. For the
            // other keywords a second one is consumed only if the pair is valid, as in "repeat
            // no-repeat".
            if (i + 1 < it.size() && !c.token.is_ident("repeat-x") && !c.token.is_ident("repeat-y")) {
                ComponentValues two = join_spaced({c, it[i + 1]});
                if (validate_longhand(P::BackgroundRepeat, two)) {
                    layer.repeat = two;
                    ++i;
                }
            }
            have_repeat = true;
            ++i;
            continue;
        }
        if (!have_box && validate_longhand(P::BackgroundOrigin, {c})) {
            // One box sets both the origin and the clip area. A second box directly after it
            // replaces the clip, so "padding-box content-box" has origin padding-box and clip
            // content-box.
            layer.origin = {c};
            layer.clip = {c};
            have_box = true;
            ++i;
            if (i < it.size() && validate_longhand(P::BackgroundClip, {it[i]})) {
                layer.clip = {it[i]};
                ++i;
            }
            continue;
        }
        // A box only clipping can name ("text") sets the clip alone.
        if (!have_box && validate_longhand(P::BackgroundClip, {c})) {
            // The origin stays empty and later receives its default from expand_background. The
            // box slot now counts as used, so no further box is accepted in this layer.
            layer.clip = {c};
            have_box = true;
            ++i;
            continue;
        }
        if (!have_attach && c.is_token(TokenType::Ident) &&
            (c.token.is_ident("scroll") || c.token.is_ident("fixed") || c.token.is_ident("local"))) {
            have_attach = true;
            ++i;
            continue;
        }
        // The colour is tried only in the last layer, so "red, url(a.png)" is rejected: red fits
        // no other slot of the first layer.
        if (final_layer && !have_color && validate_longhand(P::BackgroundColor, {c})) {
            layer.color = {c};
            have_color = true;
            ++i;
            continue;
        }
        return false;
    }
    // No items means an empty layer, which is what a stray comma leaves behind, so the value is
    // rejected.
    return i > 0;
}

bool expand_background(const ComponentValues& v, Parts& out) {
    std::vector<ComponentValues> layers_text = split_commas(v);
    std::vector<Layer> layers(layers_text.size());
    // The index comparison marks the last layer, the one place where a colour is allowed. One bad
    // layer rejects the complete declaration.
    for (std::size_t i = 0; i < layers_text.size(); ++i) {
        if (!parse_background_layer(layers_text[i], i + 1 == layers_text.size(), layers[i]))
            return false;
    }
    // Builds one comma-separated list from the same Layer field of every layer, chosen by a member
    // pointer. Omitted fields get the fallback so that each list has one entry per layer and entry
    // n in every list describes layer n.
    auto join = [&](auto field, const char* fallback) {
        ComponentValues list;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (i > 0) {
                ComponentValue comma;
                comma.token.type = TokenType::Comma;
                list.push_back(comma);
            }
            const ComponentValues& part = layers[i].*field;
            if (part.empty()) {
                ComponentValues f = tokens_of(fallback);
                list.insert(list.end(), f.begin(), f.end());
            } else {
                list.insert(list.end(), part.begin(), part.end());
            }
        }
        return list;
    };
    // The colour is not a list, as the element has one background colour beneath all layers. For
    // "url(a.png) no-repeat, red" the colour is red, the image list "url(a.png),none" and the
    // repeat list "no-repeat,repeat".
    const Layer& last = layers.back();
    out.push_back({P::BackgroundColor, last.color, last.color.empty()});
    out.push_back({P::BackgroundImage, join(&Layer::image, "none"), false});
    out.push_back({P::BackgroundPositionX, join(&Layer::pos_x, "0%"), false});
    out.push_back({P::BackgroundPositionY, join(&Layer::pos_y, "0%"), false});
    out.push_back({P::BackgroundSize, join(&Layer::size, "auto"), false});
    out.push_back({P::BackgroundRepeat, join(&Layer::repeat, "repeat"), false});
    out.push_back({P::BackgroundOrigin, join(&Layer::origin, "padding-box"), false});
    // The origin and clip defaults differ, so both lists are needed even when no layer names a
    // box: the origin falls back to padding-box and the clip to border-box.
    out.push_back({P::BackgroundClip, join(&Layer::clip, "border-box"), false});
    return true;
}

bool expand_background_position(const ComponentValues& v, Parts& out) {
    // The layer parser is reused so that both shorthands read positions in the same way. Passing
    // false for the final layer keeps a colour from being accepted, and an empty pos_x means that
    // no position was found.
    ComponentValues xs, ys;
    std::vector<ComponentValues> parts = split_commas(v);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Layer layer;
        if (!parse_background_layer(parts[i], false, layer) || layer.pos_x.empty() || !layer.image.empty() ||
            !layer.repeat.empty() || !layer.origin.empty() || !layer.size.empty()) {
            return false;
        }
        if (i > 0) {
            ComponentValue comma;
            comma.token.type = TokenType::Comma;
            xs.push_back(comma);
            ys.push_back(comma);
        }
        // Both axis lists grow together, one entry per layer, and so stay the same length. "left
        // top, 10px" gives x "left,10px" and y "top,center".
        xs.insert(xs.end(), layer.pos_x.begin(), layer.pos_x.end());
        ys.insert(ys.end(), layer.pos_y.begin(), layer.pos_y.end());
    }
    out.push_back({P::BackgroundPositionX, xs, false});
    out.push_back({P::BackgroundPositionY, ys, false});
    return true;
}

// font: [style || weight || stretch || small-caps]? size [/ line-height]? family
bool expand_font(const ComponentValues& v, Parts& out) {
    ComponentValues it;
    for (const auto& c : v)
        it.push_back(c);
    ComponentValues items = items_of(it);
    std::size_t i = 0;
    std::optional<ComponentValue> style, weight, stretch, caps;
    // At most four items may precede the size, one for each optional slot, in any order. The first
    // item that fits no free slot ends this prefix and has to be the font size.
    for (; i < items.size() && i < 4; ++i) {
        const ComponentValue& c = items[i];
        // "normal" is valid for several of the slots, so it cannot be assigned to one and does not
        // need to be: slots left empty are reset anyway. It still counts as one of the four
        // leading items.
        if (c.is_token(TokenType::Ident) && c.token.is_ident("normal"))
            continue;
        if (!caps && c.is_token(TokenType::Ident) && c.token.is_ident("small-caps")) {
            caps = c;
            continue;
        }
        if (!style && valid_single(P::FontStyle, c)) {
            style = c;
            continue;
        }
        if (!weight && valid_single(P::FontWeight, c)) {
            weight = c;
            continue;
        }
        // Only keywords count as a stretch here. A percentage at this point is the font size, as
        // in "80% serif", and must not be taken by the stretch slot.
        if (!stretch && c.is_token(TokenType::Ident) && valid_single(P::FontStretch, c)) {
            stretch = c;
            continue;
        }
        break;
    }
    // The size is required, so a value made up only of style or weight words ends here as invalid.
    if (i >= items.size() || !valid_single(P::FontSize, items[i]))
        return false;
    ComponentValue size = items[i++];
    std::optional<ComponentValue> line_height;
    // A slash after the size must be followed by a line height. Without a slash the line height is
    // not left alone but reset by its part below.
    if (i < items.size() && items[i].kind == ComponentValue::Kind::Token && items[i].token.is_delim('/')) {
        ++i;
        if (i >= items.size() || !valid_single(P::LineHeight, items[i]))
            return false;
        line_height = items[i++];
    }
    // The family is the rest of the original tokens, with its spacing kept.
    std::size_t seen = 0;
    std::size_t start = 0;
    // i counts items without whitespace while v still contains it, so v is walked until i items
    // have been passed. For "12px Open Sans" i is 1 and start stops at index 2, on Open. The
    // spaces inside the family name are kept from there on.
    for (; start < v.size(); ++start) {
        if (v[start].is_whitespace())
            continue;
        if (seen == i)
            break;
        ++seen;
    }
    ComponentValues family(v.begin() + static_cast<std::ptrdiff_t>(start), v.end());
    // If nothing follows the size, start reaches the end of v and the family is empty. The family
    // is required, so "font: 12px" is rejected.
    if (family.empty() || !validate_longhand(P::FontFamily, family))
        return false;
    // Style, weight, stretch, line height and caps are reset when they were not written, so "font:
    // 12px serif" also undoes an earlier bold or italic. Size and family are always explicit by
    // this point.
    out.push_back({P::FontStyle, style ? ComponentValues{*style} : ComponentValues{}, !style});
    out.push_back({P::FontWeight, weight ? ComponentValues{*weight} : ComponentValues{}, !weight});
    out.push_back({P::FontStretch, stretch ? ComponentValues{*stretch} : ComponentValues{}, !stretch});
    out.push_back({P::FontSize, {size}, false});
    out.push_back(
        {P::LineHeight, line_height ? ComponentValues{*line_height} : ComponentValues{}, !line_height});
    out.push_back({P::FontFamily, family, false});
    // The shorthand also resets what it cannot set.
    out.push_back({P::FontVariantCaps, caps ? ComponentValues{*caps} : ComponentValues{}, !caps});
    out.push_back({P::FontVariationSettings, {}, true});
    out.push_back({P::FontLanguageOverride, {}, true});
    out.push_back({P::FontOpticalSizing, {}, true});
    return true;
}

// none | [weight || style || small-caps || position]: the named ones auto, the rest none.
bool expand_font_synthesis(const ComponentValues& v, Parts& out) {
    static constexpr std::pair<std::string_view, P> kKinds[] = {{"weight", P::FontSynthesisWeight},
                                                                {"style", P::FontSynthesisStyle},
                                                                {"small-caps", P::FontSynthesisSmallCaps},
                                                                {"position", P::FontSynthesisPosition}};
    ComponentValues it = items_of(v);
    if (it.empty() || it.size() > 4)
        return false;
    // on[k] belongs to kKinds[k], and the output keeps that order. The keyword none leaves all
    // four off and skips the matching loop; combined with other words it matches no kind and
    // fails.
    bool on[4] = {false, false, false, false};
    bool none = it.size() == 1 && it[0].is_token(TokenType::Ident) && it[0].token.is_ident("none");
    if (!none) {
        for (const ComponentValue& c : it) {
            bool placed = false;
            for (std::size_t k = 0; k < 4 && !placed; ++k) {
                // A kind that is already on is skipped, so a repeated keyword finds no place and
                // makes the value invalid.
                if (!on[k] && c.is_token(TokenType::Ident) && c.token.is_ident(kKinds[k].first))
                    on[k] = placed = true;
            }
            if (!placed)
                return false;
        }
    }
    // All four longhands get an explicit value instead of a reset. "weight style" gives auto to
    // those two and none to small-caps and position.
    for (std::size_t k = 0; k < 4; ++k)
        out.push_back({kKinds[k].second, tokens_of(on[k] ? "auto" : "none"), false});
    return true;
}

// column-width || column-count, either of them auto.
bool expand_columns(const ComponentValues& v, Parts& out) {
    ComponentValues it = items_of(v);
    if (it.empty() || it.size() > 2)
        return false;
    std::optional<ComponentValue> width, count;
    for (const ComponentValue& c : it) {
        // auto can stand for the width or the count, so it fills neither slot and the slots left
        // empty are reset. "auto 12em" sets the width to 12em and resets the count, just as "12em"
        // alone does.
        if (c.is_token(TokenType::Ident) && c.token.is_ident("auto"))
            continue;
        if (!count && valid_single(P::ColumnCount, c))
            count = c;
        else if (!width && valid_single(P::ColumnWidth, c))
            width = c;
        else
            return false;
    }
    out.push_back({P::ColumnWidth, width ? ComponentValues{*width} : ComponentValues{}, !width});
    out.push_back({P::ColumnCount, count ? ComponentValues{*count} : ComponentValues{}, !count});
    return true;
}

// Splits on top-level "/" delimiters; each part keeps its own spacing.
std::vector<ComponentValues> split_slashes(const ComponentValues& v) {
    // Starting with one part means that the result is never empty, and a slash at either end
    // leaves an empty part: "a /" gives "a" and "". Callers can then tell a missing value from an
    // omitted one.
    std::vector<ComponentValues> parts(1);
    for (const auto& c : v) {
        if (c.kind == ComponentValue::Kind::Token && c.token.is_delim('/')) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    // Trimming only touches the ends, so "span 2 / 4" gives "span 2" and "4" with the space inside
    // the first part preserved.
    for (auto& p : parts)
        p = trim_whitespace(std::move(p));
    return parts;
}

bool is_lone_ident(const ComponentValues& v) {
    // A name is copied to an omitted grid line, but auto and span are keywords of the line grammar
    // and not names, so they are excluded. Values of several items such as "a 2" do not count
    // either.
    ComponentValues it = items_of(v);
    return it.size() == 1 && it[0].is_token(TokenType::Ident) && !it[0].token.is_ident("auto") &&
           !it[0].token.is_ident("span");
}

// <line> [ / <line> ]{0,n}: omitted ends copy a lone name, else become auto.
bool expand_lines(const ComponentValues& v, std::span<const P> ids, Parts& out) {
    // More parts than longhands, or an empty part around a slash, makes the value invalid. Fewer
    // parts are allowed and filled in below.
    std::vector<ComponentValues> parts = split_slashes(v);
    if (parts.empty() || parts.size() > ids.size())
        return false;
    for (const auto& p : parts) {
        if (p.empty())
            return false;
    }
    std::vector<ComponentValues> values(ids.size());
    // Values are filled from left to right and a source index is always lower than i, so the
    // source is ready when it is copied, even if it was itself a copy. "grid-area: a" thus gives a
    // to all four lines, and "1 / 2" gives auto to both ends.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i < parts.size()) {
            values[i] = parts[i];
        } else {
            // grid-area: the column start copies the row start, the ends copy their starts.
            std::size_t source = ids.size() == 4 ? (i == 1 ? 0 : i - 2) : 0;
            values[i] = is_lone_ident(values[source]) ? values[source] : tokens_of("auto");
        }
        // Copied and default values are validated as well, and earlier parts may already be in out
        // when a later line fails.
        if (!validate_longhand(ids[i], values[i]))
            return false;
        out.push_back({ids[i], values[i], false});
    }
    return true;
}

bool expand_grid_row(const ComponentValues& v, Parts& out) {
    static constexpr P kIds[] = {P::GridRowStart, P::GridRowEnd};
    return expand_lines(v, kIds, out);
}
bool expand_grid_column(const ComponentValues& v, Parts& out) {
    static constexpr P kIds[] = {P::GridColumnStart, P::GridColumnEnd};
    return expand_lines(v, kIds, out);
}
bool expand_grid_area(const ComponentValues& v, Parts& out) {
    static constexpr P kIds[] = {P::GridRowStart, P::GridColumnStart, P::GridRowEnd, P::GridColumnEnd};
    return expand_lines(v, kIds, out);
}

// A [] block of line names; adjacent groups merge into one.
ComponentValue names_block(const ComponentValues& names) {
    // Rebuilds a bracket block from collected names, for example the names of "[a] [b]" as "[a
    // b]", since the row track list is put together anew from its items.
    ComponentValue b;
    b.kind = ComponentValue::Kind::Block;
    b.token.type = TokenType::LeftSquare;
    b.children = join_spaced(names);
    return b;
}

// Looks at top-level items only and does not search inside blocks or other functions.
bool has_repeat(const ComponentValues& v) {
    return std::any_of(v.begin(), v.end(), [](const ComponentValue& c) { return c.is_function("repeat"); });
}

// [ <line-names>? <string> <track-size>? <line-names>? ]+ [ / <explicit-track-list> ]?
bool expand_template_areas_form(const std::vector<ComponentValues>& parts, Parts& out) {
    ComponentValues items = items_of(parts[0]);
    // rows collects line names and sizes for the row track list, while strings collects the area
    // rows. Names wait in their own list until the next string, so that the end names of one row
    // and the start names of the next share one block.
    ComponentValues rows, strings, names;
    for (std::size_t i = 0; i < items.size();) {
        const ComponentValue& it = items[i];
        if (it.is_block(TokenType::LeftSquare)) {
            for (const auto& n : items_of(it.children))
                names.push_back(n);
            ++i;
            continue;
        }
        if (!it.is_token(TokenType::String))
            return false;
        // Waiting names belong to the line before this row, so they have to be added before the
        // row's size. Empty brackets leave nothing waiting and add no block.
        if (!names.empty()) {
            rows.push_back(names_block(names));
            names.clear();
        }
        strings.push_back(it);
        ++i;
        // The row's size, auto when omitted; repeat() has no place in this form.
        if (i < items.size() && !items[i].is_token(TokenType::String) &&
            !items[i].is_block(TokenType::LeftSquare)) {
            if (items[i].is_function("repeat"))
                return false;
            // Any other single item is taken as the size without a check here; the validation of
            // the complete row list below turns down anything that is not a track size.
            rows.push_back(items[i++]);
        } else {
            // Every string needs a matching track, so an omitted size becomes auto. For "'a' 'b'
            // 40px" the rows are "auto 40px".
            rows.push_back(tokens_of("auto")[0]);
        }
    }
    if (strings.empty())
        return false;
    // Names after the last row name the closing grid line and would be lost if they were not added
    // here.
    if (!names.empty())
        rows.push_back(names_block(names));
    rows = join_spaced(rows);
    ComponentValues areas = join_spaced(strings);
    // The columns are an explicit list: no repeat() either.
    ComponentValues columns = tokens_of("none");
    // Without a slash the columns are none. With one, the part after it has to be a non-empty
    // track list.
    if (parts.size() == 2) {
        columns = parts[1];
        if (columns.empty() || has_repeat(columns))
            return false;
    }
    // All three values are checked before the first is appended, so this form adds either all of
    // its parts or none.
    if (!validate_longhand(P::GridTemplateRows, rows) || !validate_longhand(P::GridTemplateAreas, areas) ||
        !validate_longhand(P::GridTemplateColumns, columns)) {
        return false;
    }
    out.push_back({P::GridTemplateRows, rows, false});
    out.push_back({P::GridTemplateColumns, columns, false});
    out.push_back({P::GridTemplateAreas, areas, false});
    return true;
}

// none | <rows> / <columns> | the areas form with strings.
bool expand_grid_template(const ComponentValues& v, Parts& out) {
    ComponentValues it = items_of(v);
    // A lone none sets all three longhands. It has to be handled before the split, because the
    // other forms need either strings or a slash.
    if (it.size() == 1 && it[0].is_token(TokenType::Ident) && it[0].token.is_ident("none")) {
        out.push_back({P::GridTemplateRows, tokens_of("none"), false});
        out.push_back({P::GridTemplateColumns, tokens_of("none"), false});
        out.push_back({P::GridTemplateAreas, tokens_of("none"), false});
        return true;
    }
    std::vector<ComponentValues> parts = split_slashes(v);
    if (parts.size() > 2)
        return false;
    // A string on the rows side selects the areas form, and only the top level is searched.
    // Strings after the slash do not count.
    bool strings = std::any_of(parts[0].begin(), parts[0].end(),
                               [](const ComponentValue& c) { return c.is_token(TokenType::String); });
    if (strings)
        return expand_template_areas_form(parts, out);
    // Without strings both halves are required, so "100px" alone is invalid while "100px / 1fr"
    // gives rows and columns and clears the areas.
    if (parts.size() != 2)
        return false;
    if (!validate_longhand(P::GridTemplateRows, parts[0]) ||
        !validate_longhand(P::GridTemplateColumns, parts[1]))
        return false;
    out.push_back({P::GridTemplateRows, parts[0], false});
    out.push_back({P::GridTemplateColumns, parts[1], false});
    out.push_back({P::GridTemplateAreas, tokens_of("none"), false});
    return true;
}

// [ auto-flow && dense? ]: the keywords of one side of the grid shorthand's auto-flow forms;
// the rest of the side is the implicit track sizes.
bool split_auto_flow(const ComponentValues& side, bool& dense, ComponentValues& tracks) {
    ComponentValues it = items_of(side);
    bool flow = false;
    dense = false;
    std::size_t i = 0;
    // The two keywords may come in either order but only at the start, so at most two items are
    // examined. Both "auto-flow dense 50px" and "dense auto-flow 50px" leave "50px" as the tracks.
    for (; i < it.size() && i < 2; ++i) {
        if (!flow && it[i].is_token(TokenType::Ident) && it[i].token.is_ident("auto-flow"))
            flow = true;
        else if (!dense && it[i].is_token(TokenType::Ident) && it[i].token.is_ident("dense"))
            dense = true;
        else
            break;
    }
    // auto-flow is what marks this form, so dense by itself does not. The outputs are only
    // meaningful after true; dense may already be set when false is returned.
    if (!flow)
        return false;
    tracks = join_spaced(ComponentValues(it.begin() + static_cast<std::ptrdiff_t>(i), it.end()));
    return true;
}

// <grid-template> | <rows> / auto-flow dense? <auto-columns>? | auto-flow dense? <auto-rows>? / <columns>
bool expand_grid(const ComponentValues& v, Parts& out) {
    std::vector<ComponentValues> parts = split_slashes(v);
    // Both auto-flow forms have exactly one slash. If neither side contains auto-flow, the value
    // goes on to the grid-template grammar below.
    if (parts.size() == 2) {
        bool dense = false;
        ComponentValues tracks;
        for (int side = 0; side < 2; ++side) {
            if (!split_auto_flow(parts[static_cast<std::size_t>(side)], dense, tracks))
                continue;
            const ComponentValues& other = parts[static_cast<std::size_t>(1 - side)];
            // The side with auto-flow is the one that grows. On the right the rows are explicit
            // and columns are added as needed; on the left it is the other way round.
            P explicit_id = side == 1 ? P::GridTemplateRows : P::GridTemplateColumns;
            P implicit_id = side == 1 ? P::GridAutoColumns : P::GridAutoRows;
            if (!validate_longhand(explicit_id, other))
                return false;
            // The implicit track sizes are optional. When none are given the value is empty and
            // its part is flagged as initial further down.
            if (!tracks.empty() && !validate_longhand(implicit_id, tracks))
                return false;
            ComponentValues flow =
                tokens_of(std::string(side == 1 ? "column" : "row") + (dense ? " dense" : ""));
            // All six longhands are written here, so nothing remains from an earlier grid
            // declaration. "100px / auto-flow dense 50px" gives rows 100px, columns none, areas
            // none, auto columns 50px, auto rows reset and the flow "column dense".
            out.push_back({explicit_id, other, false});
            out.push_back({explicit_id == P::GridTemplateRows ? P::GridTemplateColumns : P::GridTemplateRows,
                           tokens_of("none"), false});
            out.push_back({P::GridTemplateAreas, tokens_of("none"), false});
            out.push_back({implicit_id, tracks, tracks.empty()});
            out.push_back({implicit_id == P::GridAutoRows ? P::GridAutoColumns : P::GridAutoRows, {}, true});
            out.push_back({P::GridAutoFlow, flow, false});
            return true;
        }
    }
    if (!expand_grid_template(v, out))
        return false;
    // The template forms cannot state the implicit tracks or the flow, so these are reset to keep
    // earlier settings from staying in effect.
    out.push_back({P::GridAutoRows, {}, true});
    out.push_back({P::GridAutoColumns, {}, true});
    out.push_back({P::GridAutoFlow, {}, true});
    return true;
}

bool expand_list_style(const ComponentValues& v, Parts& out) {
    // "none" may fill either the type or the image; a lone none sets both.
    ComponentValues it = items_of(v);
    // none is valid for both the type and the image, so it is counted here and assigned only after
    // the other items have shown which of the two is still free.
    int nones = 0;
    ComponentValues rest;
    for (const auto& c : it) {
        if (c.is_token(TokenType::Ident) && c.token.is_ident("none")) {
            ++nones;
        } else {
            rest.push_back(c);
        }
    }
    if (nones > 2)
        return false;
    Parts parts;
    // The type is tried last because it accepts the widest range of names; position words such as
    // inside must be claimed first. The code below also depends on this order, using parts[1] as
    // the image and parts[2] as the type.
    static constexpr P kIds[] = {P::ListStylePosition, P::ListStyleImage, P::ListStyleType};
    if (!rest.empty() && !any_order(join_spaced(rest), kIds, parts))
        return false;
    if (rest.empty()) {
        for (P id : kIds)
            parts.push_back({id, {}, true});
    }
    bool image_set = !parts[1].initial, type_set = !parts[2].initial;
    // There may be no more nones than free slots among type and image. "none square" leaves one
    // for the image, while "none none square" has one too many and is rejected.
    if (nones > (image_set ? 0 : 1) + (type_set ? 0 : 1))
        return false;
    if (nones > 0) {
        // The type takes the first none and the image a second one. A single none with nothing
        // else sets the type and leaves the image on its reset, and "none url(a.png)" also sets
        // the type because the image is taken.
        if (!type_set) {
            parts[2] = {P::ListStyleType, tokens_of("none"), false};
            --nones;
        }
        if (nones > 0 && !image_set)
            parts[1] = {P::ListStyleImage, tokens_of("none"), false};
    }
    out.insert(out.end(), parts.begin(), parts.end());
    return true;
}

bool expand_text_decoration(const ComponentValues& v, Parts& out) {
    // The line keywords may be several words; colour and style are single items.
    ComponentValues it = items_of(v);
    ComponentValues line;
    std::optional<ComponentValue> color, style;
    for (const auto& c : it) {
        bool line_word =
            c.is_token(TokenType::Ident) &&
            (c.token.is_ident("none") || c.token.is_ident("underline") || c.token.is_ident("overline") ||
             c.token.is_ident("line-through") || c.token.is_ident("blink"));
        // Line words are collected wherever they stand, so "underline red overline" gives the line
        // "underline overline" and the colour red. They are not checked one at a time, as their
        // combination is validated after the loop.
        if (line_word) {
            line.push_back(c);
        } else if (!style && valid_single(P::TextDecorationStyle, c)) {
            style = c;
        } else if (!color && valid_single(P::TextDecorationColor, c)) {
            color = c;
        } else {
            return false;
        }
    }
    if (!line.empty() && !validate_longhand(P::TextDecorationLine, join_spaced(line)))
        return false;
    if (it.empty())
        return false;
    // An omitted line is reset and not kept, so "text-decoration: red" sets a colour but removes
    // an underline from an earlier declaration.
    out.push_back({P::TextDecorationLine, join_spaced(line), line.empty()});
    out.push_back({P::TextDecorationStyle, style ? ComponentValues{*style} : ComponentValues{}, !style});
    out.push_back({P::TextDecorationColor, color ? ComponentValues{*color} : ComponentValues{}, !color});
    return true;
}

// Comma-separated layers whose items go to the first longhand that accepts them; each longhand
// gets the list of its per-layer values (its initial value where a layer leaves it out).
bool expand_layers(const ComponentValues& v, std::span<const P> ids, std::span<const char* const> defaults,
                   Parts& out) {
    // lists[k] grows by one entry per layer for longhand k, which keeps the lists the same length
    // so that entry n in each describes layer n. The spans ids and defaults must have the same
    // length and order.
    std::vector<ComponentValues> lists(ids.size());
    std::vector<ComponentValues> layers = split_commas(v);
    for (std::size_t l = 0; l < layers.size(); ++l) {
        ComponentValues it = items_of(layers[l]);
        if (it.empty())
            return false;
        // The slots start empty again for each layer, so a component may appear once in every
        // layer but not twice in one.
        std::vector<std::optional<ComponentValue>> got(ids.size());
        for (const ComponentValue& c : it) {
            bool placed = false;
            for (std::size_t k = 0; k < ids.size() && !placed; ++k) {
                // The first free longhand in the order of ids takes the item, so that order
                // settles overlaps: two time values go to the duration and then the delay, because
                // the duration is listed first.
                if (!got[k] && valid_single(ids[k], c)) {
                    got[k] = c;
                    placed = true;
                }
            }
            if (!placed)
                return false;
        }
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (l > 0) {
                ComponentValue comma;
                comma.token.type = TokenType::Comma;
                lists[k].push_back(comma);
            }
            if (got[k]) {
                lists[k].push_back(*got[k]);
            } else {
                // Omitted components need a written default, since the initial flag covers a whole
                // longhand and not a single list entry. For "opacity 1s, color" the duration list
                // is "1s,0s" and the property list "opacity,color".
                ComponentValues d = tokens_of(defaults[k]);
                lists[k].insert(lists[k].end(), d.begin(), d.end());
            }
        }
    }
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // Items were only checked one by one, so the joined list is validated again to apply rules
        // that concern the list as a whole.
        if (!validate_longhand(ids[k], lists[k]))
            return false;
        out.push_back({ids[k], lists[k], false});
    }
    return true;
}

bool expand_transition(const ComponentValues& v, Parts& out) {
    // Duration before delay: the first time found fills the duration.
    static constexpr P kIds[] = {P::TransitionDuration, P::TransitionDelay, P::TransitionTimingFunction,
                                 P::TransitionBehavior, P::TransitionProperty};
    // These defaults match kIds by position. The property comes last in that list because it
    // accepts almost any name and would otherwise take words such as ease. "opacity 1s 2s ease"
    // gives duration 1s, delay 2s, timing ease and property opacity.
    static constexpr const char* kDefaults[] = {"0s", "0s", "ease", "normal", "all"};
    return expand_layers(v, kIds, kDefaults, out);
}

bool expand_animation(const ComponentValues& v, Parts& out) {
    // The name comes last so that keywords of the other longhands win.
    static constexpr P kIds[] = {
        P::AnimationDuration,  P::AnimationDelay,    P::AnimationTimingFunction, P::AnimationIterationCount,
        P::AnimationDirection, P::AnimationFillMode, P::AnimationPlayState,      P::AnimationName};
    // Matched to kIds by position, ending with the name. "spin 2s infinite" gives duration 2s,
    // iteration count infinite and name spin, with these defaults for the rest.
    static constexpr const char* kDefaults[] = {"0s", "0s", "ease", "1", "normal", "none", "running", "none"};
    return expand_layers(v, kIds, kDefaults, out);
}

// Each entry holds the shorthand name, the longhands it covers and its expander. The longhand list
// must name the same properties that the expander appends on success, because shorthand_longhands
// answers from the list without running the expander. The order may differ, as it does for grid.
// Flow-relative names map to physical sides, so "margin-inline-start" and margin-left write the
// same longhand.
const Shorthand kShorthands[] = {
    {"margin", {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft}, expand_margin},
    {"padding", {P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft}, expand_padding},
    {"inset", {P::Top, P::Right, P::Bottom, P::Left}, expand_inset},
    {"border-width",
     {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth},
     expand_border_width},
    {"border-style",
     {P::BorderTopStyle, P::BorderRightStyle, P::BorderBottomStyle, P::BorderLeftStyle},
     expand_border_style},
    {"border-color",
     {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor},
     expand_border_color},
    {"border-top",
     {P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor},
     expand_border_side<P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor>},
    {"border-right",
     {P::BorderRightWidth, P::BorderRightStyle, P::BorderRightColor},
     expand_border_side<P::BorderRightWidth, P::BorderRightStyle, P::BorderRightColor>},
    {"border-bottom",
     {P::BorderBottomWidth, P::BorderBottomStyle, P::BorderBottomColor},
     expand_border_side<P::BorderBottomWidth, P::BorderBottomStyle, P::BorderBottomColor>},
    {"border-left",
     {P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor},
     expand_border_side<P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor>},
    {"border",
     {P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor, P::BorderRightWidth, P::BorderRightStyle,
      P::BorderRightColor, P::BorderBottomWidth, P::BorderBottomStyle, P::BorderBottomColor,
      P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor},
     expand_border},
    {"border-radius",
     {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius, P::BorderBottomLeftRadius},
     expand_border_radius},
    {"margin-block", {P::MarginTop, P::MarginBottom}, expand_two_sides<P::MarginTop, P::MarginBottom>},
    {"margin-inline", {P::MarginLeft, P::MarginRight}, expand_two_sides<P::MarginLeft, P::MarginRight>},
    {"margin-block-start", {P::MarginTop}, expand_one_side<P::MarginTop>},
    {"margin-block-end", {P::MarginBottom}, expand_one_side<P::MarginBottom>},
    {"margin-inline-start", {P::MarginLeft}, expand_one_side<P::MarginLeft>},
    {"margin-inline-end", {P::MarginRight}, expand_one_side<P::MarginRight>},
    {"padding-block", {P::PaddingTop, P::PaddingBottom}, expand_two_sides<P::PaddingTop, P::PaddingBottom>},
    {"padding-inline", {P::PaddingLeft, P::PaddingRight}, expand_two_sides<P::PaddingLeft, P::PaddingRight>},
    {"padding-block-start", {P::PaddingTop}, expand_one_side<P::PaddingTop>},
    {"padding-block-end", {P::PaddingBottom}, expand_one_side<P::PaddingBottom>},
    {"padding-inline-start", {P::PaddingLeft}, expand_one_side<P::PaddingLeft>},
    {"padding-inline-end", {P::PaddingRight}, expand_one_side<P::PaddingRight>},
    {"inset-block", {P::Top, P::Bottom}, expand_two_sides<P::Top, P::Bottom>},
    {"inset-inline", {P::Left, P::Right}, expand_two_sides<P::Left, P::Right>},
    {"inset-block-start", {P::Top}, expand_one_side<P::Top>},
    {"inset-block-end", {P::Bottom}, expand_one_side<P::Bottom>},
    {"inset-inline-start", {P::Left}, expand_one_side<P::Left>},
    {"inset-inline-end", {P::Right}, expand_one_side<P::Right>},
    {"border-block-width",
     {P::BorderTopWidth, P::BorderBottomWidth},
     expand_two_sides<P::BorderTopWidth, P::BorderBottomWidth>},
    {"border-block-style",
     {P::BorderTopStyle, P::BorderBottomStyle},
     expand_two_sides<P::BorderTopStyle, P::BorderBottomStyle>},
    {"border-block-color",
     {P::BorderTopColor, P::BorderBottomColor},
     expand_two_sides<P::BorderTopColor, P::BorderBottomColor>},
    {"border-inline-width",
     {P::BorderLeftWidth, P::BorderRightWidth},
     expand_two_sides<P::BorderLeftWidth, P::BorderRightWidth>},
    {"border-inline-style",
     {P::BorderLeftStyle, P::BorderRightStyle},
     expand_two_sides<P::BorderLeftStyle, P::BorderRightStyle>},
    {"border-inline-color",
     {P::BorderLeftColor, P::BorderRightColor},
     expand_two_sides<P::BorderLeftColor, P::BorderRightColor>},
    {"border-block-start",
     {P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor},
     expand_border_side<P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor>},
    {"border-block-end",
     {P::BorderBottomWidth, P::BorderBottomStyle, P::BorderBottomColor},
     expand_border_side<P::BorderBottomWidth, P::BorderBottomStyle, P::BorderBottomColor>},
    {"border-inline-start",
     {P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor},
     expand_border_side<P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor>},
    {"border-inline-end",
     {P::BorderRightWidth, P::BorderRightStyle, P::BorderRightColor},
     expand_border_side<P::BorderRightWidth, P::BorderRightStyle, P::BorderRightColor>},
    {"border-block",
     {P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor, P::BorderBottomWidth, P::BorderBottomStyle,
      P::BorderBottomColor},
     expand_border_pair<P::BorderTopWidth, P::BorderTopStyle, P::BorderTopColor, P::BorderBottomWidth,
                        P::BorderBottomStyle, P::BorderBottomColor>},
    {"border-inline",
     {P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor, P::BorderRightWidth, P::BorderRightStyle,
      P::BorderRightColor},
     expand_border_pair<P::BorderLeftWidth, P::BorderLeftStyle, P::BorderLeftColor, P::BorderRightWidth,
                        P::BorderRightStyle, P::BorderRightColor>},
    {"outline", {P::OutlineWidth, P::OutlineStyle, P::OutlineColor}, expand_outline},
    {"overflow", {P::OverflowX, P::OverflowY}, expand_overflow},
    {"gap", {P::RowGap, P::ColumnGap}, expand_gap},
    {"grid-gap", {P::RowGap, P::ColumnGap}, expand_gap},
    {"place-items", {P::AlignItems, P::JustifyItems}, expand_place<P::AlignItems, P::JustifyItems>},
    {"place-content", {P::AlignContent, P::JustifyContent}, expand_place<P::AlignContent, P::JustifyContent>},
    {"place-self", {P::AlignSelf, P::JustifySelf}, expand_place<P::AlignSelf, P::JustifySelf>},
    {"flex", {P::FlexGrow, P::FlexShrink, P::FlexBasis}, expand_flex},
    {"flex-flow", {P::FlexDirection, P::FlexWrap}, expand_flex_flow},
    {"white-space", {P::WhiteSpaceCollapse, P::TextWrapMode}, expand_white_space},
    {"background",
     {P::BackgroundColor, P::BackgroundImage, P::BackgroundPositionX, P::BackgroundPositionY,
      P::BackgroundSize, P::BackgroundRepeat, P::BackgroundOrigin, P::BackgroundClip},
     expand_background},
    {"background-position", {P::BackgroundPositionX, P::BackgroundPositionY}, expand_background_position},
    {"transition",
     {P::TransitionDuration, P::TransitionDelay, P::TransitionTimingFunction, P::TransitionBehavior,
      P::TransitionProperty},
     expand_transition},
    {"animation",
     {P::AnimationDuration, P::AnimationDelay, P::AnimationTimingFunction, P::AnimationIterationCount,
      P::AnimationDirection, P::AnimationFillMode, P::AnimationPlayState, P::AnimationName},
     expand_animation},
    {"list-style", {P::ListStylePosition, P::ListStyleImage, P::ListStyleType}, expand_list_style},
    {"text-decoration",
     {P::TextDecorationLine, P::TextDecorationStyle, P::TextDecorationColor},
     expand_text_decoration},
    {"grid-row", {P::GridRowStart, P::GridRowEnd}, expand_grid_row},
    {"grid-column", {P::GridColumnStart, P::GridColumnEnd}, expand_grid_column},
    {"grid-area", {P::GridRowStart, P::GridColumnStart, P::GridRowEnd, P::GridColumnEnd}, expand_grid_area},
    {"grid-template",
     {P::GridTemplateRows, P::GridTemplateColumns, P::GridTemplateAreas},
     expand_grid_template},
    {"grid",
     {P::GridTemplateRows, P::GridTemplateColumns, P::GridTemplateAreas, P::GridAutoRows, P::GridAutoColumns,
      P::GridAutoFlow},
     expand_grid},
    {"font",
     {P::FontStyle, P::FontWeight, P::FontStretch, P::FontSize, P::LineHeight, P::FontFamily,
      P::FontVariantCaps, P::FontVariationSettings, P::FontLanguageOverride, P::FontOpticalSizing},
     expand_font},
    {"font-synthesis",
     {P::FontSynthesisWeight, P::FontSynthesisStyle, P::FontSynthesisSmallCaps, P::FontSynthesisPosition},
     expand_font_synthesis},
    {"columns", {P::ColumnWidth, P::ColumnCount}, expand_columns},
};

}  // namespace

// Scans the table from the start and compares names without regard to ASCII case, so "Margin"
// finds margin. Returns nullptr for names that are not in the table, including plain longhands.
// The result points into a static table, so the caller must not free it.
const Shorthand* find_shorthand(std::string_view name) {
    for (const auto& s : kShorthands) {
        if (ascii_iequals(s.name, name))
            return &s;
    }
    return nullptr;
}

}  // namespace css_engine::props

namespace css_engine {

std::span<const PropertyId> shorthand_longhands(std::string_view name) {
    const props::Shorthand* s = props::find_shorthand(name);
    // An unknown name gives an empty span, so callers can loop over the result without a separate
    // check. Being a longhand and being unknown look the same here.
    if (!s)
        return {};
    return s->longhands;
}

}  // namespace css_engine

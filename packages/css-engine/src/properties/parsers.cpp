/*
 * Turns parsed CSS component values into computed style values. Each reader here takes tokens from
 * the front of a shared ValueReader and returns an empty optional when the grammar does not match.
 * Small readers such as lp and color step forward only on success, so larger ones can try
 * alternatives in turn. Relative lengths are resolved through the ComputeContext along the way.
 * Some compound readers, among them alignment and box_shadows, can fail after taking tokens, so a
 * caller must not carry on from the reader's position after a failure.
 */
#include "properties/parsers.hpp"

#include <cmath>

#include "keywords.hpp"

namespace css_engine::props {

// Peeks first and steps past the value only once it is accepted, so a failed call leaves the
// reader where it was. Optional parts elsewhere, such as the blur in box_shadows, depend on that.
std::optional<LengthPct> lp(ValueReader& r, ComputeContext& c, bool non_negative) {
    if (r.at_end())
        return std::nullopt;
    auto spec = parse_length_percentage(r.peek());
    if (!spec)
        return std::nullopt;
    // Only a plain negative length or percentage is refused here. Other kinds, such as calc(),
    // have no sign to test yet and go on to the compute step.
    if (non_negative) {
        if ((spec->kind == LengthPercentage::Kind::Length && spec->length.value < 0) ||
            (spec->kind == LengthPercentage::Kind::Percent && spec->percent < 0)) {
            return std::nullopt;
        }
    }
    r.next();
    // The clamp mode carries the non-negative rule into the computation, for values whose sign
    // could not be judged from the source.
    return compute_length_percentage(*spec, c.lengths,
                                     non_negative ? ClampMode::NonNegative : ClampMode::All);
}

// Lets lp do the parsing, then refuses a result that depends on a percentage. By then lp has moved
// on, so the saved position is restored to keep the rule that failure takes nothing.
std::optional<LengthPct> length_only(ValueReader& r, ComputeContext& c, bool non_negative) {
    std::size_t start = r.position();
    auto v = lp(r, c, non_negative);
    if (v && v->has_percent) {
        r.rewind(start);
        return std::nullopt;
    }
    return v;
}

// A negative number is refused before the reader moves, so it stays available to the caller.
std::optional<float> number(ValueReader& r, bool non_negative) {
    if (r.at_end())
        return std::nullopt;
    auto n = parse_number(r.peek());
    if (!n || (non_negative && *n < 0))
        return std::nullopt;
    r.next();
    return n;
}

// Tries keywords first, then fit-content(), then a plain value. The two flags decide whether auto
// and none are legal for the calling property; negative sizes are refused in both length forms.
std::optional<Size> size(ValueReader& r, ComputeContext& c, bool allow_none, bool allow_auto) {
    if (allow_auto && r.take_ident("auto"))
        return Size::auto_();
    if (allow_none && r.take_ident("none"))
        return Size::none();
    if (auto k = r.keyword<Size::Kind>(keywords::kSizeKeyword))
        return Size{*k, {}};
    // The argument gets its own reader over the function's children. The outer reader moves past
    // the whole function only after the argument is accepted, so a bad argument leaves it in
    // place.
    if (!r.at_end() && r.peek().is_function("fit-content")) {
        ValueReader inner(r.peek().children);
        auto v = lp(inner, c, true);
        // Leftover tokens inside the parentheses make the function invalid, so fit-content(10px
        // 20px) fails.
        if (!v || !inner.at_end())
            return std::nullopt;
        r.next();
        return Size{Size::Kind::FitContentFunction, *v};
    }
    auto v = lp(r, c, true);
    if (!v)
        return std::nullopt;
    return Size::length(*v);
}

std::optional<LengthPctAuto> lp_auto(ValueReader& r, ComputeContext& c) {
    if (r.take_ident("auto"))
        return LengthPctAuto::auto_();
    auto v = lp(r, c);
    if (!v)
        return std::nullopt;
    return LengthPctAuto::length(*v);
}

// A default-constructed result stands for normal; the false below marks a real length or
// percentage instead.
std::optional<LengthPctNormal> lp_normal(ValueReader& r, ComputeContext& c, bool non_negative) {
    if (r.take_ident("normal"))
        return LengthPctNormal{};
    auto v = lp(r, c, non_negative);
    if (!v)
        return std::nullopt;
    return LengthPctNormal{false, *v};
}

std::optional<Color> color(ValueReader& r) {
    if (r.at_end())
        return std::nullopt;
    auto col = parse_color(r.peek());
    if (!col)
        return std::nullopt;
    r.next();
    return col;
}

// The keywords compute to fixed pixel widths of 1, 3 and 5. Other input must be a non-negative
// length without a percentage, which is why px alone can be returned.
std::optional<float> line_width(ValueReader& r, ComputeContext& c) {
    if (r.take_ident("thin"))
        return 1.0f;
    if (r.take_ident("medium"))
        return 3.0f;
    if (r.take_ident("thick"))
        return 5.0f;
    auto v = length_only(r, c, true);
    if (!v)
        return std::nullopt;
    return v->px;
}

std::optional<BorderStyle> border_style(ValueReader& r) {
    return r.keyword<BorderStyle>(keywords::kBorderStyle);
}

// Reads horizontal, then vertical. A single value serves both axes: "10px" gives 10px twice, while
// "10px 20%" gives 10px across and 20% down.
std::optional<CornerRadius> corner_radius(ValueReader& r, ComputeContext& c) {
    auto h = lp(r, c, true);
    if (!h)
        return std::nullopt;
    CornerRadius out{*h, *h};
    // Anything left must be a valid second radius, so the reader has to hold one corner's values
    // and nothing else.
    if (!r.at_end()) {
        auto v = lp(r, c, true);
        if (!v)
            return std::nullopt;
        out.vertical = *v;
    }
    return out;
}

// Tries the multi-keyword form first, then rewinds and looks for a single keyword in the table.
std::optional<Display> display(ValueReader& r) {
    using O = DisplayOutside;
    using I = DisplayInside;
    struct Single {
        std::string_view name;
        Display d;
    };
    // Several names share one result: flex and -webkit-box are both a block-level flex container,
    // so later code cannot tell them apart.
    static const Single kSingle[] = {
        {"none", Display::none()},
        {"contents", {O::None, I::Contents, false}},
        {"block", {O::Block, I::Flow, false}},
        {"inline", {O::Inline, I::Flow, false}},
        {"inline-block", {O::Inline, I::FlowRoot, false}},
        {"flow-root", {O::Block, I::FlowRoot, false}},
        {"flex", {O::Block, I::Flex, false}},
        {"inline-flex", {O::Inline, I::Flex, false}},
        {"-webkit-box", {O::Block, I::Flex, false}},
        {"-webkit-inline-box", {O::Inline, I::Flex, false}},
        {"grid", {O::Block, I::Grid, false}},
        {"inline-grid", {O::Inline, I::Grid, false}},
        {"table", {O::Block, I::Table, false}},
        {"inline-table", {O::Inline, I::Table, false}},
        {"table-row-group", {O::TableInternal, I::TableRowGroup, false}},
        {"table-header-group", {O::TableInternal, I::TableHeaderGroup, false}},
        {"table-footer-group", {O::TableInternal, I::TableFooterGroup, false}},
        {"table-row", {O::TableInternal, I::TableRow, false}},
        {"table-cell", {O::TableInternal, I::TableCell, false}},
        {"table-column-group", {O::TableInternal, I::TableColumnGroup, false}},
        {"table-column", {O::TableInternal, I::TableColumn, false}},
        {"table-caption", {O::TableInternal, I::TableCaption, false}},
        {"list-item", {O::Block, I::Flow, true}},
        {"ruby", {O::Inline, I::Flow, false}},
    };
    // Multi-keyword form: [block | inline]? [flow | flow-root | flex | grid | table]? list-item?
    std::optional<O> outside;
    std::optional<I> inside;
    bool list_item = false;
    int words = 0;
    std::size_t start = r.position();
    for (;;) {
        if (r.at_end() || !r.peek().is_token(TokenType::Ident))
            break;
        // Each of the three parts can be filled once, in any order. A repeat matches no branch and
        // ends the loop, so "block block" stops after one word.
        if (!outside && (r.peek_ident("block") || r.peek_ident("inline"))) {
            outside = r.peek_ident("block") ? O::Block : O::Inline;
        } else if (!inside && r.peek_ident("flow")) {
            inside = I::Flow;
        } else if (!inside && r.peek_ident("flow-root")) {
            inside = I::FlowRoot;
        } else if (!inside && r.peek_ident("flex")) {
            inside = I::Flex;
        } else if (!inside && r.peek_ident("grid")) {
            inside = I::Grid;
        } else if (!inside && r.peek_ident("table")) {
            inside = I::Table;
        } else if (!list_item && r.peek_ident("list-item")) {
            list_item = true;
        } else {
            break;
        }
        r.next();
        ++words;
    }
    // Needs at least two words and nothing after them; lone keywords are left to the table.
    // "inline flow-root list-item" gives Inline, FlowRoot and true, and a missing part falls back
    // to Block or Flow.
    if (words >= 2 && r.at_end()) {
        // A list item may only combine with flow or flow-root, so "list-item flex" is invalid.
        if (list_item && inside && *inside != I::Flow && *inside != I::FlowRoot)
            return std::nullopt;
        return Display{outside.value_or(O::Block), inside.value_or(I::Flow), list_item};
    }
    // The loop may have taken words, so the table lookup has to begin again from the start. Tokens
    // after a match are left for the caller.
    r.rewind(start);
    for (const auto& s : kSingle) {
        if (r.take_ident(s.name))
            return s.d;
    }
    return std::nullopt;
}

// With content set, the space-* distribution keywords are accepted; without it, anchor-center,
// self-start and self-end are. The other flags admit auto, left/right and the legacy forms. A
// failure after first, last, safe or unsafe leaves that word taken.
std::optional<Alignment> alignment(ValueReader& r, bool content, bool allow_auto, bool allow_left_right,
                                   bool allow_legacy) {
    using K = AlignKeyword;
    if (allow_auto && r.take_ident("auto"))
        return Alignment{K::Auto, OverflowPosition::None};
    if (r.take_ident("normal"))
        return Alignment{K::Normal, OverflowPosition::None};
    if (r.take_ident("baseline"))
        return Alignment{K::Baseline, OverflowPosition::None};
    // "first baseline" is the same as plain baseline, while "last baseline" has its own keyword.
    // Neither first nor last is valid alone.
    if (r.take_ident("first")) {
        if (!r.take_ident("baseline"))
            return std::nullopt;
        return Alignment{K::Baseline, OverflowPosition::None};
    }
    if (r.take_ident("last")) {
        if (!r.take_ident("baseline"))
            return std::nullopt;
        return Alignment{K::LastBaseline, OverflowPosition::None};
    }
    // Handles legacy written first, alone or with a side. The reverse order, "left legacy", is
    // handled after the position is read.
    if (allow_legacy && r.take_ident("legacy")) {
        if (r.take_ident("left"))
            return Alignment{K::LegacyLeft, OverflowPosition::None};
        if (r.take_ident("right"))
            return Alignment{K::LegacyRight, OverflowPosition::None};
        if (r.take_ident("center"))
            return Alignment{K::LegacyCenter, OverflowPosition::None};
        return Alignment{K::Legacy, OverflowPosition::None};
    }
    if (content) {
        if (auto d = r.keyword<K>({{"space-between", K::SpaceBetween},
                                   {"space-around", K::SpaceAround},
                                   {"space-evenly", K::SpaceEvenly},
                                   {"stretch", K::Stretch}})) {
            return Alignment{*d, OverflowPosition::None};
        }
    } else if (r.take_ident("stretch")) {
        return Alignment{K::Stretch, OverflowPosition::None};
    }
    if (!content && r.take_ident("anchor-center"))
        return Alignment{K::AnchorCenter, OverflowPosition::None};
    // The overflow word is read only after the keywords above have been ruled out, so it can
    // qualify a position but not stretch or baseline: "safe stretch" fails.
    OverflowPosition ov = OverflowPosition::None;
    if (r.take_ident("safe"))
        ov = OverflowPosition::Safe;
    else if (r.take_ident("unsafe"))
        ov = OverflowPosition::Unsafe;
    std::optional<K> pos = r.keyword<K>({{"center", K::Center},
                                         {"start", K::Start},
                                         {"end", K::End},
                                         {"flex-start", K::FlexStart},
                                         {"flex-end", K::FlexEnd}});
    if (!pos && !content)
        pos = r.keyword<K>({{"self-start", K::SelfStart}, {"self-end", K::SelfEnd}});
    if (!pos && allow_left_right)
        pos = r.keyword<K>({{"left", K::Left}, {"right", K::Right}});
    if (!pos)
        return std::nullopt;
    // legacy cannot be combined with safe or unsafe. After "safe center" a following legacy is not
    // taken and remains in the reader.
    if (allow_legacy && (*pos == K::Left || *pos == K::Right || *pos == K::Center) &&
        ov == OverflowPosition::None && r.take_ident("legacy")) {
        return Alignment{*pos == K::Left    ? K::LegacyLeft
                         : *pos == K::Right ? K::LegacyRight
                                            : K::LegacyCenter,
                         OverflowPosition::None};
    }
    return Alignment{*pos, ov};
}

// An unquoted address arrives as one Url token, a quoted one as a function holding a String token,
// so both shapes are handled. The reader moves only on success.
std::optional<std::string> url(ValueReader& r) {
    if (r.at_end())
        return std::nullopt;
    const ComponentValue& v = r.peek();
    if (v.is_token(TokenType::Url)) {
        std::string u = v.token.value;
        r.next();
        return u;
    }
    if (v.is_function("url") || v.is_function("src")) {
        ComponentValues args = trim_whitespace(v.children);
        // Exactly one string is accepted once outer whitespace is trimmed; an empty argument or
        // extra modifiers after the string are refused.
        if (args.size() != 1 || !args[0].is_token(TokenType::String))
            return std::nullopt;
        std::string u = args[0].token.value;
        r.next();
        return u;
    }
    return std::nullopt;
}

namespace {

// "left", "center", "right", "top", "bottom" as fractions along an axis; 'x' or 'y' or 'c'.
struct PosKeyword {
    char axis;  // 'x', 'y', or 'c' (center: either)
    // 0 is the left or top edge and 1 the right or bottom. position() also uses it to tell which
    // edge an offset is measured from.
    float fraction;
};

std::optional<PosKeyword> pos_keyword(ValueReader& r) {
    if (r.take_ident("left"))
        return PosKeyword{'x', 0};
    if (r.take_ident("right"))
        return PosKeyword{'x', 1};
    if (r.take_ident("top"))
        return PosKeyword{'y', 0};
    if (r.take_ident("bottom"))
        return PosKeyword{'y', 1};
    if (r.take_ident("center"))
        return PosKeyword{'c', 0.5f};
    return std::nullopt;
}

// An offset from the far edge: calc(100% - offset).
LengthPct from_far_edge(const LengthPct& off) {
    // A calc() offset cannot be folded into px and fraction, so a new tree, 100% plus the negated
    // offset, is built around a copy of it. Percent nodes count to 100, whereas fraction counts to
    // 1.
    if (off.calc) {
        CalcNode sum;
        sum.kind = CalcNode::Kind::Sum;
        CalcNode hundred;
        hundred.kind = CalcNode::Kind::Percent;
        hundred.value = 100;
        CalcNode neg;
        neg.kind = CalcNode::Kind::Negate;
        neg.args.push_back(*off.calc);
        sum.args.push_back(hundred);
        sum.args.push_back(neg);
        LengthPct out;
        out.has_percent = true;
        out.calc = std::make_shared<const CalcNode>(std::move(sum));
        return out;
    }
    LengthPct out;
    // 100% - (px + fraction) becomes -px and 1 - fraction: 10px from the right gives px -10 with
    // fraction 1, and 20% gives fraction 0.8.
    out.px = -off.px;
    out.fraction = 1 - (off.has_percent ? off.fraction : 0);
    // Set even for a pure pixel offset, because the result now depends on the size of the box.
    out.has_percent = true;
    return out;
}

}  // namespace

// Returns the pair as x, then y. Items are collected first and interpreted by their count, and
// rejected input rewinds to the start. max_items lets a caller stop early and leave later tokens
// unread.
std::optional<std::pair<LengthPct, LengthPct>> position(ValueReader& r, ComputeContext& c,
                                                        std::size_t max_items) {
    // Collect up to four items: keywords or length-percentages.
    struct Item {
        std::optional<PosKeyword> kw;
        std::optional<LengthPct> len;
    };
    std::vector<Item> items;
    std::size_t start = r.position();
    while (items.size() < max_items && !r.at_end()) {
        if (auto k = pos_keyword(r)) {
            items.push_back({k, std::nullopt});
        } else if (auto l = lp(r, c)) {
            items.push_back({std::nullopt, l});
        } else {
            break;
        }
    }
    auto frac = [](float f) { return LengthPct::from_fraction(f); };
    // The axis not given is centred: "top" yields 50% and 0, and "30px" yields 30px and 50%.
    if (items.size() == 1) {
        if (items[0].len)
            return std::make_pair(*items[0].len, frac(0.5f));
        const auto& k = *items[0].kw;
        if (k.axis == 'y')
            return std::make_pair(frac(0.5f), frac(k.fraction));
        return std::make_pair(frac(k.fraction), frac(0.5f));
    }
    if (items.size() == 2) {
        const Item& a = items[0];
        const Item& b = items[1];
        // Two keywords may come in either order; with a length the first is x.
        if (a.kw && b.kw) {
            char ax = a.kw->axis, bx = b.kw->axis;
            // "left right" names one axis twice and is refused; "center center" is fine because
            // center fits either axis.
            if (ax == bx && ax != 'c') {
                r.rewind(start);
                return std::nullopt;
            }
            // Swaps the pair when the first word is vertical or the second horizontal. "center
            // left" becomes x 0, y 0.5.
            if (ax == 'y' || bx == 'x')
                return std::make_pair(frac(b.kw->fraction), frac(a.kw->fraction));
            return std::make_pair(frac(a.kw->fraction), frac(b.kw->fraction));
        }
        // With a length present the order is fixed, so "top 10px" is refused here and "10px left"
        // just below.
        if (a.kw && a.kw->axis == 'y') {
            r.rewind(start);
            return std::nullopt;
        }
        if (b.kw && b.kw->axis == 'x') {
            r.rewind(start);
            return std::nullopt;
        }
        LengthPct x = a.kw ? frac(a.kw->fraction) : *a.len;
        LengthPct y = b.kw ? frac(b.kw->fraction) : *b.len;
        return std::make_pair(x, y);
    }
    if (items.size() == 4) {
        // keyword [offset] keyword [offset]
        std::optional<LengthPct> x, y;
        std::size_t i = 0;
        // Each pass takes a keyword and, if one follows, its offset. "right 10px bottom 20%" gives
        // x as 100% - 10px and y as 80%; the sides may also come vertical first.
        for (int side = 0; side < 2; ++side) {
            if (i >= items.size() || !items[i].kw) {
                r.rewind(start);
                return std::nullopt;
            }
            PosKeyword k = *items[i].kw;
            ++i;
            std::optional<LengthPct> off;
            if (i < items.size() && items[i].len) {
                off = items[i].len;
                ++i;
            }
            char axis = k.axis;
            if (axis == 'c') {
                if (off) {
                    r.rewind(start);
                    return std::nullopt;
                }
                axis = x ? 'y' : 'x';
            }
            // An offset from the left or top edge is used as it is; one from the right or bottom
            // has to be turned round.
            LengthPct v = !off ? frac(k.fraction) : (k.fraction == 0 ? *off : from_far_edge(*off));
            auto& slot = axis == 'x' ? x : y;
            // A filled slot means both keywords name the same axis, as in "left 10px right 5px".
            if (slot) {
                r.rewind(start);
                return std::nullopt;
            }
            slot = v;
        }
        // All four items must have been used. "left top 10px 5px" stops after three, since top
        // takes only one offset.
        if (i != items.size() || !x || !y) {
            r.rewind(start);
            return std::nullopt;
        }
        return std::make_pair(*x, *y);
    }
    // Reached when no item or three items were read.
    r.rewind(start);
    return std::nullopt;
}

// Reads a comma-separated list, or none, which gives an empty list. One bad shadow makes the whole
// value invalid.
std::optional<std::vector<BoxShadow>> box_shadows(ValueReader& r, ComputeContext& c) {
    std::vector<BoxShadow> out;
    if (r.take_ident("none"))
        return out;
    for (;;) {
        BoxShadow s;
        bool have_lengths = false, have_color = false;
        // A shadow has at most three parts: inset, a colour and a run of lengths, each allowed
        // once and in any order. For "inset 1px 2px 3px red" the passes take inset, then the three
        // lengths, then red.
        for (int k = 0; k < 3 && !r.at_end() && !r.peek().is_token(TokenType::Comma); ++k) {
            if (!s.inset && r.take_ident("inset")) {
                s.inset = true;
                continue;
            }
            if (!have_color) {
                if (auto col = color(r)) {
                    s.color = *col;
                    have_color = true;
                    continue;
                }
            }
            if (!have_lengths) {
                auto x = length_only(r, c);
                if (!x)
                    return std::nullopt;
                auto y = length_only(r, c);
                if (!y)
                    return std::nullopt;
                s.offset_x = x->px;
                s.offset_y = y->px;
                // Blur and spread are optional, and spread is tried only after a blur. A failed
                // try takes nothing, so a colour here is left for the next pass. In "2px 2px -1px"
                // the negative blur is not taken and then fails as an unknown part.
                if (auto b = length_only(r, c, true)) {
                    s.blur = b->px;
                    if (auto sp = length_only(r, c))
                        s.spread = sp->px;
                }
                have_lengths = true;
                continue;
            }
            return std::nullopt;
        }
        // The offsets are required, so a colour alone fails, and so does a trailing comma, which
        // starts a shadow with no parts.
        if (!have_lengths)
            return std::nullopt;
        out.push_back(s);
        if (r.at_end())
            return out;
        // Anything but a comma here, such as a fourth part, invalidates the list.
        if (!r.take_comma())
            return std::nullopt;
    }
}

}  // namespace css_engine::props

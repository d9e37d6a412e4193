/*
 * Turns the blocks matched for one element into its computed style. pick_winners first chooses a
 * declaration per property; custom properties are resolved next, because the longhands' var()
 * references read the finished map. The longhands are then applied in PropertyId order to a style
 * seeded from the parent or the base, with a shared context whose font-relative lengths are
 * refreshed once the font size is known. Fix-ups that depend on several finished values come last,
 * followed by sharing equal groups with the parent or the initial style.
 */
#include "cascade.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

#include "compute_context.hpp"
#include "properties/longhands.hpp"
#include "properties/shorthands.hpp"

namespace css_engine {
namespace {

// Substituted values larger than this are treated as invalid, so that nested references
// cannot blow up memory.
constexpr std::size_t kMaxSubstitutedValues = 1 << 16;

std::size_t count_values(const ComponentValues& v) {
    std::size_t n = v.size();
    for (const auto& c : v)
        n += count_values(c.children);
    return n;
}

// Appends the input to out with var() calls replaced, and returns false when a reference is
// invalid or the budget runs out. On false, out may already hold part of the result, so it must be
// discarded. Inserted property values are not scanned for further var() calls; they must have been
// resolved beforehand.
bool substitute(const ComponentValues& in, const CustomProperties* props, ComponentValues& out,
                std::size_t& budget) {
    for (const ComponentValue& v : in) {
        if (v.is_function("var")) {
            // var( <custom-property-name> [, <fallback>]? )
            ComponentValues args = trim_whitespace(v.children);
            if (args.empty() || !args[0].is_token(TokenType::Ident) ||
                args[0].token.value.rfind("--", 0) != 0)
                return false;
            const std::string& name = args[0].token.value;
            const ComponentValues* value = nullptr;
            if (props) {
                auto it = props->find(name);
                if (it != props->end())
                    value = &it->second;
            }
            if (value) {
                // The whole nested size is checked before the copy, so an oversized value is not
                // copied at all. From a budget of 65536, two references to a property of 40000
                // values fail at the second, when 25536 remain.
                std::size_t n = count_values(*value);
                if (n > budget)
                    return false;
                budget -= n;
                out.insert(out.end(), value->begin(), value->end());
                continue;
            }
            // The name is undefined, so a comma must follow for the reference to be valid. In
            // var(--x, 1px) k stops at the comma and the fallback is everything behind it, further
            // commas included.
            std::size_t k = 1;
            while (k < args.size() && args[k].is_whitespace())
                ++k;
            if (k >= args.size() || !args[k].is_token(TokenType::Comma))
                return false;
            ComponentValues fallback(args.begin() + static_cast<std::ptrdiff_t>(k + 1), args.end());
            if (!substitute(fallback, props, out, budget))
                return false;
            continue;
        }
        // Values with children are rebuilt around their substituted contents, so a var() deep
        // inside, as in calc(1px + var(--x)), is reached too.
        if (v.kind != ComponentValue::Kind::Token) {
            ComponentValue copy;
            copy.kind = v.kind;
            copy.token = v.token;
            if (!substitute(v.children, props, copy.children, budget))
                return false;
            out.push_back(std::move(copy));
            continue;
        }
        if (budget == 0)
            return false;
        --budget;
        out.push_back(v);
    }
    return true;
}

bool has_var(const ComponentValues& values) {
    for (const auto& v : values) {
        if (v.is_function("var") || has_var(v.children))
            return true;
    }
    return false;
}

// Names of custom properties that a value refers to.
void references(const ComponentValues& values, std::vector<std::string>& out) {
    // Descends into the arguments of var() as well, so a name used just in a fallback counts as a
    // reference and can close a cycle.
    for (const auto& v : values) {
        if (v.is_function("var")) {
            ComponentValues args = trim_whitespace(v.children);
            if (!args.empty() && args[0].is_token(TokenType::Ident))
                out.push_back(args[0].token.value);
        }
        references(v.children, out);
    }
}

// Resolves custom properties that refer to others. Properties in a reference cycle become
// invalid and are dropped, so that references to them fall back.
void resolve_custom_properties(CustomProperties& props) {
    // States of a depth-first walk: Visiting marks a name still on the stack, so meeting it again
    // proves a cycle; Done marks a name whose value is final or erased.
    enum class Mark { None, Visiting, Done };
    std::map<std::string, Mark, std::less<>> marks;
    std::set<std::string, std::less<>> invalid;
    std::vector<std::string> stack;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        Mark& m = marks[name];
        if (m == Mark::Done)
            return;
        if (m == Mark::Visiting) {
            // Unwinds from the top of the stack to the repeated name, which marks the members of
            // the cycle but not the names that led into it. If --c uses --a, and --a and --b use
            // each other, the stack is --c, --a, --b when --a comes up again: --b and --a become
            // invalid, --c does not.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                invalid.insert(*it);
                if (*it == name)
                    break;
            }
            return;
        }
        m = Mark::Visiting;
        stack.push_back(name);
        auto it = props.find(name);
        if (it != props.end() && has_var(it->second)) {
            std::vector<std::string> refs;
            references(it->second, refs);
            // Dependencies are finished first, so that the substitution below copies values that
            // hold no var() any more.
            for (const auto& r : refs) {
                if (props.count(r))
                    visit(r);
            }
        }
        stack.pop_back();
        // Cycle members are erased before the properties that use them are substituted, which is
        // what makes var(--a, red) take its fallback.
        if (invalid.count(name)) {
            props.erase(name);
        } else if (it != props.end() && has_var(it->second)) {
            ComponentValues out;
            std::size_t budget = kMaxSubstitutedValues;
            if (substitute(it->second, &props, out, budget)) {
                it->second = std::move(out);
            } else {
                props.erase(it);
            }
        }
        marks[name] = Mark::Done;
    };
    // visit() erases entries, so the walk runs over a copy of the names and not over the map
    // itself.
    std::vector<std::string> names;
    for (const auto& [k, v] : props)
        names.push_back(k);
    for (const auto& n : names)
        visit(n);
}

// The pointers refer to declarations inside the matched blocks, which must outlive this struct. A
// null longhand means that no declaration of the property survived the cascade.
struct Winners {
    std::array<const PropertyDeclaration*, kLonghandCount> longhand{};
    std::map<std::string_view, const PropertyDeclaration*, std::less<>> custom;
};

Origin origin_of(CascadeLevel level) {
    switch (level) {
        case CascadeLevel::UserAgent:
            return Origin::UserAgent;
        case CascadeLevel::User:
            return Origin::User;
        default:
            return Origin::Author;
    }
}

// Walks the matched blocks from the highest precedence down and keeps the first declaration
// of each property; "revert" skips the rest of its origin, "revert-layer" the rest of its layer.
Winners pick_winners(const std::vector<MatchedBlock>& matched) {
    Winners w;
    std::array<int, kLonghandCount> revert_below{};  // 0: none; else origin index + 1 to skip at and above
    revert_below.fill(0);
    struct LayerRevert {
        bool active = false;
        Origin origin;
        bool important;
        std::uint32_t layer;
    };
    std::array<LayerRevert, kLonghandCount> layer_revert{};
    auto visit = [&](const MatchedBlock& m, bool important) {
        Origin origin = origin_of(m.level);
        for (const PropertyDeclaration& d : m.block->declarations()) {
            if (d.important != important)
                continue;
            if (d.id == PropertyId::Custom) {
                // emplace leaves an existing entry alone, so the first declaration met, which has
                // the highest precedence, stays.
                w.custom.emplace(d.custom_name, &d);
                continue;
            }
            auto i = static_cast<std::size_t>(d.id);
            if (w.longhand[i])
                continue;
            // The comparison rests on the enumerator order user agent, user, author. After a
            // revert in the user origin, user and author declarations are skipped and user-agent
            // ones can still win.
            if (revert_below[i] != 0 && static_cast<int>(origin) + 1 >= revert_below[i])
                continue;
            const LayerRevert& lr = layer_revert[i];
            if (lr.active && lr.origin == origin && lr.important == important && lr.layer == m.layer)
                continue;
            if (d.wide == CssWideKeyword::Revert) {
                revert_below[i] = static_cast<int>(origin) + 1;
                continue;
            }
            if (d.wide == CssWideKeyword::RevertLayer) {
                layer_revert[i] = LayerRevert{true, origin, important, m.layer};
                continue;
            }
            w.longhand[i] = &d;
        }
    };
    // Important declarations: UA, then user, then author (the reverse of the normal origin
    // order). Within an origin, earlier layers win over later ones and over unlayered ones; the
    // style attribute stays on top of the author's.
    auto important_pass = [&](auto in_origin) {
        std::vector<const MatchedBlock*> blocks;
        for (const MatchedBlock& m : matched) {
            if (in_origin(m.level))
                blocks.push_back(&m);
        }
        // Sorts from weakest to strongest, since the loop below walks backwards. A greater layer
        // number sorts first and so loses: of layers 0 and 1, the block in layer 0 is visited
        // first and wins.
        std::stable_sort(blocks.begin(), blocks.end(), [](const MatchedBlock* a, const MatchedBlock* b) {
            bool a_attr = a->level == CascadeLevel::StyleAttribute,
                 b_attr = b->level == CascadeLevel::StyleAttribute;
            if (a_attr != b_attr)
                return !a_attr;
            if (a->layer != b->layer)
                return a->layer > b->layer;
            if (a->specificity != b->specificity)
                return a->specificity < b->specificity;
            return a->order < b->order;
        });
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            visit(**it, true);
    };
    important_pass([](CascadeLevel l) { return l == CascadeLevel::UserAgent; });
    important_pass([](CascadeLevel l) { return l == CascadeLevel::User; });
    important_pass([](CascadeLevel l) { return l >= CascadeLevel::PresentationalHint; });
    // The normal pass relies on matched running from lowest to highest precedence. It comes after
    // the important passes, so a normal declaration can only fill a property they left open.
    for (auto it = matched.rbegin(); it != matched.rend(); ++it)
        visit(*it, false);
    return w;
}

// Copies one longhand from the parent or from the initial style. For unset the choice depends on
// whether the property inherits: color takes the parent's value, margin-top the initial one.
void apply_wide(PropertyId id, CssWideKeyword wide, const ComputedStyle& parent, ComputedStyle& style) {
    const props::Longhand& l = props::longhand(id);
    bool inherit = wide == CssWideKeyword::Inherit ||
                   ((wide == CssWideKeyword::Unset || wide == CssWideKeyword::Revert ||
                     wide == CssWideKeyword::RevertLayer) &&
                    l.inherited);
    l.copy(inherit ? parent : *initial_style(), style);
}

// The longhand's tokens from a value that used var(), or nullopt when it turns out invalid.
std::optional<ComponentValues> resolve_pending(PropertyId id, const PendingSubstitution& p,
                                               const CustomProperties* custom) {
    ComponentValues substituted;
    std::size_t budget = kMaxSubstitutedValues;
    if (!substitute(p.tokens, custom, substituted, budget))
        return std::nullopt;
    // Without a shorthand name, the declaration was written for the longhand itself and its tokens
    // are complete. Otherwise the shorthand can be split only now that var() is gone, and the part
    // for this id is picked out.
    if (p.shorthand.empty())
        return substituted;
    const props::Shorthand* sh = props::find_shorthand(p.shorthand);
    std::vector<props::ShorthandPart> parts;
    if (!sh || !sh->expand(trim_whitespace(substituted), parts))
        return std::nullopt;
    for (auto& part : parts) {
        if (part.id == id) {
            // An empty list tells the caller to use the initial value; nullopt, by contrast, makes
            // the property behave as unset.
            if (part.initial)
                return ComponentValues{};
            return std::move(part.value);
        }
    }
    return std::nullopt;
}

// An inline box keeps its inner type, so inline-flex becomes flex, while a table part such as a
// cell turns into a plain block.
void blockify(Display& d) {
    if (d.outside == DisplayOutside::Inline) {
        d.outside = DisplayOutside::Block;
    } else if (d.outside == DisplayOutside::TableInternal) {
        d = Display::block();
    }
}

template <class G>
void share_with(GroupRef<G>& mine, const GroupRef<G>& other) {
    mine.share_if_equal(other);
}

}  // namespace

ComputedStyleRef cascade_and_compute(const std::vector<MatchedBlock>& matched, const StyleInputs& inputs,
                                     const Device& device, bool is_root, const ComputedStyle* base) {
    const ComputedStyle& parent = inputs.parent ? *inputs.parent : *initial_style();
    Winners w = pick_winners(matched);

    // The base is copied, so the caller's style stays untouched. Without a base, the font, text
    // and ui groups start from the parent and the other groups from their defaults.
    auto style = base ? std::make_shared<ComputedStyle>(*base) : std::make_shared<ComputedStyle>();
    if (!base) {
        style->font = parent.font;
        style->text = parent.text;
        style->ui = parent.ui;
    }
    const std::shared_ptr<const CustomProperties>& start_custom = base ? base->custom : parent.custom;

    // Custom properties inherit, then the winners apply.
    if (!w.custom.empty()) {
        CustomProperties props = start_custom ? *start_custom : CustomProperties{};
        for (const auto& [name, d] : w.custom) {
            switch (d->wide) {
                case CssWideKeyword::None:
                    props[std::string(name)] = d->value;
                    break;
                case CssWideKeyword::Initial:
                    props.erase(std::string(name));
                    break;
                case CssWideKeyword::Inherit:
                case CssWideKeyword::Unset:
                case CssWideKeyword::Revert:
                case CssWideKeyword::RevertLayer: {
                    // Custom properties inherit, so these keywords lead to the parent's value. It
                    // is read from the parent and not from props, which may have started from the
                    // base.
                    const ComponentValues* pv = parent.custom_property(name);
                    if (pv)
                        props[std::string(name)] = *pv;
                    else
                        props.erase(std::string(name));
                    break;
                }
            }
        }
        resolve_custom_properties(props);
        if (!props.empty())
            style->custom = std::make_shared<const CustomProperties>(std::move(props));
        else
            style->custom = nullptr;
    } else {
        style->custom = start_custom;
    }

    ComputeContext ctx{parent, *style, LengthContext{}, nullptr, 16, 13, false};
    if (device.metrics) {
        ctx.default_font_size = device.metrics->default_font_size(FontFamily::Generic::SansSerif);
        ctx.default_monospace_font_size = device.metrics->default_font_size(FontFamily::Generic::Monospace);
    }
    ctx.lengths.viewport_width = device.viewport_width;
    ctx.lengths.viewport_height = device.viewport_height;
    // An em in font-size refers to the parent's size, so this value stands until the loop reaches
    // FontSize.
    ctx.lengths.font_size = parent.font->size;
    const ComputedStyle* root = is_root ? nullptr : inputs.root;
    // A rem in the root's own font-size has no root element to refer to, so the default size is
    // used there.
    ctx.lengths.root_font_size = root ? root->font->size : ctx.default_font_size;

    // Rebuilds the units that depend on the font. The factors are estimates for metrics the device
    // does not give: at 20px, ex is 10px and cap is 14px unless query_metrics returns real values.
    auto update_font_lengths = [&] {
        float fs = style->font->size;
        ctx.lengths.font_size = fs;
        if (is_root)
            ctx.lengths.root_font_size = fs;
        ctx.lengths.x_height = fs * 0.5f;
        ctx.lengths.zero_advance = fs * 0.5f;
        ctx.lengths.cap_height = fs * 0.7f;
        ctx.lengths.ic_advance = fs;
        if (device.metrics) {
            FontMetrics m = device.metrics->query_metrics(*style->font, fs);
            if (m.x_height)
                ctx.lengths.x_height = *m.x_height;
            if (m.zero_advance)
                ctx.lengths.zero_advance = *m.zero_advance;
            if (m.cap_height)
                ctx.lengths.cap_height = *m.cap_height;
            if (m.ic_advance)
                ctx.lengths.ic_advance = *m.ic_advance;
        }
        ctx.lengths.line_height = fs * 1.2f;
        ctx.lengths.root_line_height = root ? root->font->size * 1.2f : fs * 1.2f;
    };

    // The order of PropertyId matters: a longhand with font-relative lengths must come after
    // FontSize, or its em would still be the parent's size.
    for (std::size_t i = 0; i < kLonghandCount; ++i) {
        auto id = static_cast<PropertyId>(i);
        const PropertyDeclaration* d = w.longhand[i];
        if (d) {
            ctx.base_url = d->base_url.get();
            if (d->wide != CssWideKeyword::None) {
                apply_wide(id, d->wide, parent, *style);
            } else if (d->pending) {
                auto tokens = resolve_pending(id, *d->pending, style->custom.get());
                bool ok = false;
                if (tokens && tokens->empty()) {
                    apply_wide(id, CssWideKeyword::Initial, parent, *style);
                    ok = true;
                } else if (tokens) {
                    ValueReader r(*tokens);
                    // The value must be non-empty and used up completely; leftover tokens make it
                    // invalid even when apply() accepted the start. The unset copy below then
                    // overwrites the longhand.
                    ok = !r.at_end() && props::longhand(id).apply(r, ctx) && r.at_end();
                }
                // Invalid at computed-value time: the property behaves as unset.
                if (!ok)
                    apply_wide(id, CssWideKeyword::Unset, parent, *style);
            } else {
                ValueReader r(d->value);
                if (!props::longhand(id).apply(r, ctx) || !r.at_end()) {
                    apply_wide(id, CssWideKeyword::Unset, parent, *style);
                }
            }
        }
        if (id == PropertyId::FontSize)
            update_font_lengths();
        if (id == PropertyId::LineHeight) {
            const LineHeight& lh = style->text->line_height;
            float fs = style->font->size;
            ctx.lengths.line_height = lh.kind == LineHeight::Kind::Length   ? lh.value
                                      : lh.kind == LineHeight::Kind::Number ? lh.value * fs
                                                                            : fs * 1.2f;
            if (is_root)
                ctx.lengths.root_line_height = ctx.lengths.line_height;
        }
    }

    // Values that depend on other values.
    {
        // A side that is not drawn has a computed width of 0, so a 3px border with style none ends
        // at 0. Comparing first avoids calling mut() when nothing changes.
        auto zero_if_none = [](const BorderSide& side) {
            return side.style == BorderStyle::None || side.style == BorderStyle::Hidden ? 0.0f : side.width;
        };
        const BorderGroup& b = *style->border;
        if (zero_if_none(b.top) != b.top.width || zero_if_none(b.right) != b.right.width ||
            zero_if_none(b.bottom) != b.bottom.width || zero_if_none(b.left) != b.left.width) {
            BorderGroup& m = style->border.mut();
            m.top.width = zero_if_none(m.top);
            m.right.width = zero_if_none(m.right);
            m.bottom.width = zero_if_none(m.bottom);
            m.left.width = zero_if_none(m.left);
        }
    }
    // "legacy" justify-items takes a directional legacy value from the parent, else normal.
    if (style->flex->justify_items.keyword == AlignKeyword::Legacy) {
        AlignKeyword inherited = parent.flex->justify_items.keyword;
        bool directional = inherited == AlignKeyword::LegacyLeft || inherited == AlignKeyword::LegacyRight ||
                           inherited == AlignKeyword::LegacyCenter;
        style->flex.mut().justify_items =
            Alignment{directional ? inherited : AlignKeyword::Normal, OverflowPosition::None};
    }
    {
        const BoxGroup& b = *style->box;
        bool out_of_flow = b.position == Position::Absolute || b.position == Position::Fixed;
        const DisplayInside parent_inside = parent.box->display.inside;
        bool parent_is_container =
            inputs.parent && (parent_inside == DisplayInside::Flex || parent_inside == DisplayInside::Grid);
        // Taking a box out of flow cancels its float. This must come before the next test, which
        // reads float_ again through style->box because b may still refer to the older group.
        if (out_of_flow && b.float_ != Float::None)
            style->box.mut().float_ = Float::None;
        if (!b.display.is_none() && !b.display.is_contents() &&
            (is_root || out_of_flow || style->box->float_ != Float::None || parent_is_container)) {
            Display d = b.display;
            blockify(d);
            if (!(d == b.display))
                style->box.mut().display = d;
        }
        if (is_root && b.display.is_contents())
            style->box.mut().display = Display::block();
        // A box that scrolls on one axis cannot leave the other visible (CSS Overflow 3): visible
        // becomes auto there. Browsers keep clip as it was written.
        auto scrolls = [](Overflow o) { return o != Overflow::Visible && o != Overflow::Clip; };
        auto settle = [](Overflow o) { return o == Overflow::Visible ? Overflow::Auto : o; };
        Overflow ox = style->box->overflow_x;
        Overflow oy = style->box->overflow_y;
        // Equal answers need no change. With overflow-x visible and overflow-y scroll, just y
        // scrolls, so x becomes auto.
        if (scrolls(ox) != scrolls(oy)) {
            BoxGroup& m = style->box.mut();
            m.overflow_x = settle(ox);
            m.overflow_y = settle(oy);
        }
    }

    // Keep records shared where nothing changed.
    share_with(style->font, parent.font);
    share_with(style->text, parent.text);
    share_with(style->ui, parent.ui);
    // The remaining groups are compared with the initial style and the three above with the
    // parent, as those are the values each kind starts from without a base.
    const ComputedStyle& init = *initial_style();
    share_with(style->box, init.box);
    share_with(style->margin, init.margin);
    share_with(style->padding, init.padding);
    share_with(style->border, init.border);
    share_with(style->outline, init.outline);
    share_with(style->background, init.background);
    share_with(style->flex, init.flex);
    share_with(style->effects, init.effects);
    share_with(style->content, init.content);
    share_with(style->grid, init.grid);
    share_with(style->misc, init.misc);
    share_with(style->animation, init.animation);
    return style;
}

}  // namespace css_engine

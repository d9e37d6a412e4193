/*
 * Turns parsed name and value pairs into longhand declarations and keeps them in blocks with one
 * winner per property. Each declaration goes through expand, which stores a custom property as
 * tokens, checks a longhand, or splits a shorthand into its longhands; a value containing var() is
 * kept as pending tokens instead of being checked. Block construction then passes the whole list
 * to keep_winners, while parse_property returns the expanded list as it is. The remaining
 * functions edit a block or answer questions about names and units.
 */
#include "css_engine/declaration.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "css_engine/atom.hpp"
#include "properties/longhands.hpp"
#include "properties/shorthands.hpp"

namespace css_engine {

bool operator==(const PropertyDeclaration& a, const PropertyDeclaration& b) {
    // Longhands expanded from one shorthand share a pending object, so the pointer test often
    // settles this before the tokens are compared. base_url takes no part in equality.
    auto same_pending = a.pending == b.pending || (a.pending && b.pending && *a.pending == *b.pending);
    return a.id == b.id && a.custom_name == b.custom_name && a.wide == b.wide && a.important == b.important &&
           same_pending && a.value == b.value;
}

namespace {

// Searches depth first, so a var() nested in another function, as in calc(1px + var(--a)), is
// found too.
bool contains_var(const ComponentValues& values) {
    for (const auto& v : values) {
        if (v.is_function("var"))
            return true;
        if (!v.children.empty() && contains_var(v.children))
            return true;
    }
    return false;
}

// A wide keyword counts only when it is the sole non-whitespace component: " inherit " gives
// Inherit, but "inherit 1px" gives None.
CssWideKeyword wide_keyword(const ComponentValues& value) {
    const ComponentValue* only = nullptr;
    for (const auto& v : value) {
        if (v.is_whitespace())
            continue;
        if (only)
            return CssWideKeyword::None;
        only = &v;
    }
    if (!only || !only->is_token(TokenType::Ident))
        return CssWideKeyword::None;
    const Token& k = only->token;
    if (k.is_ident("initial"))
        return CssWideKeyword::Initial;
    if (k.is_ident("inherit"))
        return CssWideKeyword::Inherit;
    if (k.is_ident("unset"))
        return CssWideKeyword::Unset;
    if (k.is_ident("revert"))
        return CssWideKeyword::Revert;
    if (k.is_ident("revert-layer"))
        return CssWideKeyword::RevertLayer;
    return CssWideKeyword::None;
}

bool is_custom_name(std::string_view name) {
    // A bare "--" is rejected, since at least one character must follow the dashes.
    return name.size() > 2 && name[0] == '-' && name[1] == '-';
}

// Expands one declaration into longhand declarations; false when it is invalid.
bool expand(std::string_view name, ComponentValues raw, bool important, const ParseContext& ctx,
            std::vector<PropertyDeclaration>& out) {
    // Trimming comes first so that the emptiness test and the stored tokens do not see outer
    // whitespace. Each failing path below returns before anything is pushed, so out is unchanged
    // when the result is false.
    ComponentValues value = trim_whitespace(std::move(raw));
    PropertyDeclaration base;
    base.important = important;
    base.base_url = ctx.base_url;
    // Custom properties are accepted without validation, even when empty, and any var() stays in
    // the value rather than becoming pending.
    if (is_custom_name(name)) {
        base.id = PropertyId::Custom;
        base.custom_name = std::string(name);
        base.wide = wide_keyword(value);
        if (base.wide == CssWideKeyword::None)
            base.value = std::move(value);
        out.push_back(std::move(base));
        return true;
    }
    CssWideKeyword wide = wide_keyword(value);
    // A wide keyword is a single identifier, so it can never be pending as well.
    bool pending = wide == CssWideKeyword::None && contains_var(value);
    if (auto id = longhand_from_name(name)) {
        base.id = *id;
        base.wide = wide;
        if (pending) {
            // The empty shorthand name marks tokens that belong to the longhand itself. Validation
            // is skipped because the final tokens are unknown until substitution.
            base.pending =
                std::make_shared<const PendingSubstitution>(PendingSubstitution{{}, std::move(value)});
        } else if (wide == CssWideKeyword::None) {
            if (!props::validate_longhand(*id, value))
                return false;
            base.value = std::move(value);
        }
        out.push_back(std::move(base));
        return true;
    }
    const props::Shorthand* sh = props::find_shorthand(name);
    if (!sh)
        return false;
    if (wide != CssWideKeyword::None || pending) {
        // One shared object serves all the longhands: margin: var(--m) gives each margin longhand
        // the same tokens and the name "margin", since the tokens cannot be divided before
        // substitution.
        auto sub = pending ? std::make_shared<const PendingSubstitution>(
                                 PendingSubstitution{std::string(sh->name), std::move(value)})
                           : nullptr;
        for (PropertyId id : sh->longhands) {
            PropertyDeclaration d = base;
            d.id = id;
            d.wide = wide;
            d.pending = sub;
            out.push_back(std::move(d));
        }
        return true;
    }
    // Parts are collected separately so that a shorthand failing midway leaves nothing in out.
    std::vector<props::ShorthandPart> parts;
    if (value.empty() || !sh->expand(value, parts))
        return false;
    for (auto& p : parts) {
        PropertyDeclaration d = base;
        d.id = p.id;
        // A part marked initial carries the keyword and no tokens.
        if (p.initial) {
            d.wide = CssWideKeyword::Initial;
        } else {
            d.value = std::move(p.value);
        }
        out.push_back(std::move(d));
    }
    return true;
}

// Keeps one declaration per property, the last one, except that a normal declaration does not
// replace an important one. Linear in the number of declarations.
std::vector<PropertyDeclaration> keep_winners(std::vector<PropertyDeclaration> all) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Longhands are looked up by id; only custom properties need a map, keyed by views into `all`,
    // which stays in place until the winners are moved out.
    std::array<std::size_t, kLonghandCount> last_longhand;
    // kNone marks a property not seen yet, as index 0 is a real position.
    last_longhand.fill(kNone);
    std::unordered_map<std::string_view, std::size_t> last_custom;
    std::vector<bool> dropped(all.size(), false);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const PropertyDeclaration& d = all[i];
        std::size_t* slot = nullptr;
        if (d.id == PropertyId::Custom) {
            slot = &last_custom.try_emplace(std::string_view(d.custom_name), kNone).first->second;
        } else {
            slot = &last_longhand[static_cast<std::size_t>(d.id)];
        }
        if (*slot == kNone) {
            *slot = i;
            ++kept;
            continue;
        }
        // For color: red !important followed by color: blue, index 1 is dropped and the slot stays
        // at 0. With both important or both normal, the later one wins.
        if (all[*slot].important && !d.important) {
            dropped[i] = true;
            continue;
        }
        dropped[*slot] = true;
        *slot = i;
    }
    // Winners keep their source order. Each first sighting raised kept by one and each later
    // duplicate dropped exactly one entry, so kept is the final size.
    std::vector<PropertyDeclaration> out;
    out.reserve(kept);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!dropped[i])
            out.push_back(std::move(all[i]));
    }
    return out;
}

}  // namespace

void DeclarationBlock::extend(std::vector<PropertyDeclaration> decls) {
    for (auto& d : decls) {
        // Importance is cleared on everything added. Each new declaration then replaces its
        // earlier match and moves to the end, so a later duplicate within decls also wins.
        d.important = false;
        std::erase_if(decls_, [&](const PropertyDeclaration& e) { return e.same_property(d); });
        decls_.push_back(std::move(d));
    }
}

bool DeclarationBlock::remove_property(std::string_view name) {
    std::size_t before = decls_.size();
    if (is_custom_name(name)) {
        std::erase_if(decls_, [&](const PropertyDeclaration& d) {
            return d.id == PropertyId::Custom && d.custom_name == name;
        });
    } else if (auto id = longhand_from_name(name)) {
        std::erase_if(decls_, [&](const PropertyDeclaration& d) { return d.id == *id; });
    } else {
        // Removing a shorthand removes each of its longhands, whichever declaration set them.
        std::span<const PropertyId> ids = shorthand_longhands(name);
        std::erase_if(decls_, [&](const PropertyDeclaration& d) {
            return std::find(ids.begin(), ids.end(), d.id) != ids.end();
        });
    }
    return decls_.size() != before;
}

DeclarationBlock make_declaration_block(std::vector<Declaration> decls, const ParseContext& ctx) {
    std::vector<PropertyDeclaration> all;
    all.reserve(decls.size());
    for (Declaration& d : decls) {
        // The result is ignored on purpose of dropping invalid declarations: expand added nothing
        // for them, and the rest still apply.
        expand(d.name, std::move(d.value), d.important, ctx, all);
    }
    return DeclarationBlock(keep_winners(std::move(all)));
}

DeclarationBlock parse_style_attribute(std::string_view text, const ParseContext& ctx) {
    return make_declaration_block(parse_declaration_list(text), ctx);
}

std::optional<std::vector<PropertyDeclaration>> parse_property(std::string_view name, std::string_view value,
                                                               const ParseContext& ctx) {
    ComponentValues tokens = parse_component_values(value);
    // A value may not smuggle in a second declaration or an importance marker.
    for (const auto& t : tokens) {
        if (t.is_token(TokenType::Semicolon))
            return std::nullopt;
    }
    std::vector<PropertyDeclaration> out;
    // Declarations come back as normal, never important, and duplicates are not merged here.
    if (!expand(name, std::move(tokens), false, ctx, out))
        return std::nullopt;
    return out;
}

bool is_known_property(std::string_view name) {
    return is_custom_name(name) || longhand_from_name(name).has_value() ||
           props::find_shorthand(name) != nullptr;
}

namespace {

bool viewport_unit(std::string_view unit) {
    static constexpr std::string_view kUnits[] = {
        "vw",    "vh",    "vmin",  "vmax",  "vi",    "vb",    "svw", "svh", "lvw", "lvh", "dvw", "dvh",
        "svmin", "svmax", "lvmin", "lvmax", "dvmin", "dvmax", "svi", "svb", "lvi", "lvb", "dvi", "dvb"};
    for (std::string_view u : kUnits) {
        // Units match in any ASCII case, so 10VW counts.
        if (ascii_iequals(unit, u))
            return true;
    }
    return false;
}

bool any_viewport_unit(const ComponentValues& values) {
    for (const ComponentValue& v : values) {
        if (v.is_token(TokenType::Dimension) && viewport_unit(v.token.unit))
            return true;
        // Descends into functions and blocks, which finds the 100vh in calc(100vh - 10px).
        if (!v.children.empty() && any_viewport_unit(v.children))
            return true;
    }
    return false;
}

}  // namespace

bool uses_viewport_units(const DeclarationBlock& block) {
    for (const PropertyDeclaration& d : block.declarations()) {
        // A pending declaration has an empty value and holds its tokens in pending, so both places
        // are searched. A custom property holding 10vw counts as well.
        if (any_viewport_unit(d.value) || (d.pending && any_viewport_unit(d.pending->tokens)))
            return true;
    }
    return false;
}

}  // namespace css_engine

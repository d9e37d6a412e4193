/*
 * Turns style sheet text into a tree of typed rules, and holds the slot through which an imported
 * sheet arrives. parse_stylesheet splits the text into raw rules and hands them to a SheetParser,
 * which tells style rules from at-rules and calls itself for the blocks of @media, @supports and
 * @layer. Tokens are moved out of the raw rules on the way, so a block can be parsed only once. An
 * @import becomes a rule with a slot, whose state and sheet are read and written under the slot's
 * mutex. A rule that fails to parse is dropped alone and the rest of the sheet is kept.
 */
#include "css_engine/stylesheet.hpp"

#include <algorithm>

#include "css_engine/atom.hpp"

namespace css_engine {

// state() and sheet() lock separately, so the slot may change between the two calls. Code that
// needs the sheet should test the pointer it gets from sheet().
ImportSlot::State ImportSlot::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The returned reference keeps the sheet alive for the caller after the lock is released.
std::shared_ptr<const Stylesheet> ImportSlot::sheet() const {
    std::lock_guard lock(mutex_);
    return sheet_;
}

// Sheet and state change under one lock, so a reader that sees the new state also finds the new
// sheet. A stylist asks the slot again at each rebuild and picks up the rules then.
void ImportSlot::install(std::shared_ptr<const Stylesheet> sheet) {
    std::lock_guard lock(mutex_);
    sheet_ = std::move(sheet);
    state_ = State::Loaded;
}

void ImportSlot::refuse() {
    std::lock_guard lock(mutex_);
    state_ = State::Refused;
}

// The pointers lead into this sheet's rules vector, so they hold only while the sheet lives and
// its rules stay unchanged. The search covers the top level and does not enter the blocks of other
// rules.
std::vector<const FontFaceRule*> Stylesheet::font_faces() const {
    std::vector<const FontFaceRule*> out;
    for (const CssRule& r : rules) {
        if (auto* f = std::get_if<FontFaceRule>(&r.rule))
            out.push_back(f);
    }
    return out;
}

namespace {

// Rules nested deeper than this inside @media/@supports/@layer are dropped.
constexpr int kMaxRuleNesting = 64;

// State of a single parse. The options are held by reference, so a parser must not outlive the
// options it was given.
struct SheetParser {
    const SheetParseOptions& options;
    ParseContext ctx;
    // One flag for the whole parse. Nothing sets it back to true, so an @import that follows a
    // style rule is dropped.
    bool imports_allowed = true;

    // Consumes the raw rules in source order, which matters because imports_allowed depends on
    // what came before. Output keeps that order, and the stylist numbers the rules by it.
    CssRules rules(std::vector<Rule> raw, int depth, bool top_level) {
        CssRules out;
        for (Rule& r : raw) {
            if (auto* q = std::get_if<QualifiedRule>(&r)) {
                imports_allowed = false;
                if (auto s = style_rule(*q))
                    out.push_back(CssRule{std::move(*s)});
            } else {
                at_rule(std::get<AtRule>(r), depth, top_level, out);
            }
        }
        return out;
    }

    // Takes the rule's tokens: the declarations keep them.
    std::optional<StyleRule> style_rule(QualifiedRule& q) {
        // The selector is parsed first: if it fails, the whole rule goes and its block is not
        // parsed at all.
        auto sel = parse_selector_list(q.prelude);
        if (!sel)
            return std::nullopt;
        auto block = std::make_shared<DeclarationBlock>(
            make_declaration_block(parse_declaration_list(std::move(q.block)), ctx));
        return StyleRule{std::move(*sel), std::move(block)};
    }

    // Takes the rule's block: nested rules keep its tokens.
    void at_rule(AtRule& a, int depth, bool top_level, CssRules& out) {
        std::string_view name = a.name;
        // The sheet's own rules are at depth 0 and each nested block adds one. A group rule met at
        // depth 64 is still kept, but with an empty rule list, which bounds the recursion on
        // deeply nested input.
        auto nested = [&](ComponentValues& block) {
            if (depth >= kMaxRuleNesting)
                return CssRules{};
            return rules(parse_rule_list(std::move(block)), depth + 1, false);
        };
        if (ascii_iequals(name, "charset") || ascii_iequals(name, "namespace")) {
            return;  // nothing to keep: input is UTF-8 and every element is HTML
        }
        if (ascii_iequals(name, "import")) {
            // Nested rules arrive with top_level false, so an @import inside @media is ignored.
            // One that carries a block is malformed and ignored too.
            if (top_level && imports_allowed && !a.block)
                import_rule(a, out);
            return;
        }
        imports_allowed = false;
        if (ascii_iequals(name, "media") && a.block) {
            out.push_back(CssRule{MediaRule{parse_media_query_list(a.prelude), nested(*a.block)}});
        } else if (ascii_iequals(name, "supports") && a.block) {
            // The condition is settled once, at parse time. When it is false the block is not
            // parsed, and the rule stays in the list with its condition and no children.
            bool cond = evaluate_supports(a.prelude);
            out.push_back(CssRule{SupportsRule{cond, cond ? nested(*a.block) : CssRules{}}});
        } else if (ascii_iequals(name, "layer")) {
            // Names are identifiers joined by "." without spaces; a list only in the statement form.
            std::vector<std::string> names;
            // "@layer a.b, c;" gives the names "a.b" and "c". Any other kind of token in a name
            // drops the whole rule, as do a leading, trailing or doubled dot.
            for (const ComponentValues& part : split_commas(a.prelude)) {
                std::string name;
                for (const ComponentValue& c : part) {
                    if (c.is_token(TokenType::Ident))
                        name += c.token.value;
                    else if (c.kind == ComponentValue::Kind::Token && c.token.is_delim('.'))
                        name += '.';
                    else
                        return;
                }
                if (name.empty() || name.front() == '.' || name.back() == '.' ||
                    name.find("..") != std::string::npos) {
                    // An empty name is accepted only for a block with no name at all, as in
                    // "@layer { }".
                    if (!(name.empty() && a.block && split_commas(a.prelude).size() == 1))
                        return;
                }
                names.push_back(name);
            }
            if (a.block) {
                if (names.size() > 1)
                    return;
                // An anonymous block ends up with exactly one empty name, which the stylist
                // replaces with a unique one.
                if (names.empty())
                    names.emplace_back();
                out.push_back(CssRule{LayerRule{names, true, nested(*a.block)}});
            } else if (!names.empty() && !names[0].empty()) {
                out.push_back(CssRule{LayerRule{names, false, {}}});
            }
        } else if (ascii_iequals(name, "font-face") && a.block && trim_whitespace(a.prelude).empty()) {
            if (auto f = font_face(*a.block))
                out.push_back(CssRule{std::move(*f)});
        } else if ((ascii_iequals(name, "keyframes") || ascii_iequals(name, "-webkit-keyframes")) &&
                   a.block) {
            if (auto k = keyframes(a))
                out.push_back(CssRule{std::move(*k)});
        }
        // @page, @counter-style, @property, @container and unknown at-rules are dropped.
    }

    // Reads the parts in a fixed order: URL, layer, supports(), then media queries. With single
    // whitespace values between the parts, the prelude "a.css" layer(base) screen has the URL at 0
    // and layer() at 2; i then moves to 3, skips to 4, and the media list is parsed from there.
    void import_rule(const AtRule& a, CssRules& out) {
        ComponentValues prelude = trim_whitespace(a.prelude);
        if (prelude.empty())
            return;
        ImportRule rule;
        const ComponentValue& first = prelude[0];
        if (first.is_token(TokenType::String) || first.is_token(TokenType::Url)) {
            rule.url = first.token.value;
        } else if (first.is_function("url")) {
            ComponentValues args = trim_whitespace(first.children);
            if (args.size() != 1 || !args[0].is_token(TokenType::String))
                return;
            rule.url = args[0].token.value;
        } else {
            return;
        }
        std::size_t i = 1;
        auto skip_ws = [&] {
            while (i < prelude.size() && prelude[i].is_whitespace())
                ++i;
        };
        skip_ws();
        // Three states: unset when the rule has no supports(), otherwise the result of the test.
        // Only false keeps the sheet from being requested.
        std::optional<bool> supports;
        if (i < prelude.size() && prelude[i].is_token(TokenType::Ident) &&
            prelude[i].token.is_ident("layer")) {
            // An empty string means an anonymous layer, while an unset value means the import has
            // no layer of its own.
            rule.layer = "";
            ++i;
        } else if (i < prelude.size() && prelude[i].is_function("layer")) {
            rule.layer = serialize(trim_whitespace(prelude[i].children));
            ++i;
        }
        skip_ws();
        if (i < prelude.size() && prelude[i].is_function("supports")) {
            supports = evaluate_supports(prelude[i].children);
            ++i;
        }
        rule.media = parse_media_query_list(
            ComponentValues(prelude.begin() + static_cast<std::ptrdiff_t>(i), prelude.end()));
        // The request copies in what was parsed above, so URL, layer, supports and media must be
        // settled before this point. The loader is optional and may hand back no slot.
        if (options.import_loader && (!supports || *supports)) {
            ImportRequest req{rule.url, ctx.base_url, rule.media, supports, rule.layer};
            rule.slot = options.import_loader(req);
        }
        // Each import that reaches the output has a slot. Without a loader, with a failed
        // supports() or with a null answer, it gets one that is already refused, so nobody waits
        // for a sheet that will not come.
        if (!rule.slot) {
            rule.slot = std::make_shared<ImportSlot>();
            rule.slot->refuse();
        }
        out.push_back(CssRule{std::move(rule)});
    }

    // Later descriptors override earlier ones of the same name. A missing or empty family drops
    // the rule, but a missing src does not.
    std::optional<FontFaceRule> font_face(ComponentValues& block) {
        FontFaceRule f;
        f.raw = parse_declaration_list(std::move(block));
        for (const Declaration& d : f.raw) {
            if (ascii_iequals(d.name, "font-family")) {
                ComponentValues v = trim_whitespace(d.value);
                if (v.size() == 1 && v[0].is_token(TokenType::String)) {
                    f.family = v[0].token.value;
                } else {
                    // An unquoted family is a run of identifiers joined by single spaces, however
                    // they were spaced in the source. Anything else among them rejects the entire
                    // rule.
                    std::string name;
                    for (const auto& c : v) {
                        if (c.is_whitespace())
                            continue;
                        if (!c.is_token(TokenType::Ident))
                            return std::nullopt;
                        if (!name.empty())
                            name += ' ';
                        name += c.token.value;
                    }
                    f.family = name;
                }
            } else if (ascii_iequals(d.name, "src")) {
                // A second src replaces the first instead of adding to it. Within one list, an
                // entry that cannot be parsed is left out and the others stay in order.
                f.sources.clear();
                for (const ComponentValues& part : split_commas(d.value)) {
                    if (auto s = font_source(part))
                        f.sources.push_back(std::move(*s));
                }
            }
        }
        if (f.family.empty())
            return std::nullopt;
        return f;
    }

    // Parses one comma-separated entry of src: a URL followed by optional format() and tech(), or
    // a local() that stands alone. An empty result tells font_face to skip just this entry.
    static std::optional<FontFaceSource> font_source(const ComponentValues& part) {
        FontFaceSource s;
        std::size_t i = 0;
        auto skip_ws = [&] {
            while (i < part.size() && part[i].is_whitespace())
                ++i;
        };
        skip_ws();
        if (i >= part.size())
            return std::nullopt;
        const ComponentValue& c = part[i];
        if (c.is_token(TokenType::Url)) {
            s.value = c.token.value;
        } else if (c.is_function("url")) {
            ComponentValues args = trim_whitespace(c.children);
            if (args.size() != 1 || !args[0].is_token(TokenType::String))
                return std::nullopt;
            s.value = args[0].token.value;
        } else if (c.is_function("local")) {
            s.kind = FontFaceSource::Kind::Local;
            ComponentValues args = trim_whitespace(c.children);
            if (args.size() == 1 && args[0].is_token(TokenType::String)) {
                s.value = args[0].token.value;
            } else {
                for (const auto& a : args) {
                    if (a.is_whitespace())
                        continue;
                    if (!a.is_token(TokenType::Ident))
                        return std::nullopt;
                    if (!s.value.empty())
                        s.value += ' ';
                    s.value += a.token.value;
                }
            }
            ++i;
            skip_ws();
            // Nothing but whitespace may follow local(), so local(x) format(y) is rejected.
            return i == part.size() ? std::optional(s) : std::nullopt;
        } else {
            return std::nullopt;
        }
        ++i;
        skip_ws();
        // format() and tech() may come in either order. A repeated format() overwrites the last
        // one, while the names from tech() add up.
        while (i < part.size()) {
            const ComponentValue& h = part[i];
            ComponentValues args = trim_whitespace(h.children);
            if (h.is_function("format")) {
                if (args.size() != 1 ||
                    !(args[0].is_token(TokenType::String) || args[0].is_token(TokenType::Ident))) {
                    return std::nullopt;
                }
                s.format = args[0].token.value;
            } else if (h.is_function("tech")) {
                for (const auto& a : args) {
                    if (a.is_token(TokenType::Ident))
                        s.tech.push_back(a.token.value);
                }
            } else {
                return std::nullopt;
            }
            ++i;
            skip_ws();
        }
        return s;
    }

    std::optional<KeyframesRule> keyframes(AtRule& a) {
        ComponentValues p = trim_whitespace(a.prelude);
        if (p.size() != 1 || !(p[0].is_token(TokenType::Ident) || p[0].is_token(TokenType::String)))
            return std::nullopt;
        KeyframesRule k;
        k.name = p[0].token.value;
        // These words are refused only as bare identifiers. The quoted string "none" is a usable
        // name.
        if (p[0].is_token(TokenType::Ident) &&
            (p[0].token.is_ident("none") || p[0].token.is_ident("initial") ||
             p[0].token.is_ident("inherit") || p[0].token.is_ident("unset"))) {
            return std::nullopt;
        }
        for (Rule& r : parse_rule_list(std::move(*a.block))) {
            auto* q = std::get_if<QualifiedRule>(&r);
            if (!q)
                continue;
            Keyframe f;
            bool ok = true;
            // One frame can hold several offsets that share a block: "from, 50%" gives 0 and 0.5.
            // A single bad selector, such as 120%, discards the frame with all its offsets.
            for (const ComponentValues& sel : split_commas(q->prelude)) {
                if (sel.size() == 1 && sel[0].is_token(TokenType::Ident) && sel[0].token.is_ident("from")) {
                    f.offsets.push_back(0);
                } else if (sel.size() == 1 && sel[0].is_token(TokenType::Ident) &&
                           sel[0].token.is_ident("to")) {
                    f.offsets.push_back(1);
                } else if (sel.size() == 1 && sel[0].is_token(TokenType::Percentage) &&
                           sel[0].token.number >= 0 && sel[0].token.number <= 100) {
                    f.offsets.push_back(static_cast<float>(sel[0].token.number / 100.0));
                } else {
                    ok = false;
                }
            }
            if (!ok || f.offsets.empty())
                continue;
            // Importance is not allowed inside keyframes.
            std::vector<Declaration> decls = parse_declaration_list(std::move(q->block));
            // This has to happen before the block is built, because make_declaration_block takes
            // over the list.
            std::erase_if(decls, [](const Declaration& d) { return d.important; });
            f.block = std::make_shared<DeclarationBlock>(make_declaration_block(std::move(decls), ctx));
            k.keyframes.push_back(std::move(f));
        }
        // A rule whose frames were all dropped is still returned, so it keeps its name and can
        // replace an earlier rule of that name.
        return k;
    }
};

}  // namespace

std::shared_ptr<Stylesheet> parse_stylesheet(std::string_view text, const SheetParseOptions& options) {
    auto sheet = std::make_shared<Stylesheet>();
    sheet->origin = options.origin;
    sheet->media = options.media;
    sheet->base_url = options.base_url;
    // Parser and options both live until the rules are built. The sheet keeps its own origin,
    // media and base_url.
    SheetParser p{options, ParseContext{options.base_url}};
    sheet->rules = p.rules(parse_stylesheet_rules(text), 0, true);
    return sheet;
}

}  // namespace css_engine

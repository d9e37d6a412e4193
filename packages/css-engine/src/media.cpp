/*
 * Decides whether CSS media query lists and @supports conditions hold. Media queries take two
 * stages: parse_media_query_list splits component values at commas and turns each part into a
 * MediaQuery with an optional MediaCondition tree, then MediaQueryList::matches runs that tree
 * against a Device, so one parsed list can be tested against several devices. @supports builds no
 * tree: supports_condition computes its answer while it reads. Both condition parsers advance an
 * index passed by reference and may stop early, so their callers must check that it reached the
 * end; that check is what rejects trailing or mixed input.
 */
#include "css_engine/media.hpp"

#include <cmath>

#include "css_engine/atom.hpp"
#include "css_engine/declaration.hpp"
#include "css_engine/values.hpp"

namespace css_engine {

// One node of a parsed condition. It sits outside the unnamed namespace because the condition held
// by MediaQuery refers to it. Feature nodes use name and tests, while Not, And and Or use
// children. A default-constructed node is Unknown, which parse_in_parens returns for
// well-bracketed content it cannot interpret.
struct MediaCondition {
    enum class Kind : std::uint8_t { Feature, Not, And, Or, Unknown };
    Kind kind = Kind::Unknown;
    std::vector<MediaCondition> children;
    // Feature: name without min-/max- prefix; comparisons against values.
    std::string name;
    // One comparison of the feature with a value. A range such as 400px < width <= 800px yields
    // two of these, and both must hold.
    struct Test {
        enum class Op : std::uint8_t { Eq, Lt, Le, Gt, Ge } op;
        ComponentValues value;
        bool value_on_left;  // "600px < width": the value is on the left of the operator
    };
    std::vector<Test> tests;  // empty: boolean context
};

namespace {

// Folds ASCII letters only, independent of locale; other bytes pass through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return out;
}

// Removes whitespace at the top level only. The children of blocks and functions keep theirs, so
// each nesting level has to be stripped again when it is entered.
ComponentValues strip(const ComponentValues& v) {
    ComponentValues out;
    for (const auto& c : v) {
        if (!c.is_whitespace())
            out.push_back(c);
    }
    return out;
}

bool is_ident(const ComponentValue& c, std::string_view name) {
    return c.is_token(TokenType::Ident) && c.token.is_ident(name);
}

// Declared ahead because parse_in_parens and parse_condition call each other for nested
// parentheses.
std::optional<MediaCondition> parse_condition(const ComponentValues& items, std::size_t& i, bool allow_or);

// Parses the content of one pair of parentheses as a boolean, colon or range feature. On nullopt,
// parse_in_parens substitutes an Unknown node, so a malformed feature evaluates to false but does
// not invalidate the query around it.
std::optional<MediaCondition> parse_feature(const ComponentValues& inner) {
    ComponentValues it = strip(inner);
    MediaCondition f;
    f.kind = MediaCondition::Kind::Feature;
    if (it.empty())
        return std::nullopt;
    using Op = MediaCondition::Test::Op;
    // Reads a comparison at k and moves k past it only on success. The operators <= and >= arrive
    // as two delimiter tokens, so they advance k by 2 and the others by 1.
    auto read_op = [&](std::size_t& k, Op& op) -> bool {
        if (k >= it.size() || it[k].kind != ComponentValue::Kind::Token ||
            it[k].token.type != TokenType::Delim)
            return false;
        char c = it[k].token.value[0];
        bool eq_follows = k + 1 < it.size() && it[k + 1].kind == ComponentValue::Kind::Token &&
                          it[k + 1].token.is_delim('=');
        if (c == '=') {
            op = Op::Eq;
            ++k;
            return true;
        }
        if (c == '<') {
            op = eq_follows ? Op::Le : Op::Lt;
        } else if (c == '>') {
            op = eq_follows ? Op::Ge : Op::Gt;
        } else {
            return false;
        }
        k += eq_follows ? 2 : 1;
        return true;
    };
    // Plain form: name, or name: value.
    if (it[0].is_token(TokenType::Ident) && (it.size() == 1 || it[1].is_token(TokenType::Colon))) {
        std::string name = lower(it[0].token.value);
        // The prefix is not cut in boolean context: (min-width) keeps its full name, matches no
        // feature in evaluate_feature and is therefore false.
        if (it.size() == 1) {
            f.name = name;
            return f;
        }
        ComponentValues value(it.begin() + 2, it.end());
        if (value.empty())
            return std::nullopt;
        Op op = Op::Eq;
        // The prefix becomes an inclusive comparison: min-width: 600px is stored as name width
        // with Ge 600px, and max-width: 600px as width with Le 600px. evaluate_feature thus needs
        // to know only the bare names.
        if (name.rfind("min-", 0) == 0) {
            op = Op::Ge;
            name = name.substr(4);
        } else if (name.rfind("max-", 0) == 0) {
            op = Op::Le;
            name = name.substr(4);
        }
        f.name = name;
        f.tests.push_back({op, value, false});
        return f;
    }
    // Range form: value op name [op value], or name op value.
    std::size_t k = 0;
    if (it[0].is_token(TokenType::Ident) && !is_ident(it[0], "infinite")) {
        f.name = lower(it[0].token.value);
        k = 1;
        Op op;
        if (!read_op(k, op))
            return std::nullopt;
        ComponentValues value(it.begin() + static_cast<std::ptrdiff_t>(k), it.end());
        if (value.empty())
            return std::nullopt;
        f.tests.push_back({op, value, false});
        return f;
    }
    // value op name [op value]
    std::size_t name_at = 0;
    // The value may span several tokens, as in 16/9 < aspect-ratio, so the first identifier is
    // searched for rather than expected at a fixed index.
    for (std::size_t j = 0; j < it.size(); ++j) {
        if (it[j].is_token(TokenType::Ident)) {
            name_at = j;
            break;
        }
    }
    // Zero also covers the case where no identifier was found. Past this check at least one token
    // precedes the name, so name_at - 1 cannot wrap around.
    if (name_at == 0)
        return std::nullopt;
    f.name = lower(it[name_at].token.value);
    std::size_t op_at = name_at - 1;
    // Steps back over a two-token operator. For 400px <= width the tokens are 400px, <, =, width:
    // name_at is 3, op_at starts at 2 on the equals sign and moves to 1.
    if (op_at > 0 && it[op_at].token.is_delim('=') && it[op_at - 1].kind == ComponentValue::Kind::Token &&
        (it[op_at - 1].token.is_delim('<') || it[op_at - 1].token.is_delim('>'))) {
        --op_at;
    }
    std::size_t p = op_at;
    Op op1;
    // The operator must end exactly at the name; everything before op_at then becomes the
    // left-hand value.
    if (!read_op(p, op1) || p != name_at)
        return std::nullopt;
    f.tests.push_back(
        {op1, ComponentValues(it.begin(), it.begin() + static_cast<std::ptrdiff_t>(op_at)), true});
    if (name_at + 1 < it.size()) {
        std::size_t q = name_at + 1;
        Op op2;
        if (!read_op(q, op2))
            return std::nullopt;
        ComponentValues value(it.begin() + static_cast<std::ptrdiff_t>(q), it.end());
        if (value.empty())
            return std::nullopt;
        f.tests.push_back({op2, value, false});
    }
    return f;
}

// Returns nullopt only for something that is neither a parenthesised block nor a function, and
// that makes the whole query invalid. Blocks and functions it cannot interpret become Unknown
// nodes instead, so the rest of the query still counts.
std::optional<MediaCondition> parse_in_parens(const ComponentValue& c) {
    if (c.is_block(TokenType::LeftParen)) {
        ComponentValues inner = strip(c.children);
        // Nested condition?
        if (!inner.empty() && (inner[0].is_block(TokenType::LeftParen) || is_ident(inner[0], "not"))) {
            std::size_t i = 0;
            auto cond = parse_condition(inner, i, true);
            if (cond && i == inner.size())
                return cond;
            return MediaCondition{};
        }
        if (auto f = parse_feature(c.children))
            return f;
        return MediaCondition{};  // general-enclosed: unknown, false
    }
    if (c.kind == ComponentValue::Kind::Function)
        return MediaCondition{};
    return std::nullopt;
}

// Reads one negation, or a chain joined by a single kind of joiner, and leaves i on the first item
// it did not use. In (a) and (b) or (c) it stops at the or, and the caller rejects the input
// because i is short of the end.
std::optional<MediaCondition> parse_condition(const ComponentValues& items, std::size_t& i, bool allow_or) {
    if (i >= items.size())
        return std::nullopt;
    if (is_ident(items[i], "not")) {
        ++i;
        if (i >= items.size())
            return std::nullopt;
        auto inner = parse_in_parens(items[i]);
        if (!inner)
            return std::nullopt;
        ++i;
        MediaCondition n;
        n.kind = MediaCondition::Kind::Not;
        n.children.push_back(std::move(*inner));
        return n;
    }
    auto first = parse_in_parens(items[i]);
    if (!first)
        return std::nullopt;
    ++i;
    // With allow_or false, an or ends the condition here just as an unexpected token would,
    // leaving it for the caller to reject.
    if (i >= items.size() || !(is_ident(items[i], "and") || (allow_or && is_ident(items[i], "or"))))
        return first;
    MediaCondition group;
    group.kind = is_ident(items[i], "and") ? MediaCondition::Kind::And : MediaCondition::Kind::Or;
    std::string_view joiner = group.kind == MediaCondition::Kind::And ? "and" : "or";
    group.children.push_back(std::move(*first));
    while (i < items.size() && is_ident(items[i], joiner)) {
        ++i;
        if (i >= items.size())
            return std::nullopt;
        auto next = parse_in_parens(items[i]);
        if (!next)
            return std::nullopt;
        ++i;
        group.children.push_back(std::move(*next));
    }
    return group;
}

// Turns one comma-separated part into a query. Errors set never instead of failing the list, so in
// a list with one bad part the other parts can still match.
MediaQuery parse_query(const ComponentValues& part) {
    ComponentValues items = strip(part);
    MediaQuery q;
    std::size_t i = 0;
    if (items.empty()) {
        q.never = true;
        return q;
    }
    if (items[0].is_token(TokenType::Ident) && !is_ident(items[0], "not")) {
        // [only] type [and condition]
        if (is_ident(items[0], "only"))
            ++i;
        if (i >= items.size() || !items[i].is_token(TokenType::Ident)) {
            q.never = true;
            return q;
        }
        q.media_type = lower(items[i].token.value);
        // Media query keywords cannot serve as media types, so a part such as "only and (color)"
        // is invalid rather than a type named and.
        if (q.media_type == "and" || q.media_type == "or" || q.media_type == "not" ||
            q.media_type == "only" || q.media_type == "layer") {
            q.never = true;
            return q;
        }
        ++i;
    } else if (is_ident(items[0], "not") && items.size() > 1 && items[1].is_token(TokenType::Ident)) {
        q.negated = true;
        q.media_type = lower(items[1].token.value);
        i = 2;
    }
    if (i < items.size()) {
        if (!q.media_type.empty()) {
            if (!is_ident(items[i], "and")) {
                q.never = true;
                return q;
            }
            ++i;
        }
        // After a media type, or is not allowed at the top level: screen and (a) or (b) leaves i
        // on the or and the query becomes never. Without a type, both joiners are accepted.
        auto cond = parse_condition(items, i, q.media_type.empty());
        if (!cond || i != items.size()) {
            q.never = true;
            return q;
        }
        q.condition = std::make_shared<const MediaCondition>(std::move(*cond));
    }
    // An empty type matches any device in matches. Clearing must wait until here, because the code
    // above uses the non-empty type to require an and before the condition.
    if (q.media_type == "all")
        q.media_type.clear();
    return q;
}

// A feature value as a number in canonical units (px, dppx, ratio as a quotient).
std::optional<double> feature_number(const ComponentValues& v, const Device& d) {
    ComponentValues it = strip(v);
    if (it.size() == 3 && it[1].kind == ComponentValue::Kind::Token && it[1].token.is_delim('/')) {
        auto a = parse_number(it[0]);
        auto b = parse_number(it[2]);
        if (!a || !b)
            return std::nullopt;
        // A zero denominator gives infinity instead of a division; otherwise 16/9 becomes about
        // 1.778.
        return *b == 0 ? INFINITY : *a / *b;
    }
    if (it.size() != 1)
        return std::nullopt;
    const ComponentValue& c = it[0];
    if (c.is_token(TokenType::Number))
        return c.token.number;
    if (c.is_token(TokenType::Dimension)) {
        const std::string& u = c.token.unit;
        if (ascii_iequals(u, "dppx") || ascii_iequals(u, "x"))
            return c.token.number;
        // One dppx equals 96 dots per inch, so 192dpi gives 2. For dpcm the factor 2.54 first
        // converts centimetres to inches.
        if (ascii_iequals(u, "dpi"))
            return c.token.number / 96.0;
        if (ascii_iequals(u, "dpcm"))
            return c.token.number * 2.54 / 96.0;
        if (auto l = parse_length(c)) {
            // Only the viewport size is filled in, so vw and vh follow the device, while the other
            // fields keep the defaults of LengthContext, not the styles of a document.
            LengthContext ctx;
            ctx.viewport_width = d.viewport_width;
            ctx.viewport_height = d.viewport_height;
            return length_to_px(*l, ctx);
        }
    }
    if (is_ident(c, "infinite"))
        return INFINITY;
    return std::nullopt;
}

// Puts the operands in written order before comparing: for 400px < width, a is 400 and b is the
// device width. The tolerance absorbs rounding in ratios and unit conversions; it widens Le and Ge
// and narrows Lt and Gt by the same amount, so values within it count as equal.
bool compare(double actual, MediaCondition::Test::Op op, double expected, bool value_on_left) {
    using Op = MediaCondition::Test::Op;
    double a = value_on_left ? expected : actual;
    double b = value_on_left ? actual : expected;
    constexpr double eps = 1e-6;
    switch (op) {
        case Op::Eq:
            return std::fabs(a - b) < eps;
        case Op::Lt:
            return a < b - eps;
        case Op::Le:
            return a <= b + eps;
        case Op::Gt:
            return a > b + eps;
        case Op::Ge:
            return a >= b - eps;
    }
    return false;
}

bool evaluate(const MediaCondition& c, const Device& d);

bool evaluate_feature(const MediaCondition& f, const Device& d) {
    const std::string& n = f.name;
    // Without tests the feature is true when non-zero. Otherwise every test must pass: at a width
    // of 800, 400px < width <= 800px holds, since 400 < 800 and 800 <= 800.
    auto numeric = [&](double actual) {
        if (f.tests.empty())
            return actual != 0;
        for (const auto& t : f.tests) {
            auto v = feature_number(t.value, d);
            if (!v || !compare(actual, t.op, *v, t.value_on_left))
                return false;
        }
        return true;
    };
    // For features with named values. boolean_value answers the form without a value. Only a
    // single equality test is accepted, so a min- prefix or a range operator makes the feature
    // false.
    auto keyword = [&](std::initializer_list<std::string_view> matching, bool boolean_value) {
        if (f.tests.empty())
            return boolean_value;
        if (f.tests.size() != 1 || f.tests[0].op != MediaCondition::Test::Op::Eq)
            return false;
        ComponentValues v = strip(f.tests[0].value);
        if (v.size() != 1 || !v[0].is_token(TokenType::Ident))
            return false;
        for (auto m : matching) {
            if (v[0].token.is_ident(m))
                return true;
        }
        return false;
    };
    if (n == "width" || n == "device-width")
        return numeric(d.viewport_width);
    if (n == "height" || n == "device-height")
        return numeric(d.viewport_height);
    if (n == "aspect-ratio" || n == "device-aspect-ratio") {
        // A viewport of zero height counts as infinitely wide, which avoids dividing by zero.
        return numeric(d.viewport_height == 0 ? INFINITY : d.viewport_width / d.viewport_height);
    }
    if (n == "resolution")
        return numeric(d.device_pixel_ratio);
    if (n == "-webkit-device-pixel-ratio")
        return numeric(d.device_pixel_ratio);
    // A fixed answer of 8: (color) and (min-color: 8) are true, (min-color: 9) is false.
    if (n == "color")
        return numeric(8);
    // Zero makes the boolean form false, yet an explicit (monochrome: 0) is still true.
    if (n == "color-index" || n == "monochrome" || n == "grid")
        return numeric(0);
    if (n == "orientation") {
        // A square viewport counts as portrait.
        bool portrait = d.viewport_height >= d.viewport_width;
        return keyword({portrait ? "portrait" : "landscape"}, true);
    }
    if (n == "prefers-color-scheme") {
        return keyword({d.color_scheme == ColorScheme::Dark ? "dark" : "light"},
                       d.color_scheme == ColorScheme::Dark);
    }
    // This and the next features describe a fixed environment with a hovering, fine pointer; none
    // of it is read from the device.
    if (n == "hover" || n == "any-hover")
        return keyword({"hover"}, true);
    if (n == "pointer" || n == "any-pointer")
        return keyword({"fine"}, true);
    if (n == "prefers-reduced-motion" || n == "prefers-reduced-transparency" || n == "prefers-reduced-data") {
        return keyword({"no-preference"}, false);
    }
    if (n == "prefers-contrast")
        return keyword({"no-preference"}, false);
    if (n == "forced-colors" || n == "inverted-colors")
        return keyword({"none"}, false);
    if (n == "scripting")
        return keyword({"none"}, false);
    if (n == "update")
        return keyword({"fast"}, true);
    if (n == "display-mode")
        return keyword({"browser"}, true);
    if (n == "dynamic-range" || n == "video-dynamic-range")
        return keyword({"standard"}, true);
    if (n == "color-gamut")
        return keyword({"srgb"}, true);
    if (n == "overflow-block" || n == "overflow-inline")
        return keyword({"scroll"}, true);
    if (n == "scan")
        return false;
    return false;
}

bool evaluate(const MediaCondition& c, const Device& d) {
    switch (c.kind) {
        case MediaCondition::Kind::Feature:
            return evaluate_feature(c, d);
        case MediaCondition::Kind::Not:
            // parse_condition gives a Not node exactly one child, so the index is valid for nodes
            // built there.
            return !evaluate(c.children[0], d);
        case MediaCondition::Kind::And:
            for (const auto& ch : c.children) {
                if (!evaluate(ch, d))
                    return false;
            }
            return true;
        case MediaCondition::Kind::Or:
            for (const auto& ch : c.children) {
                if (evaluate(ch, d))
                    return true;
            }
            return false;
        case MediaCondition::Kind::Unknown:
            return false;
    }
    return false;
}

// @supports
bool supports_in_parens(const ComponentValue& c);

// Evaluates while parsing, and leaves i behind the last item used. A true result counts only if
// the caller also finds i at the end.
bool supports_condition(const ComponentValues& items, std::size_t& i) {
    if (i >= items.size())
        return false;
    if (is_ident(items[i], "not")) {
        ++i;
        if (i >= items.size())
            return false;
        return !supports_in_parens(items[i++]);
    }
    bool result = supports_in_parens(items[i++]);
    if (i < items.size() && (is_ident(items[i], "and") || is_ident(items[i], "or"))) {
        bool is_and = is_ident(items[i], "and");
        // The first joiner fixes the kind for the whole chain. A different one ends the loop with
        // i short of the end, which the callers turn into false.
        while (i < items.size() && is_ident(items[i], is_and ? "and" : "or")) {
            ++i;
            if (i >= items.size())
                return false;
            // The operand is evaluated before it is combined. Placing the call inside the && or ||
            // would skip it on short circuit, and i would no longer advance.
            bool next = supports_in_parens(items[i++]);
            result = is_and ? (result && next) : (result || next);
        }
    }
    return result;
}

bool supports_in_parens(const ComponentValue& c) {
    if (c.is_function("selector")) {
        return false;  // selector support tests are answered conservatively
    }
    if (!c.is_block(TokenType::LeftParen))
        return false;
    ComponentValues inner = strip(c.children);
    if (!inner.empty() && (inner[0].is_block(TokenType::LeftParen) || is_ident(inner[0], "not"))) {
        std::size_t i = 0;
        bool r = supports_condition(inner, i);
        return r && i == inner.size();
    }
    // A declaration test.
    auto decls = parse_declaration_list(c.children);
    if (decls.size() != 1)
        return false;
    auto parsed = parse_property(decls[0].name, serialize(decls[0].value));
    return parsed.has_value();
}

}  // namespace

// The list is a disjunction: the first matching query decides, and an empty list matches every
// device.
bool MediaQueryList::matches(const Device& device) const {
    if (queries.empty())
        return true;
    for (const MediaQuery& q : queries) {
        // Must come before the negation below; otherwise an invalid query starting with not would
        // turn into a match.
        if (q.never)
            continue;
        bool type_ok = q.media_type.empty() || q.media_type == device.media_type;
        bool cond_ok = !q.condition || evaluate(*q.condition, device);
        bool r = type_ok && cond_ok;
        // Negation covers type and condition together. For "not all" the type is empty and there
        // is no condition, so r is true and flips to false.
        if (q.negated)
            r = !r;
        if (r)
            return true;
    }
    return false;
}

MediaQueryList parse_media_query_list(const ComponentValues& values) {
    MediaQueryList list;
    // Blank input gives an empty list, which matches everything, whereas an empty part between
    // commas becomes a query that never matches.
    if (trim_whitespace(values).empty())
        return list;
    for (const ComponentValues& part : split_commas(values)) {
        list.queries.push_back(parse_query(part));
    }
    return list;
}

MediaQueryList parse_media_query_list(std::string_view text) {
    return parse_media_query_list(parse_component_values(text));
}

// Accepts either a full condition or a bare declaration without parentheses; empty input is false.
bool evaluate_supports(const ComponentValues& condition) {
    ComponentValues items = strip(condition);
    if (items.empty())
        return false;
    // A bare declaration, as the argument of @import supports() may be.
    if (items[0].is_token(TokenType::Ident) && items.size() > 1 && items[1].is_token(TokenType::Colon)) {
        auto decls = parse_declaration_list(condition);
        return decls.size() == 1 && parse_property(decls[0].name, serialize(decls[0].value)).has_value();
    }
    std::size_t i = 0;
    bool r = supports_condition(items, i);
    return r && i == items.size();
}

}  // namespace css_engine

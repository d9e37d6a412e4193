/*
 * Parses component values into lengths, percentages, numbers, angles, times and calc trees, then
 * turns the relative ones into pixels. A math function becomes a CalcNode tree through CalcParser,
 * and calc_type tells the parse functions whether the result suits the property value they want.
 * compute_length_percentage then converts lengths with a LengthContext and folds the tree to
 * pixels plus a fraction where it can. What still depends on a percentage waits for
 * LengthPct::resolve, which supplies the basis. Trees holding lengths must pass through
 * compute_calc before evaluate_calc, because the latter reads a length's value without looking at
 * its unit.
 */
#include "css_engine/values.hpp"

#include <algorithm>
#include <cmath>

#include "css_engine/atom.hpp"

namespace css_engine {

namespace {

struct UnitName {
    std::string_view name;
    LengthUnit unit;
};
// Names are matched without regard to case, hence the lower-case "q". The small, large and dynamic
// viewport names share the plain units, so svw, lvw and dvw all become Vw and cannot be told apart
// later.
constexpr UnitName kUnits[] = {
    {"px", LengthUnit::Px},     {"em", LengthUnit::Em},  {"rem", LengthUnit::Rem}, {"ex", LengthUnit::Ex},
    {"rex", LengthUnit::Rex},   {"ch", LengthUnit::Ch},  {"rch", LengthUnit::Rch}, {"cap", LengthUnit::Cap},
    {"rcap", LengthUnit::Rcap}, {"ic", LengthUnit::Ic},  {"ric", LengthUnit::Ric}, {"lh", LengthUnit::Lh},
    {"rlh", LengthUnit::Rlh},   {"vw", LengthUnit::Vw},  {"vh", LengthUnit::Vh},   {"vmin", LengthUnit::Vmin},
    {"vmax", LengthUnit::Vmax}, {"vi", LengthUnit::Vi},  {"vb", LengthUnit::Vb},   {"svw", LengthUnit::Vw},
    {"svh", LengthUnit::Vh},    {"lvw", LengthUnit::Vw}, {"lvh", LengthUnit::Vh},  {"dvw", LengthUnit::Vw},
    {"dvh", LengthUnit::Vh},    {"pt", LengthUnit::Pt},  {"pc", LengthUnit::Pc},   {"in", LengthUnit::In},
    {"cm", LengthUnit::Cm},     {"mm", LengthUnit::Mm},  {"q", LengthUnit::Q},
};

// Kinds a calc() subtree resolves to.
constexpr int kNum = 1;
// The kinds are separate bits so that they can be joined: a length mixed with a percentage is 2 |
// 4 = 6. Zero means that no operand has been seen yet.
constexpr int kLen = 2;
constexpr int kPct = 4;

// Plain numbers add only to plain numbers, while lengths and percentages mix freely. Kinds 2 and 4
// are compatible, as are 6 and 2, but 1 and 2 are not.
bool sum_compatible(int a, int b) {
    bool an = a == kNum, bn = b == kNum;
    return an == bn;
}

class CalcParser {
  public:
    // Parses one math function and reports its kind through type, which is meaningful only on
    // success. The depth starts at 0 in parse_calc and grows by one with each nested function or
    // parenthesis; a function reached at depth 33 is refused.
    std::optional<CalcNode> function(const ComponentValue& f, int& type, int depth) {
        if (depth > 32) {
            return std::nullopt;
        }
        std::string_view name = f.token.value;
        // calc() gets no node of its own; its tree is simply that of the sum inside it.
        if (ascii_iequals(name, "calc")) {
            return sum(f.children, type, depth);
        }
        CalcNode::Kind kind;
        if (ascii_iequals(name, "min"))
            kind = CalcNode::Kind::Min;
        else if (ascii_iequals(name, "max"))
            kind = CalcNode::Kind::Max;
        else if (ascii_iequals(name, "clamp"))
            kind = CalcNode::Kind::Clamp;
        else
            return std::nullopt;
        CalcNode node;
        node.kind = kind;
        int common = 0;
        // Each argument is parsed as a full sum, so min(1px + 2px, 10%) needs no inner calc(). An
        // empty argument fails in product().
        for (const ComponentValues& arg : split_commas(f.children)) {
            int t = 0;
            auto a = sum(arg, t, depth);
            if (!a) {
                return std::nullopt;
            }
            // The arguments must be comparable: min(10px, 5%) passes with kind 6, but min(10px, 3)
            // is refused.
            if (common != 0 && !sum_compatible(common, t)) {
                return std::nullopt;
            }
            common |= t;
            node.args.push_back(std::move(*a));
        }
        // evaluate_calc indexes the arguments unchecked: the first for min and max, the first
        // three for clamp. This test is what makes those reads valid.
        if (node.args.empty() || (kind == CalcNode::Kind::Clamp && node.args.size() != 3)) {
            return std::nullopt;
        }
        type = common;
        return node;
    }

  private:
    // Parses terms joined by + and -, each handed to product(), which gives * and / their tighter
    // binding. Subtraction is stored as a Negate node, so a Sum only ever adds.
    std::optional<CalcNode> sum(const ComponentValues& values, int& type, int depth) {
        ComponentValues v = trim_whitespace(values);
        // Split into products on + and - that stand between whitespace.
        CalcNode node;
        node.kind = CalcNode::Kind::Sum;
        std::size_t start = 0;
        bool negate_next = false;
        type = 0;
        // Parses the items from start up to end as one term and appends it, negated if the
        // operator before it was a minus. For 1px - 2% the arguments become 1px and Negate(2%). A
        // blank range fails, which rejects doubled operators such as 1px + + 2px.
        auto flush = [&](std::size_t end) -> bool {
            ComponentValues part(v.begin() + static_cast<std::ptrdiff_t>(start),
                                 v.begin() + static_cast<std::ptrdiff_t>(end));
            int t = 0;
            auto p = product(trim_whitespace(part), t, depth);
            if (!p)
                return false;
            if (type != 0 && !sum_compatible(type, t))
                return false;
            type |= t;
            if (negate_next) {
                CalcNode n;
                n.kind = CalcNode::Kind::Negate;
                n.args.push_back(std::move(*p));
                node.args.push_back(std::move(n));
            } else {
                node.args.push_back(std::move(*p));
            }
            return true;
        };
        for (std::size_t i = 0; i < v.size(); ++i) {
            const ComponentValue& c = v[i];
            if (c.kind == ComponentValue::Kind::Token && (c.token.is_delim('+') || c.token.is_delim('-'))) {
                // An operator without whitespace on both sides fails the whole expression. Because
                // v is trimmed, this also rejects one at the very start or end.
                bool ws_before = i > 0 && v[i - 1].is_whitespace();
                bool ws_after = i + 1 < v.size() && v[i + 1].is_whitespace();
                if (!ws_before || !ws_after) {
                    return std::nullopt;
                }
                if (!flush(i))
                    return std::nullopt;
                // Set after flush(), since that call still needs the sign that came before the
                // term it closes.
                negate_next = c.token.is_delim('-');
                start = i + 1;
            }
        }
        if (!flush(v.size()))
            return std::nullopt;
        // A lone term is returned unwrapped, so calc(5px) yields a plain Length node.
        if (node.args.size() == 1) {
            return std::move(node.args[0]);
        }
        return node;
    }

    // Alternates between expecting a value and expecting * or /, with whitespace optional around
    // them. At most one factor may be something other than a number; its kind becomes the kind of
    // the product.
    std::optional<CalcNode> product(const ComponentValues& v, int& type, int depth) {
        CalcNode node;
        node.kind = CalcNode::Kind::Product;
        type = 0;
        bool divide_next = false;
        bool expect_value = true;
        for (const ComponentValue& c : v) {
            if (c.is_whitespace())
                continue;
            if (!expect_value) {
                if (c.kind == ComponentValue::Kind::Token &&
                    (c.token.is_delim('*') || c.token.is_delim('/'))) {
                    divide_next = c.token.is_delim('/');
                    expect_value = true;
                    continue;
                }
                return std::nullopt;
            }
            int t = 0;
            auto leaf = value(c, t, depth);
            if (!leaf)
                return std::nullopt;
            // Only a number may be a divisor. It is stored inverted so that evaluation just
            // multiplies: 10px / 4 becomes 10px times Invert(4), or 10 * 0.25 = 2.5px.
            if (divide_next) {
                if (t != kNum)
                    return std::nullopt;
                CalcNode inv;
                inv.kind = CalcNode::Kind::Invert;
                inv.args.push_back(std::move(*leaf));
                node.args.push_back(std::move(inv));
            } else {
                // Refuses a second dimension: 2 * 3px is accepted, 2px * 3px is not.
                if (type != 0 && type != kNum && t != kNum)
                    return std::nullopt;
                // A number gives way to the first dimension, and a dimension then stays. For 2 *
                // 3px the kind goes 0, 1, 2; for 3px * 2 it stays 2.
                type = (type == 0 || type == kNum) ? t : type;
                node.args.push_back(std::move(*leaf));
            }
            expect_value = false;
        }
        // A value still expected here means the term was blank or ended in an operator.
        if (expect_value || node.args.empty())
            return std::nullopt;
        if (node.args.size() == 1)
            return std::move(node.args[0]);
        return node;
    }

    // Parses a single operand. Functions and parentheses recurse one level deeper; of the tokens,
    // only numbers, percentages and dimensions with a known length unit are accepted.
    std::optional<CalcNode> value(const ComponentValue& c, int& type, int depth) {
        if (c.kind == ComponentValue::Kind::Function) {
            return function(c, type, depth + 1);
        }
        if (c.is_block(TokenType::LeftParen)) {
            return sum(c.children, type, depth + 1);
        }
        if (c.kind != ComponentValue::Kind::Token)
            return std::nullopt;
        const Token& t = c.token;
        CalcNode n;
        n.value = static_cast<float>(t.number);
        switch (t.type) {
            case TokenType::Number:
                n.kind = CalcNode::Kind::Number;
                type = kNum;
                return n;
            case TokenType::Percentage:
                n.kind = CalcNode::Kind::Percent;
                type = kPct;
                return n;
            case TokenType::Dimension: {
                auto u = length_unit_from_name(t.unit);
                if (!u)
                    return std::nullopt;
                n.kind = CalcNode::Kind::Length;
                n.unit = *u;
                type = kLen;
                return n;
            }
            default:
                return std::nullopt;
        }
    }
};

// NaN becomes 0 in every mode, including All. It has to be caught first because comparisons with
// NaN are false, so max and clamp could let it through.
float apply_clamp(float v, ClampMode m) {
    if (std::isnan(v))
        return 0;
    switch (m) {
        case ClampMode::All:
            return v;
        case ClampMode::NonNegative:
            return std::max(v, 0.0f);
        case ClampMode::AtLeastOne:
            return std::max(v, 1.0f);
        case ClampMode::ZeroToOne:
            return std::clamp(v, 0.0f, 1.0f);
    }
    return v;
}

// Returns a copy of the tree with its lengths in pixels; percentages stay as they are, as their
// basis is not known yet. With a font size of 16, a 2em node becomes 32 with unit Px.
CalcNode compute_calc(const CalcNode& n, const LengthContext& ctx) {
    CalcNode out = n;
    if (n.kind == CalcNode::Kind::Length) {
        out.value = length_to_px(Length{n.value, n.unit}, ctx);
        out.unit = LengthUnit::Px;
        return out;
    }
    for (auto& a : out.args) {
        a = compute_calc(a, ctx);
    }
    return out;
}

// Reduces a computed tree to px + percent when it is linear: sums, negations and products with
// numbers. Returns false for min/max/clamp or other non-linear forms.
bool linearise(const CalcNode& n, double& px, double& pct, double& num, bool& is_number) {
    switch (n.kind) {
        case CalcNode::Kind::Number:
            num = n.value;
            px = pct = 0;
            is_number = true;
            return true;
        case CalcNode::Kind::Length:
            px = n.value;
            pct = 0;
            num = 0;
            is_number = false;
            return true;
        case CalcNode::Kind::Percent:
            pct = n.value;
            px = 0;
            num = 0;
            is_number = false;
            return true;
        case CalcNode::Kind::Negate: {
            if (!linearise(n.args[0], px, pct, num, is_number))
                return false;
            px = -px;
            pct = -pct;
            num = -num;
            return true;
        }
        case CalcNode::Kind::Invert: {
            // Only a plain number can be inverted; px and pct are already zero in that case.
            if (!linearise(n.args[0], px, pct, num, is_number) || !is_number)
                return false;
            num = 1.0 / num;
            return true;
        }
        case CalcNode::Kind::Sum: {
            px = pct = num = 0;
            is_number = true;
            for (const auto& a : n.args) {
                double p, q, r;
                bool isn;
                if (!linearise(a, p, q, r, isn))
                    return false;
                px += p;
                pct += q;
                num += r;
                // One term that is not a number makes the whole sum a dimension. For 10px + 2 * 5%
                // the totals are px 10 and pct 10.
                is_number = is_number && isn;
            }
            return true;
        }
        case CalcNode::Kind::Product: {
            double factor = 1;
            bool have_dim = false;
            double dpx = 0, dpct = 0;
            for (const auto& a : n.args) {
                double p, q, r;
                bool isn;
                if (!linearise(a, p, q, r, isn))
                    return false;
                // Numbers gather in factor while the single dimension is kept aside, possibly with
                // both parts: (10px + 50%) * 2 gives px 20 and pct 100. Assigning dpx and dpct
                // instead of adding relies on product() having admitted just one dimension.
                if (isn) {
                    factor *= r;
                } else {
                    have_dim = true;
                    dpx = p;
                    dpct = q;
                }
            }
            if (have_dim) {
                px = dpx * factor;
                pct = dpct * factor;
                num = 0;
                is_number = false;
            } else {
                num = factor;
                px = pct = 0;
                is_number = true;
            }
            return true;
        }
        // Min, Max and Clamp end here. Each enclosing call passes the failure up, so one such node
        // anywhere makes the whole tree non-linear.
        default:
            return false;
    }
}

}  // namespace

std::optional<LengthUnit> length_unit_from_name(std::string_view unit) {
    for (const auto& u : kUnits) {
        if (ascii_iequals(u.name, unit)) {
            return u.unit;
        }
    }
    return std::nullopt;
}

bool operator==(const LengthPercentage& a, const LengthPercentage& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
        case LengthPercentage::Kind::Length:
            return a.length == b.length;
        case LengthPercentage::Kind::Percent:
            return a.percent == b.percent;
        case LengthPercentage::Kind::Calc:
            // The pointer test covers a shared tree and two null pointers cheaply; otherwise both
            // must be set and the trees are compared by content.
            return a.calc == b.calc || (a.calc && b.calc && *a.calc == *b.calc);
    }
    return false;
}

bool operator==(const LengthPct& a, const LengthPct& b) {
    // The clamp mode takes part, since two values with equal numbers can resolve differently under
    // different ranges.
    if (a.px != b.px || a.fraction != b.fraction || a.has_percent != b.has_percent || a.clamp != b.clamp)
        return false;
    if (!a.calc || !b.calc)
        return a.calc == b.calc;
    return *a.calc == *b.calc;
}

// Gives the final value once the percentage basis is known. A kept tree is evaluated afresh on
// each call and takes the place of px and fraction.
float LengthPct::resolve(float basis) const {
    if (calc) {
        return apply_clamp(evaluate_calc(*calc, basis), clamp);
    }
    // With px 10, fraction 0.5 and basis 200 this gives 110. The basis is left out entirely when
    // there is no percentage, so an infinite one cannot turn 0 * basis into NaN.
    float v = px + (has_percent ? fraction * basis : 0.0f);
    return clamp == ClampMode::All ? v : apply_clamp(v, clamp);
}

float length_to_px(const Length& l, const LengthContext& c) {
    float v = l.value;
    switch (l.unit) {
        case LengthUnit::Px:
            return v;
        case LengthUnit::Em:
            return v * c.font_size;
        case LengthUnit::Rem:
            return v * c.root_font_size;
        case LengthUnit::Ex:
            return v * c.x_height;
        case LengthUnit::Rex:
            // The context gives the x-height for font_size, so it is scaled to the root font:
            // x-height 8 at size 16 with a root size of 20 gives 10. The small floor avoids
            // division by zero. Rch, Rcap and Ric work the same way.
            return v * c.x_height * c.root_font_size / std::max(c.font_size, 1e-6f);
        case LengthUnit::Ch:
            return v * c.zero_advance;
        case LengthUnit::Rch:
            return v * c.zero_advance * c.root_font_size / std::max(c.font_size, 1e-6f);
        case LengthUnit::Cap:
            return v * c.cap_height;
        case LengthUnit::Rcap:
            return v * c.cap_height * c.root_font_size / std::max(c.font_size, 1e-6f);
        case LengthUnit::Ic:
            return v * c.ic_advance;
        case LengthUnit::Ric:
            return v * c.ic_advance * c.root_font_size / std::max(c.font_size, 1e-6f);
        case LengthUnit::Lh:
            return v * c.line_height;
        case LengthUnit::Rlh:
            return v * c.root_line_height;
        case LengthUnit::Vw:
        case LengthUnit::Vi:
            return v * c.viewport_width / 100.0f;
        case LengthUnit::Vh:
        case LengthUnit::Vb:
            return v * c.viewport_height / 100.0f;
        case LengthUnit::Vmin:
            return v * std::min(c.viewport_width, c.viewport_height) / 100.0f;
        case LengthUnit::Vmax:
            return v * std::max(c.viewport_width, c.viewport_height) / 100.0f;
        case LengthUnit::Pt:
            // Absolute units rest on 96 pixels to the inch, so 12pt is 12 * 96 / 72 = 16px.
            return v * 96.0f / 72.0f;
        case LengthUnit::Pc:
            return v * 16.0f;
        case LengthUnit::In:
            return v * 96.0f;
        case LengthUnit::Cm:
            return v * 96.0f / 2.54f;
        case LengthUnit::Mm:
            return v * 96.0f / 25.4f;
        case LengthUnit::Q:
            // A Q is a quarter of a millimetre, which makes 101.6 of them to the inch.
            return v * 96.0f / 101.6f;
    }
    return v;
}

// The kind found while parsing is dropped here; callers that need it work it out from the tree
// with calc_type.
std::optional<CalcNode> parse_calc(const ComponentValue& function) {
    if (function.kind != ComponentValue::Kind::Function) {
        return std::nullopt;
    }
    int type = 0;
    return CalcParser().function(function, type, 0);
}

namespace {
// Recomputes the kind bits from a finished tree, before or after compute_calc. An exact kNum means
// numbers throughout, and the kPct bit means the result depends on a basis.
int calc_type(const CalcNode& n) {
    switch (n.kind) {
        case CalcNode::Kind::Number:
            return kNum;
        case CalcNode::Kind::Length:
            return kLen;
        case CalcNode::Kind::Percent:
            return kPct;
        // product() inverts nothing but numbers, so the argument need not be examined.
        case CalcNode::Kind::Invert:
            return kNum;
        case CalcNode::Kind::Negate:
            return calc_type(n.args[0]);
        case CalcNode::Kind::Product: {
            // Numbers scale the one dimension a product may have.
            int t = 0;
            for (const auto& a : n.args) {
                int at = calc_type(a);
                if (at != kNum)
                    t |= at;
            }
            return t == 0 ? kNum : t;
        }
        default: {
            int t = 0;
            for (const auto& a : n.args)
                t |= calc_type(a);
            return t;
        }
    }
}
// Keep these names in step with those CalcParser::function accepts; a function missing here never
// reaches the parser from the value parsers below.
bool is_math_function(const ComponentValue& v) {
    return v.is_function("calc") || v.is_function("min") || v.is_function("max") || v.is_function("clamp");
}
}  // namespace

std::optional<Length> parse_length(const ComponentValue& v, bool allow_unitless_zero) {
    if (v.is_token(TokenType::Dimension)) {
        if (auto u = length_unit_from_name(v.token.unit)) {
            return Length{static_cast<float>(v.token.number), *u};
        }
        return std::nullopt;
    }
    // Only zero may go without a unit, and only if the caller allows it: 0 becomes 0px, while a
    // bare 5 is refused.
    if (allow_unitless_zero && v.is_token(TokenType::Number) && v.token.number == 0) {
        return Length{0, LengthUnit::Px};
    }
    return std::nullopt;
}

std::optional<LengthPercentage> parse_length_percentage(const ComponentValue& v) {
    LengthPercentage lp;
    if (auto l = parse_length(v)) {
        lp.length = *l;
        return lp;
    }
    if (v.is_token(TokenType::Percentage)) {
        lp.kind = LengthPercentage::Kind::Percent;
        lp.percent = static_cast<float>(v.token.number);
        return lp;
    }
    if (is_math_function(v)) {
        auto c = parse_calc(v);
        if (!c)
            return std::nullopt;
        int t = calc_type(*c);
        // Refuses results that are plain numbers, such as calc(2 * 3), and accepts kinds 2, 4 and
        // 6.
        if ((t & kNum) || t == 0)
            return std::nullopt;
        lp.kind = LengthPercentage::Kind::Calc;
        // The tree is const and held by a shared pointer, so copies of the value can share it
        // without one altering another.
        lp.calc = std::make_shared<const CalcNode>(std::move(*c));
        return lp;
    }
    return std::nullopt;
}

std::optional<float> parse_number(const ComponentValue& v) {
    if (v.is_token(TokenType::Number)) {
        return static_cast<float>(v.token.number);
    }
    if (is_math_function(v)) {
        auto c = parse_calc(v);
        if (!c || calc_type(*c) != kNum)
            return std::nullopt;
        // A tree of pure numbers has no percentages, so the basis passed here has no effect.
        return evaluate_calc(*c, 0);
    }
    return std::nullopt;
}

// A literal must be marked as an integer, but a math function may yield a fraction, which is
// rounded with halves away from zero: calc(5 / 2) gives 3.
std::optional<std::int32_t> parse_integer(const ComponentValue& v) {
    if (v.is_token(TokenType::Number) && v.token.is_integer) {
        // Clamped before the cast, because converting an out-of-range double to an integer is
        // undefined.
        double n = std::clamp(v.token.number, -2147483648.0, 2147483647.0);
        return static_cast<std::int32_t>(n);
    }
    if (is_math_function(v)) {
        if (auto n = parse_number(v)) {
            // The upper bound is the largest float below 2^31. Writing 2147483647 as a float would
            // round up to 2^31, which no longer fits.
            return static_cast<std::int32_t>(std::lround(std::clamp(*n, -2147483648.0f, 2147483520.0f)));
        }
    }
    return std::nullopt;
}

// The result is in degrees: 100grad and 0.25turn both give 90. Math functions are not accepted
// here.
std::optional<float> parse_angle(const ComponentValue& v, bool allow_zero) {
    if (v.is_token(TokenType::Dimension)) {
        const std::string& u = v.token.unit;
        double n = v.token.number;
        if (ascii_iequals(u, "deg"))
            return static_cast<float>(n);
        if (ascii_iequals(u, "grad"))
            return static_cast<float>(n * 0.9);
        if (ascii_iequals(u, "rad"))
            return static_cast<float>(n * 180.0 / M_PI);
        if (ascii_iequals(u, "turn"))
            return static_cast<float>(n * 360.0);
        return std::nullopt;
    }
    if (allow_zero && v.is_token(TokenType::Number) && v.token.number == 0) {
        return 0.0f;
    }
    return std::nullopt;
}

// The result is in seconds, so 250ms gives 0.25. A unit is required even for zero.
std::optional<float> parse_time(const ComponentValue& v) {
    if (v.is_token(TokenType::Dimension)) {
        if (ascii_iequals(v.token.unit, "s"))
            return static_cast<float>(v.token.number);
        if (ascii_iequals(v.token.unit, "ms"))
            return static_cast<float>(v.token.number / 1000.0);
    }
    return std::nullopt;
}

// Reduces a parsed value to the simplest form that resolve() can finish. Lengths are settled now,
// and a tree is kept only when it is non-linear and contains a percentage.
LengthPct compute_length_percentage(const LengthPercentage& lp, const LengthContext& ctx, ClampMode clamp) {
    LengthPct out;
    out.clamp = clamp;
    switch (lp.kind) {
        case LengthPercentage::Kind::Length:
            out.px = length_to_px(lp.length, ctx);
            break;
        case LengthPercentage::Kind::Percent:
            out.fraction = lp.percent / 100.0f;
            out.has_percent = true;
            break;
        case LengthPercentage::Kind::Calc: {
            CalcNode c = compute_calc(*lp.calc, ctx);
            double px, pct, num;
            bool is_number;
            // A linear tree collapses to two numbers: calc(10px + 25% * 2) becomes px 10 and
            // fraction 0.5, and the tree is dropped.
            if (linearise(c, px, pct, num, is_number)) {
                out.px = static_cast<float>(px);
                out.fraction = static_cast<float>(pct / 100.0);
                // Taken from the tree and not from pct, so calc(10px + 0%) still counts as
                // depending on a percentage.
                out.has_percent = (calc_type(c) & kPct) != 0;
            } else {
                out.has_percent = (calc_type(c) & kPct) != 0;
                // Without a percentage, a form such as min(10px, 2em) already has a fixed value
                // and can be evaluated at once.
                if (!out.has_percent) {
                    out.px = evaluate_calc(c, 0);
                } else {
                    out.calc = std::make_shared<const CalcNode>(std::move(c));
                }
            }
            break;
        }
    }
    // The value is final here, so the range is applied now: under NonNegative, calc(5px - 10px)
    // becomes 0.
    if (!out.calc && clamp != ClampMode::All && !out.has_percent) {
        out.px = apply_clamp(out.px, clamp);
    }
    // Only a calc() mixing lengths and percentages needs its range checked when resolved.
    bool mixed_calc = lp.kind == LengthPercentage::Kind::Calc && out.has_percent;
    // Resetting the mode lets plain lengths that end at the same px compare equal whatever range
    // was asked for. Any calc() with a percentage keeps its mode, even calc(50%).
    if (!mixed_calc)
        out.clamp = ClampMode::All;
    return out;
}

// Rounds to the nearest unit, halves away from zero, and saturates at the int32 limits, so
// infinities are handled too. NaN needs its own test because clamp would not remove it before the
// cast.
std::int32_t px_to_app_units(float px) {
    double au = std::round(static_cast<double>(px) * kAppUnitsPerPx);
    if (std::isnan(au))
        return 0;
    return static_cast<std::int32_t>(std::clamp(au, -2147483648.0, 2147483647.0));
}

// Percentages are taken of basis, so 25% with basis 200 gives 50. Length values are read as pixels
// whatever their unit says.
float evaluate_calc(const CalcNode& n, float basis) {
    switch (n.kind) {
        case CalcNode::Kind::Number:
        case CalcNode::Kind::Length:
            return n.value;
        case CalcNode::Kind::Percent:
            return n.value / 100.0f * basis;
        case CalcNode::Kind::Negate:
            return -evaluate_calc(n.args[0], basis);
        case CalcNode::Kind::Invert:
            return 1.0f / evaluate_calc(n.args[0], basis);
        case CalcNode::Kind::Sum: {
            float s = 0;
            for (const auto& a : n.args)
                s += evaluate_calc(a, basis);
            return s;
        }
        case CalcNode::Kind::Product: {
            float p = 1;
            for (const auto& a : n.args)
                p *= evaluate_calc(a, basis);
            return p;
        }
        case CalcNode::Kind::Min: {
            // Seeding from the first argument avoids an artificial starting limit, but needs at
            // least one argument, which the parser ensures.
            float m = evaluate_calc(n.args[0], basis);
            for (const auto& a : n.args)
                m = std::min(m, evaluate_calc(a, basis));
            return m;
        }
        case CalcNode::Kind::Max: {
            float m = evaluate_calc(n.args[0], basis);
            for (const auto& a : n.args)
                m = std::max(m, evaluate_calc(a, basis));
            return m;
        }
        case CalcNode::Kind::Clamp: {
            float lo = evaluate_calc(n.args[0], basis);
            float v = evaluate_calc(n.args[1], basis);
            float hi = evaluate_calc(n.args[2], basis);
            // The lower bound is applied last and so wins when the bounds cross: clamp(10px, 5px,
            // 3px) gives 10. std::clamp would be undefined for such bounds.
            return std::max(lo, std::min(v, hi));
        }
    }
    return 0;
}

}  // namespace css_engine

/*
 * Parses CSS selectors from component values, computes their specificity, tests them against
 * elements of an ElementTree, and collects the names and states they depend on. Parsing splits the
 * input at top-level commas and gives each part to its own parser, which recurses for selector
 * lists inside functional pseudo-classes. The compounds of a parsed selector are stored right to
 * left, so matching begins with the element under test and moves towards ancestors and earlier
 * siblings. Matching and fact collection rely on that order and on the nested lists that the
 * parser fills in. Nothing here keeps mutable global state, so a parsed selector can be matched
 * repeatedly.
 */
#include "css_engine/selector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace css_engine {

// Zero means that the pseudo-class has no bit of its own. collect_compound_facts relies on this
// and records such a state through uses_other_state, so a new bit must get its case here to be
// tracked separately.
std::uint64_t state_bit_of(PseudoClass pc) {
    switch (pc) {
        case PseudoClass::Active:
            return element_state::kActive;
        case PseudoClass::Focus:
            return element_state::kFocus;
        case PseudoClass::Hover:
            return element_state::kHover;
        case PseudoClass::Enabled:
            return element_state::kEnabled;
        case PseudoClass::Disabled:
            return element_state::kDisabled;
        case PseudoClass::FocusVisible:
            return element_state::kFocusVisible;
        default:
            return 0;
    }
}

// Tests whether index = a*n + b for some integer n >= 0. With 2n+1 and index 5, diff is 4, which
// divides by 2 and gives n = 2. With -n+3, index 2 gives diff -1 and n = 1, while index 4 gives n
// = -1 and is refused.
bool AnB::matches(std::int64_t index) const {
    // Handled apart because the remainder and division below would divide by zero.
    if (a == 0) {
        return index == b;
    }
    std::int64_t diff = index - b;
    return diff % a == 0 && diff / a >= 0;
}

// Packs three 10-bit fields so that plain integer comparison orders by a, then b, then c. (1, 2,
// 3) becomes 1048576 + 2048 + 3 = 1050627. Clamping each field to 1023 keeps a large count from
// spilling into the next more important field.
std::uint32_t make_specificity(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (std::min(a, 1023u) << 20) | (std::min(b, 1023u) << 10) | std::min(c, 1023u);
}

namespace {

// Adds field by field instead of adding the packed integers, so each field saturates on its own.
// 1023 classes plus one more stay at 1023 and do not turn into an id. The top field needs no mask
// because make_specificity leaves nothing above it.
std::uint32_t add_specificity(std::uint32_t x, std::uint32_t y) {
    return make_specificity((x >> 20) + (y >> 20), ((x >> 10) & 1023) + ((y >> 10) & 1023),
                            (x & 1023) + (y & 1023));
}

// Folds ASCII letters only and ignores the locale, so the bytes of non-ASCII characters pass
// through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

// ---- An+B ------------------------------------------------------------------------------------

using Values = ComponentValues;
using ValueSpan = std::span<const ComponentValue>;

// The top-level comma-separated parts of `values`, each trimmed of whitespace, as views into it.
std::vector<ValueSpan> comma_parts(ValueSpan values) {
    // Commas inside functions or blocks belong to the children of a single value, so this loop
    // does not split on them. Since the parts are views, `values` must outlive them.
    std::vector<ValueSpan> parts;
    auto trimmed = [](ValueSpan v) {
        std::size_t b = 0;
        std::size_t e = v.size();
        while (b < e && v[b].is_whitespace()) {
            ++b;
        }
        while (e > b && v[e - 1].is_whitespace()) {
            --e;
        }
        return v.subspan(b, e - b);
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].is_token(TokenType::Comma)) {
            parts.push_back(trimmed(values.subspan(start, i - start)));
            start = i + 1;
        }
    }
    // Runs even when nothing is left, so the result has at least one part. Empty input gives one
    // empty part and "a,,b" gives three with an empty middle, which lets the callers reject or
    // skip the gap.
    parts.push_back(trimmed(values.subspan(start)));
    return parts;
}

// Accepts digits alone, without a sign, and leaves `out` untouched on failure.
bool parse_int_text(std::string_view digits, std::int64_t& out) {
    if (digits.empty()) {
        return false;
    }
    std::int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Saturates at the 32-bit maximum on each step. The product therefore stays near 2.1e10 at
        // most and cannot overflow 64 bits, however many digits follow.
        v = std::min<std::int64_t>(v * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
    }
    out = v;
    return true;
}

// Reads "n", "n-", "n-<digits>" (after an optional leading "-") from an ident or unit text.
// Returns how B is still to be found: 0 = B given fully (in b), 1 = expect signed integer or
// [+-] integer, 2 = expect unsigned integer which is subtracted.
bool parse_n_part(std::string_view text, std::int64_t& b, int& need) {
    std::string t = lower(text);
    if (t == "n") {
        need = 1;
        return true;
    }
    if (t == "n-") {
        need = 2;
        return true;
    }
    // Hyphens and digits may continue an identifier, so the tokenizer delivers "n-3" as one piece.
    // It gives b = -3 here, while "n-3x" fails in parse_int_text.
    if (t.size() > 2 && t.compare(0, 2, "n-") == 0) {
        std::int64_t v;
        if (!parse_int_text(std::string_view(t).substr(2), v)) {
            return false;
        }
        b = -v;
        need = 0;
        return true;
    }
    return false;
}

// A read position over a borrowed span of component values. peek() and take() do not check bounds,
// so callers test done() first. Saving pos() and passing it to seek() undoes a lookahead.
class Cursor {
  public:
    explicit Cursor(ValueSpan v) : v_(v) {}
    bool done() const { return i_ >= v_.size(); }
    const ComponentValue& peek() const { return v_[i_]; }
    const ComponentValue& take() { return v_[i_++]; }
    void skip_ws() {
        while (!done() && v_[i_].is_whitespace()) {
            ++i_;
        }
    }
    // Lets the selector parser notice whitespace without consuming it, because whitespace may
    // stand for the descendant combinator.
    bool at_ws() const { return !done() && v_[i_].is_whitespace(); }
    std::size_t pos() const { return i_; }
    void seek(std::size_t p) { i_ = p; }
    bool peek_delim(char c) const {
        return !done() && v_[i_].kind == ComponentValue::Kind::Token && v_[i_].token.is_delim(c);
    }
    bool peek_token(TokenType t) const { return !done() && v_[i_].is_token(t); }

  private:
    ValueSpan v_;
    std::size_t i_ = 0;
};

// Reads one An+B expression and leaves the cursor just after it, so that the caller decides what
// may follow: parse_anb accepts nothing more, while :nth-child() looks for "of". After a failure
// the cursor may have moved, so the caller should give up rather than read on.
std::optional<AnB> parse_anb_cursor(Cursor& c) {
    c.skip_ws();
    if (c.done()) {
        return std::nullopt;
    }
    AnB r;
    int need = 0;
    const ComponentValue& first = c.take();
    const Token& t = first.token;
    if (first.kind != ComponentValue::Kind::Token) {
        return std::nullopt;
    }
    // A plain integer such as "3" sets just the offset. Fractions are refused before the cast
    // could truncate them.
    if (t.type == TokenType::Number) {
        if (!t.is_integer) {
            return std::nullopt;
        }
        r.b = static_cast<std::int64_t>(t.number);
        return r;
    }
    if (t.type == TokenType::Ident && t.is_ident("odd")) {
        return AnB{2, 1};
    }
    if (t.type == TokenType::Ident && t.is_ident("even")) {
        return AnB{2, 0};
    }
    // "2n" and "2n-1" arrive as one dimension token, with number 2 and unit "n" or "n-1". The
    // number is A, and the unit says how B is to be found.
    if (t.type == TokenType::Dimension) {
        if (!t.is_integer) {
            return std::nullopt;
        }
        r.a = static_cast<std::int64_t>(t.number);
        if (!parse_n_part(t.unit, r.b, need)) {
            return std::nullopt;
        }
    } else if (t.type == TokenType::Ident || t.is_delim('+')) {
        std::string_view text;
        // "-n" is a single identifier, but "+n" arrives as a '+' delimiter followed by an
        // identifier, so the two signs take different paths.
        bool plus = t.is_delim('+');
        if (plus) {
            // "+n..." : the ident must follow immediately.
            if (c.done() || !c.peek().is_token(TokenType::Ident)) {
                return std::nullopt;
            }
            text = c.take().token.value;
        } else {
            text = t.value;
        }
        std::string low = lower(text);
        std::string_view rest = low;
        r.a = 1;
        // Strips the minus and remembers it as A = -1. After a '+' the minus stays in place, so
        // "+-n" reaches parse_n_part as "-n" and is rejected.
        if (!plus && !rest.empty() && rest[0] == '-') {
            r.a = -1;
            rest.remove_prefix(1);
        }
        if (!parse_n_part(rest, r.b, need)) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Remembered so that whitespace not belonging to the expression can be handed back to the
    // caller.
    std::size_t before_ws = c.pos();
    c.skip_ws();
    auto unsigned_int = [](const ComponentValue& v) {
        return v.is_token(TokenType::Number) && v.token.is_integer && !v.token.has_sign;
    };
    if (need == 0) {
        c.seek(before_ws);
        return r;
    }
    // With nothing more to read, "2n" is complete, but "2n-" still lacks its number and is
    // invalid.
    if (c.done() || c.peek().is_token(TokenType::Ident)) {
        if (need == 2) {
            return std::nullopt;
        }
        c.seek(before_ws);  // "An" alone; an ident such as "of" belongs to the caller
        return r;
    }
    const ComponentValue& n = c.peek();
    // In "2n+1" and "2n +1" the tokenizer attaches the sign to the number, so B is one signed
    // token and already carries its sign.
    if (need == 1 && n.is_token(TokenType::Number) && n.token.is_integer && n.token.has_sign) {
        c.take();
        r.b = static_cast<std::int64_t>(n.token.number);
        return r;
    }
    std::int64_t sign = need == 2 ? -1 : 1;
    // The spaced form "2n + 1": the sign is a delimiter of its own, and whitespace may separate it
    // from the number.
    if (need == 1) {
        if (n.kind != ComponentValue::Kind::Token || !(n.token.is_delim('+') || n.token.is_delim('-'))) {
            return std::nullopt;
        }
        sign = n.token.is_delim('-') ? -1 : 1;
        c.take();
        c.skip_ws();
        if (c.done()) {
            return std::nullopt;
        }
    }
    // The sign has been read by now, so a second one is refused, as in "2n + -1" or "2n- +3". The
    // cursor is not at its end here, since both paths to this point have checked done().
    if (!unsigned_int(c.peek())) {
        return std::nullopt;
    }
    // "2n- 3" arrives with sign -1 and gives b = -3.
    r.b = sign * static_cast<std::int64_t>(c.take().token.number);
    return r;
}

}  // namespace

// Requires the expression to fill the whole input apart from surrounding whitespace, so "2n+1 of
// .a" is rejected here although :nth-child() takes it.
std::optional<AnB> parse_anb(const ComponentValues& values) {
    Cursor c(values);
    auto r = parse_anb_cursor(c);
    c.skip_ws();
    if (!r || !c.done()) {
        return std::nullopt;
    }
    return r;
}

}  // namespace css_engine

namespace css_engine {
namespace {

// Nested :is()/:not()/:has() deeper than this make the selector invalid.
constexpr int kMaxSelectorNesting = 32;

// Links a pseudo-class name to the simple selector it produces. Lookup compares with a lower-cased
// name, so table entries must be in lower case. For kinds other than State, `pc` is a filler that
// neither matching nor fact collection reads.
struct PseudoClassName {
    std::string_view name;
    SimpleSelector::Kind kind;
    PseudoClass pc;
};

// Pseudo-classes without arguments.
constexpr PseudoClassName kPseudoClasses[] = {
    {"active", SimpleSelector::Kind::State, PseudoClass::Active},
    {"any-link", SimpleSelector::Kind::State, PseudoClass::AnyLink},
    {"autofill", SimpleSelector::Kind::State, PseudoClass::Autofill},
    {"checked", SimpleSelector::Kind::State, PseudoClass::Checked},
    {"default", SimpleSelector::Kind::State, PseudoClass::Default},
    {"defined", SimpleSelector::Kind::State, PseudoClass::Defined},
    {"disabled", SimpleSelector::Kind::State, PseudoClass::Disabled},
    {"enabled", SimpleSelector::Kind::State, PseudoClass::Enabled},
    {"focus", SimpleSelector::Kind::State, PseudoClass::Focus},
    {"focus-visible", SimpleSelector::Kind::State, PseudoClass::FocusVisible},
    {"focus-within", SimpleSelector::Kind::State, PseudoClass::FocusWithin},
    {"fullscreen", SimpleSelector::Kind::State, PseudoClass::Fullscreen},
    {"hover", SimpleSelector::Kind::State, PseudoClass::Hover},
    {"in-range", SimpleSelector::Kind::State, PseudoClass::InRange},
    {"indeterminate", SimpleSelector::Kind::State, PseudoClass::Indeterminate},
    {"invalid", SimpleSelector::Kind::State, PseudoClass::Invalid},
    {"link", SimpleSelector::Kind::State, PseudoClass::Link},
    {"modal", SimpleSelector::Kind::State, PseudoClass::Modal},
    {"open", SimpleSelector::Kind::State, PseudoClass::Open},
    {"optional", SimpleSelector::Kind::State, PseudoClass::Optional},
    {"out-of-range", SimpleSelector::Kind::State, PseudoClass::OutOfRange},
    {"placeholder-shown", SimpleSelector::Kind::State, PseudoClass::PlaceholderShown},
    {"popover-open", SimpleSelector::Kind::State, PseudoClass::PopoverOpen},
    {"read-only", SimpleSelector::Kind::State, PseudoClass::ReadOnly},
    {"read-write", SimpleSelector::Kind::State, PseudoClass::ReadWrite},
    {"required", SimpleSelector::Kind::State, PseudoClass::Required},
    {"target", SimpleSelector::Kind::State, PseudoClass::Target},
    {"user-invalid", SimpleSelector::Kind::State, PseudoClass::UserInvalid},
    {"user-valid", SimpleSelector::Kind::State, PseudoClass::UserValid},
    {"valid", SimpleSelector::Kind::State, PseudoClass::Valid},
    {"visited", SimpleSelector::Kind::State, PseudoClass::Visited},
    {"root", SimpleSelector::Kind::Root, PseudoClass::Hover},
    {"empty", SimpleSelector::Kind::Empty, PseudoClass::Hover},
};

// Entries must be in lower case, like the pseudo-class names. A "::" name that is absent from the
// table makes the selector invalid.
struct PseudoElementName {
    std::string_view name;
    PseudoElement pe;
};
constexpr PseudoElementName kPseudoElements[] = {
    {"before", PseudoElement::Before},
    {"after", PseudoElement::After},
    {"marker", PseudoElement::Marker},
    {"placeholder", PseudoElement::Placeholder},
    {"selection", PseudoElement::Selection},
    {"first-line", PseudoElement::FirstLine},
    {"first-letter", PseudoElement::FirstLetter},
};

// Parses one comma-free complex selector, and each instance serves one part of a list. A
// functional pseudo-class leads from parse_pseudo through parse_nested_list to new parsers one
// level deeper, which is how depth_ bounds the recursion.
class SelectorParser {
  public:
    SelectorParser(ValueSpan values, int depth) : c_(values), depth_(depth) {}

    // Parses one complex selector filling the whole input.
    std::optional<Selector> parse_complex(bool relative) {
        Selector sel;
        c_.skip_ws();
        std::vector<Compound> left_to_right;
        std::vector<Combinator> combinators;
        // Inside :has() the selector may open with a combinator: "> img" ties it to the anchor as
        // a child, and a bare "img" means any descendant. match_complex checks this relation at
        // the leftmost compound.
        if (relative) {
            if (auto comb = take_combinator()) {
                sel.relative = *comb;
                c_.skip_ws();
            } else {
                sel.relative = Combinator::Descendant;
            }
        }
        for (;;) {
            Compound compound;
            if (!parse_compound(compound, sel)) {
                return std::nullopt;
            }
            // An empty compound is acceptable only when it consists of a pseudo-element, as in
            // "::before". This also rejects empty parts, a leading combinator in a non-relative
            // selector, and a dangling one as in "a >".
            if (compound.simples.empty() && sel.pseudo_element == PseudoElement::None) {
                return std::nullopt;
            }
            left_to_right.push_back(std::move(compound));
            // Must be read before skip_ws(), since the whitespace may be the only sign of a
            // descendant combinator.
            bool ws = c_.at_ws();
            c_.skip_ws();
            // Checked before whitespace is taken as a combinator, so trailing spaces do not demand
            // another compound.
            if (c_.done()) {
                break;
            }
            if (sel.pseudo_element != PseudoElement::None) {
                return std::nullopt;  // nothing may follow a pseudo-element's compound
            }
            // An explicit combinator wins over the whitespace around it, so "a > b" is a child
            // relation and not a descendant one.
            if (auto comb = take_combinator()) {
                combinators.push_back(*comb);
                c_.skip_ws();
            } else if (ws) {
                combinators.push_back(Combinator::Descendant);
            } else {
                // Neither a combinator nor whitespace follows, so parse_compound stopped at a
                // value that cannot appear here.
                return std::nullopt;
            }
        }
        if (combinators.size() + 1 != left_to_right.size()) {
            return std::nullopt;
        }
        // Each combinator is stored with the compound on its right, and the leftmost compound
        // keeps its default.
        for (std::size_t i = 0; i < left_to_right.size(); ++i) {
            if (i > 0) {
                left_to_right[i].combinator_to_left = combinators[i - 1];
            }
        }
        // Puts the rightmost compound, which describes the matched element itself, at index 0. "a
        // > b c" becomes c (Descendant), b (Child), a. match_complex depends on this order.
        std::reverse(left_to_right.begin(), left_to_right.end());
        sel.compounds = std::move(left_to_right);
        // Must come last, since it reads both the compounds and the pseudo-element stored in
        // `sel`.
        sel.specificity = compute_specificity(sel);
        return sel;
    }

  private:
    Cursor c_;
    // 0 for a top-level selector, and one more for each enclosing functional pseudo-class that
    // takes a selector list.
    int depth_;

    // Consumes nothing when no explicit combinator is present. The descendant combinator is left
    // to parse_complex, which alone knows whether whitespace came before.
    std::optional<Combinator> take_combinator() {
        if (c_.peek_delim('>')) {
            c_.take();
            return Combinator::Child;
        }
        if (c_.peek_delim('+')) {
            c_.take();
            return Combinator::NextSibling;
        }
        if (c_.peek_delim('~')) {
            c_.take();
            return Combinator::LaterSibling;
        }
        return std::nullopt;
    }

    // Sums the contributions of all simple selectors, with a pseudo-element counting like a type.
    // "#a .b.c::before" gives (1, 2, 1).
    static std::uint32_t compute_specificity(const Selector& sel) {
        std::uint32_t spec = sel.pseudo_element != PseudoElement::None ? make_specificity(0, 0, 1) : 0;
        for (const Compound& c : sel.compounds) {
            for (const SimpleSelector& s : c.simples) {
                spec = add_specificity(spec, simple_specificity(s));
            }
        }
        return spec;
    }

    static std::uint32_t simple_specificity(const SimpleSelector& s) {
        using K = SimpleSelector::Kind;
        switch (s.kind) {
            case K::Universal:
                return 0;
            case K::Type:
                return make_specificity(0, 0, 1);
            case K::Id:
                return make_specificity(1, 0, 0);
            case K::Where:
                return 0;
            case K::Is:
            case K::Not:
            case K::Has:
                // The most specific argument counts, whichever one matches: ":is(.a, #b)" weighs
                // as much as an id even on an element that matches through .a. An empty list adds
                // 0.
                return s.list ? s.list->max_specificity() : 0;
            case K::NthChild:
            case K::NthLastChild:
                // The pseudo-class itself counts as one class, and the "of" list adds its maximum:
                // ":nth-child(2n of #x)" gives (1, 1, 0).
                return add_specificity(make_specificity(0, 1, 0), s.list ? s.list->max_specificity() : 0);
            default:
                // Classes, attributes, states and the remaining structural pseudo-classes each
                // count as one class.
                return make_specificity(0, 1, 0);
        }
    }

    // An optional "ns|" prefix; the namespace itself is not used, since every element is HTML.
    void skip_namespace_prefix() {
        std::size_t start = c_.pos();
        if (!c_.done() && (c_.peek().is_token(TokenType::Ident) || c_.peek_delim('*'))) {
            c_.take();
            if (c_.peek_delim('|')) {
                c_.take();
                return;
            }
            // The name was not followed by '|', so it is the type selector itself and must be
            // given back for parse_compound to read.
            c_.seek(start);
            return;
        }
        if (c_.peek_delim('|')) {
            c_.take();
        }
    }

    // Appends simple selectors to `out`, but records a pseudo-element on `sel`. True does not mean
    // that something was found: on an unknown value it stops and leaves `out` as it is, and
    // parse_complex judges an empty compound. False means malformed input.
    bool parse_compound(Compound& out, Selector& sel) {
        // Type or universal.
        skip_namespace_prefix();
        if (!c_.done() && c_.peek().is_token(TokenType::Ident)) {
            SimpleSelector s;
            s.kind = SimpleSelector::Kind::Type;
            // match_simple compares the name directly with the element's local name, so "DIV" has
            // to become "div" here.
            s.name = Atom(lower(c_.take().token.value));
            out.simples.push_back(std::move(s));
        } else if (c_.peek_delim('*')) {
            c_.take();
            // An explicit '*' adds an entry, so the compound is not empty and passes the check in
            // parse_complex.
            out.simples.push_back(SimpleSelector{});
        }
        for (;;) {
            if (c_.done() || c_.at_ws()) {
                return true;
            }
            const ComponentValue& v = c_.peek();
            // After a pseudo-element only a further colon can continue the compound. For
            // "::before.x" this returns true at the dot, and parse_complex then rejects what is
            // left.
            if (sel.pseudo_element != PseudoElement::None && !v.is_token(TokenType::Colon)) {
                return true;
            }
            if (v.is_token(TokenType::Hash)) {
                // A hash whose text is not a valid identifier, such as "#1", cannot be an id
                // selector.
                if (!v.token.hash_is_id) {
                    return false;
                }
                SimpleSelector s;
                s.kind = SimpleSelector::Kind::Id;
                s.name = Atom(c_.take().token.value);
                out.simples.push_back(std::move(s));
            } else if (v.kind == ComponentValue::Kind::Token && v.token.is_delim('.')) {
                c_.take();
                // The name must follow the dot directly. In ". a" the next value is whitespace, so
                // the selector is refused.
                if (c_.done() || !c_.peek().is_token(TokenType::Ident)) {
                    return false;
                }
                SimpleSelector s;
                s.kind = SimpleSelector::Kind::Class;
                s.name = Atom(c_.take().token.value);
                out.simples.push_back(std::move(s));
            } else if (v.is_block(TokenType::LeftSquare)) {
                SimpleSelector s;
                if (!parse_attribute(c_.take().children, s)) {
                    return false;
                }
                out.simples.push_back(std::move(s));
            } else if (v.is_token(TokenType::Colon)) {
                c_.take();
                if (!parse_pseudo(out, sel)) {
                    return false;
                }
            } else {
                return true;  // a combinator or something the caller rejects
            }
        }
    }

    // Reads the contents of [...] in fixed order: name, operator, value, case flag. Anything left
    // over makes the selector invalid. `s` may be partly filled on failure, so the caller must
    // drop it.
    static bool parse_attribute(const Values& inside, SimpleSelector& s) {
        Cursor c(inside);
        c.skip_ws();
        // Optional namespace prefix.
        std::size_t start = c.pos();
        if (!c.done() && (c.peek().is_token(TokenType::Ident) || c.peek_delim('*'))) {
            c.take();
            // Looks one value beyond the '|' to tell a namespace from an operator. In "[ns|lang]"
            // an identifier follows and the prefix is skipped. In "[lang|=en]" a '=' follows, so
            // the cursor returns and "lang" is read as the name.
            if (!(c.peek_delim('|') && c.pos() + 1 < inside.size() &&
                  inside[c.pos() + 1].is_token(TokenType::Ident))) {
                c.seek(start);
            } else {
                c.take();
            }
        } else if (c.peek_delim('|')) {
            c.take();
        }
        if (c.done() || !c.peek().is_token(TokenType::Ident)) {
            return false;
        }
        s.kind = SimpleSelector::Kind::Attribute;
        // The attribute name is folded to lower case, while the value further down keeps its
        // spelling.
        s.name = Atom(lower(c.take().token.value));
        c.skip_ws();
        if (c.done()) {
            s.op = AttrOperator::Exists;
            return true;
        }
        const ComponentValue& o = c.take();
        if (o.kind != ComponentValue::Kind::Token || o.token.type != TokenType::Delim) {
            return false;
        }
        // A delimiter longer than one byte becomes '\0', which matches no operator below and is
        // rejected.
        char oc = o.token.value.size() == 1 ? o.token.value[0] : '\0';
        if (oc == '=') {
            s.op = AttrOperator::Equals;
        } else {
            // Operators such as "~=" arrive as two delimiters. The '=' must come immediately, so
            // "~ =" with a space is refused.
            if (!c.peek_delim('=')) {
                return false;
            }
            c.take();
            switch (oc) {
                case '~':
                    s.op = AttrOperator::Includes;
                    break;
                case '|':
                    s.op = AttrOperator::DashMatch;
                    break;
                case '^':
                    s.op = AttrOperator::Prefix;
                    break;
                case '$':
                    s.op = AttrOperator::Suffix;
                    break;
                case '*':
                    s.op = AttrOperator::Substring;
                    break;
                default:
                    return false;
            }
        }
        c.skip_ws();
        // The value must be an identifier or a quoted string, so "[a=1]" is invalid while
        // "[a='1']" is accepted.
        if (c.done() || !(c.peek().is_token(TokenType::Ident) || c.peek().is_token(TokenType::String))) {
            return false;
        }
        s.value = c.take().token.value;
        c.skip_ws();
        // "i" requests ASCII case-insensitive comparison, and "s" is accepted but leaves
        // value_case at its default. Other identifiers are errors.
        if (!c.done() && c.peek().is_token(TokenType::Ident)) {
            const Token& flag = c.take().token;
            if (flag.is_ident("i")) {
                s.value_case = CaseSensitivity::AsciiCaseInsensitive;
            } else if (!flag.is_ident("s")) {
                return false;
            }
            c.skip_ws();
        }
        return c.done();
    }

    // Parses the arguments of a pseudo-class that takes selectors. An empty optional means invalid
    // input; otherwise the pointer is non-null. With `forgiving`, bad parts are dropped and the
    // list may end up empty; without it, one bad part fails the whole list.
    std::optional<std::shared_ptr<const SelectorList>> parse_nested_list(const Values& args, bool forgiving,
                                                                         bool relative) {
        // Starting from depth 0, 32 nested levels are accepted and the 33rd fails. Matching and
        // specificity recurse through the same lists, so the limit bounds them too. If an outer
        // list is forgiving, it drops just the part containing the excess.
        if (depth_ + 1 > kMaxSelectorNesting) {
            return std::nullopt;
        }
        auto list = std::make_shared<SelectorList>();
        for (ValueSpan part : comma_parts(args)) {
            SelectorParser p(part, depth_ + 1);
            auto sel = p.parse_complex(relative);
            // Pseudo-elements are not accepted inside a nested list, even where the part would
            // otherwise parse.
            if (!sel || sel->pseudo_element != PseudoElement::None) {
                if (forgiving) {
                    // ":is(.a, >, .b)" keeps .a and .b. For ":is()" the single empty part is
                    // skipped, leaving a list that matches no element.
                    continue;
                }
                return std::nullopt;
            }
            list->selectors.push_back(std::move(*sel));
        }
        if (list->selectors.empty() && !forgiving) {
            return std::nullopt;
        }
        return list;
    }

    // Runs with the first colon already consumed, so a second colon here marks a pseudo-element.
    // Names are tried in order: pseudo-elements, plain pseudo-classes, structural shorthands, then
    // functions.
    bool parse_pseudo(Compound& out, Selector& sel) {
        bool element = false;
        if (c_.peek_token(TokenType::Colon)) {
            c_.take();
            element = true;
        }
        if (c_.done()) {
            return false;
        }
        const ComponentValue& v = c_.take();
        if (v.is_token(TokenType::Ident)) {
            std::string name = lower(v.token.value);
            // These four names are pseudo-elements even with a single colon. Others need two:
            // ":marker" falls through to the pseudo-class lookup and fails.
            bool legacy_element = !element && (name == "before" || name == "after" || name == "first-line" ||
                                               name == "first-letter");
            if (element || legacy_element) {
                if (sel.pseudo_element != PseudoElement::None) {
                    return false;
                }
                for (const auto& pe : kPseudoElements) {
                    if (pe.name == name) {
                        // Stored on the selector rather than in the compound, so matching ignores
                        // it and tests the element that the pseudo-element belongs to.
                        sel.pseudo_element = pe.pe;
                        return true;
                    }
                }
                return false;
            }
            for (const auto& pc : kPseudoClasses) {
                if (pc.name == name) {
                    SimpleSelector s;
                    s.kind = pc.kind;
                    s.pseudo = pc.pc;
                    out.simples.push_back(std::move(s));
                    return true;
                }
            }
            // Shorthands become An+B selectors with a = 0 and b = 1, which matches index 1 alone.
            // ":last-child" uses the same numbers, because its kind counts from the end.
            struct Structural {
                std::string_view name;
                SimpleSelector::Kind kind;
                AnB anb;
            };
            static constexpr Structural kShort[] = {
                {"first-child", SimpleSelector::Kind::NthChild, {0, 1}},
                {"last-child", SimpleSelector::Kind::NthLastChild, {0, 1}},
                {"first-of-type", SimpleSelector::Kind::NthOfType, {0, 1}},
                {"last-of-type", SimpleSelector::Kind::NthLastOfType, {0, 1}},
            };
            for (const auto& st : kShort) {
                if (st.name == name) {
                    SimpleSelector s;
                    s.kind = st.kind;
                    s.anb = st.anb;
                    out.simples.push_back(std::move(s));
                    return true;
                }
            }
            // These need both ends of the sibling list, which a single An+B test cannot express,
            // hence their own kinds.
            if (name == "only-child" || name == "only-of-type") {
                SimpleSelector o;
                o.kind =
                    name == "only-child" ? SimpleSelector::Kind::OnlyChild : SimpleSelector::Kind::OnlyOfType;
                out.simples.push_back(std::move(o));
                return true;
            }
            return false;
        }
        // Rejects functional pseudo-elements such as "::name(...)", as well as any value after the
        // colon that is neither an identifier nor a function.
        if (v.kind != ComponentValue::Kind::Function || element) {
            return false;
        }
        std::string name = lower(v.token.value);
        SimpleSelector s;
        if (name == "is" || name == "matches" || name == "any" || name == "where") {
            // Forgiving, so one unknown argument does not invalidate the whole rule. The branches
            // for :not() and :has() pass false and fail on any bad argument.
            auto list = parse_nested_list(v.children, true, false);
            if (!list) {
                return false;
            }
            s.kind = name == "where" ? SimpleSelector::Kind::Where : SimpleSelector::Kind::Is;
            s.list = *list;
        } else if (name == "not") {
            auto list = parse_nested_list(v.children, false, false);
            if (!list) {
                return false;
            }
            s.kind = SimpleSelector::Kind::Not;
            s.list = *list;
        } else if (name == "has") {
            // The last argument makes each part relative, so it may start with a combinator and is
            // matched against an anchor.
            auto list = parse_nested_list(v.children, false, true);
            if (!list) {
                return false;
            }
            s.kind = SimpleSelector::Kind::Has;
            s.list = *list;
        } else if (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" ||
                   name == "nth-last-of-type") {
            s.kind = name == "nth-child"        ? SimpleSelector::Kind::NthChild
                     : name == "nth-last-child" ? SimpleSelector::Kind::NthLastChild
                     : name == "nth-of-type"    ? SimpleSelector::Kind::NthOfType
                                                : SimpleSelector::Kind::NthLastOfType;
            Cursor ac(v.children);
            auto anb = parse_anb_cursor(ac);
            if (!anb) {
                return false;
            }
            s.anb = *anb;
            ac.skip_ws();
            if (!ac.done()) {
                bool child_kind =
                    s.kind == SimpleSelector::Kind::NthChild || s.kind == SimpleSelector::Kind::NthLastChild;
                // "of <selectors>" is accepted for the two child kinds only. Other leftovers after
                // An+B, or "of" in the of-type kinds, are errors.
                if (!child_kind || !ac.peek().token.is_ident("of")) {
                    return false;
                }
                ac.take();
                // After take(), pos() is the index of the first value behind "of". For "2n+1 of
                // .a" the values are 2n, +1, space, of, so the copy starts at index 4.
                Values rest(v.children.begin() + static_cast<std::ptrdiff_t>(ac.pos()), v.children.end());
                auto list = parse_nested_list(rest, false, false);
                if (!list) {
                    return false;
                }
                s.list = *list;
            }
        } else if (name == "lang" || name == "state") {
            // An argument of nothing but whitespace counts as missing.
            if (trim_whitespace(v.children).empty()) {
                return false;
            }
            s.kind = SimpleSelector::Kind::State;
            s.pseudo = name == "lang" ? PseudoClass::Lang : PseudoClass::State;
        } else {
            return false;
        }
        out.simples.push_back(std::move(s));
        return true;
    }
};

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

// Declared early because matching is mutually recursive: match_simple re-enters match_complex
// directly for :has(), and through SelectorList::any_matches for the other nested lists.
bool match_compound(const Compound& c, const ElementTree& tree, ElementId e);
bool match_complex(const Selector& sel, std::size_t i, const ElementTree& tree, ElementId e,
                   ElementId anchor);

// Index among siblings (from 1), counting only those for which `counts` holds.
template <class Step, class Pred>
std::int64_t sibling_index(ElementId e, Step step, Pred counts) {
    // Starts at 1 for `e` itself, which is not passed to `counts`. The caller must make sure that
    // `e` qualifies. Two qualifying siblings in the step direction give 3.
    std::int64_t index = 1;
    for (ElementId s = step(e); s != kNoElement; s = step(s)) {
        if (counts(s)) {
            ++index;
        }
    }
    return index;
}

bool match_simple(const SimpleSelector& s, const ElementTree& tree, ElementId e) {
    using K = SimpleSelector::Kind;
    auto prev = [&](ElementId x) { return tree.prev_sibling_element(x); };
    auto next = [&](ElementId x) { return tree.next_sibling_element(x); };
    auto any = [](ElementId) { return true; };
    switch (s.kind) {
        case K::Universal:
            return true;
        case K::Type:
            return tree.local_name(e) == s.name;
        case K::Id:
            // The emptiness test keeps an empty name from matching an element whose id is also
            // empty.
            return !s.name.empty() && tree.id(e) == s.name;
        case K::Class:
            return tree.has_class(e, s.name, CaseSensitivity::CaseSensitive);
        case K::Attribute:
            return tree.attr_matches(e, s.name, s.op, s.value, s.value_case);
        case K::State:
            return tree.match_state_pseudo_class(e, s.pseudo);
        case K::Never:
            return false;
        case K::Root:
            return tree.is_root(e);
        case K::Empty:
            return tree.is_empty(e);
        case K::NthChild:
        case K::NthLastChild: {
            // With an "of" list the element itself must match it, because sibling_index counts `e`
            // without testing it.
            if (s.list && !s.list->any_matches(tree, e)) {
                return false;
            }
            // The tree may already know the position among all siblings, which saves the walk. A
            // list rules this out, since only siblings matching it count. Without a known index
            // the walk below gives the answer.
            if (!s.list) {
                if (auto known = tree.element_index(e, s.kind == K::NthLastChild))
                    return s.anb.matches(static_cast<std::int64_t>(*known));
            }
            auto counts = [&](ElementId x) { return !s.list || s.list->any_matches(tree, x); };
            // Walking back gives the position from the start, and walking forward the position
            // from the end.
            std::int64_t i =
                s.kind == K::NthChild ? sibling_index(e, prev, counts) : sibling_index(e, next, counts);
            return s.anb.matches(i);
        }
        case K::NthOfType:
        case K::NthLastOfType: {
            Atom name = tree.local_name(e);
            auto same = [&](ElementId x) { return tree.local_name(x) == name; };
            std::int64_t i =
                s.kind == K::NthOfType ? sibling_index(e, prev, same) : sibling_index(e, next, same);
            return s.anb.matches(i);
        }
        case K::OnlyChild:
            // An only child is first from both ends. If the tree supplies no index from the start,
            // the walk below checks both directions instead.
            if (auto first = tree.element_index(e, false))
                return *first == 1 && tree.element_index(e, true) == 1u;
            return sibling_index(e, prev, any) == 1 && sibling_index(e, next, any) == 1;
        case K::OnlyOfType: {
            Atom name = tree.local_name(e);
            auto same = [&](ElementId x) { return tree.local_name(x) == name; };
            return sibling_index(e, prev, same) == 1 && sibling_index(e, next, same) == 1;
        }
        case K::Is:
        case K::Where:
            // The list is dereferenced without a null test for this kind and for :not() and
            // :has(). The parser sets it for all of them, and a selector built by other code must
            // do the same.
            return s.list->any_matches(tree, e);
        case K::Not:
            return !s.list->any_matches(tree, e);
        case K::Has: {
            for (const Selector& rel : s.list->selectors) {
                // Each argument is tried in turn, and one that matches is enough.
                Combinator comb = rel.relative.value_or(Combinator::Descendant);
                bool siblings = comb == Combinator::NextSibling || comb == Combinator::LaterSibling;
                // Candidates: descendants, or later siblings and their descendants.
                std::vector<ElementId> stack;
                // Gathers a wide set of candidates for the rightmost compound and leaves the exact
                // relation to match_complex. For ":has(> a b)" the b may sit at any depth,
                // although a must be a child of the anchor, so looking at direct children alone
                // would miss it.
                if (siblings) {
                    for (ElementId x = tree.next_sibling_element(e); x != kNoElement;
                         x = tree.next_sibling_element(x)) {
                        stack.push_back(x);
                    }
                } else {
                    for (ElementId x = tree.first_element_child(e); x != kNoElement;
                         x = tree.next_sibling_element(x)) {
                        stack.push_back(x);
                    }
                }
                // An explicit stack replaces recursion, so a deep tree does not use up the call
                // stack. The visiting order does not matter, since one match suffices.
                while (!stack.empty()) {
                    ElementId x = stack.back();
                    stack.pop_back();
                    // Passes `e` as the anchor, the element that the leftmost compound must relate
                    // to.
                    if (match_complex(rel, 0, tree, x, e)) {
                        return true;
                    }
                    // Children are added although `x` itself did not match, since a match may lie
                    // deeper.
                    for (ElementId k = tree.first_element_child(x); k != kNoElement;
                         k = tree.next_sibling_element(k)) {
                        stack.push_back(k);
                    }
                }
            }
            return false;
        }
    }
    return false;
}

// An empty compound matches every element, which is what a bare "::before" needs.
bool match_compound(const Compound& c, const ElementTree& tree, ElementId e) {
    for (const SimpleSelector& s : c.simples) {
        if (!match_simple(s, tree, e)) {
            return false;
        }
    }
    return true;
}

// Matches compounds i.. of `sel` with compound i at `e`. For a relative selector (inside
// :has()), the leftmost compound must also stand in the selector's relation to `anchor`.
bool match_complex(const Selector& sel, std::size_t i, const ElementTree& tree, ElementId e,
                   ElementId anchor) {
    if (!match_compound(sel.compounds[i], tree, e)) {
        return false;
    }
    if (i + 1 == sel.compounds.size()) {
        // An ordinary selector is done once its leftmost compound fits. A relative one must still
        // prove its link to the anchor: for ":has(> img)" the parent of the img has to be the
        // anchor itself.
        if (!sel.relative) {
            return true;
        }
        switch (*sel.relative) {
            case Combinator::Child:
                return tree.parent_element(e) == anchor;
            case Combinator::NextSibling:
                return tree.prev_sibling_element(e) == anchor;
            case Combinator::Descendant:
                for (ElementId p = tree.parent_element(e); p != kNoElement; p = tree.parent_element(p)) {
                    if (p == anchor) {
                        return true;
                    }
                }
                return false;
            case Combinator::LaterSibling:
                for (ElementId p = tree.prev_sibling_element(e); p != kNoElement;
                     p = tree.prev_sibling_element(p)) {
                    if (p == anchor) {
                        return true;
                    }
                }
                return false;
        }
        return false;
    }
    // Child and next-sibling relations offer one candidate. The other two try each ancestor or
    // earlier sibling and backtrack: for "a > b c", a nearer b whose parent is not an a does not
    // stop the search from trying a farther b.
    switch (sel.compounds[i].combinator_to_left) {
        case Combinator::Child: {
            ElementId p = tree.parent_element(e);
            // Tests for kNoElement first, so that no compound is matched against a missing
            // element.
            return p != kNoElement && match_complex(sel, i + 1, tree, p, anchor);
        }
        case Combinator::Descendant:
            // The climb does not stop at the anchor of a relative selector. The check at the
            // leftmost compound is what ties the match to it.
            for (ElementId p = tree.parent_element(e); p != kNoElement; p = tree.parent_element(p)) {
                if (match_complex(sel, i + 1, tree, p, anchor)) {
                    return true;
                }
            }
            return false;
        case Combinator::NextSibling: {
            ElementId p = tree.prev_sibling_element(e);
            return p != kNoElement && match_complex(sel, i + 1, tree, p, anchor);
        }
        case Combinator::LaterSibling:
            for (ElementId p = tree.prev_sibling_element(e); p != kNoElement;
                 p = tree.prev_sibling_element(p)) {
                if (match_complex(sel, i + 1, tree, p, anchor)) {
                    return true;
                }
            }
            return false;
    }
    return false;
}

}  // namespace

// Tests one compound alone and ignores its combinator_to_left.
bool matches_compound(const Compound& compound, const ElementTree& tree, ElementId e) {
    return match_compound(compound, tree, e);
}

// The emptiness test protects match_complex, which reads compounds[0] at once. No anchor is
// passed, so this entry suits selectors without a leading relation; :has() calls match_complex
// itself.
bool Selector::matches(const ElementTree& tree, ElementId e) const {
    return !compounds.empty() && match_complex(*this, 0, tree, e, kNoElement);
}

// Uses the values stored by parse_complex and returns 0 for an empty list, so a selector changed
// after parsing needs its specificity recomputed first.
std::uint32_t SelectorList::max_specificity() const {
    std::uint32_t best = 0;
    for (const Selector& s : selectors) {
        best = std::max(best, s.specificity);
    }
    return best;
}

// An empty list matches nothing, which is how ":is()" comes to fail on every element.
bool SelectorList::any_matches(const ElementTree& tree, ElementId e) const {
    for (const Selector& s : selectors) {
        if (s.matches(tree, e)) {
            return true;
        }
    }
    return false;
}

// Not forgiving: one invalid part discards the whole list, so "a, , b" and an empty prelude both
// yield nothing. Unlike nested lists, it accepts pseudo-elements.
std::optional<SelectorList> parse_selector_list(const ComponentValues& prelude) {
    SelectorList list;
    for (ValueSpan part : comma_parts(prelude)) {
        SelectorParser p(part, 0);
        auto sel = p.parse_complex(false);
        if (!sel) {
            return std::nullopt;
        }
        list.selectors.push_back(std::move(*sel));
    }
    return list;
}

std::optional<SelectorList> parse_selector_list(std::string_view text) {
    // The temporary component values live until the call returns, so the views taken into them
    // stay valid during parsing.
    return parse_selector_list(parse_component_values(text));
}

namespace {
// Needed because compounds and nested lists call each other in turn.
void collect_compound_facts(const Compound& c, SelectorFacts& out);

void collect_list_facts(const SelectorList& list, SelectorFacts& out) {
    for (const Selector& s : list.selectors) {
        collect_selector_facts(s, out);
    }
}

// Adds to `out` without clearing it, so facts from several selectors can be gathered into one
// object. Repeated names are appended again: ".a.a" adds a twice.
void collect_compound_facts(const Compound& c, SelectorFacts& out) {
    using K = SimpleSelector::Kind;
    for (const SimpleSelector& s : c.simples) {
        switch (s.kind) {
            case K::Id:
                out.ids.push_back(s.name);
                break;
            case K::Class:
                out.classes.push_back(s.name);
                break;
            case K::Attribute:
                out.attributes.push_back(s.name);
                break;
            case K::State: {
                std::uint64_t bit = state_bit_of(s.pseudo);
                if (bit) {
                    out.state_bits |= bit;
                } else {
                    // The state has no bit of its own, as with :checked, so only the fact that
                    // some other state is used can be recorded.
                    out.uses_other_state = true;
                }
                break;
            }
            case K::Empty:
            case K::NthChild:
            case K::NthLastChild:
            case K::NthOfType:
            case K::NthLastOfType:
            case K::OnlyChild:
            case K::OnlyOfType:
                out.uses_structure = true;
                break;
            case K::Has:
                // The result of :has() depends on descendants or later siblings, so it counts as
                // structural whatever its arguments are.
                out.uses_structure = true;
                break;
            default:
                break;
        }
        // Covers every kind that carries a list, including :not() and the "of" part of
        // :nth-child(). ".a:not(.b)" therefore reports both a and b, since a change to either
        // class can change the match.
        if (s.list) {
            collect_list_facts(*s.list, out);
        }
    }
}
}  // namespace

void collect_selector_facts(const Selector& s, SelectorFacts& out) {
    for (const Compound& c : s.compounds) {
        collect_compound_facts(c, out);
        // Sibling combinators make the match depend on neighbouring elements, just like the
        // structural pseudo-classes. Child and descendant combinators do not set the flag.
        if (c.combinator_to_left == Combinator::NextSibling ||
            c.combinator_to_left == Combinator::LaterSibling) {
            out.uses_structure = true;
        }
    }
}

}  // namespace css_engine

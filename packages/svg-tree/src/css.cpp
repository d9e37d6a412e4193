/*
 * Parses CSS text into rules and finds the declarations that apply to an XML element.
 * StyleSheet::add removes comments, cuts the text into preludes and bodies, and stores one rule
 * for each selector of a prelude that parse_selector accepts. It leaves the rules sorted from
 * weakest to strongest, so matching only has to walk them in order and collect pointers. An
 * element is tested from right to left: matches_from checks the subject first and then climbs
 * through the parents.
 */
#include "css.hpp"

#include "text_util.hpp"

#include <algorithm>
#include <memory>
#include <optional>

namespace svg_tree::detail {

// One run of simple selectors with no combinator inside, such as rect.a[x]. Each filled field is a
// condition and all of them must hold; a lone * leaves every field empty and so matches any
// element.
struct Compound {
    std::string type;  // empty: any
    std::string id;
    std::vector<std::string> classes;
    struct Attribute {
        std::string name;
        // Unset for [x], where the attribute only has to exist; set for [x=y], where the value
        // must be equal.
        std::optional<std::string> value;
    };
    std::vector<Attribute> attributes;
};

// The header only declares this type, so Rule holds it through a shared_ptr.
struct Selector {
    // Right to left: parts[0] is the subject; combinators[i] joins parts[i] to parts[i + 1].
    std::vector<Compound> parts;
    std::vector<char> combinators;  // ' ' descendant, '>' child
};

namespace {

std::string strip_comments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (std::size_t i = 0; i < css.size();) {
        if (css[i] == '"' || css[i] == '\'') {
            const char quote = css[i];
            std::size_t j = i + 1;
            while (j < css.size() && css[j] != quote) {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string. This can step past the end, which the min below brings back.
                j += css[j] == '\\' ? 2 : 1;
            }
            j = std::min(j + 1, css.size());
            out.append(css.substr(i, j - i));
            i = j;
        } else if (css.substr(i, 2) == "/*") {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            // A space stands in for the comment, so the words on either side do not run together.
            out.push_back(' ');
        } else {
            out.push_back(css[i++]);
        }
    }
    return out;
}

// Bytes from 0x80 up count as name characters, which lets UTF-8 names through without decoding
// them.
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Returns nullopt for anything outside the supported syntax, so that a selector is dropped rather
// than matched too widely. The caller passes one selector, already trimmed and split at commas.
std::optional<Selector> parse_selector(std::string_view text) {
    Selector sel;
    std::vector<Compound> parts;
    std::vector<char> combinators;
    std::size_t i = 0;
    auto read_name = [&] {
        const std::size_t start = i;
        while (i < text.size() && name_char(text[i])) {
            ++i;
        }
        return std::string(text.substr(start, i - start));
    };
    // Each turn reads one compound and then the whitespace or '>' after it.
    while (i < text.size()) {
        Compound compound;
        bool any = false;
        while (i < text.size() && !is_space(text[i]) && text[i] != '>') {
            const char c = text[i];
            if (c == '*') {
                ++i;
                any = true;
            } else if (name_char(c)) {
                compound.type = read_name();
                any = true;
            } else if (c == '#' || c == '.') {
                ++i;
                std::string name = read_name();
                if (name.empty()) {
                    return std::nullopt;
                }
                (c == '#' ? compound.id : compound.classes.emplace_back()) = std::move(name);
                any = true;
            } else if (c == '[') {
                const std::size_t close = text.find(']', i);
                if (close == std::string_view::npos) {
                    return std::nullopt;
                }
                std::string_view inside = trim(text.substr(i + 1, close - i - 1));
                Compound::Attribute attribute;
                const std::size_t eq = inside.find('=');
                if (eq == std::string_view::npos) {
                    attribute.name = std::string(inside);
                } else {
                    // The character before '=' tells [x=y] from operators such as ~= and ^=, which
                    // are not supported.
                    if (eq > 0 && std::string_view("~|^$*").find(inside[eq - 1]) != std::string_view::npos) {
                        return std::nullopt;
                    }
                    attribute.name = std::string(trim(inside.substr(0, eq)));
                    std::string_view value = trim(inside.substr(eq + 1));
                    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
                        value = value.substr(1, value.size() - 2);
                    }
                    attribute.value = std::string(value);
                }
                compound.attributes.push_back(std::move(attribute));
                i = close + 1;
                any = true;
            } else {
                return std::nullopt;  // pseudo-classes, pseudo-elements and other combinators
            }
        }
        // Nothing was read, which happens when the text starts with '>'.
        if (!any) {
            return std::nullopt;
        }
        parts.push_back(std::move(compound));
        char combinator = ' ';
        bool saw = false;
        while (i < text.size() && (is_space(text[i]) || text[i] == '>')) {
            if (text[i] == '>') {
                combinator = '>';
            }
            saw = true;
            ++i;
        }
        // A combinator is stored only when more text follows, so there is always one fewer
        // combinator than parts. Trailing spaces are harmless, but a trailing '>' has nothing to
        // join and fails.
        if (saw && i < text.size()) {
            combinators.push_back(combinator);
        } else if (saw && combinator == '>') {
            return std::nullopt;
        }
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    // Both lists are reversed together to keep them aligned. "svg g > rect" is read as svg, g,
    // rect with ' ', '>' and becomes rect, g, svg with '>', ' ', so combinators[0] joins rect to
    // g.
    std::reverse(parts.begin(), parts.end());
    std::reverse(combinators.begin(), combinators.end());
    sel.parts = std::move(parts);
    sel.combinators = std::move(combinators);
    return sel;
}

// Packs the three CSS counts into one integer: ids, then classes and attributes, then types. "#a
// .b rect" gives 10000 + 100 + 1 = 10101. The order is right as long as the two lower counts stay
// below 100.
int specificity_of(const Selector& s) {
    int a = 0, b = 0, c = 0;
    for (const Compound& p : s.parts) {
        a += p.id.empty() ? 0 : 1;
        b += static_cast<int>(p.classes.size() + p.attributes.size());
        c += p.type.empty() ? 0 : 1;
    }
    return a * 10000 + b * 100 + c;
}

// Compares whole words of a whitespace-separated list, so "a" is not found in "ab". The i > start
// test keeps the empty piece after trailing spaces from matching.
bool has_class(std::string_view list, std::string_view name) {
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && is_space(list[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < list.size() && !is_space(list[i])) {
            ++i;
        }
        if (list.substr(start, i - start) == name && i > start) {
            return true;
        }
    }
    return false;
}

// Drops a namespace prefix, so svg:rect is matched by the type rect. The view points into the
// node's own name and is valid only while the document is.
std::string_view local_name(const pugi::xml_node& n) {
    std::string_view name = n.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The element check also ends a climb: the parent of the root element is the document node, which
// fails here.
bool matches_compound(const Compound& c, const pugi::xml_node& e) {
    if (e.type() != pugi::node_element) {
        return false;
    }
    if (!c.type.empty() && c.type != local_name(e)) {
        return false;
    }
    // A missing attribute reads as an empty string, so an element without an id fails this test.
    if (!c.id.empty() && c.id != e.attribute("id").value()) {
        return false;
    }
    for (const std::string& cls : c.classes) {
        if (!has_class(e.attribute("class").value(), cls)) {
            return false;
        }
    }
    for (const Compound::Attribute& a : c.attributes) {
        const pugi::xml_attribute attr = e.attribute(a.name.c_str());
        if (!attr || (a.value && *a.value != attr.value())) {
            return false;
        }
    }
    return true;
}

// Tests parts[part] on e, then the remaining parts on its ancestors. Needs at least one part,
// which parse_selector guarantees.
bool matches_from(const Selector& s, std::size_t part, const pugi::xml_node& e) {
    if (!matches_compound(s.parts[part], e)) {
        return false;
    }
    if (part + 1 == s.parts.size()) {
        return true;
    }
    if (s.combinators[part] == '>') {
        return matches_from(s, part + 1, e.parent());
    }
    // Every ancestor is tried, not just the nearest that fits. For "a > b c", the closest b may
    // have a parent other than a while a b further up has the right one.
    for (pugi::xml_node a = e.parent(); a && a.type() == pugi::node_element; a = a.parent()) {
        if (matches_from(s, part + 1, a)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Splits at semicolons outside quotes and parentheses, then at the first colon of each item, so a
// value may contain further colons. Items without a colon, a name or a value are dropped and
// parsing goes on.
std::vector<Declaration> parse_declarations(std::string_view text) {
    std::vector<Declaration> out;
    const std::string clean = strip_comments(text);
    std::string_view rest = clean;
    while (!rest.empty()) {
        // A value may hold a quoted ";" (font family names); quotes are skipped whole.
        std::size_t end = 0;
        char quote = 0;
        int parens = 0;
        for (; end < rest.size(); ++end) {
            const char c = rest[end];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(') {
                ++parens;
            } else if (c == ')') {
                --parens;
            } else if (c == ';' && parens <= 0) {
                break;
            }
        }
        const std::string_view item = rest.substr(0, end);
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        Declaration d;
        d.name = ascii_lower(trim(item.substr(0, colon)));
        std::string_view value = trim(item.substr(colon + 1));
        // "red ! important" becomes the value "red" with the flag set. If other text follows the
        // last '!', the value is left as it is.
        const std::size_t bang = value.rfind('!');
        if (bang != std::string_view::npos && ascii_lower(trim(value.substr(bang + 1))) == "important") {
            d.important = true;
            value = trim(value.substr(0, bang));
        }
        d.value = std::string(value);
        if (!d.name.empty() && !d.value.empty()) {
            out.push_back(std::move(d));
        }
    }
    return out;
}

// May be called several times; later sheets count as later in source order.
void StyleSheet::add(std::string_view css) {
    const std::string clean = strip_comments(css);
    std::string_view t = clean;
    // Returns the index just past the brace that closes the block at open, counting nested blocks,
    // or the end of the text if it never closes.
    auto skip_block = [&](std::size_t open) {
        int depth = 0;
        for (std::size_t i = open; i < t.size(); ++i) {
            if (t[i] == '{') {
                ++depth;
            } else if (t[i] == '}' && --depth == 0) {
                return i + 1;
            }
        }
        return t.size();
    };
    std::size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && is_space(t[i])) {
            ++i;
        }
        if (i >= t.size()) {
            break;
        }
        if (t[i] == '@') {
            // An at-rule ends at whichever comes first. @import stops at its semicolon, while
            // @media is skipped with its whole block and the rules inside it.
            const std::size_t brace = t.find('{', i), semi = t.find(';', i);
            if (semi != std::string_view::npos && (brace == std::string_view::npos || semi < brace)) {
                i = semi + 1;
            } else {
                i = brace == std::string_view::npos ? t.size() : skip_block(brace);
            }
            continue;
        }
        const std::size_t brace = t.find('{', i);
        if (brace == std::string_view::npos) {
            break;
        }
        const std::size_t end = skip_block(brace);
        const std::string_view prelude = t.substr(i, brace - i);
        // end is one past the closing brace, so 2 is taken off for the two braces: in "a{b}" brace
        // is 1 and end is 4, leaving 1 character. The guard keeps the length from wrapping when
        // the text ends at the open brace.
        const std::string_view body = t.substr(brace + 1, end > brace + 1 ? end - brace - 2 : 0);
        i = end;
        std::vector<Declaration> declarations = parse_declarations(body);
        if (declarations.empty()) {
            continue;
        }
        std::size_t start = 0;
        while (start <= prelude.size()) {
            std::size_t comma = prelude.find(',', start);
            if (comma == std::string_view::npos) {
                comma = prelude.size();
            }
            // Each selector becomes a rule with its own copy of the declarations, so one that
            // fails to parse does not affect its neighbours.
            if (auto selector = parse_selector(trim(prelude.substr(start, comma - start)))) {
                Rule rule;
                // Must be computed before the selector is moved away on the next line.
                rule.specificity = specificity_of(*selector);
                rule.selector = std::make_shared<const Selector>(std::move(*selector));
                rule.declarations = declarations;
                // The size only grows, so this still gives rising, unique numbers after an earlier
                // add has sorted the vector.
                rule.order = rules_.size();
                rules_.push_back(std::move(rule));
            }
            start = comma + 1;
        }
    }
    std::stable_sort(rules_.begin(), rules_.end(), [](const Rule& a, const Rule& b) {
        return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
    });
}

// The pointers refer to declarations owned by this sheet and must not outlive it. The important
// flag plays no part in the order; the caller has to weigh it.
std::vector<const Declaration*> StyleSheet::matching(const pugi::xml_node& element) const {
    std::vector<const Declaration*> out;
    for (const Rule& rule : rules_) {
        if (matches_from(*rule.selector, 0, element)) {
            for (const Declaration& d : rule.declarations) {
                out.push_back(&d);
            }
        }
    }
    return out;
}

}  // namespace svg_tree::detail

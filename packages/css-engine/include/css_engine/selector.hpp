// Selectors: parsing, specificity and matching against an ElementTree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "css_engine/atom.hpp"
#include "css_engine/element.hpp"
#include "css_engine/syntax.hpp"

namespace css_engine {

// The An+B of :nth-child() and friends.
struct AnB {
    std::int64_t a = 0;
    std::int64_t b = 0;
    bool matches(std::int64_t index) const;  // index counts from 1
    friend bool operator==(const AnB&, const AnB&) = default;
};
// Parses a whole An+B text (for example "2n+1", "odd", "-n+3"); no "of S" part.
std::optional<AnB> parse_anb(const ComponentValues& values);

enum class PseudoElement : std::uint8_t {
    None,
    Before,
    After,
    Marker,
    Placeholder,
    Selection,
    FirstLine,
    FirstLetter,
    AnonymousBox,  // the engine's own, for anonymous blocks; never written in sheets
};
constexpr std::size_t kPseudoElementCount = static_cast<std::size_t>(PseudoElement::AnonymousBox) + 1;

enum class Combinator : std::uint8_t { Descendant, Child, NextSibling, LaterSibling };

class SelectorList;

struct SimpleSelector {
    enum class Kind : std::uint8_t {
        Universal,
        Type,
        Id,
        Class,
        Attribute,
        State,  // a PseudoClass answered by the document
        Never,  // a pseudo-class this engine knows and that never matches here
        Root,
        Empty,
        NthChild,
        NthLastChild,
        NthOfType,
        NthLastOfType,
        OnlyChild,
        OnlyOfType,
        Is,  // also :matches and :any
        Where,
        Not,
        Has,
    };
    Kind kind = Kind::Universal;
    Atom name;  // type, id, class, attribute name
    AttrOperator op = AttrOperator::Exists;
    std::string value;  // attribute value
    CaseSensitivity value_case = CaseSensitivity::CaseSensitive;
    PseudoClass pseudo = PseudoClass::Hover;
    AnB anb;
    std::shared_ptr<const SelectorList> list;  // :is/:where/:not/:has and "of S"
};

struct Compound {
    std::vector<SimpleSelector> simples;
    Combinator combinator_to_left = Combinator::Descendant;  // unused on the leftmost compound
};

// One complex selector, compounds stored from right (subject) to left.
struct Selector {
    std::vector<Compound> compounds;
    PseudoElement pseudo_element = PseudoElement::None;
    std::uint32_t specificity = 0;  // a << 20 | b << 10 | c, each part saturated at 1023
    // Only for :has(): the combinator before the relative selector's leftmost compound.
    std::optional<Combinator> relative;

    bool matches(const ElementTree& tree, ElementId e) const;
};

class SelectorList {
  public:
    std::vector<Selector> selectors;
    // The largest specificity of a matching selector; used by :is()/:not()/:has().
    std::uint32_t max_specificity() const;
    bool any_matches(const ElementTree& tree, ElementId e) const;
};

bool matches_compound(const Compound& compound, const ElementTree& tree, ElementId e);

std::uint32_t make_specificity(std::uint32_t a, std::uint32_t b, std::uint32_t c);

// Parses a selector list; nullopt when any selector in it is invalid.
std::optional<SelectorList> parse_selector_list(const ComponentValues& prelude);
std::optional<SelectorList> parse_selector_list(std::string_view text);

// Cheap facts about a selector that the rule map and invalidation use.
struct SelectorFacts {
    std::vector<Atom> ids;
    std::vector<Atom> classes;
    std::vector<Atom> attributes;
    std::uint64_t state_bits = 0;
    bool uses_other_state = false;  // a state pseudo-class without a plain bit (for example :checked)
    bool uses_structure = false;    // :empty, :nth-*, sibling combinators, :has
};
void collect_selector_facts(const Selector& s, SelectorFacts& out);

}  // namespace css_engine

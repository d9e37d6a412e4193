// The view of a document that selector matching and the cascade read. The document implements
// it; the engine never holds on to anything it returns beyond the call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "css_engine/atom.hpp"

namespace css_engine {

class DeclarationBlock;

// Names one element for the engine; the document chooses the numbering. 0 means "none".
using ElementId = std::uint64_t;
constexpr ElementId kNoElement = 0;

enum class CaseSensitivity : std::uint8_t { CaseSensitive, AsciiCaseInsensitive };

enum class AttrOperator : std::uint8_t {
    Exists,     // [a]
    Equals,     // [a=v]
    Includes,   // [a~=v]
    DashMatch,  // [a|=v]
    Prefix,     // [a^=v]
    Suffix,     // [a$=v]
    Substring,  // [a*=v]
};

// Pseudo-classes that depend on the element's state rather than its place in the tree; the
// document answers them.
enum class PseudoClass : std::uint8_t {
    Active,
    AnyLink,
    Autofill,
    Checked,
    Default,
    Defined,
    Disabled,
    Enabled,
    Focus,
    FocusVisible,
    FocusWithin,
    Fullscreen,
    Hover,
    InRange,
    Indeterminate,
    Invalid,
    Lang,
    Link,
    Modal,
    Open,
    Optional,
    OutOfRange,
    PlaceholderShown,
    PopoverOpen,
    ReadOnly,
    ReadWrite,
    Required,
    State,
    Target,
    UserInvalid,
    UserValid,
    Valid,
    Visited,
};

// Element state bits as the document keeps them.
namespace element_state {
constexpr std::uint64_t kActive = 0x01;
constexpr std::uint64_t kFocus = 0x02;
constexpr std::uint64_t kHover = 0x04;
constexpr std::uint64_t kEnabled = 0x08;
constexpr std::uint64_t kDisabled = 0x10;
constexpr std::uint64_t kFocusVisible = 0x40000000;
}  // namespace element_state

// The state bit a pseudo-class reads, or 0 when it is not a plain state bit.
std::uint64_t state_bit_of(PseudoClass pc);

using DeclarationBlockRef = std::shared_ptr<const DeclarationBlock>;

class ElementTree {
  public:
    virtual ~ElementTree() = default;

    // Navigation over elements (never text or comments).
    virtual ElementId parent_element(ElementId e) const = 0;
    virtual ElementId prev_sibling_element(ElementId e) const = 0;
    virtual ElementId next_sibling_element(ElementId e) const = 0;
    virtual ElementId first_element_child(ElementId e) const = 0;
    // All element children in order. The traversal walks children with this; a tree whose
    // sibling steps search the parent's list should answer it in one pass.
    virtual void element_children(ElementId e, std::vector<ElementId>& out) const {
        for (ElementId c = first_element_child(e); c != kNoElement; c = next_sibling_element(c))
            out.push_back(c);
    }
    // The element's place among its parent's element children, from 1, counted from the first or
    // (from_end) from the last; nothing when the tree would only find it by walking the siblings,
    // which matching then does itself.
    virtual std::optional<std::size_t> element_index(ElementId e, bool from_end) const {
        (void)e;
        (void)from_end;
        return std::nullopt;
    }
    virtual bool is_root(ElementId e) const = 0;
    // No child nodes at all (text and comments count as children).
    virtual bool is_empty(ElementId e) const = 0;

    // Lower-case local name (every element is HTML).
    virtual Atom local_name(ElementId e) const = 0;
    // The empty atom when the element has no id.
    virtual Atom id(ElementId e) const = 0;
    virtual bool has_class(ElementId e, Atom name, CaseSensitivity cs) const = 0;
    virtual void each_class(ElementId e, const std::function<void(Atom)>& f) const = 0;
    virtual void each_attr_name(ElementId e, const std::function<void(Atom)>& f) const = 0;
    virtual bool attr_matches(ElementId e, Atom name, AttrOperator op, std::string_view value,
                              CaseSensitivity cs) const = 0;

    virtual bool match_state_pseudo_class(ElementId e, PseudoClass pc) const = 0;

    // The element's parsed style attribute, or null.
    virtual DeclarationBlockRef style_attribute(ElementId e) const = 0;
    // Declarations from legacy presentational attributes, appended in attribute order.
    virtual void presentational_hints(ElementId e, std::vector<DeclarationBlockRef>& out) const {
        (void)e;
        (void)out;
    }
    // Whether a and b have one parent and every answer above about them is the same, apart from
    // those on their siblings, their place among them and their children: name, id, classes,
    // attributes, states, presentational hints, and neither has a style attribute. Sibling
    // elements that only differ in content then share their matched rules. A tree may always say
    // no.
    virtual bool same_matching_inputs(ElementId a, ElementId b) const {
        (void)a;
        (void)b;
        return false;
    }
};

}  // namespace css_engine

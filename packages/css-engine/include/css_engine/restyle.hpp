// Restyle hints, snapshot-based invalidation and the restyle traversal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "css_engine/animation.hpp"
#include "css_engine/stylist.hpp"

namespace css_engine {

namespace restyle_hint {
constexpr std::uint16_t kSelf = 0x01;
constexpr std::uint16_t kDescendants = 0x08;
constexpr std::uint16_t kSubtree = kSelf | kDescendants;
constexpr std::uint16_t kStyleAttribute = 0x200;
}  // namespace restyle_hint

namespace damage {
constexpr std::uint16_t kRepaint = 0x01;
constexpr std::uint16_t kStackingContext = 0x02;
constexpr std::uint16_t kOverflow = 0x04;
constexpr std::uint16_t kRelayout = 0x08;
constexpr std::uint16_t kRebuildBoxes = 0x70;
constexpr std::uint16_t kAll = 0x7f;
}  // namespace damage

// What the engine keeps per element between restyles; the document owns one per element.
struct ElementStyleData {
    ComputedStyleRef primary;  // with running animations and transitions applied
    ComputedStyleRef base;     // before animations
    ComputedStyleRef before;
    ComputedStyleRef after;
    ComputedStyleRef before_base;  // ::before and ::after before animations
    ComputedStyleRef after_base;
    // What the last matching gave the element and its ::before and ::after (null: nothing), and
    // the rule data it ran against. A restyle that only its parent's inherited values call for
    // cascades these again: nothing the element matches can have changed without a hint of its own.
    MatchedBlocksRef matched;
    MatchedBlocksRef before_matched;
    MatchedBlocksRef after_matched;
    std::uint64_t matched_rules = 0;  // Stylist::generation() at that matching
    std::uint16_t hint = 0;
    std::uint16_t damage = 0;
    bool restyled = false;                   // styled by the last traversal
    bool traversed_without_styling = false;  // walked through by it without being styled

    // Stops the program when the element has not been styled yet.
    const ComputedStyle& primary_style() const;
};

// An element as it was before a change of state or attributes.
struct ElementSnapshot {
    std::optional<std::uint64_t> state;
    // Attributes before the change, by name (absent = the attribute did not exist). Only the
    // attributes that changed need to be here; "class" and "id" included.
    std::vector<std::pair<Atom, std::optional<std::string>>> attributes;
    // The list holds every attribute the element had: one it has now that the list lacks was
    // added since.
    bool complete = false;
};

// The document side of a restyle.
class RestyleTree : public ElementTree {
  public:
    virtual ElementId root_element() const = 0;
    virtual ElementStyleData& style_data(ElementId e) = 0;
    virtual bool has_dirty_descendants(ElementId e) const = 0;
    virtual void clear_dirty_descendants(ElementId e) = 0;
    // Sets the flag on `e` and on its ancestors.
    virtual void mark_dirty_descendants(ElementId e) = 0;
    // Snapshots taken since the last restyle, and their removal afterwards.
    virtual std::vector<std::pair<ElementId, const ElementSnapshot*>> snapshots() const = 0;
    virtual void clear_snapshots() = 0;
    // Relayout-class damage for a change of computed values: kAll or 0x0f.
    virtual std::uint16_t compute_layout_damage(const ComputedStyle& old_style,
                                                const ComputedStyle& new_style) const {
        (void)old_style;
        (void)new_style;
        return damage::kAll;
    }
    // Called for every element the traversal is about to style.
    virtual void restyle_node_step(ElementId e) { (void)e; }
};

struct RestyleStats {
    std::size_t visited = 0;       // elements the traversal walked through
    std::size_t styled = 0;        // elements whose styles were recomputed
    std::size_t shared = 0;        // of those, elements that took the values another one computed
    std::size_t matched = 0;       // of those, elements whose selectors were matched again
    std::size_t from_sibling = 0;  // of those, elements that took a sibling's matches instead
};

// Adds restyle hints for an element whose state or attributes changed, from what the rules
// depend on; marks the ancestors of hinted elements dirty.
void invalidate_element(Stylist& stylist, RestyleTree& tree, ElementId e, const ElementSnapshot& before);
// Adds restyle hints for what a change in the children of `parent` (an element inserted or
// removed) can restyle through :has() beyond the parent's own subtree, which the document
// marks itself.
void invalidate_child_list_change(Stylist& stylist, RestyleTree& tree, ElementId parent);
// Runs invalidate_element for every snapshot and clears them.
void process_snapshots(Stylist& stylist, RestyleTree& tree);
// Restyles every element that carries a hint (and what inherits from it), starting at the root.
// Sheets changed since the last traversal restyle every element.
// With an animation set, style changes start transitions and animations at time `now`
// (seconds) and the stored styles carry their current values.
RestyleStats restyle(Stylist& stylist, RestyleTree& tree, AnimationSet* animations = nullptr, double now = 0);
// Marks the elements whose animations move (or just ended) for the next restyle.
void mark_animating_elements(const AnimationSet& animations, RestyleTree& tree);

// The engine's own damage for a change from `old_style` to `new_style` (0 when equal).
std::uint16_t style_damage(const ComputedStyle& old_style, const ComputedStyle& new_style);

}  // namespace css_engine

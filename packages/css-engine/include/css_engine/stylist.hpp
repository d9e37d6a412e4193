// The per-document style engine state: sheets per origin, the rules they contribute for the
// current device, and style resolution for elements.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "css_engine/computed_style.hpp"
#include "css_engine/device.hpp"
#include "css_engine/element.hpp"
#include "css_engine/stylesheet.hpp"

namespace css_engine {

using OriginSet = std::uint8_t;
constexpr OriginSet origin_bit(Origin o) {
    return static_cast<OriginSet>(1u << static_cast<unsigned>(o));
}
constexpr OriginSet kAllOrigins = 0x7;

// Where a matched block sits in the cascade, lowest first.
enum class CascadeLevel : std::uint8_t { UserAgent, User, PresentationalHint, Author, StyleAttribute };

// Cascade layer rank of blocks outside every layer: after all layers.
constexpr std::uint32_t kUnlayered = 0xFFFFFFFFu;

struct MatchedBlock {
    const DeclarationBlock* block;
    CascadeLevel level;
    std::uint32_t specificity;
    std::uint32_t order;
    DeclarationBlockRef owner;         // keeps blocks alive that no sheet holds (hints, style attribute)
    std::uint32_t layer = kUnlayered;  // rank of the cascade layer within its origin
    // The same block at the same place in the cascade (the owner only keeps it alive).
    friend bool operator==(const MatchedBlock& a, const MatchedBlock& b) {
        return a.block == b.block && a.level == b.level && a.specificity == b.specificity &&
               a.order == b.order && a.layer == b.layer;
    }
};

// Matched blocks kept with an element, shared by the elements that match alike.
using MatchedBlocksRef = std::shared_ptr<const std::vector<MatchedBlock>>;

// One place where a selector looks at a feature: the compound (0 = the subject) of `selector`
// that tests it. Inside a :has() argument, `relative` is that argument and `relative_compound`
// the compound of it that tests the feature, while `compound` is the one that holds the :has().
struct Dependency {
    const Selector* selector;
    std::uint16_t compound;
    const Selector* relative = nullptr;
    std::uint16_t relative_compound = 0;
    friend bool operator==(const Dependency&, const Dependency&) = default;
};

// What the rules look at, for deciding which elements a change can restyle.
struct RuleDependencies {
    std::unordered_map<Atom, std::vector<Dependency>> classes;
    std::unordered_map<Atom, std::vector<Dependency>> ids;
    std::unordered_map<Atom, std::vector<Dependency>> attributes;
    std::vector<std::pair<std::uint64_t, Dependency>> states;  // plain state bits
    std::vector<Dependency> other_states;                      // state pseudo-classes without a bit
    // A :has() whose argument nests further lists of complex selectors: a change restyles the tree.
    bool has_relative = false;
    // What a change of children can reach through :has(): its ancestors always, their earlier
    // siblings when an argument starts with or uses a sibling combinator, and the rest of the
    // tree when a :has() sits left of the subject.
    bool uses_has = false;
    bool has_sibling_arguments = false;
    bool has_outside_subject = false;
    bool inherits_reset = false;       // some rule writes "inherit" on a non-inherited property
    bool uses_viewport_units = false;  // some rule or keyframe is written in vw, vh, ...
};

struct StyleInputs {
    const ComputedStyle* parent = nullptr;  // null for the root element
    const ComputedStyle* root = nullptr;    // the root element's style, for rem; null for the root
};

class Stylist {
  public:
    explicit Stylist(Device device = {});

    // Sheets, kept in order within each origin.
    void append_sheet(std::shared_ptr<const Stylesheet> sheet);
    void insert_sheet_before(std::shared_ptr<const Stylesheet> sheet, const Stylesheet* before);
    bool remove_sheet(const Stylesheet* sheet);
    std::size_t sheet_count(Origin origin) const { return sheets_[static_cast<std::size_t>(origin)].size(); }
    void mark_origins_dirty(OriginSet origins) { dirty_ |= origins; }

    const Device& device() const { return device_; }
    // Replaces the device; returns the origins whose media queries now evaluate differently
    // (those are marked dirty).
    OriginSet set_device(Device device);

    // Rebuilds the rule data of dirty origins and returns those origins (0 when none was dirty).
    // Resolution flushes on its own when needed.
    OriginSet flush();
    // Whether the rules changed since the last call; the restyle traversal asks, so that a sheet
    // change restyles the document even when a style query flushed it first.
    bool take_rule_change() {
        bool changed = rules_changed_;
        rules_changed_ = false;
        return changed;
    }

    // The blocks that apply to an element (or one of its pseudo-elements), lowest precedence first.
    // `reads_place`, when given, is set when a rule that could apply to the element reads more of
    // it than its ancestors, name, attributes and state: its siblings or its content. Otherwise an
    // element of the same parent, name, attributes and state matches the same blocks.
    std::vector<MatchedBlock> match(const ElementTree& tree, ElementId e,
                                    PseudoElement pseudo = PseudoElement::None, bool* reads_place = nullptr);

    ComputedStyleRef compute_style(const ElementTree& tree, ElementId e, const StyleInputs& inputs);
    // compute_style in two steps: the blocks of the element's own style (its rules, then its
    // style attribute), and the values those blocks give under `inputs`, which depend on nothing
    // else of the element.
    std::vector<MatchedBlock> element_blocks(const ElementTree& tree, ElementId e,
                                             bool* reads_place = nullptr);
    ComputedStyleRef cascade(const std::vector<MatchedBlock>& blocks, const StyleInputs& inputs) const;
    // ::before/::after style, or null when no rule gives it content.
    ComputedStyleRef compute_pseudo_style(const ElementTree& tree, ElementId e, PseudoElement pseudo,
                                          const ComputedStyle& element_style, const StyleInputs& inputs);
    // compute_pseudo_style with the pseudo-element's blocks at hand (from match, not empty).
    ComputedStyleRef cascade_pseudo(const std::vector<MatchedBlock>& blocks, PseudoElement pseudo,
                                    const ComputedStyle& element_style, const StyleInputs& inputs) const;
    // Changes whenever the rule data is rebuilt: blocks matched under another value may name
    // rules that no longer exist.
    std::uint64_t generation() const { return generation_; }

    const KeyframesRule* find_keyframes(std::string_view name);
    std::vector<const FontFaceRule*> font_faces() const;
    const RuleDependencies& dependencies();

  private:
    struct RuleEntry {
        const Selector* selector;
        const DeclarationBlock* block;
        std::uint32_t specificity;
        std::uint32_t order;
        Origin origin;
        std::uint32_t layer;
        bool reads_place;  // the selector reads the element's siblings or content
    };
    struct RuleMap {
        std::unordered_map<Atom, std::vector<std::uint32_t>> by_id, by_class, by_type;
        std::unordered_map<Atom, std::vector<std::uint32_t>> by_attribute;  // by attribute name
        std::vector<std::uint32_t> universal;
        std::vector<RuleEntry> entries;
        void add(const RuleEntry& entry);
        void clear();
    };
    void rebuild();
    // A layer's place: the sibling index at each nesting level, ending in the unlayered marker.
    using LayerPath = std::vector<std::uint32_t>;
    std::uint32_t layer_index(Origin origin, const std::string& parent, const std::string& name);
    LayerPath layer_path(Origin origin, const std::string& full_name);
    void add_rules(const CssRules& rules, Origin origin, int depth, const std::string& layer);
    void collect(const RuleMap& map, const ElementTree& tree, ElementId e, std::vector<MatchedBlock>& out,
                 bool* reads_place) const;
    std::vector<bool> media_results(Origin origin) const;
    void media_results_into(const CssRules& rules, std::vector<bool>& out, int depth) const;

    Device device_;
    std::array<std::vector<std::shared_ptr<const Stylesheet>>, kOriginCount> sheets_;
    OriginSet dirty_ = kAllOrigins;
    bool rules_changed_ = false;
    std::uint64_t generation_ = 0;
    RuleMap normal_;
    std::array<RuleMap, kPseudoElementCount> pseudo_;  // by PseudoElement
    std::unordered_map<std::string, const KeyframesRule*> keyframes_;
    RuleDependencies deps_;
    std::uint32_t next_order_ = 0;
    // Layer bookkeeping while rebuilding: children of each layer by name, in declaration order.
    std::array<std::map<std::string, std::map<std::string, std::uint32_t>>, kOriginCount> layer_children_;
    std::vector<LayerPath> rule_layer_paths_;  // by RuleEntry, before ranking
    std::uint32_t anonymous_layers_ = 0;
};

}  // namespace css_engine

// How the style engine sees a document. `StyleNodeRef` answers the engine's questions about one
// node, reading the node record at the moment of the call; `DocumentStyleTree` is the engine's
// tree interface over a whole document, naming each element by its node id plus one.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "css_engine/element.hpp"
#include "css_engine/restyle.hpp"
#include "vantor_dom/node.hpp"

namespace vantor_dom {

class BaseDocument;

// The engine's name for an element: never 0, which means "none" to the engine.
constexpr css_engine::ElementId element_id_of(NodeId id) {
    return static_cast<css_engine::ElementId>(id) + 1;
}
constexpr NodeId node_id_of(css_engine::ElementId e) {
    return static_cast<NodeId>(e - 1);
}

class StyleNodeRef {
  public:
    explicit StyleNodeRef(const Node& node) : node_(&node) {}
    const Node& node() const { return *node_; }
    friend bool operator==(StyleNodeRef a, StyleNodeRef b) { return a.node_->id == b.node_->id; }

    // Navigation over DOM children (layout children are never seen). Siblings are found by
    // searching the parent's list.
    const Node* parent_node() const;
    // The parent when it is an Element: the Document node is never an element parent.
    const Node* traversal_parent() const;
    const Node* first_child() const;
    const Node* next_sibling() const;
    const Node* prev_sibling() const;
    const Node* next_sibling_element() const;
    const Node* prev_sibling_element() const;
    const Node* first_element_child() const;
    // No parent, or a parent without parent: the document's element child, or the top of a
    // detached subtree and its children.
    bool is_root() const;
    // No child nodes at all: a comment or an empty text makes an element non-empty.
    bool is_empty() const;

    // Stops with "Not an element" for nodes that are not elements.
    css_engine::Atom local_name() const;
    bool has_local_name(std::string_view name) const;
    // The empty atom when there is no id (or the node is no element).
    css_engine::Atom id() const;

    // The tokens of the first "class" attribute, in order, repeats included.
    void each_class(const std::function<void(css_engine::Atom)>& f) const;
    bool has_class(std::string_view name, css_engine::CaseSensitivity cs) const;
    void each_attr_name(const std::function<void(css_engine::Atom)>& f) const;
    // Tests the first attribute of that local name, whatever its namespace; values compare byte
    // for byte.
    bool attr_matches(std::string_view name, css_engine::AttrOperator op, std::string_view value) const;
    // The parsed style attribute, or null; stops with "Not an element".
    css_engine::DeclarationBlockRef style_attribute() const;

    // "a" elements, with or without href.
    bool is_link() const;
    bool match_state_pseudo_class(css_engine::PseudoClass pc) const;

  private:
    const Node* sibling(int step) const;
    const Node* node_;
};

// The document as the style engine's restyle tree. It lives for one restyle (or one query) and
// holds no state but the document.
class DocumentStyleTree final : public css_engine::RestyleTree {
  public:
    explicit DocumentStyleTree(BaseDocument& document) : document_(document) {}

    StyleNodeRef ref(css_engine::ElementId e) const;

    css_engine::ElementId parent_element(css_engine::ElementId e) const override;
    css_engine::ElementId prev_sibling_element(css_engine::ElementId e) const override;
    css_engine::ElementId next_sibling_element(css_engine::ElementId e) const override;
    css_engine::ElementId first_element_child(css_engine::ElementId e) const override;
    void element_children(css_engine::ElementId e, std::vector<css_engine::ElementId>& out) const override;
    std::optional<std::size_t> element_index(css_engine::ElementId e, bool from_end) const override;
    bool is_root(css_engine::ElementId e) const override;
    bool is_empty(css_engine::ElementId e) const override;
    css_engine::Atom local_name(css_engine::ElementId e) const override;
    css_engine::Atom id(css_engine::ElementId e) const override;
    bool has_class(css_engine::ElementId e, css_engine::Atom name,
                   css_engine::CaseSensitivity cs) const override;
    void each_class(css_engine::ElementId e, const std::function<void(css_engine::Atom)>& f) const override;
    void each_attr_name(css_engine::ElementId e,
                        const std::function<void(css_engine::Atom)>& f) const override;
    bool attr_matches(css_engine::ElementId e, css_engine::Atom name, css_engine::AttrOperator op,
                      std::string_view value, css_engine::CaseSensitivity cs) const override;
    bool match_state_pseudo_class(css_engine::ElementId e, css_engine::PseudoClass pc) const override;
    css_engine::DeclarationBlockRef style_attribute(css_engine::ElementId e) const override;
    void presentational_hints(css_engine::ElementId e,
                              std::vector<css_engine::DeclarationBlockRef>& out) const override;
    // Form controls say no: their states live in data of their own.
    bool same_matching_inputs(css_engine::ElementId a, css_engine::ElementId b) const override;

    css_engine::ElementId root_element() const override;
    // An element the engine meets for the first time gets fresh style data with every damage bit.
    css_engine::ElementStyleData& style_data(css_engine::ElementId e) override;
    bool has_dirty_descendants(css_engine::ElementId e) const override;
    void clear_dirty_descendants(css_engine::ElementId e) override;
    void mark_dirty_descendants(css_engine::ElementId e) override;
    std::vector<std::pair<css_engine::ElementId, const css_engine::ElementSnapshot*>> snapshots()
        const override;
    void clear_snapshots() override;
    std::uint16_t compute_layout_damage(const css_engine::ComputedStyle& old_style,
                                        const css_engine::ComputedStyle& new_style) const override;

  private:
    const Node& node(css_engine::ElementId e) const;
    Node& node(css_engine::ElementId e);
    // The place of a node among its parent's children. Sibling selectors ask for neighbours
    // again and again; searching the parent's list each time makes wide parents quadratic, so
    // each parent's list is read once per tree, which lives no longer than the document stays
    // unchanged.
    std::size_t position_in_parent(const Node& n, const Node& parent) const;
    BaseDocument& document_;
    mutable std::vector<std::uint32_t> position_;         // by node: index in the parent's children
    mutable std::vector<std::uint32_t> element_ordinal_;  // by node: place among element siblings, from 1
    mutable std::vector<std::uint32_t> element_count_;    // by parent: its element children
    mutable std::vector<bool> parent_indexed_;
};

}  // namespace vantor_dom

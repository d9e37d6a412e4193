/*
 * Gives the CSS engine its view of the DOM for selector matching and the cascade, and lets it
 * store style data and change dirty marks. StyleNodeRef answers for one node from the node table
 * and its element data. DocumentStyleTree takes the engine's element ids, maps them to nodes and
 * forwards many questions to a short-lived StyleNodeRef. For sibling steps and child indexes it
 * keeps position tables instead, filled per parent on first use. Nothing here resets them, so
 * child lists must not change while a tree that has indexed them is in use.
 */
#include "vantor_dom/style/style_node.hpp"

#include "layout/layout_marks.hpp"
#include "support/stop.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/style/damage.hpp"
#include "vantor_dom/style/presentational_hints.hpp"

namespace vantor_dom {

namespace {

using css_engine::Atom;
using css_engine::ElementId;
using css_engine::kNoElement;

// The vertical tab is not in this set, so std::isspace would split class values differently.
bool is_html_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Calls f with each token of a class or "~=" value; stops early when f returns true.
template <class F>
bool any_token(std::string_view value, F&& f) {
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_html_space(value[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < value.size() && !is_html_space(value[i])) {
            ++i;
        }
        // Trailing spaces leave start at the end of the value; the length test drops that empty
        // token. "a  b " yields a and b.
        if (i > start && f(value.substr(start, i - start))) {
            return true;
        }
    }
    return false;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return css_engine::ascii_iequals(a, b);
}

// Turns the null of the pointer-based lookups into the engine's own marker for no element.
ElementId element_or_none(const Node* n) {
    return n ? element_id_of(n->id) : kNoElement;
}

}  // namespace

const Node* StyleNodeRef::parent_node() const {
    return node_->parent ? &node_->table()[*node_->parent] : nullptr;
}

// Null unless the parent is an element, so the document node is never handed to the engine as the
// root element's parent.
const Node* StyleNodeRef::traversal_parent() const {
    const Node* p = parent_node();
    return p && p->kind == NodeKind::Element ? p : nullptr;
}

const Node* StyleNodeRef::first_child() const {
    return node_->children.empty() ? nullptr : &node_->table()[node_->children.front()];
}

// Only the sign of step counts: negative gives the previous sibling, anything else the next. The
// node has to be searched for in the parent's list, so the cost grows with the number of siblings.
const Node* StyleNodeRef::sibling(int step) const {
    const Node* p = parent_node();
    if (!p) {
        return nullptr;
    }
    const auto& list = p->children;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == node_->id) {
            if (step < 0) {
                return i == 0 ? nullptr : &node_->table()[list[i - 1]];
            }
            return i + 1 < list.size() ? &node_->table()[list[i + 1]] : nullptr;
        }
    }
    // Reached only if the parent's list does not hold this node.
    return nullptr;
}

const Node* StyleNodeRef::next_sibling() const {
    return sibling(1);
}

const Node* StyleNodeRef::prev_sibling() const {
    return sibling(-1);
}

const Node* StyleNodeRef::next_sibling_element() const {
    const Node* p = parent_node();
    if (!p) {
        return nullptr;
    }
    // One pass over the parent's list: find this node, then the next element after it.
    const auto& list = p->children;
    bool found = false;
    for (NodeId id : list) {
        if (found) {
            const Node& candidate = node_->table()[id];
            if (candidate.kind == NodeKind::Element) {
                return &candidate;
            }
        } else if (id == node_->id) {
            found = true;
        }
    }
    return nullptr;
}

const Node* StyleNodeRef::prev_sibling_element() const {
    const Node* p = parent_node();
    if (!p) {
        return nullptr;
    }
    // Trails the scan: when this node turns up, it holds the nearest element before it, or null if
    // there was none.
    const Node* last_element = nullptr;
    for (NodeId id : p->children) {
        if (id == node_->id) {
            return last_element;
        }
        const Node& candidate = node_->table()[id];
        if (candidate.kind == NodeKind::Element) {
            last_element = &candidate;
        }
    }
    return nullptr;
}

const Node* StyleNodeRef::first_element_child() const {
    for (NodeId id : node_->children) {
        const Node& child = node_->table()[id];
        if (child.kind == NodeKind::Element) {
            return &child;
        }
    }
    return nullptr;
}

// A node whose parent has no parent sits directly below the top of its tree; a node without any
// parent counts as well.
bool StyleNodeRef::is_root() const {
    const Node* p = parent_node();
    return !p || !p->parent;
}

bool StyleNodeRef::is_empty() const {
    return node_->children.empty();
}

// Meant for elements only, as it expects element data to be there; has_local_name and id also cope
// with nodes that have none.
Atom StyleNodeRef::local_name() const {
    return node_->expect_element_data().local_atom;
}

bool StyleNodeRef::has_local_name(std::string_view name) const {
    const ElementData* element = node_->element_data();
    return element && element->name.local == name;
}

Atom StyleNodeRef::id() const {
    const ElementData* element = node_->element_data();
    return element ? element->id_atom : Atom();
}

void StyleNodeRef::each_class(const std::function<void(Atom)>& f) const {
    const std::string* value = node_->attr("class");
    if (!value) {
        return;
    }
    any_token(*value, [&](std::string_view token) {
        f(Atom(token));
        // Returning false keeps any_token going to the last token. Repeats are not filtered: "a a"
        // calls f twice.
        return false;
    });
}

bool StyleNodeRef::has_class(std::string_view name, css_engine::CaseSensitivity cs) const {
    const std::string* value = node_->attr("class");
    if (!value) {
        return false;
    }
    // Comparing the token's bytes gives the same answer as comparing interned atoms.
    return any_token(*value, [&](std::string_view token) {
        return cs == css_engine::CaseSensitivity::CaseSensitive ? token == name : ascii_iequal(token, name);
    });
}

void StyleNodeRef::each_attr_name(const std::function<void(Atom)>& f) const {
    const ElementData* element = node_->element_data();
    if (!element) {
        return;
    }
    for (const auto& attr : element->attrs.inner) {
        f(Atom(attr.name.local));
    }
}

bool StyleNodeRef::attr_matches(std::string_view name, css_engine::AttrOperator op,
                                std::string_view expected) const {
    const std::string* found = node_->attr(name);
    // A missing attribute fails every operator, while one present with an empty value goes on to
    // the comparison.
    if (!found) {
        return false;
    }
    std::string_view value = *found;
    using Op = css_engine::AttrOperator;
    switch (op) {
        case Op::Exists:
            return true;
        case Op::Equals:
            return value == expected;
        case Op::Includes:
            return any_token(value, [&](std::string_view token) { return token == expected; });
        // "en" matches "en" and "en-US" but not "english". The size test must come first, as it
        // keeps the index of the '-' inside the value.
        case Op::DashMatch:
            return value == expected || (value.size() > expected.size() && value.starts_with(expected) &&
                                         value[expected.size()] == '-');
        case Op::Prefix:
            return value.starts_with(expected);
        case Op::Suffix:
            return value.ends_with(expected);
        case Op::Substring:
            return value.find(expected) != std::string_view::npos;
    }
    return false;
}

css_engine::DeclarationBlockRef StyleNodeRef::style_attribute() const {
    return node_->expect_element_data().style_attribute;
}

bool StyleNodeRef::is_link() const {
    return has_local_name("a");
}

bool StyleNodeRef::match_state_pseudo_class(css_engine::PseudoClass pc) const {
    using PC = css_engine::PseudoClass;
    switch (pc) {
        case PC::Active:
        case PC::Focus:
        case PC::FocusVisible:
        case PC::Hover:
        case PC::Enabled:
        case PC::Disabled:
            return (node_->element_state & css_engine::state_bit_of(pc)) != 0;
        // Both ask for an href, so an anchor without one is no link. They share one answer, which
        // means visited state plays no part.
        case PC::Link:
        case PC::AnyLink:
            return (has_local_name("a") || has_local_name("area")) && node_->attr("href");
        case PC::Checked: {
            const ElementData* element = node_->element_data();
            // get_if gives null when the special data is of another kind, so only elements
            // carrying CheckboxData can match.
            const auto* checkbox = element ? std::get_if<CheckboxData>(&element->special_data) : nullptr;
            return checkbox && checkbox->checked;
        }
        default:
            return false;
    }
}

StyleNodeRef DocumentStyleTree::ref(ElementId e) const {
    return StyleNodeRef(node(e));
}

const Node& DocumentStyleTree::node(ElementId e) const {
    return document_.node(node_id_of(e));
}

Node& DocumentStyleTree::node(ElementId e) {
    return document_.node(node_id_of(e));
}

ElementId DocumentStyleTree::parent_element(ElementId e) const {
    return element_or_none(ref(e).traversal_parent());
}

// Returns n's index among all children of parent, text nodes included. Though const, it fills the
// tables: the first call for a parent indexes its whole child list, so later questions about any
// of those children need no new search. For text, p, text, p the positions are 0 to 3, the two p
// elements get ordinals 1 and 2, and the element count is 2.
std::size_t DocumentStyleTree::position_in_parent(const Node& n, const Node& parent) const {
    std::size_t capacity = document_.nodes().capacity();
    // The tables are indexed by node id, so they must cover the node table's capacity. Growing
    // them keeps the entries already filled.
    if (position_.size() < capacity) {
        position_.resize(capacity);
        element_ordinal_.resize(capacity);
        element_count_.resize(capacity);
        parent_indexed_.resize(capacity);
    }
    if (!parent_indexed_[parent.id]) {
        std::uint32_t elements = 0;
        for (std::size_t i = 0; i < parent.children.size(); ++i) {
            NodeId child = parent.children[i];
            position_[child] = static_cast<std::uint32_t>(i);
            if (document_.node(child).kind == NodeKind::Element) {
                // Incremented before the store, so ordinals start at 1. Other nodes get no
                // ordinal, which is why element_index turns them away.
                element_ordinal_[child] = ++elements;
            }
        }
        element_count_[parent.id] = elements;
        parent_indexed_[parent.id] = true;
    }
    return position_[n.id];
}

// Gives the one-based place among element siblings, as :nth-child counts. The second of five
// elements is 2 from the start and 5 - 2 + 1 = 4 from the end.
std::optional<std::size_t> DocumentStyleTree::element_index(ElementId e, bool from_end) const {
    const Node& n = node(e);
    if (!n.parent || n.kind != NodeKind::Element) {
        return std::nullopt;
    }
    const Node& parent = document_.node(*n.parent);
    // Called for its effect on the tables; the ordinal and count read below are not valid before
    // it.
    position_in_parent(n, parent);
    std::uint32_t ordinal = element_ordinal_[n.id];
    return from_end ? element_count_[parent.id] - ordinal + 1 : ordinal;
}

ElementId DocumentStyleTree::prev_sibling_element(ElementId e) const {
    const Node& n = node(e);
    if (!n.parent) {
        return kNoElement;
    }
    const Node& parent = document_.node(*n.parent);
    const auto& list = parent.children;
    // The test runs before the decrement, so the walk starts just before n and ends after index 0
    // without the unsigned counter wrapping inside the loop. From position 2 it looks at 1, then
    // 0.
    for (std::size_t i = position_in_parent(n, parent); i-- > 0;) {
        if (document_.node(list[i]).kind == NodeKind::Element) {
            return element_id_of(list[i]);
        }
    }
    return kNoElement;
}

ElementId DocumentStyleTree::next_sibling_element(ElementId e) const {
    const Node& n = node(e);
    if (!n.parent) {
        return kNoElement;
    }
    const Node& parent = document_.node(*n.parent);
    const auto& list = parent.children;
    for (std::size_t i = position_in_parent(n, parent) + 1; i < list.size(); ++i) {
        if (document_.node(list[i]).kind == NodeKind::Element) {
            return element_id_of(list[i]);
        }
    }
    return kNoElement;
}

ElementId DocumentStyleTree::first_element_child(ElementId e) const {
    return element_or_none(ref(e).first_element_child());
}

// Appends in document order and does not clear out first, so the caller decides what it starts
// with.
void DocumentStyleTree::element_children(ElementId e, std::vector<ElementId>& out) const {
    const Node& n = node(e);
    for (NodeId id : n.children) {
        if (n.table()[id].kind == NodeKind::Element) {
            out.push_back(element_id_of(id));
        }
    }
}

bool DocumentStyleTree::is_root(ElementId e) const {
    return ref(e).is_root();
}

bool DocumentStyleTree::is_empty(ElementId e) const {
    return ref(e).is_empty();
}

Atom DocumentStyleTree::local_name(ElementId e) const {
    return ref(e).local_name();
}

Atom DocumentStyleTree::id(ElementId e) const {
    return ref(e).id();
}

bool DocumentStyleTree::has_class(ElementId e, Atom name, css_engine::CaseSensitivity cs) const {
    return ref(e).has_class(name.text(), cs);
}

void DocumentStyleTree::each_class(ElementId e, const std::function<void(Atom)>& f) const {
    ref(e).each_class(f);
}

void DocumentStyleTree::each_attr_name(ElementId e, const std::function<void(Atom)>& f) const {
    ref(e).each_attr_name(f);
}

bool DocumentStyleTree::attr_matches(ElementId e, Atom name, css_engine::AttrOperator op,
                                     std::string_view value, css_engine::CaseSensitivity) const {
    // The selector's case flag is not consulted: values compare byte for byte.
    return ref(e).attr_matches(name.text(), op, value);
}

bool DocumentStyleTree::match_state_pseudo_class(ElementId e, css_engine::PseudoClass pc) const {
    return ref(e).match_state_pseudo_class(pc);
}

css_engine::DeclarationBlockRef DocumentStyleTree::style_attribute(ElementId e) const {
    return ref(e).style_attribute();
}

void DocumentStyleTree::presentational_hints(ElementId e,
                                             std::vector<css_engine::DeclarationBlockRef>& out) const {
    synthesize_presentational_hints(node(e), out);
}

// Tells whether two elements look alike to selectors that test the element itself or its
// ancestors. Position among siblings is not compared, so a true answer says nothing about
// :nth-child or sibling combinators.
bool DocumentStyleTree::same_matching_inputs(ElementId a, ElementId b) const {
    const Node& x = node(a);
    const Node& y = node(b);
    const ElementData* ex = x.element_data();
    const ElementData* ey = y.element_data();
    // A shared parent means shared ancestors, so these need no comparison. Elements without a
    // parent are refused, since two empty parents would compare equal.
    if (!ex || !ey || !x.parent || x.parent != y.parent || x.element_state != y.element_state) {
        return false;
    }
    // A style attribute brings declarations of its own, and special data can change matching, as a
    // ticked checkbox does for :checked. Elements with either are never treated as alike.
    auto plain = [](const ElementData& e) {
        return !e.style_attribute && std::holds_alternative<NoSpecificData>(e.special_data);
    };
    // Comparing the attributes also covers class, id and the attributes that give presentational
    // hints.
    return plain(*ex) && plain(*ey) && ex->name == ey->name && ex->attrs == ey->attrs;
}

// Takes the document's first element child and skips other nodes, such as a comment before it.
ElementId DocumentStyleTree::root_element() const {
    const Node& document = document_.root_node();
    for (NodeId id : document.children) {
        if (document_.node(id).kind == NodeKind::Element) {
            return element_id_of(id);
        }
    }
    return kNoElement;
}

// Creates the record on first request. A new one starts with full damage because there is no older
// style to compare with; an existing record keeps the damage it has.
css_engine::ElementStyleData& DocumentStyleTree::style_data(ElementId e) {
    Node& n = node(e);
    if (!n.style_data) {
        n.style_data.emplace().damage = damage::kAll;
    }
    return *n.style_data;
}

bool DocumentStyleTree::has_dirty_descendants(ElementId e) const {
    return node(e).dirty_descendants.load();
}

void DocumentStyleTree::clear_dirty_descendants(ElementId e) {
    // The engine clears it on every element it visits, top down: what it restyles lies on this path.
    Node& n = node(e);
    n.dirty_descendants.store(false);
    // The dirty bit is gone after the store above, so this flag takes over as the record of the
    // path.
    n.flags |= layout::kFlagLayoutDirty;
}

void DocumentStyleTree::mark_dirty_descendants(ElementId e) {
    const Node& n = node(e);
    n.dirty_descendants.store(true);
    // A top-down walk guided by these bits would miss e if the nodes above it stayed unmarked.
    n.mark_dirty_ancestors();
}

// The pointers lead into the document's own snapshot store, so they must not be used after
// clear_snapshots.
std::vector<std::pair<ElementId, const css_engine::ElementSnapshot*>> DocumentStyleTree::snapshots() const {
    std::vector<std::pair<ElementId, const css_engine::ElementSnapshot*>> out;
    out.reserve(document_.snapshots().size());
    for (const auto& [id, snapshot] : document_.snapshots()) {
        // Only elements take part in matching; a text or comment node's snapshot has nothing to say.
        const Node* n = document_.nodes().get(id);
        // The lookup can come back empty for an id in the store; such a snapshot is left out.
        if (n && n->kind == NodeKind::Element) {
            out.emplace_back(element_id_of(id), &snapshot);
        }
    }
    return out;
}

void DocumentStyleTree::clear_snapshots() {
    document_.clear_snapshots();
}

std::uint16_t DocumentStyleTree::compute_layout_damage(const css_engine::ComputedStyle& old_style,
                                                       const css_engine::ComputedStyle& new_style) const {
    // The false says these are not pseudo-element styles, so a difference in content alone does
    // not lead to full damage.
    return vantor_dom::compute_layout_damage(old_style, new_style, false);
}

}  // namespace vantor_dom

/*
 * Keeps the document's focus, hover and active nodes in step with the state bits on its nodes.
 * Focus sits on one node, while hover and active are set on a node and its layout ancestors, so
 * changing them means clearing one chain and setting another. Nodes are snapshotted before their
 * state changes, and that order has to be kept. Focus changes also switch the shell's input method
 * for text inputs and forget a held Space. The rest finds things in the tree: the Tab order, the
 * radio buttons of a group and the control of a label.
 */
#include "vantor_dom/focus.hpp"
#include "interaction/cursor.hpp"
#include "layout/box_tree.hpp"

#include <algorithm>
#include <utility>

namespace vantor_dom {

namespace {

constexpr std::uint64_t kFocusBits = element_state::kFocus | element_state::kFocusVisible;

bool is_text_input(const Node& node) {
    const auto* element = node.element_data();
    return node.kind == NodeKind::Element && element &&
           std::holds_alternative<TextInputSpecificData>(element->special_data);
}

}  // namespace

// The snapshot comes before the write so that it is taken of the old state.
void set_state_along(BaseDocument& document, std::span<const NodeId> chain, std::uint64_t bit, bool on) {
    for (NodeId id : chain) {
        document.snapshot_node(id);
        Node& node = document.node(id);
        node.element_state = on ? (node.element_state | bit) : (node.element_state & ~bit);
    }
}

// Follows layout parents, not tree parents, and includes the node itself as the last entry. A
// parent id no longer in the store ends the chain early. Root-first order is what lets
// set_hover_to_hit compare two chains from the front.
std::vector<NodeId> layout_ancestors_from_root(const BaseDocument& document, NodeId id) {
    std::vector<NodeId> chain;
    chain.reserve(12);
    chain.push_back(id);
    const Node* current = &document.node(id);
    while (current->layout_parent) {
        const Node* parent = document.nodes().get(*current->layout_parent);
        if (!parent) {
            break;
        }
        chain.push_back(parent->id);
        current = parent;
    }
    return {chain.rbegin(), chain.rend()};
}

// Replaces both focus bits at once, so a ring left from earlier does not survive when visible is
// false. The caller takes the snapshot and records the focused id.
void focus_node(Node& node, dom_types::ShellServices& shell, bool visible) {
    node.element_state = (node.element_state & ~kFocusBits) | element_state::kFocus |
                         (visible ? element_state::kFocusVisible : 0);
    if (!is_text_input(node)) {
        return;
    }
    shell.set_ime_enabled(true);
    const auto& layout = node.final_layout;
    auto [x, y] = node.absolute_position(0, 0);
    x += layout.border.left + layout.padding.left;
    y += layout.border.top + layout.padding.top;
    // The input method gets the content box: a 200 wide input with a border of 1 and padding of 4
    // on each side reports 190, starting 5 in from its left edge.
    float width = layout.size.width - layout.padding.left - layout.padding.right - layout.border.left -
                  layout.border.right;
    float height = layout.size.height - layout.padding.top - layout.padding.bottom - layout.border.top -
                   layout.border.bottom;
    shell.set_ime_cursor_area(x, y, width, height);
}

void blur_node(Node& node, dom_types::ShellServices& shell) {
    node.element_state &= ~kFocusBits;
    if (is_text_input(node)) {
        shell.set_ime_enabled(false);
    }
}

// Returns false, changing nothing, when the node already has the focus. Otherwise it moves the
// state bits, the input method and the focused id together, but queues no events;
// dispatch_focus_change_events does that.
bool set_focus_to(BaseDocument& document, NodeId id, FocusOrigin origin) {
    if (document.focus_node_id == id) {
        return false;
    }
    auto& shell = document.shell_services();
    // Keyboard focus shows the ring, and a text input shows it however it was focused.
    bool visible = origin == FocusOrigin::Keyboard || is_text_input(document.node(id));
    const Node* before = document.focus_node_id ? document.nodes().get(*document.focus_node_id) : nullptr;
    // Focus moved by script takes over the ring from the node that had it, and shows it when
    // nothing was focused. This reads the old node's bit, so it must come before blur_node clears
    // it.
    if (origin == FocusOrigin::Script) {
        visible = visible || !before || (before->element_state & element_state::kFocusVisible) != 0;
    }
    // Blurring comes first: between two text inputs, the input method is switched off and then on
    // again. The other order would leave it off.
    if (before) {
        document.snapshot_node(before->id);
        blur_node(document.node(before->id), shell);
    }
    document.snapshot_node(id);
    focus_node(document.node(id), shell, visible);
    document.focus_node_id = id;
    // A Space held while the focus moves presses nothing on its release, even where the focus has
    // come back by then.
    document.space_pressed_node.reset();
    return true;
}

// Returns true only when the ring was not showing before, so handle_key_down asks for a redraw
// just once and not for each key.
bool show_focus_ring(BaseDocument& document) {
    Node* focused = document.focus_node_id ? document.nodes().get(*document.focus_node_id) : nullptr;
    if (!focused || (focused->element_state & element_state::kFocusVisible) != 0) {
        return false;
    }
    document.snapshot_node(focused->id);
    document.node(focused->id).element_state |= element_state::kFocusVisible;
    return true;
}

void clear_focus(BaseDocument& document) {
    document.space_pressed_node.reset();
    // The id is emptied even when its node has gone from the store; only the state bits and the
    // input method need a live node.
    auto focused = std::exchange(document.focus_node_id, std::nullopt);
    if (!focused || !document.nodes().get(*focused)) {
        return;
    }
    document.snapshot_node(*focused);
    blur_node(document.node(*focused), document.shell_services());
}

// Falls back to the first element among the root node's children, passing over other kinds of
// node, and gives nothing for a document without one.
std::optional<NodeId> focus_or_root_element(const BaseDocument& document) {
    if (document.focus_node_id) {
        return document.focus_node_id;
    }
    for (NodeId child : document.root_node().children) {
        if (document.node(child).kind == NodeKind::Element) {
            return child;
        }
    }
    return std::nullopt;
}

bool focus_is_text_input(const BaseDocument& document) {
    if (!document.focus_node_id) {
        return false;
    }
    const Node* node = document.nodes().get(*document.focus_node_id);
    return node && is_text_input(*node);
}

// Returns the nodes in tree order, which focus_next_node uses as the Tab order.
std::vector<NodeId> focusable_nodes(const BaseDocument& document) {
    // An element that is not rendered (display: none, or inside such an element, or below a box
    // whose content was left out for its depth) takes no focus: Tab would move it somewhere the
    // user cannot see. A node not styled or laid out yet counts as rendered.
    std::vector<NodeId> out;
    std::vector<NodeId> stack{0};
    while (!stack.empty()) {
        const Node& node = document.node(stack.back());
        stack.pop_back();
        const css_engine::ComputedStyle* style = node.primary_styles();
        // Skipping before the children are pushed leaves out the whole subtree, not just this
        // node.
        if (style && style->box->display.is_none()) {
            continue;
        }
        const auto* element = node.element_data();
        if (element && element->is_focussable) {
            out.push_back(node.id);
        }
        // The node itself may already be in the list; only its children are left out.
        if ((node.flags & layout::kFlagContentPastDepth) != 0) {
            continue;
        }
        // Children go on the stack in reverse so that the first child is popped first and the
        // order stays that of the tree.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
    return out;
}

// Wraps round at both ends, and starts from the first or last node when nothing in the list has
// the focus. Returns the target even when it is the only one and was focused already.
std::optional<NodeId> focus_next_node(BaseDocument& document, bool backwards) {
    auto nodes = focusable_nodes(document);
    if (nodes.empty()) {
        return std::nullopt;
    }
    NodeId target = backwards ? nodes.back() : nodes.front();
    if (document.focus_node_id) {
        auto it = std::find(nodes.begin(), nodes.end(), *document.focus_node_id);
        if (it != nodes.end()) {
            std::size_t i = static_cast<std::size_t>(it - nodes.begin());
            std::size_t n = nodes.size();
            // Adding n before subtracting keeps the unsigned index from going below zero: with
            // three nodes, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
            target = nodes[backwards ? (i + n - 1) % n : (i + 1) % n];
        }
    }
    set_focus_to(document, target, FocusOrigin::Keyboard);
    return target;
}

bool set_hover_to_hit(BaseDocument& document, std::optional<NodeId> hit, bool text_hit) {
    if (hit == document.hover_node_id) {
        return false;
    }
    std::vector<NodeId> old_chain;
    // A hovered node that has since been removed has no chain to clear.
    if (document.hover_node_id && document.nodes().contains(*document.hover_node_id)) {
        old_chain = layout_ancestors_from_root(document, *document.hover_node_id);
    }
    std::vector<NodeId> new_chain;
    if (hit) {
        new_chain = layout_ancestors_from_root(document, *hit);
    }
    // Nodes on both chains keep their hover bit and are not restyled.
    std::size_t common = 0;
    // Both chains start at the root, so the shared ancestors form a common front part. Going from
    // 0, 3, 7 to 0, 3, 9, 12 gives a count of 2: node 7 loses the bit, and 9 and 12 gain it.
    while (common < old_chain.size() && common < new_chain.size() && old_chain[common] == new_chain[common]) {
        ++common;
    }
    set_state_along(document, std::span(old_chain).subspan(common), element_state::kHover, false);
    set_state_along(document, std::span(new_chain).subspan(common), element_state::kHover, true);
    document.hover_node_id = hit;
    document.hover_node_is_text = hit && text_hit;
    return true;
}

// The result is meant for comparing with an earlier one: it changes when a chain gains, loses or
// reorders nodes, or when an id comes with another generation.
std::vector<std::pair<NodeId, std::uint32_t>> state_chains(const BaseDocument& document) {
    std::vector<std::pair<NodeId, std::uint32_t>> out;
    for (std::optional<NodeId> id : {document.hover_node_id, document.active_node_id}) {
        if (id && document.nodes().contains(*id)) {
            for (NodeId in_chain : layout_ancestors_from_root(document, *id)) {
                out.emplace_back(in_chain, document.nodes().generation(in_chain));
            }
        }
        // Keeps a hover chain that became the active one apart from an unchanged pair.
        out.emplace_back(~NodeId{0}, 0);
    }
    return out;
}

// Sets the hover and active bits right again after layout parents have changed under an unmoved
// pointer. Returns true, with the cursor refreshed and a redraw requested, only if some bit was
// wrong.
bool follow_state_chains(BaseDocument& document) {
    auto sorted_chain = [&](std::optional<NodeId> id) {
        std::vector<NodeId> chain;
        if (id && document.nodes().contains(*id)) {
            chain = layout_ancestors_from_root(document, *id);
        }
        // Sorted by id for the binary searches below; the order from the root is not needed here.
        std::sort(chain.begin(), chain.end());
        return chain;
    };
    std::vector<NodeId> hover = sorted_chain(document.hover_node_id);
    std::vector<NodeId> active = sorted_chain(document.active_node_id);
    constexpr std::uint64_t kBits = element_state::kHover | element_state::kActive;
    // The old chains are not kept: any node may hold a stale bit, so every node is looked at.
    std::vector<std::pair<NodeId, std::uint64_t>> changes;
    document.nodes().for_each([&](const Node& n) {
        std::uint64_t wanted =
            (std::binary_search(hover.begin(), hover.end(), n.id) ? element_state::kHover : 0) |
            (std::binary_search(active.begin(), active.end(), n.id) ? element_state::kActive : 0);
        if ((n.element_state & kBits) != wanted) {
            changes.emplace_back(n.id, wanted);
        }
    });
    // The changes are applied after the walk, which hands out its nodes as const.
    for (auto [id, wanted] : changes) {
        Node& n = document.node(id);
        // A node out of the document is styled afresh when it comes back.
        if (n.in_document()) {
            document.snapshot_node(id);
        }
        n.element_state = (n.element_state & ~kBits) | wanted;
    }
    if (changes.empty()) {
        return false;
    }
    refresh_cursor(document);
    document.shell_services().request_redraw();
    return true;
}

// Returns true whenever the hovered node ends up active, including when it already was.
bool activate_hovered_node(BaseDocument& document) {
    if (!document.hover_node_id) {
        return false;
    }
    if (document.active_node_id == document.hover_node_id) {
        return true;
    }
    // The old chain must be cleared before the new one is set, since they usually share ancestors
    // that would otherwise lose the bit just given to them.
    if (document.active_node_id) {
        clear_active(document);
    }
    set_state_along(document, layout_ancestors_from_root(document, *document.hover_node_id),
                    element_state::kActive, true);
    document.active_node_id = document.hover_node_id;
    return true;
}

bool clear_active(BaseDocument& document) {
    auto active = std::exchange(document.active_node_id, std::nullopt);
    if (!active) {
        return false;
    }
    set_state_along(document, layout_ancestors_from_root(document, *active), element_state::kActive, false);
    return true;
}

// Resets the hover fields first, so the cursor is refreshed for a document with nothing hovered.
bool clear_hover(BaseDocument& document) {
    auto hovered = std::exchange(document.hover_node_id, std::nullopt);
    document.hover_node_is_text = false;
    // No pointer is left over the document to hover with.
    document.hover_pointer.reset();
    if (!hovered) {
        return false;
    }
    set_state_along(document, layout_ancestors_from_root(document, *hovered), element_state::kHover, false);
    refresh_cursor(document);
    document.shell_services().request_redraw();
    return true;
}

void check_radio_in_group(BaseDocument& document, const std::string& group, NodeId chosen) {
    auto& nodes = document.nodes();
    // Goes through every slot of the store, some of which may be empty, and so also reaches nodes
    // that are not in the tree.
    for (NodeId id = 0; id < nodes.capacity(); ++id) {
        Node* node = nodes.get(id);
        ElementData* element = node ? node->element_data() : nullptr;
        if (!element) {
            continue;
        }
        const std::string* name = element->attr("name");
        auto* checkbox = std::get_if<CheckboxData>(&element->special_data);
        // Only flags that really flip are written, so buttons already in the right state need no
        // snapshot.
        if (name && *name == group && checkbox && checkbox->checked != (id == chosen)) {
            // :checked reads the flag, so the change needs a snapshot like any state change.
            document.snapshot_node(id);
            checkbox->checked = id == chosen;
        }
    }
}

// With a "for" attribute it searches from the root for an input with that id; without one it takes
// the first input inside the label. A "for" that matches nothing gives no control, with no
// fallback to the label's content.
std::optional<NodeId> labelled_control(const BaseDocument& document, NodeId label) {
    const Node& node = document.node(label);
    const ElementData* element = node.element_data();
    if (!element) {
        return std::nullopt;
    }
    std::optional<NodeId> found;
    const std::string* target = element->attr("for");
    document.walk_tree_order(target ? 0 : label, [&](const Node& n) {
        if (n.is_element_named("input") && (!target || n.expect_element_data().id == *target)) {
            found = n.id;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace vantor_dom

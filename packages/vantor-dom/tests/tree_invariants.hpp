// Consistency checks of a document's tree (and of what the document keeps per node), shared by the tests and
// the mutation fuzzer.
#pragma once

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantor_dom/document.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {

// Empty when every box list names live nodes strictly inside its own DOM subtree: the layout
// children and paint children of every box, and what each anonymous block wraps. A box belongs to
// the node that made it (an anonymous block to its container, a pseudo-element to its host). A
// list that names a node from elsewhere (one moved away or removed since the last box
// construction), the box itself or its own container leads the walks over box lists into other
// parts of the tree, around in a circle when that node now sits above the list. Every layout
// parent must lie above its node in the same way.
inline std::string check_box_lists(const BaseDocument& doc) {
    auto is_pseudo = [](const Node& n) {
        return n.kind == NodeKind::AnonymousBlock && (n.flags & kFlagGenerated) == 0;
    };
    // The content of a pseudo-element has no parent of its own.
    std::unordered_map<NodeId, NodeId> content_of;
    doc.nodes().for_each([&](const Node& n) {
        if (is_pseudo(n)) {
            for (NodeId c : n.children) {
                content_of[c] = n.id;
            }
        }
    });
    auto up = [&](NodeId id) -> std::optional<NodeId> {
        if (std::optional<NodeId> parent = doc.node(id).parent) {
            return parent;
        }
        auto it = content_of.find(id);
        return it == content_of.end() ? std::nullopt : std::optional<NodeId>(it->second);
    };
    // An anonymous box made inside another (an anonymous block in a table's anonymous cell)
    // belongs to whatever the outer one belongs to.
    auto owner = [&](const Node& n) -> std::optional<NodeId> {
        const Node* at = &n;
        for (std::size_t steps = 0; at->kind == NodeKind::AnonymousBlock; ++steps) {
            at = at->parent && steps < doc.nodes().capacity() ? doc.nodes().get(*at->parent) : nullptr;
            if (!at) {
                return std::nullopt;
            }
        }
        return at->id;
    };
    auto within = [&](NodeId id, NodeId box) -> std::string {
        const Node* n = doc.nodes().get(id);
        if (!n) {
            return "box " + std::to_string(box) + " lists vacant slot " + std::to_string(id);
        }
        std::optional<NodeId> top = owner(doc.node(box));
        // The box itself, the anonymous boxes it sits in and their owner are not below it.
        bool above = id == top;
        const Node* at = &doc.node(box);
        for (std::size_t steps = 0; !above && at && steps < doc.nodes().capacity(); ++steps) {
            above = at->id == id;
            at = at->kind == NodeKind::AnonymousBlock && at->parent ? doc.nodes().get(*at->parent) : nullptr;
        }
        if (above) {
            return "box " + std::to_string(box) + " lists " + std::to_string(id) + ", which is not below it";
        }
        std::size_t steps = 0;
        for (std::optional<NodeId> at = owner(*n); at && top && steps++ < doc.nodes().capacity();
             at = up(*at)) {
            if (*at == *top) {
                return {};
            }
        }
        return "box " + std::to_string(box) + " lists " + std::to_string(id) +
               ", which is outside its subtree";
    };
    std::string fault;
    doc.nodes().for_each([&](const Node& n) {
        if (!fault.empty()) {
            return;
        }
        for (const auto* list : {&n.layout_children, &n.paint_children}) {
            if (*list) {
                for (NodeId c : **list) {
                    if (fault = within(c, n.id); !fault.empty()) {
                        return;
                    }
                }
            }
        }
        if (n.kind == NodeKind::AnonymousBlock && !is_pseudo(n)) {
            for (NodeId c : n.children) {
                if (fault = within(c, n.id); !fault.empty()) {
                    return;
                }
            }
        }
    });
    if (!fault.empty()) {
        return fault;
    }
    // A layout parent is the box that lists the node or the inline box whose content it is, so it
    // lies above the node as a list would. A link kept from a box the node has left leads the walks
    // up layout parents (hover chains, positions, layout marks) into another part of the tree, or
    // to whatever node takes the slot next.
    doc.nodes().for_each([&](const Node& n) {
        if (!fault.empty() || !n.layout_parent) {
            return;
        }
        std::string link =
            "the layout parent of " + std::to_string(n.id) + ", " + std::to_string(*n.layout_parent);
        if (!doc.nodes().contains(*n.layout_parent)) {
            fault = link + ", is a vacant slot";
        } else if (!within(n.id, *n.layout_parent).empty()) {
            fault = link + ", is not above it";
        }
    });
    return fault;
}

// Empty when the tree is consistent; otherwise a description of the first fault found.
inline std::string check_tree_invariants(const BaseDocument& doc) {
    std::string fault;
    std::vector<bool> reachable(doc.nodes().capacity(), false);
    doc.walk_tree_order(0, [&](const Node& n) {
        reachable[n.id] = true;
        return true;
    });
    doc.nodes().for_each([&](const Node& n) {
        // Anonymous blocks and pseudo-elements are boxes, not DOM nodes: their parent is the box
        // that made them, and an anonymous block's children are the nodes it wraps. Their lists are
        // checked with the other box lists below.
        if (!fault.empty() || n.kind == NodeKind::AnonymousBlock) {
            return;
        }
        for (NodeId c : n.children) {
            const Node* child = doc.nodes().get(c);
            if (!child || child->parent != n.id) {
                fault = "child " + std::to_string(c) + " of " + std::to_string(n.id) +
                        " does not name it as parent";
                return;
            }
            if (std::count(n.children.begin(), n.children.end(), c) != 1) {
                fault = "child " + std::to_string(c) + " listed twice";
                return;
            }
        }
        if (n.parent) {
            const Node* parent = doc.nodes().get(*n.parent);
            if (!parent || std::count(parent->children.begin(), parent->children.end(), n.id) != 1) {
                fault = "node " + std::to_string(n.id) + " missing from its parent's children";
                return;
            }
        }
        if (n.in_document() != reachable[n.id]) {
            fault = "in-document flag of " + std::to_string(n.id) + " is wrong";
        }
    });
    if (!fault.empty()) {
        return fault;
    }
    if (std::string boxes = check_box_lists(doc); !boxes.empty()) {
        return boxes;
    }
    for (const auto& [key, id] : doc.id_map) {
        const Node* n = doc.nodes().get(id);
        if (!n || !n->in_document() || !n->attr("id") || *n->attr("id") != key) {
            return "id map entry " + key + " names " + std::to_string(id) + ", which does not carry it";
        }
    }
    {
        std::shared_lock lock(doc.animations()->lock);
        for (NodeId id = 0; id < doc.nodes().capacity(); ++id) {
            if (!doc.nodes().contains(id) &&
                doc.animations()->set.has_active({element_id_of(id), css_engine::PseudoElement::None})) {
                return "the animation set still runs a transition of removed node " + std::to_string(id);
            }
        }
    }
    for (auto id : {doc.hover_node_id, doc.active_node_id, doc.focus_node_id}) {
        if (id && (!doc.nodes().contains(*id) || !doc.node(*id).in_document())) {
            return "an interaction id names a node outside the document";
        }
    }
    return {};
}

}  // namespace vantor_dom

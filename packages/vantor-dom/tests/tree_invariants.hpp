// Consistency checks of a document's tree (and of what the document keeps per node), shared by the tests and
// the mutation fuzzer.
#pragma once

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "vantor_dom/document.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {

// Empty when the tree is consistent; otherwise a description of the first fault found.
inline std::string check_tree_invariants(const BaseDocument& doc) {
    std::string fault;
    std::vector<bool> reachable(doc.nodes().capacity(), false);
    doc.walk_tree_order(0, [&](const Node& n) {
        reachable[n.id] = true;
        return true;
    });
    doc.nodes().for_each([&](const Node& n) {
        if (!fault.empty()) {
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

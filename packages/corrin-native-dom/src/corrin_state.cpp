/*
 * Keeps two maps in step: element_nodes leads from a key to its node, and node_keys leads back to
 * all keys of a node. Mapping and releasing must update both, or a stale key would reach a wrong
 * node.
 */
#include "corrin_native_dom/corrin_state.hpp"

#include "support/stop.hpp"

namespace corrin_native_dom {

CorrinState::CorrinState(NodeId main_node) : node_stack{main_node}, element_nodes{main_node} {
    node_keys[main_node].insert(0);
}

void CorrinState::map_element(NodeId node, ElementKey key) {
    // Keys index the vector directly: key 5 on a vector of size 1 grows it to 6, with keys 1 to 4
    // left empty.
    if (element_nodes.size() < key + 1) {
        element_nodes.resize(key + 1);
    }
    if (auto previous = element_nodes[key]) {
        auto it = node_keys.find(*previous);
        if (it != node_keys.end()) {
            it->second.erase(key);
            if (it->second.empty()) {
                node_keys.erase(it);
            }
        }
    }
    element_nodes[key] = node;
    node_keys[node].insert(key);
}

// Walks children through the document, so call it while the subtree is still linked there.
void CorrinState::release_subtree(const vantor_dom::BaseDocument& document, NodeId node) {
    std::vector<NodeId> stack{node};
    std::unordered_set<NodeId> seen;
    while (!stack.empty()) {
        NodeId current = stack.back();
        stack.pop_back();
        if (!seen.insert(current).second) {
            continue;
        }
        if (auto it = node_keys.find(current); it != node_keys.end()) {
            for (ElementKey key : it->second) {
                // A key since mapped to another node is left alone.
                if (key < element_nodes.size() && element_nodes[key] == current) {
                    element_nodes[key].reset();
                }
            }
            node_keys.erase(it);
        }
        if (const auto* n = document.nodes().get(current)) {
            stack.insert(stack.end(), n->children.begin(), n->children.end());
        }
    }
}

NodeId CorrinState::node_of(ElementKey key) const {
    if (key >= element_nodes.size() || !element_nodes[key]) {
        support::stop("corrin bridge: no node for element key");
    }
    return *element_nodes[key];
}

}  // namespace corrin_native_dom

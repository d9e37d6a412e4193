// The bridge's bookkeeping between the component runtime's element keys and document nodes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corrin/mutation_sink.hpp"
#include "vantor_dom/document.hpp"

namespace corrin_native_dom {

using corrin::ElementKey;
using vantor_dom::NodeId;

struct CorrinState {
    explicit CorrinState(NodeId main_node);

    std::vector<NodeId> node_stack;
    std::vector<std::optional<NodeId>> element_nodes;  // by key; key 0 is main
    std::vector<ElementKey> pending_mounted;
    std::unordered_map<const corrin::Template*, std::vector<NodeId>> templates;
    std::unordered_map<NodeId, std::unordered_set<ElementKey>> node_keys;
    std::array<std::uint32_t, dom_types::kDomEventKindCount> listener_counts{};

    void map_element(NodeId node, ElementKey key);
    // Forgets every key that names the node or one of its descendants.
    void release_subtree(const vantor_dom::BaseDocument& document, NodeId node);
    // The node a key names; an unknown key stops the program.
    NodeId node_of(ElementKey key) const;
};

}  // namespace corrin_native_dom

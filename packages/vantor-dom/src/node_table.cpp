/*
 * Stores nodes in numbered slots and chains the vacated ones through next_vacant_, so the id freed
 * last is the first to be given out again.
 */
#include "vantor_dom/node_table.hpp"

#include "support/stop.hpp"

namespace vantor_dom {

NodeId NodeTable::insert(std::unique_ptr<Node> node) {
    NodeId id = next_vacant_;
    if (node->id != id) {
        support::stop("NodeTable::insert: node built for another slot");
    }
    // No hole is left when the head equals the slot count, so the table grows by one.
    if (id == slots_.size()) {
        slots_.push_back(Slot{std::move(node), 0, 0});
        next_vacant_ = slots_.size();
    } else {
        next_vacant_ = slots_[id].next_vacant;
        slots_[id].node = std::move(node);
    }
    ++occupied_;
    return id;
}

std::unique_ptr<Node> NodeTable::remove(NodeId id) {
    if (id >= slots_.size() || !slots_[id].node) {
        return nullptr;
    }
    auto node = std::move(slots_[id].node);
    slots_[id].next_vacant = next_vacant_;
    ++slots_[id].generation;
    next_vacant_ = id;
    --occupied_;
    return node;
}

void NodeTable::invalid_key() {
    support::stop("invalid key");
}

}  // namespace vantor_dom

// A document's nodes, addressed by NodeId. Vacant slots form a list: the last freed id is the next one
// handed out. Because ids come back at once, a slot also counts how often it was vacated: an id
// noted with that count still names the same node only while the count is unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vantor_dom/node.hpp"

namespace vantor_dom {

class NodeTable {
  public:
    NodeTable() = default;
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    // The id the next insert will use (a node stores its own id, so it must be known first).
    NodeId next_free_id() const { return next_vacant_; }
    // Inserts at next_free_id(); the node's id must be that id.
    NodeId insert(std::unique_ptr<Node> node);
    // Frees the slot and hands the node back; nothing when the slot is vacant or out of range.
    std::unique_ptr<Node> remove(NodeId id);

    // Checked access: a vacant or out-of-range id stops with "invalid key". Inline, as every walk
    // over the tree goes through them.
    Node& operator[](NodeId id) {
        Node* node = get(id);
        if (!node) {
            invalid_key();
        }
        return *node;
    }
    const Node& operator[](NodeId id) const {
        const Node* node = get(id);
        if (!node) {
            invalid_key();
        }
        return *node;
    }
    // Unchecked lookup for walks that treat missing nodes as absent.
    Node* get(NodeId id) { return id < slots_.size() ? slots_[id].node.get() : nullptr; }
    const Node* get(NodeId id) const { return id < slots_.size() ? slots_[id].node.get() : nullptr; }
    bool contains(NodeId id) const { return get(id) != nullptr; }
    // How often the slot was vacated; 0 for an id never handed out.
    std::uint32_t generation(NodeId id) const { return id < slots_.size() ? slots_[id].generation : 0; }

    std::size_t size() const { return occupied_; }
    std::size_t capacity() const { return slots_.size(); }

    template <class F>
    void for_each(F&& f) const {
        for (const auto& slot : slots_) {
            if (slot.node) {
                f(*slot.node);
            }
        }
    }

  private:
    [[noreturn]] static void invalid_key();
    struct Slot {
        std::unique_ptr<Node> node;
        std::size_t next_vacant = 0;
        std::uint32_t generation = 0;
    };
    std::vector<Slot> slots_;
    std::size_t next_vacant_ = 0;  // equals slots_.size() when no slot is vacant
    std::size_t occupied_ = 0;
};

// A set of nodes kept across changes of the table: a node that took a vacated slot since is not
// the one noted there.
class NodeInstanceSet {
  public:
    void insert(const NodeTable& nodes, NodeId id) {
        if (id >= entries_.size()) {
            entries_.resize(id + 1, 0);
        }
        entries_[id] = nodes.generation(id) + 1;
    }
    // A count that wrapped reads as absent: a set that forgets a node is slower, never wrong.
    bool contains(const NodeTable& nodes, NodeId id) const {
        return id < entries_.size() && entries_[id] != 0 && entries_[id] == nodes.generation(id) + 1 &&
               nodes.contains(id);
    }

  private:
    std::vector<std::uint32_t> entries_;  // per id: the slot's generation + 1; 0 when not noted
};

}  // namespace vantor_dom

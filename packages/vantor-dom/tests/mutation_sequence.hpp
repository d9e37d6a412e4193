// Drives a mutator with a byte sequence: each step picks an operation and its operands from the
// bytes. Operations that the mutator treats as programmer errors (cycles, the Document node as a
// child, vacant ids) are not generated. Shared by a seeded test and the fuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vantor_dom/mutator.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {

// Turns bytes into edits of the document until they run out: the first byte of a step chooses the
// operation, the following ones its nodes and values. Nodes are picked from `live`, the ids in the
// document's node store, which is gathered again after each completed step because a removal frees
// ids and a clone adds some. One mutator stays open for the whole sequence, so work it leaves for
// its flush happens as the function returns.
inline void run_mutation_sequence(BaseDocument& doc, std::span<const std::uint8_t> bytes) {
    std::size_t pos = 0;
    // Reads zero past the end, so a step that runs out of bytes midway still completes; the loop
    // then stops.
    auto next = [&]() -> std::uint8_t { return pos < bytes.size() ? bytes[pos++] : 0; };
    std::vector<NodeId> live{0};
    auto refresh = [&] {
        live.clear();
        doc.nodes().for_each([&](const Node& n) { live.push_back(n.id); });
    };
    // `live` is never empty, because no step removes node 0. One byte reaches only the first 256
    // entries, so later nodes of a larger document are not picked.
    auto pick = [&]() -> NodeId { return live[next() % live.size()]; };
    // Walks up the parent links from `of`, itself included. Asked about (child, parent), it is
    // true where the insertion would close a cycle.
    auto is_ancestor_or_self = [&](NodeId a, NodeId of) {
        std::optional<NodeId> cur = of;
        while (cur) {
            if (*cur == a) {
                return true;
            }
            cur = doc.node(*cur).parent;
        }
        return false;
    };
    static const char* kNames[] = {"div", "input", "title", "canvas", "button", "span", "style", "img"};
    static const char* kIds[] = {"a", "b", "c"};

    auto m = doc.mutate();
    while (pos < bytes.size()) {
        std::uint8_t op = next() % 10;
        if (op == 0) {
            std::vector<Attribute> attrs;
            // For example, flags 41 is 32 + 8 + 1: the id is kIds[20 % 3], "c", the type is
            // "submit" because bit 16 is clear, and a src is added.
            std::uint8_t flags = next();
            if (flags & 1) {
                attrs.push_back({QualName::plain("id"), kIds[(flags >> 1) % 3]});
            }
            if (flags & 8) {
                attrs.push_back({QualName::plain("type"), (flags & 16) ? "file" : "submit"});
                attrs.push_back({QualName::plain("value"), "v"});
            }
            if (flags & 32) {
                attrs.push_back({QualName::plain("src"), "7"});
            }
            m.create_element(QualName::html(kNames[next() % 8]), attrs);
        } else if (op == 1) {
            m.create_text_node("t");
        } else if (op == 2 || op == 3) {
            NodeId parent = pick(), child = pick();
            // Besides the Document node, only elements serve as parents. Skipping here leaves
            // `live` valid, as nothing has changed yet.
            if (child == 0 || is_ancestor_or_self(child, parent) ||
                (!doc.node(parent).is_element() && parent != 0)) {
                continue;
            }
            NodeId ids[] = {child};
            // Inserting before needs a child as anchor, so operation 3 appends when the parent has
            // none.
            if (op == 2 || doc.node(parent).children.empty()) {
                m.append_children(parent, ids);
            } else {
                NodeId anchor = doc.node(parent).children[next() % doc.node(parent).children.size()];
                if (anchor == child) {
                    continue;
                }
                m.insert_nodes_before(anchor, ids);
            }
        } else if (op == 4) {
            NodeId id = pick();
            if (id != 0) {
                m.remove_node(id);
            }
        } else if (op == 5) {
            NodeId id = pick();
            if (id != 0) {
                m.set_attribute(id, QualName::plain("id"), kIds[next() % 3]);
            }
        } else if (op == 6) {
            NodeId id = pick();
            if (id != 0) {
                m.clear_attribute(id, QualName::plain("id"));
            }
        } else if (op == 7) {
            m.set_node_text(pick(), (next() & 1) ? "x" : "y");
        } else if (op == 8) {
            NodeId id = pick();
            if (id != 0) {
                m.deep_clone_node(id);
            }
        } else {
            NodeId id = pick();
            // Only a connected node takes the interaction ids, which gives a later removal or move
            // out of the document something to clear.
            if (doc.node(id).in_document() && id != 0) {
                doc.hover_node_id = id;
                doc.active_node_id = id;
                doc.focus_node_id = id;
            }
            // Detached nodes can get a transition too.
            if (id != 0 && (next() & 1)) {
                // A running transition, as a restyle would start one; removal must drop it.
                static const css_engine::ComputedStyle before;
                // Only the opacity is set apart from the transition settings, so that is the
                // change to animate.
                static const css_engine::ComputedStyle after = [] {
                    css_engine::ComputedStyle style;
                    style.effects.mut().opacity = 0;
                    style.animation.mut().transition_property = {"opacity"};  // cheaper than "all"
                    style.animation.mut().transition_duration = {1};
                    return style;
                }();
                std::unique_lock lock(doc.animations()->lock);
                doc.animations()->set.update_transitions({element_id_of(id), css_engine::PseudoElement::None},
                                                         before, after, 0);
            }
        }
        refresh();
    }
}

}  // namespace vantor_dom

/*
 * This is the layout side of the test tree. run() hands the tree to the engine, which comes back
 * to compute_child_layout for a node's result; that answers from the node's cache or runs the
 * algorithm for the node and stores what it returns. The rounding pass comes last because it reads
 * the layouts stored before it.
 */
#include "memory_tree.hpp"

namespace box_layout::testing {

// The id is the node's index, so children must be added before their parent. The initializers
// follow the field order of Node and leave absolutes_pending_below at its default of true.
NodeId MemoryTree::add(LayoutStyle style, std::vector<NodeId> children) {
    nodes_.push_back(Node{
        std::move(style), std::move(children), std::nullopt, {}, {}, {}, std::nullopt, std::nullopt, {0, 0}});
    return nodes_.size() - 1;
}

NodeId MemoryTree::add_leaf(LayoutStyle style, Size<float> content) {
    NodeId id = add(std::move(style));
    // A measured size is looked at before the display, so this node is laid out as a leaf whatever
    // its style says.
    nodes_[id].measured = content;
    return id;
}

// The caches are looked up by request alone, so they need clearing after a style is edited through
// node(). Stored layouts and the call counters stay as they are.
void MemoryTree::clear_caches() {
    for (Node& n : nodes_)
        n.cache.clear();
}

void MemoryTree::run(NodeId root, float width, float height) {
    layout_root(*this, root, {AvailableSpace::definite(width), AvailableSpace::definite(height)});
    round_layout(*this, root);
}

LayoutResult MemoryTree::compute_child_layout(NodeId id, const LayoutRequest& request) {
    Node& n = nodes_.at(id);
    const bool perform = request.run_mode == RunMode::PerformLayout;
    if (auto hit = n.cache.get(request)) {
        // The flag describes the latest performed layout, so a cache hit has to set it too; an
        // earlier run with another request may have left a different value.
        if (perform)
            n.absolutes_pending_below = hit->absolutes_pending;
        return *hit;
    }
    // Hits have already returned, so this counts computed results only.
    ++layout_calls_;
    LayoutResult result;
    if (n.measured) {
        Size<float> content = *n.measured;
        result = layout_leaf(*this, id, request,
                             [content](const OptionalSize& known, const Size<AvailableSpace>&) {
                                 return Size<float>{known.width.value_or(content.width),
                                                    known.height.value_or(content.height)};
                             });
    } else {
        switch (n.style.display) {
            case Display::Block:
                result = layout_block(*this, id, request);
                break;
            case Display::Flex:
                result = layout_flexbox(*this, id, request);
                break;
            case Display::Grid:
                result = layout_grid(*this, id, request);
                break;
            // A hidden node gets the default-constructed result, which is cached and counted like
            // the others.
            case Display::None:
                break;
        }
    }
    // The vector may have grown in a nested call only through add(), which layout never does.
    nodes_.at(id).cache.store(request, result);
    if (perform)
        nodes_.at(id).absolutes_pending_below = result.absolutes_pending;
    return result;
}

float MemoryTree::resolve_calc_value(CalcRef calc, float basis) {
    // The cast is unchecked: expression must point to a SimpleCalc that is still alive. With px
    // 10, percent 0.5 and a basis of 200 the result is 110.
    const auto* c = static_cast<const SimpleCalc*>(calc.expression);
    return c->px + c->percent * basis;
}

}  // namespace box_layout::testing

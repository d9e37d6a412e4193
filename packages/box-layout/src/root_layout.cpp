// Entry from the viewport, display: none subtrees, and the pixel-snapping pass over stored layouts.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "box_layout/changed_rounding.hpp"
#include "box_model.hpp"

namespace box_layout {

using namespace detail;

void layout_root(LayoutTree& tree, NodeId root, Size<AvailableSpace> available) {
    const LayoutStyle& style = tree.style(root);
    if (style.display == Display::None) {
        layout_hidden(tree, root);
        return;
    }
    LayoutRequest r;
    r.parent_size = {available.width.value(), available.height.value()};
    r.available_space = available;
    r.run_mode = RunMode::PerformLayout;
    r.sizing_mode = SizingMode::InherentSize;
    LayoutResult result = tree.compute_child_layout(root, r);
    Edges<float> margin = resolve_margins(tree, style.margin, r.parent_size.width);
    Point<float> location{margin.left, margin.top};
    if (style.position == Position::Absolute) {
        std::optional<float> left = resolve(tree, style.inset.left, r.parent_size.width);
        std::optional<float> top = resolve(tree, style.inset.top, r.parent_size.height);
        location.x += left.value_or(0);
        location.y += top.value_or(0);
    } else {
        Point<float> off = relative_offset(tree, style, r.parent_size);
        location.x += off.x;
        location.y += off.y;
    }
    tree.store_unrounded_layout(
        root, make_node_layout(tree, style, result, location, margin, 0, r.parent_size.width));
    if (result.absolutes_pending) {
        // Nothing above is positioned: the initial containing block, the viewport's rectangle at
        // the canvas origin, holds them.
        ContainingBlock initial{
            {-location.x, -location.y},
            {available.width.value_or(result.size.width), available.height.value_or(result.size.height)}};
        constexpr float lowest = -std::numeric_limits<float>::infinity();
        ContentExtent placed{{0, 0}, {lowest, lowest}};
        layout_pending_absolutes(tree, root, r, initial, &placed);
        // The root holds them as the static boxes between do.
        tree.store_absolute_extent(root, {std::max(placed.boxes.x, 0.0f), std::max(placed.boxes.y, 0.0f)});
    }
}

void layout_hidden(LayoutTree& tree, NodeId node) {
    // Iterative so that a deep hidden subtree cannot exhaust the stack.
    std::vector<std::pair<NodeId, std::uint32_t>> stack{{node, 0}};
    while (!stack.empty()) {
        auto [id, order] = stack.back();
        stack.pop_back();
        NodeLayout zero;
        zero.order = order;
        tree.store_unrounded_layout(id, zero);
        tree.clear_cache(id);
        std::size_t n = tree.child_count(id);
        for (std::size_t i = 0; i < n; ++i)
            stack.emplace_back(tree.child_id(id, i), static_cast<std::uint32_t>(i));
    }
}

namespace {

float round_half_up(float v) {
    return std::floor(v + 0.5f);
}

// The location is taken from rounded absolute positions, as the size is, so that a box's rounded
// edges meet its neighbours' wherever their unrounded edges meet; rounding the relative offset alone
// drifts by a pixel once the fractions of the ancestors add up.
NodeLayout rounded(const NodeLayout& u, Point<float> parent, float x, float y) {
    auto R = round_half_up;
    float right = x + u.size.width;
    float bottom = y + u.size.height;
    NodeLayout f;
    f.location = {R(x) - R(parent.x), R(y) - R(parent.y)};
    f.size = {R(right) - R(x), R(bottom) - R(y)};
    f.content_size = {R(x + u.content_size.width) - R(x), R(y + u.content_size.height) - R(y)};
    f.scrollbar_size = {R(u.scrollbar_size.width), R(u.scrollbar_size.height)};
    auto sides = [&](const Edges<float>& e) {
        return Edges<float>{R(x + e.left) - R(x), R(right) - R(right - e.right), R(y + e.top) - R(y),
                            R(bottom) - R(bottom - e.bottom)};
    };
    f.border = sides(u.border);
    f.padding = sides(u.padding);
    f.margin = u.margin;
    f.order = u.order;
    return f;
}

// `marks` answers RoundingMarks for a node.
template <class Marks>
void round_walk(RoundingTree& tree, NodeId root, Marks marks) {
    struct Item {
        NodeId node;
        Point<float> parent_position;
        bool parent_moved;
    };
    std::vector<Item> stack{{root, {0, 0}, false}};
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        RoundingMarks m = marks(item.node);
        if (!item.parent_moved && !m.moved && !m.changed && !m.changed_below) {
            continue;  // same layouts at the same place round the same
        }
        const NodeLayout& u = tree.unrounded_layout(item.node);
        float x = item.parent_position.x + u.location.x;
        float y = item.parent_position.y + u.location.y;
        tree.store_final_layout(item.node, rounded(u, item.parent_position, x, y));
        bool moved = item.parent_moved || m.moved;
        if (!moved && !m.changed_below) {
            continue;
        }
        std::size_t n = tree.child_count(item.node);
        for (std::size_t i = n; i-- > 0;)
            stack.push_back({tree.child_id(item.node, i), {x, y}, moved});
    }
}

}  // namespace

void round_layout(RoundingTree& tree, NodeId root) {
    round_walk(tree, root, [](NodeId) { return RoundingMarks{}; });
}

void round_changed_layout(MarkedRoundingTree& tree, NodeId root) {
    round_walk(tree, root, [&](NodeId node) { return tree.rounding_marks(node); });
}

}  // namespace box_layout

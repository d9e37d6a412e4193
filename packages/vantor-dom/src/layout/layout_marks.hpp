// Marks a resolve's layout phases leave on nodes, in bits of `Node::flags` above the node's own, so
// that each phase walks only the subtrees a change reached.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vantor_dom/node.hpp"
#include "vantor_dom/node_table.hpp"

namespace vantor_dom::layout {

// This node or one below it (its children, pseudo-elements or generated boxes) has damage or was
// restyled since the last resolve; set up the parent chain. The style pass clears
// `dirty_descendants`, so it cannot serve.
inline constexpr std::uint32_t kFlagLayoutDirty = 0x100;
// The flush handed positioned descendants of this node to an enclosing stacking context.
inline constexpr std::uint32_t kFlagReportsStacking = 0x200;
// Since this node's final layout was last stored: its unrounded location changed, so its subtree
// moves with it (kFlagLayoutMoved); the rest of its unrounded layout changed (kFlagLayoutChanged);
// the unrounded layout of a node below it changed (kFlagLayoutChangedBelow).
inline constexpr std::uint32_t kFlagLayoutMoved = 0x400;
inline constexpr std::uint32_t kFlagLayoutChanged = 0x800;
inline constexpr std::uint32_t kFlagLayoutChangedBelow = 0x1000;

// Sets kFlagLayoutDirty on `n` and up the parent chain, stopping after the first ancestor that has
// it: a marked node's ancestors are marked.
inline void mark_layout_dirty(NodeTable& nodes, Node& n) {
    n.flags |= kFlagLayoutDirty;
    for (std::optional<NodeId> up = n.parent; up;) {
        Node& ancestor = nodes[*up];
        if ((ancestor.flags & kFlagLayoutDirty) != 0) {
            break;
        }
        ancestor.flags |= kFlagLayoutDirty;
        up = ancestor.parent;
    }
}

// Whether a layout phase walking down from a visited parent must visit this node: it is marked or
// damaged, has no styles, or is a generated box, whose content is marked at its container and not
// at the box.
inline bool needs_layout_visit(const Node& n) {
    return (n.flags & (kFlagLayoutDirty | kFlagGenerated)) != 0 || !n.style_data || n.style_data->damage != 0;
}

// Sets `own` on `n` and kFlagLayoutChangedBelow on every layout ancestor. No stop at an ancestor
// already marked: an inline element on the chain is no box, so rounding never clears its mark. The
// count bounds a walk over layout parents left from an older tree.
inline void mark_layout_change(NodeTable& nodes, Node& n, std::uint32_t own) {
    n.flags |= own;
    std::optional<NodeId> up = n.layout_parent;
    for (std::size_t steps = 0; up && steps < nodes.capacity(); ++steps) {
        Node* ancestor = nodes.get(*up);
        if (!ancestor) {
            break;
        }
        ancestor->flags |= kFlagLayoutChangedBelow;
        up = ancestor->layout_parent;
    }
}

// A static box's content size taken to the far corner of the absolutely positioned boxes its
// containing block placed below it, or back to its own.
inline void store_absolute_extent(NodeTable& nodes, Node& n, box_layout::Size<float> extent) {
    box_layout::Size<float> content{std::max(n.own_content_size.width, extent.width),
                                    std::max(n.own_content_size.height, extent.height)};
    if (n.unrounded_layout.content_size == content) {
        return;
    }
    n.unrounded_layout.content_size = content;
    mark_layout_change(nodes, n, kFlagLayoutChanged);
}

// For a box taken over from another parent.
inline void mark_layout_moved(NodeTable& nodes, Node& n) {
    mark_layout_change(nodes, n, kFlagLayoutMoved);
}

inline void store_unrounded_layout(NodeTable& nodes, Node& n, const NodeLayout& layout) {
    n.own_content_size = layout.content_size;
    if (n.unrounded_layout == layout) {
        return;
    }
    std::uint32_t own =
        n.unrounded_layout.location == layout.location ? kFlagLayoutChanged : kFlagLayoutMoved;
    n.unrounded_layout = layout;
    mark_layout_change(nodes, n, own);
}

}  // namespace vantor_dom::layout

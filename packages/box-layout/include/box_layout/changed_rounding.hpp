// Pixel-snapping that passes by what has not changed since the last one, for trees that keep marks
// of their changes.
#pragma once

#include "box_layout/tree.hpp"

namespace box_layout {

// What changed for one node since its final layout was last stored.
struct RoundingMarks {
    bool moved = true;          // its unrounded location: its subtree moves with it
    bool changed = true;        // the rest of its own unrounded layout
    bool changed_below = true;  // the unrounded layout of a node below it
};

class MarkedRoundingTree : public RoundingTree {
  public:
    // Storing a node's final layout clears its marks.
    virtual RoundingMarks rounding_marks(NodeId node) = 0;
};

// round_layout over the nodes that changed, moved with an ancestor, or lie on the way to one; every
// other final layout is the one the same unrounded layouts at the same place would round to.
void round_changed_layout(MarkedRoundingTree& tree, NodeId root);

}  // namespace box_layout

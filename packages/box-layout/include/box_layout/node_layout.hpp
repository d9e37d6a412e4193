// The layout of one node as the engine reports it to the tree that owns the node.
#pragma once

#include <cstdint>

#include "box_layout/geometry.hpp"

namespace box_layout {

struct NodeLayout {
    Edges<float> border;
    Edges<float> padding;
    Edges<float> margin;
    Point<float> location;     // relative to the parent's border box
    Size<float> size;          // border box
    Size<float> content_size;  // extent of the content from the border box's origin, for scrolling
    Size<float> scrollbar_size;
    std::uint32_t order = 0;  // position among the siblings as the engine numbered them
    bool operator==(const NodeLayout&) const = default;
};

// Where an absolutely positioned box sits when its insets are auto, from its parent's border box: a
// point, and for flex and grid containers the area it is aligned in (align 0 = start, 0.5 = centre,
// 1 = end of the area).
struct StaticPosition {
    Point<float> origin;
    Size<float> area{0, 0};
    Point<float> align{0, 0};
    bool operator==(const StaticPosition&) const = default;
};

}  // namespace box_layout

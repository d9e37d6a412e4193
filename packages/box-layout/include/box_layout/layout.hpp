// The engine's entry points. The tree's compute_child_layout picks one of these per node (by its
// display, or the leaf algorithm for boxes whose content the tree measures itself), after asking the
// node's LayoutCache and before storing the answer in it.
//
// Requests a tree makes itself for a node's children (inline boxes, table cells) should come from
// child_request() of the request it is answering, so that the nesting bound holds across them.
#pragma once

#include <functional>

#include "box_layout/tree.hpp"

namespace box_layout {

// Block formatting context bookkeeping. No floats reach the engine, so it carries nothing yet;
// it exists so that callers keep one shape of call when floats arrive.
struct BlockContext {};

LayoutResult layout_block(LayoutTree& tree, NodeId node, const LayoutRequest& request,
                          BlockContext* context = nullptr);
LayoutResult layout_flexbox(LayoutTree& tree, NodeId node, const LayoutRequest& request);
LayoutResult layout_grid(LayoutTree& tree, NodeId node, const LayoutRequest& request);

// Measures a leaf's content: given the content-box sizes already known and the space available to
// the content box, returns the content-box size.
using MeasureContent =
    std::function<Size<float>(const OptionalSize& known, const Size<AvailableSpace>& available)>;

// A box without children laid out by the engine: padding, border, box sizing, size, min and max
// sizes, aspect ratio and scrollbar gutter around a measured content.
LayoutResult layout_leaf(LayoutTree& tree, NodeId node, const LayoutRequest& request,
                         const MeasureContent& measure);

// Lays out the absolutely positioned boxes below `container` that their static parents left to a
// containing block, in `containing` (from the container's border box), walking down through the
// static boxes in between. The engine's containers call it themselves; a tree that lays a positioned
// container out on its own calls it once that container's flow is placed and a child reported
// absolutes_pending.
void layout_pending_absolutes(LayoutTree& tree, NodeId container, const LayoutRequest& request,
                              Point<float> containing_origin, Size<float> containing_size);

// Gives `node` and its whole subtree zero layouts (display: none), and clears their caches.
void layout_hidden(LayoutTree& tree, NodeId node);

// Lays out `root` into the viewport and stores its own layout.
void layout_root(LayoutTree& tree, NodeId root, Size<AvailableSpace> available);

// Pixel-snaps the stored layouts from `root` down so that adjacent boxes share their rounded edges.
void round_layout(RoundingTree& tree, NodeId root);

}  // namespace box_layout

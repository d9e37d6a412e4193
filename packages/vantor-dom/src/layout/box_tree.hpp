// Box construction: the layout-children tree of the document, with anonymous blocks, inline roots,
// flattened display: contents, table grids and the special data of form controls. Private to the
// resolve pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "css_engine/computed_style.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom::layout {

// Damage bits of a node's style data that ask for its boxes to be rebuilt.
inline constexpr std::uint16_t kBoxRebuildTest = 0x30;
inline constexpr std::uint16_t kBoxRebuildBits = 0x70;
inline constexpr std::uint16_t kAllDamage = 0x7f;

// A node without styles counts as an inline, in-flow, static box.
css_engine::Display display_of(const Node& n);
bool is_out_of_flow(const Node& n);
void clear_box_rebuild(Node& n);
void set_full_damage(Node& n);
// The ::before node, every DOM child and the ::after node, in that order.
std::vector<NodeId> children_with_pseudos(const Node& n);

// Appends the layout children of `id` to `out`. `anonymous_block` is the anonymous block still open
// at the end of the list, which later wrapped children join. `block_content` is shared by the
// constructions of one pass, over which no element's style or children change.
void collect_layout_children(BaseDocument& doc, NodeId id, std::vector<NodeId>& out,
                             std::optional<NodeId>& anonymous_block, BlockContentMemo& block_content);

// A new anonymous block box of `container`, styled from it and holding nothing yet.
NodeId create_anonymous_block(BaseDocument& doc, NodeId container);

// Removes a node that box construction generated, with the boxes it generated in turn (never the
// document nodes it wraps), and forgets it in the document's interaction state.
void remove_generated_box(BaseDocument& doc, NodeId id);

// For an element that box construction flattens into its container's boxes (an inline element of
// an inline root, a display: contents element): it is no box, and
// nothing walks it as one, so what it kept from a time it was a box would go stale. Its box list
// would keep naming nodes removed since, as a removal cleans only the lists of the boxes that
// hold the removed nodes now, and its text layout would stand beside the container's. Drops
// those, with the boxes it generated, and records `kind`, which removal and damage propagation
// read.
void release_boxes(BaseDocument& doc, Node& n, DisplayKind kind);

// For the nodes that a rebuild no longer lists (a table row whose cells the table took, a child of
// an element that became display: none, an atomic inline of a removed anonymous block), once every
// box is built: those that no box lists now are no boxes, yet damage propagation still walks them,
// and a restyle while they are hidden is cleared without a rebuild. Their old box lists would go
// on naming nodes that other boxes list now, and their text layouts would come back shaped in
// styles since replaced. Drops the lists, text layouts and layout caches as `release_boxes` does,
// over each one's DOM subtree, down to the nodes that are boxes (listed) still; a box that lists
// them again later builds them anew.
void release_unlisted_boxes(BaseDocument& doc, const std::vector<NodeId>& candidates);

// Past this many layout levels, boxes get no children: their content is not rendered, so that the
// walks over layout children stay shallow whatever the document's depth.
inline constexpr std::uint32_t kMaxBoxDepth = 400;
// On a box at that depth whose content was left out, in `Node::flags` beside the layout marks:
// nothing in its DOM subtree has a box, so nothing there can be seen, hit or focused.
inline constexpr std::uint32_t kFlagContentPastDepth = 0x2000;

}  // namespace vantor_dom::layout

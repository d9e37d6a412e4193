// Helpers of hit testing that other parts of the document engine reach as well. The queries
// themselves are `BaseDocument::hit_test` and its neighbours, and `Node::hit_test`.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "css_engine/computed_values.hpp"
#include "dom_types/cursor_kind.hpp"
#include "vantor_dom/node_table.hpp"

namespace vantor_dom {

// Where an anonymous block sits: its parent and the number of anonymous blocks before it among
// the parent's layout children (no index when it is not listed there). Nothing for any node
// that is not an anonymous block with a parent.
std::optional<std::pair<NodeId, std::optional<std::size_t>>> anonymous_block_index(const NodeTable& nodes,
                                                                                   NodeId id);

// The cursor a computed keyword names; nothing for "auto", "default" and "none", which leave the
// choice to the document.
std::optional<dom_types::CursorKind> cursor_for_keyword(css_engine::CursorKeyword keyword);

}  // namespace vantor_dom

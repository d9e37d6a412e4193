// List-item markers, computed during box construction from list-style-type and -position.
#pragma once

#include <cstdint>
#include <optional>

#include "vantor_dom/document.hpp"

namespace vantor_dom::layout {

// The marker of the list item at 0-based `index`; nothing when the node is no list item.
std::optional<ListItemLayout> build_list_marker(BaseDocument& doc, NodeId id, std::uint64_t index);

// Gives each list-item child of `container` its marker; `counter` is the index of the next item
// and advances with every marker given.
void update_list_markers(BaseDocument& doc, std::uint64_t& counter, bool reversed, NodeId container);

}  // namespace vantor_dom::layout

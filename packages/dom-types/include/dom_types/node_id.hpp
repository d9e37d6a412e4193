// The id of a node: its index in its document's node table.
#pragma once

#include <cstddef>

namespace dom_types {

using NodeId = std::size_t;

}  // namespace dom_types

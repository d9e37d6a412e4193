// The positioned descendants of a stacking-context root that carry a z-index, sorted by it: the
// painter paints the negative ones before the root's in-flow children and the rest after them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dom_types/node_id.hpp"

namespace vantor_dom {

using dom_types::NodeId;
class NodeTable;

struct StackingChild {
    NodeId id = 0;
    // Where the entry's parent box lies relative to the stacking-context root.
    float offset_x = 0;
    float offset_y = 0;
    std::int32_t z_index = 0;
};

struct StackingBounds {
    float min_x = 0;
    float max_x = 0;
    float min_y = 0;
    float max_y = 0;
};

struct StackingContext {
    std::vector<StackingChild> children;  // ascending z-index
    StackingBounds bounds;
    std::uint32_t negative_split = 0;  // entries with a negative z-index come first

    // The union of the entries' final boxes (each moved by its offset); zero without entries.
    // A NaN never replaces a number.
    void compute_bounds(const NodeTable& nodes);
    std::span<const StackingChild> negative_z_entries() const { return std::span(children).first(split()); }
    std::span<const StackingChild> non_negative_z_entries() const {
        return std::span(children).subspan(split());
    }

  private:
    std::size_t split() const { return std::min<std::size_t>(negative_split, children.size()); }
};

}  // namespace vantor_dom

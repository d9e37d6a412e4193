/*
 * Computes the rectangle around a stacking context's children, each placed at its final layout
 * location plus the offset in its entry.
 */
#include "vantor_dom/stacking_context.hpp"

#include <cmath>

#include "vantor_dom/node.hpp"
#include "vantor_dom/node_table.hpp"

namespace vantor_dom {

void StackingContext::compute_bounds(const NodeTable& nodes) {
    bounds = {};
    bool first = true;
    for (const auto& entry : children) {
        const auto& layout = nodes[entry.id].final_layout;
        float left = layout.location.x + entry.offset_x;
        float top = layout.location.y + entry.offset_y;
        float right = left + layout.size.width;
        float bottom = top + layout.size.height;
        // The first child sets the bounds outright: merged into a zero box, a child spanning 50 to
        // 80 would give 0 to 80.
        if (first) {
            bounds = {left, right, top, bottom};
            first = false;
            continue;
        }
        // fmin and fmax keep the number when one side is NaN.
        bounds.min_x = std::fmin(bounds.min_x, left);
        bounds.max_x = std::fmax(bounds.max_x, right);
        bounds.min_y = std::fmin(bounds.min_y, top);
        bounds.max_y = std::fmax(bounds.max_y, bottom);
    }
}

}  // namespace vantor_dom

// A table laid out as a grid of its cells: built by box construction, shared by the table element
// (its special data) and the painter, which reads the column and row sizes of the last layout.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "box_layout/style.hpp"
#include "box_layout/tree.hpp"
#include "css_engine/computed_style.hpp"
#include "dom_types/node_id.hpp"

namespace vantor_dom {

using dom_types::NodeId;

// One cell as a grid item: its layout style with the grid placement filled in. The cell's computed
// style is held with it, since calc() values of the layout style point into it.
struct TableItem {
    box_layout::LayoutStyle style;
    NodeId cell = 0;
    css_engine::ComputedStyleRef source;
};

struct TableContext {
    // The table's layout style turned into a grid container.
    box_layout::LayoutStyle style;
    css_engine::ComputedStyleRef source;
    std::vector<TableItem> items;
    // One entry per row element, in document order.
    std::vector<std::pair<NodeId, float>> rows;
    // Track and gutter sizes of the last layout; empty before it.
    std::optional<box_layout::GridDetail> computed_grid;
    // The borders of the first cell, which collapsed grid lines are drawn with.
    std::optional<css_engine::GroupRef<css_engine::BorderGroup>> first_cell_border;
    bool border_collapse = false;
};

}  // namespace vantor_dom

// Tables as grids: the table context box construction builds, and the view through which the grid
// algorithm lays the table's cells out.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "box_layout/tree.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/layout/table_context.hpp"

namespace vantor_dom::layout {

// The table's context and its layout children: its cells, in item order.
std::pair<std::shared_ptr<TableContext>, std::vector<NodeId>> build_table_context(BaseDocument& doc,
                                                                                  NodeId table);

// The tracks and cell styles of a table's context are copied from computed styles when its boxes
// are built. A later change of those styles alone (a cell's width, the table's spacing) rebuilds
// no boxes, so the context is built again when a style it copied is no longer the current one.
void refresh_table_context(BaseDocument& doc, NodeId table);

// The table as a grid container whose items are its cells; everything below the cells is the
// document's.
class TableGridView final : public box_layout::LayoutTree {
  public:
    TableGridView(box_layout::LayoutTree& document, NodeId table, TableContext& context);

    std::size_t child_count(box_layout::NodeId node) override;
    box_layout::NodeId child_id(box_layout::NodeId node, std::size_t index) override;
    const box_layout::LayoutStyle& style(box_layout::NodeId node) override;
    box_layout::LayoutResult compute_child_layout(box_layout::NodeId node,
                                                  const box_layout::LayoutRequest& request) override;
    box_layout::LayoutResult lay_out_while_measuring(box_layout::NodeId node,
                                                     const box_layout::LayoutRequest& request) override {
        return document_.lay_out_while_measuring(node, request);
    }
    void store_unrounded_layout(box_layout::NodeId node, const box_layout::NodeLayout& layout) override;
    void clear_cache(box_layout::NodeId node) override;
    float resolve_calc_value(box_layout::CalcRef calc, float basis) override;
    void store_grid_detail(box_layout::NodeId node, const box_layout::GridDetail& detail) override;
    bool keeps_static_positions() override { return document_.keeps_static_positions(); }
    void store_static_position(box_layout::NodeId node,
                               const std::optional<box_layout::StaticPosition>& position) override {
        document_.store_static_position(node, position);
    }
    std::optional<box_layout::StaticPosition> static_position(box_layout::NodeId node) override {
        return document_.static_position(node);
    }
    bool absolutes_pending_below(box_layout::NodeId node) override {
        return document_.absolutes_pending_below(node);
    }
    box_layout::NodeLayout stored_layout(box_layout::NodeId node) override {
        return document_.stored_layout(node);
    }
    void store_absolute_extent(box_layout::NodeId node, box_layout::Size<float> extent) override {
        document_.store_absolute_extent(node, extent);
    }

    // Whether the grid places this node: the table's cells are its items, nothing else it lists.
    bool is_cell(NodeId node) const { return item_of_.contains(node); }

  private:
    box_layout::LayoutTree& document_;
    NodeId table_;
    TableContext& context_;
    std::unordered_map<NodeId, std::size_t> item_of_;
};

}  // namespace vantor_dom::layout

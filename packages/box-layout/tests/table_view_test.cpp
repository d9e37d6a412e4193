// A view that presents a table's cells as the items of one grid container, as the document's table
// support does: the engine sees only the view, and reports the track sizes back through it.
#include <gtest/gtest.h>

#include "memory_tree.hpp"
#include "style_helpers.hpp"

namespace box_layout::testing {
namespace {

class TableView final : public LayoutTree {
  public:
    static constexpr NodeId table = 1000;

    LayoutStyle style_of_table;
    std::vector<LayoutStyle> cells;
    std::vector<NodeLayout> layouts;
    std::optional<GridDetail> detail;

    std::size_t child_count(NodeId node) override { return node == table ? cells.size() : 0; }
    NodeId child_id(NodeId, std::size_t index) override { return index; }
    const LayoutStyle& style(NodeId node) override { return node == table ? style_of_table : cells.at(node); }
    LayoutResult compute_child_layout(NodeId node, const LayoutRequest& request) override {
        return layout_block(*this, node, request);
    }
    void store_unrounded_layout(NodeId node, const NodeLayout& layout) override {
        if (node != table)
            layouts.at(node) = layout;
    }
    void clear_cache(NodeId) override {}  // nothing is cached
    float resolve_calc_value(CalcRef, float) override { return 0; }
    void store_grid_detail(NodeId, const GridDetail& d) override { detail = d; }
};

LayoutStyle cell(GridPlacement column, GridPlacement span, GridPlacement row, float height) {
    LayoutStyle s;
    s.grid_column = {column, span};
    s.grid_row = {row, GridPlacement::spanning(1)};
    s.size.height = px(height);
    return s;
}

TEST(TableView, CellsBecomeGridItemsAndTrackSizesComeBack) {
    TableView v;
    v.style_of_table.display = Display::Grid;
    v.style_of_table.is_table = true;
    v.style_of_table.grid_template_columns = {TrackSizing::fixed(lpx(108)), TrackSizing::auto_()};
    v.style_of_table.grid_template_rows = {TrackSizing::auto_(), TrackSizing::auto_()};
    v.style_of_table.gap = {lpx(2), lpx(2)};
    v.cells = {cell(GridPlacement::at(1), GridPlacement::spanning(1), GridPlacement::at(1), 20),
               cell(GridPlacement::at(2), GridPlacement::spanning(1), GridPlacement::at(1), 10),
               // colspan "0" and a cell outside any row (row line 0): both must stay harmless
               cell(GridPlacement::at(1), GridPlacement::spanning(0), GridPlacement::at(2), 15),
               cell(GridPlacement::at(2), GridPlacement::spanning(1), GridPlacement::at(0), 5)};
    v.layouts.resize(v.cells.size());
    LayoutRequest r;
    r.available_space = {AvailableSpace::definite(300), AvailableSpace::max_content()};
    r.parent_size = {300.0f, std::nullopt};
    LayoutResult res = layout_grid(v, TableView::table, r);
    ASSERT_TRUE(v.detail);
    EXPECT_EQ(v.detail->columns.sizes[0], 108);
    EXPECT_EQ(v.detail->rows.sizes, (std::vector<float>{20, 15}));
    EXPECT_EQ(v.layouts[0].location, (Point<float>{0, 0}));
    EXPECT_EQ(v.layouts[1].location, (Point<float>{110, 0}));
    EXPECT_EQ(v.layouts[2].location, (Point<float>{0, 22}));
    EXPECT_EQ(v.layouts[2].size.width, 108);                    // a span of 0 counts as 1
    EXPECT_EQ(v.layouts[3].location, (Point<float>{110, 22}));  // line 0 counts as auto: the free cell
    EXPECT_EQ(res.size.height, 37);
}

}  // namespace
}  // namespace box_layout::testing

/*
 * These tests lay out small grids in a MemoryTree and check track sizes, item positions and the
 * number of layouts computed. A test adds children before their parent, because add() returns the
 * id that the parent's child list needs, then calls run() on the root and reads the results back
 * by id. The positions read through layout() are the unrounded ones. The tests with a call limit
 * guard against work that multiplies with item count or nesting depth.
 */
#include <gtest/gtest.h>

#include "memory_tree.hpp"
#include "style_helpers.hpp"

namespace box_layout::testing {
namespace {

// With no rows given, the row template stays empty and grid_auto_rows sizes the rows that the
// items create.
LayoutStyle grid(std::vector<GridTemplateComponent> columns, std::vector<GridTemplateComponent> rows = {}) {
    LayoutStyle s;
    s.display = Display::Grid;
    s.grid_template_columns = std::move(columns);
    s.grid_template_rows = std::move(rows);
    return s;
}

// A placement left out or given as {} stays default-constructed, which leaves that end to
// auto-placement.
LayoutStyle placed(GridPlacement col_start, GridPlacement col_end, GridPlacement row_start = {},
                   GridPlacement row_end = {}) {
    LayoutStyle s;
    s.grid_column = {std::move(col_start), std::move(col_end)};
    s.grid_row = {std::move(row_start), std::move(row_end)};
    return s;
}

TEST(GridLayout, DetailReportsTracksGuttersAndImplicitCounts) {
    MemoryTree t;
    // The grid has columns of 50 and 70 and one row of 20, with gaps of 10 between columns and 4
    // between rows. The fourth item does not fit in the first row, so a second row of 15 comes
    // from grid_auto_rows.
    LayoutStyle g =
        grid({TrackSizing::fixed(lpx(50)), TrackSizing::fixed(lpx(70))}, {TrackSizing::fixed(lpx(20))});
    g.gap = {lpx(10), lpx(4)};
    g.grid_auto_rows = {TrackSizing::fixed(lpx(15))};
    g.grid_auto_columns = {TrackSizing::fixed(lpx(5))};
    // Packing the tracks at the start leaves the free width in one piece after the last column,
    // where the gutter check below can see it.
    g.justify_content = AlignContent::Start;
    NodeId a = t.add({}), b = t.add({}), c = t.add({});
    NodeId before = t.add(placed(GridPlacement::at(-4), {}));  // one implicit column before line 1
    NodeId r = t.add(g, {a, b, c, before});
    t.run(r, 300, 300);
    // grid_detail is empty until the grid stores it during layout, so it may be dereferenced only
    // after run().
    const GridDetail& d = *t.node(r).grid_detail;
    EXPECT_EQ(d.columns.negative_implicit_tracks, 1u);
    EXPECT_EQ(d.columns.explicit_tracks, 2u);
    EXPECT_EQ(d.columns.sizes, (std::vector<float>{5, 50, 70}));
    // There is one gutter more than there are tracks: 0 before the first, 10 between neighbours,
    // and the remaining 155 after the last.
    EXPECT_EQ(d.columns.gutters, (std::vector<float>{0, 10, 10, 300 - 5 - 50 - 70 - 20}));
    EXPECT_EQ(d.rows.explicit_tracks, 1u);
    EXPECT_EQ(d.rows.positive_implicit_tracks, 1u);
    EXPECT_EQ(d.rows.sizes, (std::vector<float>{20, 15}));
    // The implicit column is part of the grid the cursor walks: a, b and c fill the first row from
    // it, and the item fixed to that column goes to the next row.
    EXPECT_EQ(t.layout(a).location, (Point<float>{0, 0}));
    // 75 is the implicit 5, a gap of 10, the 50 column and another gap of 10. Below, 24 is the
    // first row's 20 plus the row gap of 4.
    EXPECT_EQ(t.layout(c).location, (Point<float>{75, 0}));
    EXPECT_EQ(t.layout(before).location, (Point<float>{0, 24}));
}

TEST(GridLayout, SpanZeroAndLineZeroAreHarmless) {
    MemoryTree t;
    LayoutStyle g = grid({TrackSizing::fixed(lpx(40)), TrackSizing::fixed(lpx(60))});
    g.grid_auto_rows = {TrackSizing::fixed(lpx(10))};
    // A span of 0 counts as a span of 1, so this item covers just the 40 px column.
    NodeId zero_span = t.add(placed(GridPlacement::at(1), GridPlacement::spanning(0)));
    NodeId zero_line =
        t.add(placed(GridPlacement::at(2), {}, GridPlacement::at(0), GridPlacement::spanning(1)));
    // Nothing usable is left in either axis, so the item is auto-placed. The first row is already
    // full, which puts it at the start of the second, at y = 10.
    NodeId both = t.add(placed(GridPlacement::spanning(0), GridPlacement::at(0), GridPlacement::at(0),
                               GridPlacement::spanning(0)));
    NodeId r = t.add(g, {zero_span, zero_line, both});
    t.run(r, 200, 200);
    EXPECT_EQ(t.layout(zero_span).size, (Size<float>{40, 10}));
    EXPECT_EQ(t.layout(zero_line).location, (Point<float>{40, 0}));
    EXPECT_EQ(t.layout(both).location, (Point<float>{0, 10}));
    EXPECT_EQ(t.layout(both).size, (Size<float>{40, 10}));
}

TEST(GridLayout, HugeRepeatCountsAndLineNumbersStayBounded) {
    MemoryTree t;
    GridRepetition rep;
    // Both axes ask for 65535 tracks, and one item adds a line number and a span at the far ends
    // of the range. The track counts must stay within 3000 per axis instead of following these
    // numbers.
    rep.count = 65535;
    rep.tracks = {TrackSizing::fixed(lpx(1))};
    LayoutStyle g = grid({rep}, {rep});
    std::vector<NodeId> kids;
    kids.push_back(t.add(
        placed(GridPlacement::at(32767), GridPlacement::spanning(65535), GridPlacement::at(-32768), {})));
    for (int i = 0; i < 2000; ++i)
        kids.push_back(t.add({}));
    NodeId r = t.add(g, kids);
    t.run(r, 100, 100);
    const GridDetail& d = *t.node(r).grid_detail;
    EXPECT_LE(d.columns.sizes.size(), 3000u);
    EXPECT_LE(d.rows.sizes.size(), 3000u);
    // Auto-placed items land in the empty implicit rows before the explicit grid.
    EXPECT_EQ(t.layout(kids[1]).size.width, 1);
}

TEST(GridLayout, TenThousandAutoPlacedItemsStayLinear) {
    // Dense packing looks for earlier holes to fill, so it has to meet the same call limit as
    // plain row flow.
    for (GridAutoFlow flow : {GridAutoFlow::Row, GridAutoFlow::RowDense}) {
        MemoryTree t;
        GridRepetition rep;
        rep.count = 100;
        rep.tracks = {TrackSizing::fr(1)};
        LayoutStyle g = grid({rep});
        g.grid_auto_rows = {TrackSizing::auto_()};
        g.grid_auto_flow = flow;
        std::vector<NodeId> kids;
        // 10000 items in 100 columns make 100 rows. Heights cycle through 0 to 6, so a row of 100
        // items contains a 6 and is 6 tall.
        for (int i = 0; i < 10000; ++i)
            kids.push_back(t.add(sized_height(static_cast<float>(i % 7))));
        NodeId r = t.add(g, kids);
        t.run(r, 1000, 1000);
        // The last item sits in column 100 of row 100: x = 99 * 10 = 990 and y = 99 * 6 = 594.
        EXPECT_EQ(t.layout(kids.back()).location, (Point<float>{990, 99 * 6 - 0.0f + 0}));
        // Only cache misses count here, so the limit is an average of fewer than six computed
        // layouts per item.
        EXPECT_LT(t.layout_calls(), 6u * kids.size());
    }
}

TEST(GridLayout, RightToLeftColumnsStartAtTheRight) {
    MemoryTree t;
    LayoutStyle g =
        grid({TrackSizing::fixed(lpx(30)), TrackSizing::fixed(lpx(50))}, {TrackSizing::fixed(lpx(10))});
    g.direction = Direction::Rtl;
    NodeId a = t.add({}), b = t.add({});
    NodeId r = t.add(g, {a, b});
    t.run(r, 200, 100);
    // The first column ends at the right edge, 200 - 30 = 170, and the second lies to its left,
    // 170 - 50 = 120.
    EXPECT_EQ(t.layout(a).location.x, 170);
    EXPECT_EQ(t.layout(b).location.x, 120);
}

// Grids inside grids whose widths follow the rows they get: each level measures its child a few
// more times, and the work must grow with the depth, not multiply by it.
TEST(GridLayout, NestedGridsThatFollowTheirRowsStayLinear) {
    for (std::size_t depth : {10u, 40u, 300u}) {
        MemoryTree t;
        LayoutStyle column_wrap;
        column_wrap.display = Display::Flex;
        column_wrap.flex_direction = FlexDirection::Column;
        column_wrap.flex_wrap = FlexWrap::Wrap;
        // In a height of 100 two items of 40 fit and the third wraps into a second column, so the
        // width is 60. With unlimited height it would be one column, 30 wide.
        NodeId inner = t.add(column_wrap, {t.add(sized(30, 40)), t.add(sized(30, 40)), t.add(sized(30, 40))});
        for (std::size_t i = 0; i < depth; ++i) {
            // A minimum of 0 lets the fr row shrink below its content. Otherwise the 120 px of
            // stacked items could push the row past 100 and nothing would wrap.
            MinTrackSizing zero{MinTrackSizing::Kind::Fixed, lpx(0)};
            LayoutStyle g = grid({TrackSizing::auto_()}, {TrackSizing{zero, TrackSizing::fr(1).max}});
            // The tree is built from the inside out, so the last grid added is the outermost. It
            // alone has a fixed height, which the others pass down as 100%.
            g.size.height = i + 1 == depth ? px(100) : pct(100);
            g.justify_content = AlignContent::Start;
            inner = t.add(g, {inner});
        }
        t.run(inner, 800, 600);
        // The innermost column wraps at the 100 px the outermost grid gives, so every level is 60 wide.
        NodeId level = inner;
        // The walk starts below the root and ends at the flex container, so it checks depth nodes.
        // ASSERT stops at the first wrong level instead of reporting up to 300 of them.
        for (std::size_t i = 0; i < depth; ++i) {
            level = t.node(level).children.at(0);
            ASSERT_EQ(t.layout(level).size.width, 60) << "depth " << depth << ", level " << i;
        }
        // depth + 4 is the number of nodes: the grids, the flex container and its three items. The
        // limit is thus ten computed layouts per node.
        EXPECT_LT(t.layout_calls(), 10u * (depth + 4)) << "depth " << depth;
    }
}

}  // namespace
}  // namespace box_layout::testing

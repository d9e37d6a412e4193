#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "box_layout/changed_rounding.hpp"
#include "box_layout/layout_cache.hpp"
#include "memory_tree.hpp"
#include "style_helpers.hpp"

namespace box_layout::testing {
namespace {

LayoutRequest measure_width(float available) {
    LayoutRequest r;
    r.run_mode = RunMode::ComputeSize;
    r.available_space = {AvailableSpace::definite(available), AvailableSpace::max_content()};
    return r;
}

TEST(LayoutCache, DefiniteSpaceMatchesOnlyWithinOneFloatStep) {
    LayoutCache cache;
    cache.store(measure_width(std::nextafter(0.5f, 1.0f)), LayoutResult::from_size({7, 8}));
    ASSERT_TRUE(cache.get(measure_width(0.5f)));
    EXPECT_EQ(cache.get(measure_width(0.5f))->size, (Size<float>{7, 8}));
    EXPECT_FALSE(cache.get(measure_width(0.5001f)));

    LayoutCache wide;
    wide.store(measure_width(std::nextafter(2.0f, 3.0f)), LayoutResult::from_size({1, 1}));
    EXPECT_FALSE(wide.get(measure_width(2.0f)));
    EXPECT_TRUE(wide.get(measure_width(std::nextafter(2.0f, 3.0f))));
}

// A width measured alone leaves the height a placeholder: it must not answer for both axes, even
// when the later request knows exactly that width.
TEST(LayoutCache, OneAxisMeasurementAnswersOnlyThatAxis) {
    LayoutCache cache;
    LayoutRequest width = measure_width(100);
    width.axis = RequestedAxis::Horizontal;
    cache.store(width, LayoutResult::from_size({60, 0}));
    EXPECT_TRUE(cache.get(width));
    LayoutRequest both = measure_width(100);
    EXPECT_FALSE(cache.get(both));
    both.known_dimensions.width = 60;
    EXPECT_FALSE(cache.get(both));

    cache.store(both, LayoutResult::from_size({60, 30}));
    EXPECT_EQ(cache.get(both)->size.height, 30);
    LayoutRequest width_known = both;
    width_known.axis = RequestedAxis::Horizontal;
    EXPECT_TRUE(cache.get(width_known));  // an answer for both axes serves either
}

// An empty block measured inside a block lets its margins collapse through it; the cached
// measurement must say so again (a parent reading only its size would count the margins twice),
// and must not answer a parent that lets no margins collapse through.
TEST(LayoutCache, MeasurementsKeepTheirMarginsAndCollapsing) {
    LayoutCache cache;
    LayoutRequest in_block = measure_width(100);
    in_block.vertical_margins_are_collapsible = {true, true};
    LayoutResult empty = LayoutResult::from_size({100, 0});
    empty.margins_can_collapse_through = true;
    empty.top_margin = MarginSet::from(13);
    empty.first_baselines.y = 4;
    cache.store(in_block, empty);
    auto hit = cache.get(in_block);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->margins_can_collapse_through);
    EXPECT_EQ(hit->top_margin, MarginSet::from(13));
    EXPECT_EQ(hit->first_baselines.y, 4.0f);

    LayoutRequest in_flex = measure_width(100);
    EXPECT_FALSE(cache.get(in_flex));
    LayoutRequest final_in_block = in_block;
    final_in_block.run_mode = RunMode::PerformLayout;
    cache.store(final_in_block, empty);
    LayoutRequest final_in_flex = final_in_block;
    final_in_flex.vertical_margins_are_collapsible = {false, false};
    EXPECT_TRUE(cache.get(final_in_block));
    EXPECT_FALSE(cache.get(final_in_flex));
}

// A percentage size or margin resolves against the parent size: under another one, in every kind of
// entry, the same available space asks for a new layout.
TEST(LayoutCache, ResultsAnswerOnlyTheirParentSize) {
    for (RunMode mode : {RunMode::ComputeSize, RunMode::PerformLayout}) {
        for (SizingMode sizing : {SizingMode::InherentSize, SizingMode::ContentSize}) {
            if (mode == RunMode::PerformLayout && sizing == SizingMode::ContentSize) {
                continue;  // content-size results are measurements only
            }
            LayoutCache cache;
            LayoutRequest r = measure_width(300);
            r.run_mode = mode;
            r.sizing_mode = sizing;
            r.parent_size = {612, std::nullopt};
            cache.store(r, LayoutResult::from_size({367, 10}));
            EXPECT_TRUE(cache.get(r));
            LayoutRequest narrower = r;
            narrower.parent_size.width = 312;
            EXPECT_FALSE(cache.get(narrower)) << static_cast<int>(mode) << " " << static_cast<int>(sizing);
        }
    }
}

TEST(LayoutCache, KnownSizeMatchesTheCachedSizeAndModesStayApart) {
    LayoutCache cache;
    LayoutRequest full;
    full.available_space = {AvailableSpace::definite(100), AvailableSpace::definite(50)};
    LayoutResult r = LayoutResult::from_size({100, 20});
    r.first_baselines.y = 15;
    cache.store(full, r);
    EXPECT_FALSE(cache.get(measure_width(100)));  // a measurement never reads the final entry

    LayoutRequest known = full;
    known.known_dimensions = {100.0f, 20.0f};
    known.available_space = {AvailableSpace::min_content(), AvailableSpace::max_content()};
    auto hit = cache.get(known);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first_baselines.y, 15.0f);

    LayoutRequest hidden = full;
    hidden.run_mode = RunMode::PerformHiddenLayout;
    cache.store(hidden, r);
    EXPECT_FALSE(cache.get(hidden));

    LayoutRequest content = measure_width(100);
    content.sizing_mode = SizingMode::ContentSize;
    cache.store(content, LayoutResult::from_size({3, 3}));
    // A content-size answer serves the same content-size request only, never an ordinary one.
    ASSERT_TRUE(cache.get(content));
    EXPECT_EQ(cache.get(content)->size.width, 3);
    EXPECT_FALSE(cache.get(measure_width(100)));
    LayoutRequest other_space = content;
    other_space.available_space.width = AvailableSpace::definite(101);
    EXPECT_FALSE(cache.get(other_space));

    EXPECT_FALSE(cache.is_empty());
    cache.clear();
    EXPECT_TRUE(cache.is_empty());
    EXPECT_FALSE(cache.get(full));
}

TEST(LayoutCache, MeasurementSlotsKeepDifferentConstraintsApart) {
    LayoutCache cache;
    LayoutRequest min = measure_width(0);
    min.available_space.width = AvailableSpace::min_content();
    LayoutRequest max = measure_width(0);
    max.available_space.width = AvailableSpace::max_content();
    cache.store(min, LayoutResult::from_size({10, 1}));
    cache.store(max, LayoutResult::from_size({90, 1}));
    EXPECT_EQ(cache.get(min)->size.width, 10);
    EXPECT_EQ(cache.get(max)->size.width, 90);
}

// A box laid out hidden and then shown again with the request it had before: the boxes below it
// hold the zeros the hidden layout gave them, so none may answer from what it remembers of the time
// before. The tree clears the caches of a box whose style changed and of its ancestors, no others.
TEST(LayoutCache, AHiddenLayoutLeavesNoCacheThatSkipsItsZeros) {
    MemoryTree t;
    NodeId leaf = t.add_leaf({}, {30, 12});
    NodeId inner = t.add({}, {leaf});
    NodeId shown = t.add(sized(80, 40), {inner});
    NodeId root = t.add({}, {shown});
    t.run(root, 200, 100);
    const NodeLayout inner_before = t.layout(inner), leaf_before = t.layout(leaf);
    ASSERT_EQ(leaf_before.size, (Size<float>{30, 12}));
    auto restyle = [&](Display display) {
        t.node(shown).style.display = display;
        t.node(shown).cache.clear();
        t.node(root).cache.clear();
        t.run(root, 200, 100);
    };
    restyle(Display::None);
    ASSERT_EQ(t.layout(leaf).size, (Size<float>{0, 0}));
    restyle(Display::Block);
    EXPECT_EQ(t.layout(inner), inner_before);
    EXPECT_EQ(t.layout(leaf), leaf_before);
}

TEST(Rounding, AdjacentBoxesShareRoundedEdges) {
    MemoryTree t;
    NodeId a = t.add({}), b = t.add({}), c = t.add({});
    NodeId r = t.add({}, {a, b, c});
    // Three boxes of a third of 100 each, side by side, with a border of 0.4 on the first.
    float third = 100.0f / 3;
    t.node(r).unrounded.size = {100, 10.6f};
    t.node(r).unrounded.location = {0.4f, 0.6f};
    for (int i = 0; i < 3; ++i) {
        NodeLayout& l = t.node(std::vector<NodeId>{a, b, c}[i]).unrounded;
        l.location = {third * i, 0};
        l.size = {third, 10};
        l.content_size = {third + 0.3f, 10};
    }
    t.node(a).unrounded.border = {0.4f, 0.6f, 0, 0};
    round_layout(t, r);
    EXPECT_EQ(t.node(r).final_layout.location, (Point<float>{0, 1}));
    EXPECT_EQ(t.node(r).final_layout.size,
              (Size<float>{100, 10}));  // 0.4..100.4 -> 0..100, 0.6..11.2 -> 1..11
    // Absolute edges 0.4, 33.73, 67.07, 100.4 round to 0, 34, 67, 100.
    EXPECT_EQ(t.node(a).final_layout.size.width, 34);
    EXPECT_EQ(t.node(b).final_layout.size.width, 33);
    EXPECT_EQ(t.node(c).final_layout.size.width, 33);
    // Locations come from the same rounded edges: b starts where a ends, c where b ends.
    EXPECT_EQ(t.node(b).final_layout.location.x, 34);
    EXPECT_EQ(t.node(c).final_layout.location.x, 67);
    EXPECT_EQ(t.node(a).final_layout.content_size.width, 34);  // R(0.4 + 33.63) - R(0.4)
    EXPECT_EQ(t.node(a).final_layout.border.left, 1);          // R(0.8) - R(0.4)
    EXPECT_EQ(t.node(a).final_layout.border.right, 1);         // R(33.73) - R(33.13)
}

// Nodes with marks set by hand: storing a final layout clears them, as the contract asks.
struct MarkedTree final : MarkedRoundingTree {
    struct Node {
        std::vector<NodeId> children;
        NodeLayout unrounded, final_layout;
        RoundingMarks marks;
    };
    std::vector<Node> nodes;
    std::size_t child_count(NodeId n) override { return nodes[n].children.size(); }
    NodeId child_id(NodeId n, std::size_t i) override { return nodes[n].children[i]; }
    const NodeLayout& unrounded_layout(NodeId n) override { return nodes[n].unrounded; }
    void store_final_layout(NodeId n, const NodeLayout& l) override {
        nodes[n].final_layout = l;
        nodes[n].marks = {false, false, false};
    }
    RoundingMarks rounding_marks(NodeId n) override { return nodes[n].marks; }
};

TEST(Rounding, ChangedRoundingPassesByOnlyWhatStandsAsItWas) {
    // 0 holds 1 (holding 2) and 3 (holding 4); every box is 10.3 wide.
    MarkedTree t;
    t.nodes.resize(5);
    t.nodes[0].children = {1, 3};
    t.nodes[1].children = {2};
    t.nodes[3].children = {4};
    for (NodeId n = 0; n < 5; ++n) {
        t.nodes[n].unrounded.size = {10.3f, 5};
    }
    t.nodes[3].unrounded.location = {0, 5};
    // What plain rounding gives for the tree as it stands.
    auto expected = [&](NodeId n) {
        MarkedTree copy = t;
        round_layout(copy, 0);
        return copy.nodes[n].final_layout;
    };
    round_changed_layout(t, 0);  // everything marked, as new nodes are
    for (NodeId n = 0; n < 5; ++n) {
        EXPECT_EQ(t.nodes[n].final_layout, expected(n)) << n;
    }
    const NodeLayout untouched = t.nodes[4].final_layout;

    // 2 grows: it and the way down to it are rounded again; 3 and 4 are passed by, so a stale
    // value planted there stays.
    t.nodes[4].final_layout.size.width = -1;
    t.nodes[2].unrounded.size.width = 20.6f;
    t.nodes[2].marks.changed = true;
    t.nodes[1].marks.changed_below = t.nodes[0].marks.changed_below = true;
    round_changed_layout(t, 0);
    EXPECT_EQ(t.nodes[2].final_layout.size.width, 21);
    EXPECT_EQ(t.nodes[4].final_layout.size.width, -1);
    t.nodes[4].final_layout = untouched;

    // 3 moves by 0.3 px: 4 is unmarked, yet moves with it and rounds to another width.
    t.nodes[3].unrounded.location.x = 0.3f;
    t.nodes[3].marks.moved = true;
    t.nodes[0].marks.changed_below = true;
    round_changed_layout(t, 0);
    EXPECT_EQ(t.nodes[4].final_layout, expected(4));
    EXPECT_NE(t.nodes[4].final_layout.size.width, untouched.size.width);
}

TEST(RootLayout, SizesTheRootFromTheViewportWithMarginsAndMinimums) {
    MemoryTree t;
    NodeId child = t.add(sized_height(20));
    LayoutStyle root;
    root.margin = margins(8, 8, 8, 8);
    root.min_size.height = pct(100);
    root.padding = sides(2);
    NodeId r = t.add(root, {child});
    t.run(r, 310, 165);
    const NodeLayout& l = t.layout(r);
    EXPECT_EQ(l.location, (Point<float>{8, 8}));
    EXPECT_EQ(l.size, (Size<float>{294, 169}));
    EXPECT_EQ(t.layout(child).location, (Point<float>{2, 2}));
}

}  // namespace
}  // namespace box_layout::testing

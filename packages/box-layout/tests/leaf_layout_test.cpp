/*
 * These tests call layout_leaf directly, with a measure callback in place of real content, and
 * check both the resulting box and what the callback was asked. The tree only supplies the style,
 * so its cache and its dispatch by display play no part. Recorder keeps the last question it got,
 * and run_leaf builds the request that the first two tests share.
 */
#include <gtest/gtest.h>

#include "memory_tree.hpp"
#include "style_helpers.hpp"

namespace box_layout::testing {
namespace {

// A measure that records what it was asked and answers like a text input: 300 wide at most.
struct Recorder {
    OptionalSize known;
    Size<AvailableSpace> available;
    // A side that is already known is returned as it is. Otherwise the width is 0 under
    // min-content and the available width up to 300 elsewhere, and the height is 16.
    Size<float> operator()(const OptionalSize& k, const Size<AvailableSpace>& a) {
        known = k;
        available = a;
        float w = a.width.is_min_content() ? 0.0f : std::min(a.width.value_or(300), 300.0f);
        return {k.width.value_or(w), k.height.value_or(16)};
    }
};

// The lambda holds rec by reference, so the test can read what was recorded after the call
// returns.
LayoutResult run_leaf(MemoryTree& t, NodeId id, Recorder& rec, float available_width) {
    LayoutRequest r;
    r.available_space = {AvailableSpace::definite(available_width), AvailableSpace::max_content()};
    r.parent_size = {available_width, std::nullopt};
    return layout_leaf(t, id, r,
                       [&rec](const OptionalSize& k, const Size<AvailableSpace>& a) { return rec(k, a); });
}

TEST(LeafLayout, MeasuresTheContentBoxAndAddsTheBoxModel) {
    MemoryTree t;
    LayoutStyle s;
    s.padding = sides(4);
    s.border = sides(1);
    s.margin = margins(10, 10, 0, 0);
    NodeId id = t.add(s);
    Recorder rec;
    LayoutResult r = run_leaf(t, id, rec, 200);
    // 200 less margins, padding and border leaves 170 for the content.
    EXPECT_EQ(rec.available.width, AvailableSpace::definite(170));
    // The size is the border box, without margins: 170 + 8 + 2 = 180 wide and 16 + 10 = 26 tall.
    // At 500 the content could have 470 but stops at 300, which gives 310.
    EXPECT_EQ(r.size, (Size<float>{180, 26}));
    r = run_leaf(t, id, rec, 500);
    EXPECT_EQ(r.size, (Size<float>{310, 26}));
}

TEST(LeafLayout, StyleSizesMinMaxAndAspectRatioWin) {
    struct Case {
        const char* what;
        LayoutStyle style;
        Size<float> size;
        // This is the content size the measure is told, without padding and border. It stays empty
        // when the style has only limits, since a minimum or maximum does not fix a side.
        OptionalSize known_to_measure;
    };
    // The same 50 x 20 is read two ways. As a content size, padding makes the box 60 x 30; as a
    // border box, it leaves 40 x 10 for the content.
    LayoutStyle fixed = sized(50, 20);
    fixed.padding = sides(5);
    LayoutStyle border_box = fixed;
    border_box.box_sizing = BoxSizing::BorderBox;
    // The measure answers 16 for the height, so the minimum raises it to 30, while the maximum
    // holds the width at 120.
    LayoutStyle capped;
    capped.max_size.width = px(120);
    capped.min_size.height = px(30);
    LayoutStyle ratio;
    ratio.size.width = px(80);
    // The ratio is width over height, so 80 / 4 = 20 gives the height and both sides are known to
    // the measure.
    ratio.aspect_ratio = 4;
    for (const Case& c : {Case{"fixed", fixed, {60, 30}, {50.0f, 20.0f}},
                          Case{"border-box", border_box, {50, 20}, {40.0f, 10.0f}},
                          Case{"min and max", capped, {120, 30}, {std::nullopt, std::nullopt}},
                          Case{"aspect ratio", ratio, {80, 20}, {80.0f, 20.0f}}}) {
        MemoryTree t;
        NodeId id = t.add(c.style);
        Recorder rec;
        LayoutResult r = run_leaf(t, id, rec, 400);
        EXPECT_EQ(r.size, c.size) << c.what;
        EXPECT_EQ(rec.known, c.known_to_measure) << c.what;
    }
}

TEST(LeafLayout, ComputeSizeWithBothSidesKnownSkipsTheMeasure) {
    MemoryTree t;
    NodeId id = t.add(sized(10, 10));
    bool called = false;
    LayoutRequest r;
    // When only a size is wanted and the style sets both sides, the content cannot change the
    // answer. The callback returns 1 x 1 so that using it would also show in the size.
    r.run_mode = RunMode::ComputeSize;
    LayoutResult res = layout_leaf(t, id, r, [&](const OptionalSize&, const Size<AvailableSpace>&) {
        called = true;
        return Size<float>{1, 1};
    });
    EXPECT_FALSE(called);
    EXPECT_EQ(res.size, (Size<float>{10, 10}));
}

}  // namespace
}  // namespace box_layout::testing

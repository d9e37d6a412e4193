/*
 * Checks flex layout on small trees built in code, with expected boxes worked out by hand from the
 * flexbox rules. Each test adds the children first, since a container is added with their ids,
 * then runs the layout from the root with an available size and reads the results back by id. The
 * cases cover sizing along the main axis, line wrapping, alignment, shrink-to-fit sizes, absolute
 * children and right-to-left rows. The last one also bounds the amount of layout work for a very
 * long line.
 */
#include <gtest/gtest.h>

#include "memory_tree.hpp"
#include "style_helpers.hpp"

namespace box_layout::testing {
namespace {

struct Box {
    float x, y, w, h;
    // Compares floats exactly, so tests that use whole boxes need expected values that come out
    // without rounding; the others use EXPECT_FLOAT_EQ.
    bool operator==(const Box&) const = default;
};

Box box_of(const MemoryTree& t, NodeId id) {
    const NodeLayout& l = t.layout(id);
    return {l.location.x, l.location.y, l.size.width, l.size.height};
}

// Found by gtest through argument-dependent lookup, so a failed comparison prints the numbers
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}

LayoutStyle flex(FlexDirection dir = FlexDirection::Row) {
    LayoutStyle s;
    s.display = Display::Flex;
    s.flex_direction = dir;
    return s;
}

// Sets no width or height: the main size comes from the basis and the flex factors, the cross size
// from stretching or content.
LayoutStyle item(float basis, float grow, float shrink) {
    LayoutStyle s;
    s.flex_basis = px(basis);
    s.flex_grow = grow;
    s.flex_shrink = shrink;
    return s;
}

TEST(FlexLayout, GrowAndShrinkShareFreeSpace) {
    struct Case {
        float container;
        std::vector<float> expected;
    };
    // At 300 the bases of 100 and 200 fill the container exactly, so neither factor has an effect.
    for (Case c : {Case{400, {125, 275}}, Case{200, {75, 125}}, Case{300, {100, 200}}}) {
        MemoryTree t;
        NodeId a = t.add(item(100, 1, 1));
        NodeId b = t.add(item(200, 3, 1.5f));
        LayoutStyle f = flex();
        f.size = {px(c.container), px(50)};
        NodeId r = t.add(f, {a, b});
        t.run(r, 1000, 1000);
        // 400: 100 free, 1:3; 200: 100 over, scaled shrink 100*1 : 200*1.5 = 1:3 (25 and 75).
        EXPECT_FLOAT_EQ(t.layout(a).size.width, c.expected[0]) << c.container;
        EXPECT_FLOAT_EQ(t.layout(b).size.width, c.expected[1]) << c.container;
        EXPECT_FLOAT_EQ(t.layout(b).location.x, c.expected[0]);
        EXPECT_FLOAT_EQ(t.layout(a).size.height, 50);  // stretched
    }
}

// Growing: 200 free pixels would make both items 200 wide, but the first stops at its maximum of
// 120, and the second must then take the rest, 400 - 120 = 280. Clamping without sharing out again
// would leave it at 200.
TEST(FlexLayout, MinAndMaxViolationsFreezeItems) {
    MemoryTree t;
    LayoutStyle a = item(100, 1, 1);
    a.max_size.width = px(120);
    LayoutStyle b = item(100, 1, 1);
    LayoutStyle c = item(100, 1, 1);
    c.min_size.width = px(90);
    NodeId ia = t.add(a), ib = t.add(b);
    LayoutStyle f = flex();
    f.size.width = px(400);
    NodeId r = t.add(f, {ia, ib});
    t.run(r, 1000, 1000);
    EXPECT_FLOAT_EQ(t.layout(ia).size.width, 120);
    EXPECT_FLOAT_EQ(t.layout(ib).size.width, 280);

    // Shrinking: 80 pixels too many would make both items 60 wide, but the second stops at its
    // minimum of 90. The first then absorbs the whole overflow and ends at 120 - 90 = 30.
    MemoryTree u;
    NodeId ua = u.add(item(100, 0, 1)), uc = u.add(c);
    f.size.width = px(120);
    NodeId ur = u.add(f, {ua, uc});
    u.run(ur, 1000, 1000);
    EXPECT_FLOAT_EQ(u.layout(uc).size.width, 90);
    EXPECT_FLOAT_EQ(u.layout(ua).size.width, 30);
}

TEST(FlexLayout, AutomaticMinimumSizeKeepsContentUnlessScrolling) {
    for (Overflow o : {Overflow::Visible, Overflow::Hidden}) {
        MemoryTree t;
        NodeId content = t.add(sized(150, 10));
        LayoutStyle s = item(50, 0, 1);
        s.overflow.x = o;
        NodeId it = t.add(s, {content});
        LayoutStyle f = flex();
        f.size.width = px(100);
        NodeId other = t.add(item(100, 0, 1));
        NodeId r = t.add(f, {it, other});
        t.run(r, 1000, 1000);
        // Visible: the content (150) is the minimum. Hidden: no minimum, so both shrink in
        // proportion to their bases (50 over, 1:2).
        EXPECT_FLOAT_EQ(t.layout(it).size.width, o == Overflow::Visible ? 150 : 33.333332f);
    }
    // A basis above the content size does not raise the minimum: the item shrinks from 200 towards
    // the container's 100 and stops at its content's 150, overflowing the container.
    MemoryTree t;
    NodeId content = t.add(sized(150, 10));
    NodeId it = t.add(item(200, 0, 1), {content});
    LayoutStyle f = flex();
    f.size.width = px(100);
    NodeId r = t.add(f, {it});
    t.run(r, 1000, 1000);
    EXPECT_FLOAT_EQ(t.layout(it).size.width, 150);
}

TEST(FlexLayout, WrapsIntoLinesAndAlignsContent) {
    struct Case {
        AlignContent align;
        float first_line_y, second_line_y;
    };
    for (Case c : {Case{AlignContent::FlexStart, 0, 20}, Case{AlignContent::FlexEnd, 60, 80},
                   Case{AlignContent::Center, 30, 50}, Case{AlignContent::SpaceBetween, 0, 80},
                   Case{AlignContent::SpaceAround, 15, 65}, Case{AlignContent::SpaceEvenly, 20, 60},
                   Case{AlignContent::Stretch, 0, 50}}) {
        MemoryTree t;
        std::vector<NodeId> kids;
        for (int i = 0; i < 3; ++i)
            kids.push_back(t.add(sized(40, 20)));
        LayoutStyle f = flex();
        f.flex_wrap = FlexWrap::Wrap;
        f.size = {px(100), px(100)};
        f.align_content = c.align;
        f.align_items = AlignItems::FlexStart;
        NodeId r = t.add(f, kids);
        t.run(r, 1000, 1000);
        EXPECT_EQ(box_of(t, kids[1]), (Box{40, c.first_line_y, 40, 20})) << static_cast<int>(c.align);
        EXPECT_EQ(box_of(t, kids[2]), (Box{0, c.second_line_y, 40, 20})) << static_cast<int>(c.align);
    }
}

TEST(FlexLayout, JustifyContentAndReverseDirections) {
    struct Case {
        FlexDirection dir;
        AlignContent justify;
        float first, second;  // main-axis offsets of the two items
    };
    // Two 30 long items leave 40 free. SpaceEvenly splits that into three gaps of 13.33, so the
    // second item starts at 13.33 + 30 + 13.33 = 56.67. In a reversed row FlexStart packs from the
    // right edge, whereas Start still packs at the left; both put the first item to the right of
    // the second.
    for (Case c : {Case{FlexDirection::Row, AlignContent::FlexStart, 0, 30},
                   Case{FlexDirection::Row, AlignContent::FlexEnd, 40, 70},
                   Case{FlexDirection::Row, AlignContent::Center, 20, 50},
                   Case{FlexDirection::Row, AlignContent::SpaceBetween, 0, 70},
                   Case{FlexDirection::Row, AlignContent::SpaceAround, 10, 60},
                   Case{FlexDirection::Row, AlignContent::SpaceEvenly, 13.333333f, 56.666668f},
                   Case{FlexDirection::RowReverse, AlignContent::FlexStart, 70, 40},
                   Case{FlexDirection::RowReverse, AlignContent::Start, 30, 0},
                   Case{FlexDirection::ColumnReverse, AlignContent::FlexStart, 70, 40},
                   Case{FlexDirection::Column, AlignContent::FlexEnd, 40, 70}}) {
        MemoryTree t;
        NodeId a = t.add(sized(30, 30)), b = t.add(sized(30, 30));
        LayoutStyle f = flex(c.dir);
        f.size = {px(100), px(100)};
        f.justify_content = c.justify;
        f.align_items = AlignItems::FlexStart;
        NodeId r = t.add(f, {a, b});
        t.run(r, 1000, 1000);
        bool row = c.dir == FlexDirection::Row || c.dir == FlexDirection::RowReverse;
        auto main = [&](NodeId id) { return row ? t.layout(id).location.x : t.layout(id).location.y; };
        EXPECT_FLOAT_EQ(main(a), c.first) << static_cast<int>(c.dir) << " " << static_cast<int>(c.justify);
        EXPECT_FLOAT_EQ(main(b), c.second) << static_cast<int>(c.dir) << " " << static_cast<int>(c.justify);
    }
}

TEST(FlexLayout, AlignItemsAndAutoMargins) {
    MemoryTree t;
    LayoutStyle base = sized(20, 20);
    LayoutStyle s_start = base, s_end = base, s_center = base, s_stretch, s_margin = base;
    s_start.align_self = AlignItems::FlexStart;
    s_end.align_self = AlignItems::FlexEnd;
    s_center.align_self = AlignItems::Center;
    // The height stays auto, which stretching needs; the top margin comes off the stretched size,
    // 100 - 5 = 95.
    s_stretch.size.width = px(20);
    s_stretch.margin.top = px(5);
    s_margin.margin = {autov(), px(0), autov(), px(0)};
    NodeId a = t.add(s_start), b = t.add(s_end), c = t.add(s_center), d = t.add(s_stretch),
           e = t.add(s_margin);
    LayoutStyle f = flex();
    f.size = {px(200), px(100)};
    NodeId r = t.add(f, {a, b, c, d, e});
    t.run(r, 1000, 1000);
    EXPECT_EQ(box_of(t, a), (Box{0, 0, 20, 20}));
    EXPECT_EQ(box_of(t, b), (Box{20, 80, 20, 20}));
    EXPECT_EQ(box_of(t, c), (Box{40, 40, 20, 20}));
    EXPECT_EQ(box_of(t, d), (Box{60, 5, 20, 95}));
    // The five items use 100 of the 200 width, so the left margin becomes 100 and x is 80 + 100 =
    // 180. Likewise the top margin takes the 80 pixels left over in height.
    EXPECT_EQ(box_of(t, e), (Box{180, 80, 20, 20}));  // auto margins take all free space
}

TEST(FlexLayout, BaselineAlignmentUsesSynthesizedBaselines) {
    MemoryTree t;
    LayoutStyle a = sized(20, 20), b = sized(20, 40);
    a.align_self = AlignItems::Baseline;
    b.align_self = AlignItems::Baseline;
    // The margin moves this item's bottom edge to 10 + 40 = 50, against 20 for the other, which
    // therefore has to move down by 30. The container has no set height and grows to 50.
    b.margin.top = px(10);
    NodeId ia = t.add(a), ib = t.add(b);
    LayoutStyle f = flex();
    f.size.width = px(100);
    NodeId r = t.add(f, {ia, ib});
    t.run(r, 1000, 1000);
    // Without text, a box's baseline is its bottom edge: both bottoms line up at 50.
    EXPECT_EQ(box_of(t, ia), (Box{0, 30, 20, 20}));
    EXPECT_EQ(box_of(t, ib), (Box{20, 10, 20, 40}));
    EXPECT_FLOAT_EQ(t.layout(r).size.height, 50);
}

TEST(FlexLayout, IntrinsicSizeOfAutoSizedContainers) {
    MemoryTree t;
    LayoutStyle gi = sized(30, 10);
    gi.margin.right = px(5);
    NodeId a = t.add(gi), b = t.add(sized(40, 25));
    LayoutStyle f = flex();
    // Absolute positioning makes the container shrink to fit its items instead of filling its
    // parent, and keeps the two containers from displacing each other.
    f.position = Position::Absolute;
    f.gap.width = lpx(7);
    f.padding = sides(2);
    NodeId fl = t.add(f, {a, b});
    LayoutStyle col = flex(FlexDirection::Column);
    col.position = Position::Absolute;
    col.align_items = AlignItems::FlexStart;
    NodeId c1 = t.add(sized(30, 10)), c2 = t.add(sized(50, 10));
    NodeId cl = t.add(col, {c1, c2});
    NodeId r = t.add(sized(500, 500), {fl, cl});
    t.run(r, 1000, 1000);
    // Width is 30 + 5 margin + 7 gap + 40 + 4 padding = 86, height the tallest item's 25 + 4 = 29.
    // The second item starts at 2 + 30 + 5 + 7 = 44.
    EXPECT_EQ(box_of(t, fl), (Box{0, 0, 86, 29}));
    EXPECT_EQ(box_of(t, b), (Box{44, 2, 40, 25}));
    // A column takes its widest item, 50, and the sum of the heights, 10 + 10.
    EXPECT_EQ(box_of(t, cl), (Box{0, 0, 50, 20}));
}

TEST(FlexLayout, ColumnItemsShrinkToFitUnlessStretched) {
    MemoryTree t;
    NodeId inner = t.add(sized(30, 10));
    LayoutStyle centred;
    centred.align_self = AlignItems::Center;
    NodeId a = t.add(centred, {inner});
    NodeId inner2 = t.add(sized(30, 10));
    NodeId b = t.add({}, {inner2});
    LayoutStyle f = flex(FlexDirection::Column);
    f.size.width = px(100);
    NodeId r = t.add(f, {a, b});
    t.run(r, 1000, 1000);
    // Centring gives the item its content's width of 30 and places it at (100 - 30) / 2 = 35; the
    // default alignment stretches the other to the full 100.
    EXPECT_EQ(box_of(t, a), (Box{35, 0, 30, 10}));
    EXPECT_EQ(box_of(t, b), (Box{0, 10, 100, 10}));
}

TEST(FlexLayout, AbsoluteChildSitsWhereALoneItemWould) {
    MemoryTree t;
    LayoutStyle abs = sized(20, 20);
    abs.position = Position::Absolute;
    NodeId a = t.add(abs);
    LayoutStyle f = flex();
    f.size = {px(100), px(60)};
    f.justify_content = AlignContent::Center;
    f.align_items = AlignItems::FlexEnd;
    NodeId r = t.add(f, {t.add(sized(10, 10)), a});
    t.run(r, 1000, 1000);
    // The 10 wide sibling is ignored: x is (100 - 20) / 2 = 40 and y is 60 - 20 = 40. Counted
    // together in the flow, the pair would put this box at 45.
    EXPECT_EQ(box_of(t, a), (Box{40, 40, 20, 20}));
}

TEST(FlexLayout, RtlRowStartsAtTheRight) {
    MemoryTree t;
    NodeId a = t.add(sized(30, 10)), b = t.add(sized(30, 10));
    LayoutStyle f = flex();
    f.size.width = px(100);
    f.direction = Direction::Rtl;
    NodeId r = t.add(f, {a, b});
    t.run(r, 1000, 1000);
    // Items run leftwards from the right edge: 100 - 30 = 70, then 40.
    EXPECT_FLOAT_EQ(t.layout(a).location.x, 70);
    EXPECT_FLOAT_EQ(t.layout(b).location.x, 40);
}

// An even share would give each item 15, but every third one stops at 12, so what it leaves has to
// be shared out among the rest.
TEST(FlexLayout, TenThousandItemLineStaysLinear) {
    MemoryTree t;
    std::vector<NodeId> kids;
    for (int i = 0; i < 10000; ++i) {
        LayoutStyle s = item(10, 1, 1);
        if (i % 3 == 0)
            s.max_size.width = px(12);
        if (i % 7 == 0)
            s.min_size.width = px(9);
        kids.push_back(t.add(s));
    }
    LayoutStyle f = flex();
    f.size = {px(150000), px(10)};
    NodeId r = t.add(f, kids);
    t.run(r, 200000, 100);
    // Every node is laid out a small constant number of times, not once per sibling.
    EXPECT_LT(t.layout_calls(), 6u * kids.size());
    // The last item must end at the container's edge, which shows that no free space was lost; the
    // tolerance allows for rounding over 10000 float widths.
    float end = t.layout(kids.back()).location.x + t.layout(kids.back()).size.width;
    EXPECT_NEAR(end, 150000, 0.5);
}

}  // namespace
}  // namespace box_layout::testing

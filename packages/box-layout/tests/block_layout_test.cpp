/*
 * Checks block layout by building small trees of styled boxes, running them against a given
 * viewport and comparing the results with numbers worked out by hand. Each test makes its own
 * MemoryTree and adds children before the parent that lists them, since a parent is given the ids
 * of its children. The run has to come before the layouts are read. Expected locations are
 * relative to the parent's outer corner, so the parent's border and padding show up in them.
 */
#include <gtest/gtest.h>

#include "memory_tree.hpp"
#include "style_helpers.hpp"

namespace box_layout::testing {
namespace {

struct Box {
    float x, y, w, h;
};

// These checks do not stop the test, so one call reports every wrong side of a box, and the node
// id tells which box it was.
void expect_box(const MemoryTree& t, NodeId id, Box b) {
    const NodeLayout& l = t.layout(id);
    EXPECT_FLOAT_EQ(l.location.x, b.x) << "node " << id;
    EXPECT_FLOAT_EQ(l.location.y, b.y) << "node " << id;
    EXPECT_FLOAT_EQ(l.size.width, b.w) << "node " << id;
    EXPECT_FLOAT_EQ(l.size.height, b.h) << "node " << id;
}

// The padding leaves 180 of the 200. The first box fills that less its margins, 180 - 5 - 15 =
// 160. Two auto margins share the free space, (180 - 50) / 2 = 65, and a single auto left margin
// takes all of it, 130, which puts the third box at 10 + 130 = 140.
TEST(BlockLayout, StacksChildrenAndFillsWidthLessMargins) {
    MemoryTree t;
    LayoutStyle a = sized_height(10);
    a.margin = margins(5, 15, 0, 0);
    LayoutStyle b = sized(50, 20);
    b.margin.left = autov();
    b.margin.right = autov();
    LayoutStyle c = sized(50, 5);
    c.margin.left = autov();
    NodeId ca = t.add(a), cb = t.add(b), cc = t.add(c);
    LayoutStyle root;
    root.padding = sides(10);
    NodeId r = t.add(root, {ca, cb, cc});
    t.run(r, 200, 100);
    expect_box(t, r, {0, 0, 200, 55});
    expect_box(t, ca, {15, 10, 160, 10});
    expect_box(t, cb, {75, 20, 50, 20});
    expect_box(t, cc, {140, 40, 50, 5});
    // The stored margin holds the resolved share, not the auto of the style.
    EXPECT_FLOAT_EQ(t.layout(cb).margin.left, 65);
}

// Each case: margins of two siblings (a's bottom, b's top) and the gap between their boxes.
TEST(BlockLayout, SiblingMarginsCollapse) {
    struct Case {
        float a_bottom, b_top, gap;
    };
    // The gap is the largest positive margin plus the most negative one: 10 and 20 give 20, -5 and
    // 20 give 15, and -5 and -10 give -10, where the boxes overlap.
    for (Case c : {Case{10, 20, 20}, Case{20, 10, 20}, Case{-5, 20, 15}, Case{-5, -10, -10}, Case{0, 0, 0}}) {
        MemoryTree t;
        LayoutStyle a = sized_height(10);
        a.margin.bottom = px(c.a_bottom);
        LayoutStyle b = sized_height(10);
        b.margin.top = px(c.b_top);
        NodeId ia = t.add(a), ib = t.add(b);
        NodeId r = t.add({}, {ia, ib});
        t.run(r, 100, 100);
        EXPECT_FLOAT_EQ(t.layout(ib).location.y - 10, c.gap) << c.a_bottom << " " << c.b_top;
    }
}

TEST(BlockLayout, FirstChildMarginCollapsesWithParentUnlessSeparated) {
    // A failure prints the separator as its number: 1 is Padding, 2 Border and 3 Overflow.
    enum Separator { None, Padding, Border, Overflow };
    for (Separator sep : {None, Padding, Border, Overflow}) {
        MemoryTree t;
        LayoutStyle child = sized_height(10);
        child.margin.top = px(20);
        child.margin.bottom = px(30);
        NodeId c = t.add(child);
        LayoutStyle parent;
        parent.margin.top = px(5);
        if (sep == Padding)
            parent.padding.top = lpx(1);
        if (sep == Border)
            parent.border.top = lpx(1);
        // The bare name is the local enumerator. Before :: the lookup takes only types and
        // namespaces, so Overflow::Hidden still means the style's enum.
        if (sep == Overflow)
            parent.overflow.y = Overflow::Hidden;
        NodeId p = t.add(parent, {c});
        NodeId after = t.add(sized_height(10));
        NodeId r = t.add({}, {p, after});
        t.run(r, 100, 200);
        if (sep == None) {
            // 20 and 5 collapse to 20 outside the parent; the child's 30 escapes at the bottom.
            expect_box(t, p, {0, 20, 100, 10});
            expect_box(t, c, {0, 0, 100, 10});
            // 20 for the collapsed top margin, 10 for the box and 30 for the escaped bottom
            // margin.
            EXPECT_FLOAT_EQ(t.layout(after).location.y, 60);
        } else {
            // Padding or border moves the child down by 1; hidden overflow separates the margins
            // without taking room.
            float edge = sep == Overflow ? 0 : 1;
            EXPECT_FLOAT_EQ(t.layout(p).location.y, 5) << sep;
            EXPECT_FLOAT_EQ(t.layout(c).location.y, edge + 20) << sep;
            // The bottom margin stays inside a parent that is its own context; padding on top only
            // does not stop the bottom collapsing.
            float parent_h = sep == Overflow ? 60 : edge + 30;
            // Overflow holds both margins, 20 + 10 + 30 = 60. With an edge on top the height is 1
            // + 20 + 10 = 31.
            EXPECT_FLOAT_EQ(t.layout(p).size.height, parent_h) << sep;
        }
    }
}

// A box without height lets its own margins meet, so 15, 25 and the next box's 5 become one margin
// of 25, and the last box starts at 10 + 25 = 35. Adding the margins up would put it at 55.
TEST(BlockLayout, MarginsCollapseThroughEmptyBoxes) {
    MemoryTree t;
    NodeId a = t.add(sized_height(10));
    LayoutStyle empty;
    empty.margin.top = px(15);
    empty.margin.bottom = px(25);
    NodeId e = t.add(empty);
    LayoutStyle bs = sized_height(10);
    bs.margin.top = px(5);
    NodeId b = t.add(bs);
    NodeId r = t.add({}, {a, e, b});
    t.run(r, 100, 100);
    EXPECT_FLOAT_EQ(t.layout(b).location.y, 35);
    EXPECT_FLOAT_EQ(t.layout(e).size.height, 0);
    EXPECT_FLOAT_EQ(t.layout(r).size.height, 45);
}

// The minimum height of 4 keeps the box's two margins apart: it starts at 1 + 10 = 11, and the
// next one at 11 + 4 + 10 = 25. Collapsing through would leave the next one at 11.
TEST(BlockLayout, EmptyBoxWithMinHeightDoesNotCollapseThrough) {
    MemoryTree t;
    LayoutStyle empty;
    empty.margin.top = px(10);
    empty.margin.bottom = px(10);
    empty.min_size.height = px(4);
    NodeId e = t.add(empty);
    NodeId b = t.add(sized_height(10));
    LayoutStyle root;
    root.border.top = lpx(1);
    NodeId r = t.add(root, {e, b});
    t.run(r, 100, 100);
    EXPECT_FLOAT_EQ(t.layout(e).location.y, 11);
    EXPECT_FLOAT_EQ(t.layout(b).location.y, 25);
}

// The child ends at 10 and its margin at 30, within the fixed height of 50, so the next box
// follows at 50 and not at 70.
TEST(BlockLayout, BottomMarginOfLastChildStaysInsideFixedHeight) {
    MemoryTree t;
    LayoutStyle cs = sized_height(10);
    cs.margin.bottom = px(20);
    NodeId c = t.add(cs);
    NodeId p = t.add(sized_height(50), {c});
    NodeId next = t.add(sized_height(10));
    NodeId r = t.add({}, {p, next});
    t.run(r, 100, 100);
    EXPECT_FLOAT_EQ(t.layout(next).location.y, 50);
}

TEST(BlockLayout, PercentagesCalcMinMaxAndBoxSizing) {
    MemoryTree t;
    // Resolves to -20 + 0.5 * 400 = 180 against the parent's width. It is passed by address below,
    // so it has to live until the run is done.
    SimpleCalc calc{-20, 0.5f};
    LayoutStyle a;
    a.size = {Dimension::calculated({&calc}), pct(50)};  // height: 50% of a definite parent
    LayoutStyle b;
    b.size = {pct(100), px(10)};
    b.max_size.width = px(150);
    b.padding = sides(5);
    // Under border-box the padding is part of the given size: the width of 100 is raised to the
    // minimum of 120 and the height stays 40, where a content box would come to 60.
    LayoutStyle c;
    c.size = {px(100), px(40)};
    c.box_sizing = BoxSizing::BorderBox;
    c.padding = sides(10);
    c.min_size.width = px(120);
    NodeId ia = t.add(a), ib = t.add(b), ic = t.add(c);
    NodeId r = t.add(sized(400, 200), {ia, ib, ic});
    t.run(r, 800, 600);
    expect_box(t, ia, {0, 0, 180, 100});
    expect_box(t, ib, {0, 100, 160, 20});  // max 150 content plus 10 padding
    expect_box(t, ic, {0, 120, 120, 40});
}

// A percentage needs a definite height to resolve against. The root's is auto and the viewport's
// 100 does not stand in for it, so the box wraps its child at 7 instead of becoming 50.
TEST(BlockLayout, PercentHeightOfAutoHeightParentIsAuto) {
    MemoryTree t;
    LayoutStyle a;
    a.size.height = pct(50);
    NodeId inner = t.add(sized_height(7));
    NodeId ia = t.add(a, {inner});
    NodeId r = t.add({}, {ia});
    t.run(r, 100, 100);
    EXPECT_FLOAT_EQ(t.layout(ia).size.height, 7);
}

// The ratio applies to the box that box_sizing names, so the border-box case is 110 / 2 = 55 with
// its padding inside. The maximum of 20 cuts the third box's derived content height, which gives
// 30 with padding.
TEST(BlockLayout, AspectRatioFromWidth) {
    MemoryTree t;
    LayoutStyle a;
    a.aspect_ratio = 2;
    a.padding = sides(5);
    LayoutStyle b = a;
    b.box_sizing = BoxSizing::BorderBox;
    LayoutStyle c = a;
    c.max_size.height = px(20);
    NodeId ia = t.add(a), ib = t.add(b), ic = t.add(c);
    NodeId r = t.add(sized(110, 300), {ia, ib, ic});
    t.run(r, 200, 300);
    EXPECT_FLOAT_EQ(t.layout(ia).size.height, 60);  // content 100 wide, 50 high
    EXPECT_FLOAT_EQ(t.layout(ib).size.height, 55);
    EXPECT_FLOAT_EQ(t.layout(ic).size.height, 30);
}

// The offset does not touch the flow: the second box starts at 10 as if the first still stood at
// 0. With no top given, a bottom of 3 pushes the box up to -3.
TEST(BlockLayout, RelativeOffsetsMoveBoxWithoutMovingFlow) {
    MemoryTree t;
    LayoutStyle a = sized_height(10);
    a.position = Position::Relative;
    a.inset.left = px(7);
    a.inset.bottom = px(3);
    NodeId ia = t.add(a);
    NodeId ib = t.add(sized_height(10));
    // A static box ignores its insets.
    LayoutStyle c = a;
    c.position = Position::Static;
    NodeId ic = t.add(c);
    NodeId r = t.add({}, {ia, ib, ic});
    t.run(r, 100, 100);
    expect_box(t, ia, {7, -3, 100, 10});
    expect_box(t, ib, {0, 10, 100, 10});
    expect_box(t, ic, {0, 20, 100, 10});
}

TEST(BlockLayout, AbsoluteChildrenUseInsetsOrTheirStaticPosition) {
    MemoryTree t;
    NodeId first = t.add(sized_height(30));
    LayoutStyle s;
    s.position = Position::Absolute;
    s.size = {px(20), px(20)};
    // Without insets it stays where the flow had come to: 2 + 3 across, and 5 + 30 down, below the
    // first box.
    NodeId at_static = t.add(s);
    LayoutStyle pinned;
    pinned.position = Position::Absolute;
    // The sides go left, right, top, bottom. Left and right together stretch the auto width to 206
    // - 10 - 10 = 186, and with top auto the bottom inset sets the height at which it sits.
    pinned.inset = {px(10), px(10), autov(), px(5)};
    pinned.size.height = px(15);
    NodeId stretched = t.add(pinned);
    LayoutStyle centred;
    centred.position = Position::Absolute;
    centred.inset = {px(0), px(0), px(0), px(0)};
    centred.size = {px(40), px(40)};
    // With all insets at 0 and a fixed size, auto margins split what is left: (206 - 40) / 2 = 83
    // and (106 - 40) / 2 = 33.
    centred.margin = {autov(), autov(), autov(), autov()};
    NodeId middle = t.add(centred);
    LayoutStyle root = sized(200, 100);
    // Makes the root the containing block; from a static root the boxes would go to the viewport's
    // rectangle.
    root.position = Position::Relative;
    root.border = sides(2);
    root.padding = sides(3);
    NodeId r = t.add(root, {first, at_static, stretched, middle});
    t.run(r, 400, 400);
    expect_box(t, at_static, {5, 35, 20, 20});
    // Insets measure from the padding box: 2 px of border, then a 206 by 106 padding box.
    expect_box(t, stretched, {12, 206 - 5 - 15 + 2 - 100, 186, 15});
    expect_box(t, middle, {2 + 83, 2 + 33, 40, 40});
    EXPECT_FLOAT_EQ(t.layout(first).location.y, 5);
}

// Static boxes, block or flex, are no containing block: their absolutely positioned children take
// the padding box of the nearest positioned ancestor, the static position still from their parent;
// with none positioned, the viewport's rectangle.
TEST(BlockLayout, StaticParentsLeaveAbsoluteChildrenToAPositionedAncestor) {
    MemoryTree t;
    LayoutStyle corner;
    corner.position = Position::Absolute;
    corner.inset = {autov(), px(0), autov(), px(0)};
    corner.size = {px(10), px(10)};
    LayoutStyle loose = corner;
    // Without insets this box stays at its parent's content corner, (4, 4). The box before it is
    // out of flow too and takes no room.
    loose.inset = {autov(), autov(), autov(), autov()};
    NodeId a = t.add(corner);
    NodeId b = t.add(loose);
    NodeId c = t.add(corner);
    LayoutStyle mid;
    mid.margin = {px(20), px(0), px(15), px(0)};
    mid.padding = sides(4);
    mid.size.height = px(30);
    NodeId block_mid = t.add(mid, {a, b});
    LayoutStyle flex_mid = mid;
    flex_mid.display = Display::Flex;
    NodeId flex = t.add(flex_mid, {c});
    LayoutStyle cb = sized(200, 150);
    cb.position = Position::Relative;
    cb.border = sides(1);
    NodeId positioned = t.add(cb, {block_mid, flex});
    NodeId d = t.add(corner);
    NodeId plain = t.add(sized_height(10), {d});
    NodeId r = t.add({}, {positioned, plain});
    t.run(r, 400, 300);
    // The positioned box's padding box is 200 by 150 from (1, 1); the parents' corners sit at
    // (21, 16) and (21, 16 + 38 + 15) in it, and the last one's at (0, 152) in the viewport.
    expect_box(t, a, {1 + 200 - 10 - 21, 1 + 150 - 10 - 16, 10, 10});
    expect_box(t, b, {4, 4, 10, 10});
    // The bottom edge is at 151 in the positioned box; less the box's own 10 and the parent's 69,
    // that leaves 72.
    expect_box(t, c, {1 + 200 - 10 - 21, 1 + 150 - 10 - (16 + 38 + 15), 10, 10});
    // The last parent starts below the positioned box, which is 150 high plus 2 of border.
    expect_box(t, d, {400 - 10, 300 - 10 - 152, 10, 10});
}

// Placing boxes whose containing block is far above walks down only through the static boxes that
// left one, and widens only those that do not clip.
TEST(BlockLayout, PlacingAbsoluteBoxesWalksOnlyTheBoxesThatLeftThem) {
    MemoryTree t;
    LayoutStyle corner;
    corner.position = Position::Absolute;
    corner.inset = {autov(), px(0), autov(), px(0)};
    corner.size = {px(10), px(10)};
    NodeId a = t.add(corner);
    LayoutStyle clips = sized_height(10);
    clips.overflow = {Overflow::Hidden, Overflow::Hidden};
    NodeId clipper = t.add(clips, {a});
    NodeId holder = t.add(sized_height(10), {clipper});
    std::vector<NodeId> children{holder};
    for (int i = 0; i < 200; ++i)
        children.push_back(t.add(sized_height(1), {t.add(sized_height(1))}));
    NodeId r = t.add({}, children);
    t.run(r, 400, 300);
    expect_box(t, a, {390, 290, 10, 10});
    // The holder and the clipper, not the 400 boxes beside them.
    EXPECT_EQ(t.stored_layout_reads(), 2u);
    // The placed box ends at 290 + 10 = 300, and the holder does not clip, so its content size
    // grows to reach it.
    EXPECT_FLOAT_EQ(t.layout(holder).content_size.height, 300);
    EXPECT_LT(t.layout(clipper).content_size.height, 300);
    EXPECT_EQ(t.layout(clipper).content_size, t.node(clipper).own_content_size);
}

// The content size takes in the child and the padding on both sides, 300 + 20 by 500 + 20, though
// the box itself has room for 100 by 100.
TEST(BlockLayout, ContentSizeCoversOverflowingChildren) {
    MemoryTree t;
    NodeId big = t.add(sized(300, 500));
    LayoutStyle scroller = sized(100, 100);
    scroller.overflow = {Overflow::Scroll, Overflow::Scroll};
    scroller.padding = sides(10);
    NodeId s = t.add(scroller, {big});
    NodeId r = t.add({}, {s});
    t.run(r, 400, 400);
    EXPECT_FLOAT_EQ(t.layout(s).content_size.width, 320);
    EXPECT_FLOAT_EQ(t.layout(s).content_size.height, 520);
}

// With neither width nor insets the box shrinks to its widest child, margins counted: 5 + 30 = 35
// against 60. The heights add up to 20.
TEST(BlockLayout, IntrinsicWidthOfAbsoluteBoxIsItsWidestChild) {
    MemoryTree t;
    LayoutStyle a = sized(30, 10);
    a.margin.left = px(5);
    NodeId ia = t.add(a);
    NodeId ib = t.add(sized(60, 10));
    LayoutStyle abs;
    abs.position = Position::Absolute;
    NodeId box = t.add(abs, {ia, ib});
    NodeId r = t.add(sized(500, 500), {box});
    t.run(r, 500, 500);
    expect_box(t, box, {0, 0, 60, 20});
    EXPECT_FLOAT_EQ(t.layout(ia).size.width, 30);
}

TEST(BlockLayout, DisplayNoneSubtreesGetZeroLayouts) {
    MemoryTree t;
    NodeId leaf = t.add(sized(10, 10));
    LayoutStyle none = sized(50, 50);
    none.display = Display::None;
    NodeId hidden = t.add(none, {leaf});
    NodeId after = t.add(sized_height(10));
    NodeId r = t.add({}, {hidden, after});
    // An old size is planted in the leaf, so the test fails if the hidden subtree is skipped and
    // keeps what it had.
    t.node(leaf).unrounded.size = {99, 99};
    t.run(r, 100, 100);
    expect_box(t, hidden, {0, 0, 0, 0});
    expect_box(t, leaf, {0, 0, 0, 0});
    expect_box(t, after, {0, 0, 100, 10});
    // The order is the index among all the children, so the hidden box still counts as 0.
    EXPECT_EQ(t.layout(after).order, 1u);
}

TEST(BlockLayout, DeepNestingStaysBounded) {
    MemoryTree t;
    NodeId child = t.add(sized(5, 5));
    for (int i = 0; i < 20000; ++i)
        child = t.add({}, {child});
    // Node 0 is the leaf, added first. Its planted size lets the last check tell an emptied layout
    // from one that was not written.
    t.node(0).unrounded.size = {7, 7};  // a stale layout of the innermost box
    t.run(child, 100, 100);
    EXPECT_FLOAT_EQ(t.layout(child).size.width, 100);
    EXPECT_EQ(t.layout(0).size, (Size<float>{0, 0}));  // past the bound: emptied, not left stale
}

}  // namespace
}  // namespace box_layout::testing

/*
 * These tests give compute_replaced_size tables of styles, elements and constraints and compare
 * the border box it returns. The first three tests send their tables through expect_sizes, which
 * checks against sizes written in the table. The last one has no written sizes: it computes a box
 * with nothing known, then feeds each side back as known and expects the same box. The tree passed
 * along is empty, as the style is handed over directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "box_layout/replaced_size.hpp"
#include "memory_tree.hpp"
#include "style_helpers.hpp"

namespace box_layout::testing {
namespace {

// The constructor lets a table entry leave out the available space and the known size. They are
// positional, so an entry that gives a known size must spell out the available space first.
struct Case {
    Case(std::string n, LayoutStyle s, ReplacedElement e, Size<float> x,
         Size<AvailableSpace> a = {AvailableSpace::definite(800), AvailableSpace::max_content()},
         OptionalSize k = {})
        : name(std::move(n)), style(std::move(s)), element(e), expected(x), available(a), known(k) {}
    std::string name;
    LayoutStyle style;
    ReplacedElement element;
    Size<float> expected;
    Size<AvailableSpace> available;
    OptionalSize known;
};

// The parameter is a plain function pointer, so the lambdas in the tables cannot capture anything
// and must write their numbers out.
LayoutStyle with(void (*edit)(LayoutStyle&)) {
    LayoutStyle s;
    edit(s);
    return s;
}

// The parent is 800 x 600 in each case. The case name is printed with a failure, since the line
// number is the same for the whole table.
void expect_sizes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        MemoryTree tree;
        Size<float> got =
            compute_replaced_size(tree, c.known, {800.0f, 600.0f}, c.available, c.element, c.style);
        EXPECT_FLOAT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(got.height, c.expected.height) << c.name;
    }
}

TEST(ReplacedSize, FollowsStyleAttributesAndConstraints) {
    // The first two fields are the width and height attributes, and the last is the natural size,
    // here with a ratio of 2.
    const ReplacedElement image{std::nullopt, std::nullopt, {200, 100}};
    // Entries without a limit follow the ratio: a width attribute of 50 gives 50 / 2 = 25, and a
    // known width of 60 gives 30. A height attribute of 300 stays when the style sets only the
    // width. In the last entry the minimum height of 50 scales 20 x 10 up to 100 x 50.
    const std::vector<Case> cases = {
        {"natural size plus padding and border",
         with([](LayoutStyle& s) {
             // Padding and border add 2 * (5 + 1) = 12 to each axis.
             s.padding = sides(5);
             s.border = sides(1);
         }),
         image,
         {212, 112}},
        {"one attribute, the other from the ratio", {}, {50.0f, std::nullopt, {200, 100}}, {50, 25}},
        {"a style width overrides the width attribute only",
         with([](LayoutStyle& s) { s.size.width = px(50); }),
         {300.0f, 300.0f, {200, 100}},
         {50, 300}},
        {"the max width holds, and a narrower available width does not cap the box (it overflows)",
         with([](LayoutStyle& s) { s.max_size.width = px(100); }),
         image,
         {100, 50},
         {AvailableSpace::definite(80), AvailableSpace::max_content()}},
        {"a percentage under min-content resolves to 0",
         with([](LayoutStyle& s) { s.size.width = pct(50); }),
         image,
         {0, 0},
         {AvailableSpace::min_content(), AvailableSpace::max_content()}},
        {"no natural size gives padding and border only",
         with([](LayoutStyle& s) { s.padding = sides(3); }),
         {std::nullopt, std::nullopt, {0, 0}},
         {6, 6}},
        {"border-box width includes the padding",
         with([](LayoutStyle& s) {
             // The ratio applies to the content: 110 - 10 = 100 wide gives 50 tall, and the
             // padding brings the height to 60.
             s.box_sizing = BoxSizing::BorderBox;
             s.size.width = px(110);
             s.padding = sides(5);
         }),
         image,
         {110, 60}},
        {"a ratio from the style holds for the border box",
         with([](LayoutStyle& s) {
             // Here the ratio comes from the style, so it applies to the border box itself: 110 /
             // 2 = 55, with no padding taken off or added.
             s.box_sizing = BoxSizing::BorderBox;
             s.size.width = px(110);
             s.padding = sides(5);
             s.aspect_ratio = 2.0f;
         }),
         image,
         {110, 55}},
        {"below the min width, the height follows up to its max",
         with([](LayoutStyle& s) {
             // The minimum raises the width from 100 to 150. The height would follow to 150 but
             // stops at 120, and the width is not reduced again to keep the ratio.
             s.min_size.width = px(150);
             s.max_size.height = px(120);
         }),
         {std::nullopt, std::nullopt, {100, 100}},
         {150, 120}},
        {"known dimensions win, the other axis from the ratio",
         {},
         image,
         {60, 30},
         {AvailableSpace::definite(800), AvailableSpace::max_content()},
         {60.0f, std::nullopt}},
        {"both above their maximums: the tighter one decides",
         with([](LayoutStyle& s) {
             // The width limit alone would give 100 x 50, which is still too tall. The height
             // limit scales the image to a fifth, 40 x 20, and that meets both.
             s.max_size.width = px(100);
             s.max_size.height = px(20);
         }),
         image,
         {40, 20}},
        {"under border-box sizing a min width wins over a smaller max width",
         with([](LayoutStyle& s) {
             // Without the padding the limits are 80 and 30 for the content. The minimum wins, so
             // the content is 80 x 40 and the box 100 x 60.
             s.box_sizing = BoxSizing::BorderBox;
             s.padding = sides(10);
             s.min_size.width = px(100);
             s.max_size.width = px(50);
         }),
         image,
         {100, 60}},
        {"a min height below a small natural size",
         with([](LayoutStyle& s) { s.min_size.height = px(50); }),
         {std::nullopt, std::nullopt, {20, 10}},
         {100, 50}},
    };
    expect_sizes(cases);
}

// A side that is set holds; the other follows it through the ratio and then keeps to its own
// limits (the constraint table is for two automatic sides only).
TEST(ReplacedSize, ASetSideHoldsWhileTheOtherKeepsToItsLimits) {
    // The same 200 x 100 image as before. With one side set, a limit on the other side breaks the
    // ratio instead of scaling both: a height attribute of 50 asks for a width of 100, gets 60
    // from the maximum, and stays 50.
    const ReplacedElement image{std::nullopt, std::nullopt, {200, 100}};
    const std::vector<Case> cases = {
        {"a set width and a max height",
         with([](LayoutStyle& s) {
             // The ratio asks for a height of 50 and the maximum cuts it to 30. The width stays at
             // 100 and does not shrink to 60.
             s.size.width = px(100);
             s.max_size.height = px(30);
         }),
         image,
         {100, 30}},
        {"a height attribute and a max width",
         with([](LayoutStyle& s) { s.max_size.width = px(60); }),
         {std::nullopt, 50.0f, {200, 100}},
         {60, 50}},
        {"a height attribute beside a style width",
         with([](LayoutStyle& s) { s.size.width = px(50); }),
         {std::nullopt, 80.0f, {200, 100}},
         {50, 80}},
        {"a width attribute sizes the border box under border-box sizing",
         with([](LayoutStyle& s) {
             // The attribute is read like a style width: 100 less 20 of padding leaves 80 x 40 of
             // content, so the box is 60 tall.
             s.box_sizing = BoxSizing::BorderBox;
             s.padding = sides(10);
         }),
         {100.0f, std::nullopt, {200, 100}},
         {100, 60}},
        {"a set height and a min width",
         with([](LayoutStyle& s) {
             // The height gives a width of 40, which the minimum raises to 50. The height does not
             // grow to 25 in return.
             s.size.height = px(20);
             s.min_size.width = px(50);
         }),
         image,
         {50, 20}},
        {"a wide set width and a max height",
         with([](LayoutStyle& s) {
             // The height would be 150 and is cut to 40, while the width keeps its full 300.
             s.size.width = px(300);
             s.max_size.height = px(40);
         }),
         image,
         {300, 40}},
        {"a set width kept to its own max, the height following the used width",
         with([](LayoutStyle& s) {
             // The set side is limited before the other is derived: 300 becomes 120, and the
             // height is 120 / 2 = 60, not 150.
             s.size.width = px(300);
             s.max_size.width = px(120);
         }),
         image,
         {120, 60}},
        {"a style ratio for the border box under a max height",
         with([](LayoutStyle& s) {
             // The ratio gives the border box a height of 110 / 2 = 55, which the maximum cuts to
             // 30 with the width unchanged.
             s.box_sizing = BoxSizing::BorderBox;
             s.size.width = px(110);
             s.padding = sides(5);
             s.aspect_ratio = 2.0f;
             s.max_size.height = px(30);
         }),
         image,
         {110, 30}},
        {"a known width stays, the height from the ratio keeps to its max",
         with([](LayoutStyle& s) { s.max_size.height = px(20); }),
         image,
         {80, 20},
         {AvailableSpace::definite(800), AvailableSpace::max_content()},
         {80.0f, std::nullopt}},
    };
    expect_sizes(cases);
}

// A request that knows one side leaves the other to the style and the attributes: only a side that
// nothing sets follows the known one through the ratio.
TEST(ReplacedSize, ARequestKnowingOneSideLeavesTheOtherToTheStyle) {
    // The same space as the constructor's default, written out because the known size comes after
    // it.
    const Size<AvailableSpace> space{AvailableSpace::definite(800), AvailableSpace::max_content()};
    // With a natural size of 0 x 0 there is no ratio to use, so the width in the first entry can
    // only come from the attribute. In the second, the style's 30 wins over the 100 that the ratio
    // would give for a height of 50.
    const std::vector<Case> cases = {
        {"no natural size, a width attribute, the height known",
         {},
         {20.0f, std::nullopt, {0, 0}},
         {20, 20},
         space,
         {std::nullopt, 20.0f}},
        {"a style width beside a known height",
         with([](LayoutStyle& s) { s.size.width = px(30); }),
         {std::nullopt, std::nullopt, {200, 100}},
         {30, 50},
         space,
         {std::nullopt, 50.0f}},
        {"a style height beside a known width, kept to its max",
         with([](LayoutStyle& s) {
             // The style height of 100 is used and cut to 70. Following the known width through
             // the ratio would give 75 before the limit, so the style and its maximum both matter
             // here.
             s.size.height = px(100);
             s.max_size.height = px(70);
         }),
         {std::nullopt, std::nullopt, {200, 100}},
         {150, 70},
         space,
         {150.0f, std::nullopt}},
    };
    expect_sizes(cases);
}

// The layout cache takes a size measured with nothing known for a request that knows a side at
// that size: told one side of its own size, a replaced box must come out the same.
TEST(ReplacedSize, KnowingOneSideOfItsOwnSizeChangesNothing) {
    // The expected size is left as {} because this test does not read it; the size computed with
    // nothing known takes its place.
    const std::vector<Case> cases = {
        {"no natural size, a width attribute and a style height",
         with([](LayoutStyle& s) { s.size.height = px(20); }),
         {20.0f, std::nullopt, {0, 0}},
         {}},
        {"a set width and a max height",
         with([](LayoutStyle& s) {
             // The box is 100 x 30, which no longer has the ratio of 2. Deriving the width from a
             // known height of 30 would give 60, so the style width has to be used again.
             s.size.width = px(100);
             s.max_size.height = px(30);
         }),
         {std::nullopt, std::nullopt, {200, 100}},
         {}},
        {"a height attribute, a style width and padding",
         with([](LayoutStyle& s) {
             // The box is 58 x 88 with the padding, and it is these border-box sides that are
             // passed back as known.
             s.size.width = px(50);
             s.padding = sides(4);
         }),
         {std::nullopt, 80.0f, {200, 100}},
         {}},
        {"a set height and a min width",
         with([](LayoutStyle& s) {
             // The box is 50 x 20. A known width of 50 would give a height of 25 through the
             // ratio, but the style's 20 must hold.
             s.size.height = px(20);
             s.min_size.width = px(50);
         }),
         {std::nullopt, std::nullopt, {200, 100}},
         {}},
        {"the natural size under a max width",
         with([](LayoutStyle& s) { s.max_size.width = px(100); }),
         {std::nullopt, std::nullopt, {200, 100}},
         {}},
    };
    for (const Case& c : cases) {
        MemoryTree tree;
        const OptionalSize parent{800.0f, 600.0f};
        // The three calls differ only in the known size, so a difference in the results can come
        // from nothing else.
        const Size<float> own = compute_replaced_size(tree, {}, parent, c.available, c.element, c.style);
        const Size<float> width_known =
            compute_replaced_size(tree, {own.width, std::nullopt}, parent, c.available, c.element, c.style);
        const Size<float> height_known =
            compute_replaced_size(tree, {std::nullopt, own.height}, parent, c.available, c.element, c.style);
        // Only the side that was not given is compared.
        EXPECT_FLOAT_EQ(width_known.height, own.height) << c.name;
        EXPECT_FLOAT_EQ(height_known.width, own.width) << c.name;
    }
}

}  // namespace
}  // namespace box_layout::testing

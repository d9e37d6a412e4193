// A block whose inline content became empty through a change keeps its own sizes, as one built
// that way does: the next block stays below it, and what the pointer rests on is the block.
#include <gtest/gtest.h>

#include "layout_support.hpp"

namespace vantor_dom::testing {
namespace {

using Box = std::array<float, 4>;

constexpr const char* kCss =
    "body { margin: 0; font: 16px/20px 'DejaVu Sans' } #c { height: 300px } #after { height: 10px }";

std::vector<T> page(T content) {
    return {el("div", {{"id", "c"}}, {std::move(content)}), el("div", {{"id", "after"}})};
}

TEST(EmptyInlineContent, AChangeThatEmptiesTheInlineContentKeepsTheBoxSizes) {
    ASSERT_TRUE(fixture_fonts_present()) << "fonts are fetched by scripts/setup.sh";
    struct Case {
        const char* name;
        T content;
        void (*change)(LayoutDoc&);
    };
    const Case cases[] = {
        {"the block inside a span removed",
         el("span", {{"id", "s"}}, {el("div", {{"id", "inner"}}, {tx("block")})}),
         [](LayoutDoc& d) { d.doc.mutate().remove_node(d.find("inner")); }},
        {"a span's text set to nothing", el("span", {{"id", "s"}}, {tx("words")}),
         [](LayoutDoc& d) {
             NodeId text = d.doc.node(d.find("s")).children.at(0);
             d.doc.mutate().set_node_text(text, "");
         }},
        {"the text beside an empty b removed", el("b", {{"id", "s"}}, {tx("bold")}),
         [](LayoutDoc& d) { d.doc.mutate().remove_node(d.doc.node(d.find("s")).children.at(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutDoc d(kCss, page(c.content));
        d.resolve();
        ASSERT_EQ(d.box("c"), (Box{0, 0, 800, 300}));
        c.change(d);
        d.resolve();
        EXPECT_EQ(d.box("c"), (Box{0, 0, 800, 300}));
        EXPECT_EQ(d.box("after"), (Box{0, 300, 800, 10}));
    }
}

// A block of height 0 with a line in it keeps its margins apart; emptied, it lets them collapse
// through it, and given its text again it keeps them apart again, as fresh layouts of each do.
TEST(EmptyInlineContent, LinesKeepTheMarginsOfABlockOfHeightZeroApart) {
    ASSERT_TRUE(fixture_fonts_present()) << "fonts are fetched by scripts/setup.sh";
    constexpr const char* css =
        "body { margin: 0; font: 16px/20px 'DejaVu Sans' } #z { height: 0; margin: 10px 0 }"
        " #before, #after { height: 10px }";
    auto content = [](const char* text) {
        return std::vector<T>{el("div", {{"id", "before"}}),
                              el("div", {{"id", "z"}}, {el("span", {{"id", "s"}}, {tx(text)})}),
                              el("div", {{"id", "after"}})};
    };
    auto set_text = [](LayoutDoc& d, const char* text) {
        d.doc.mutate().set_node_text(d.doc.node(d.find("s")).children.at(0), text);
        d.resolve();
    };
    LayoutDoc d(css, content("words"));
    d.resolve();
    EXPECT_EQ(d.box("after"), (Box{0, 30, 800, 10}));
    set_text(d, "");
    EXPECT_EQ(d.box("after"), (Box{0, 20, 800, 10}));
    LayoutDoc fresh(css, content(""));
    fresh.resolve();
    EXPECT_EQ(fresh.box("after"), d.box("after"));
    set_text(d, "words");
    EXPECT_EQ(d.box("after"), (Box{0, 30, 800, 10}));
}

// The pointer rested on a block inside the span; once it is gone, the pointer is over the
// container, which still stands 300 px high.
TEST(EmptyInlineContent, TheHoverFallsToTheContainerWhenTheHoveredBlockGoes) {
    ASSERT_TRUE(fixture_fonts_present()) << "fonts are fetched by scripts/setup.sh";
    LayoutDoc d(kCss, page(el("span", {}, {el("div", {{"id", "inner"}}, {tx("block")})})));
    d.resolve();
    d.doc.set_hover_to(10, 10);
    ASSERT_EQ(d.doc.hover_node_id, d.find("inner"));
    d.doc.mutate().remove_node(d.find("inner"));
    d.resolve();
    d.doc.set_hover_to(10, 12);
    EXPECT_EQ(d.doc.hover_node_id, d.find("c"));
}

}  // namespace
}  // namespace vantor_dom::testing

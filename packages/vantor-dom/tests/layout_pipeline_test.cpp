#include <gtest/gtest.h>

#include "layout_support.hpp"

namespace vantor_dom::testing {
namespace {

using Box = std::array<float, 4>;

TEST(ResolvePipeline, BlocksAndFlexGetRoundedBoxes) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(
        "body { margin: 8px } #a { height: 20.4px } .row { display: flex; gap: 10px }"
        ".row > div { flex: 1; height: 5px }",
        {el("div", {{"id", "a"}}), el("div", {{"class", "row"}, {"id", "row"}},
                                      {el("div", {{"id", "r1"}}), el("div", {{"id", "r2"}})})});
    d.resolve();
    EXPECT_EQ(d.box(d.html), (Box{0, 0, 800, 41}));
    EXPECT_EQ(d.box("a"), (Box{8, 8, 784, 20}));
    EXPECT_EQ(d.box("row"), (Box{8, 28, 784, 5}));
    EXPECT_EQ(d.box("r1"), (Box{8, 28, 387, 5}));
    EXPECT_EQ(d.box("r2"), (Box{405, 28, 387, 5}));
}

TEST(ResolvePipeline, TextWrapsIntoLines) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0; width: 120px }",
                {el("p", {{"id", "p"}}, {tx("one two three four five six seven")})});
    d.resolve();
    const Node& p = d.doc.node(d.find("p"));
    ASSERT_TRUE(p.is_inline_root());
    const auto& layout = *p.element_data()->inline_layout_data;
    EXPECT_GT(layout.lines().size(), 2u);
    EXPECT_EQ(d.box("p")[3], 20.0f * static_cast<float>(layout.lines().size()));
}

TEST(ResolvePipeline, UnchangedResolveDoesNoWork) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { font: 16px 'DejaVu Sans' }", {el("p", {}, {tx("hello")}), el("div", {}, {tx("x")})});
    d.resolve();
    LayoutCounters before = d.doc.layout_counters;
    d.resolve();
    LayoutCounters after = d.doc.layout_counters;
    EXPECT_EQ(after.box_constructions, before.box_constructions);
    EXPECT_EQ(after.text_layouts_built, before.text_layouts_built);
    EXPECT_EQ(after.layouts_computed, before.layouts_computed);
}

}  // namespace
}  // namespace vantor_dom::testing

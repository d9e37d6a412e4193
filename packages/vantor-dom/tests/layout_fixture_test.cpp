// Our layout of fixture pages against the boxes and lines headless Chromium gave the same pages.
#include <gtest/gtest.h>

#include "chromium_fixture.hpp"

namespace vantor_dom::testing {
namespace {

// Rebuilds a captured page as a document, lays it out and compares the result with the capture.
// The test parameter picks a JSON file that supplies the viewport, the scale and the node tree.
// Building the tree also fills the list of expected nodes, which the comparison reads after
// layout.
class ChromiumFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(ChromiumFixture, BoxesAndLinesAgree) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    std::string path = std::string(VANTOR_LAYOUT_FIXTURES) + "/" + GetParam() + ".expected.json";
    rapidjson::Document json;
    json.Parse(read_text(path).c_str());
    // A fatal check, since the members read below exist only in a parsed document; empty text is a
    // parse error too.
    ASSERT_FALSE(json.HasParseError()) << path;
    auto viewport = json["viewport"].GetArray();
    float scale = json["scale"].GetFloat();
    DocumentConfig config;
    config.font_context = fixture_fonts();
    // The size is multiplied by the scale and the cast drops the fraction: 375 at scale 1.5 gives
    // 562, not 562.5.
    config.viewport = dom_types::Viewport{static_cast<std::uint32_t>(viewport[0].GetFloat() * scale),
                                          static_cast<std::uint32_t>(viewport[1].GetFloat() * scale),
                                          scale,
                                          1.0f,
                                          {}};
    BaseDocument doc(std::move(config));
    std::vector<ExpectedNode> expected;
    {
        auto m = doc.mutate();
        build_captured(m, json["tree"], 0, expected);
    }
    give_images_their_size(doc);
    doc.resolve(0);
    ComparisonFigures f = compare_with_capture(doc, expected);
    // Non-fatal, so one run reports every mismatch on the page.
    for (const std::string& failure : f.failures) {
        ADD_FAILURE() << failure;
    }
    // Without this, a comparison that reached no boxes would pass with an empty failure list.
    EXPECT_GT(f.boxes, 0u);
    std::printf("%s: %zu of %zu boxes within 1 px, %zu of %zu blocks with the same lines\n", GetParam(),
                f.boxes_within_1px, f.boxes, f.blocks_with_same_lines, f.blocks_with_lines);
}

INSTANTIATE_TEST_SUITE_P(Pages, ChromiumFixture,
                         ::testing::Values("blocks_and_text", "white_space", "inline_blocks", "lists",
                                           "tables", "pseudo_elements", "replaced", "flex_grid_text",
                                           "display_contents", "svg_images", "positioning",
                                           "spanning_cells_and_replaced", "inline_edges",
                                           "replaced_flex_items", "baselines_and_breaks"));

}  // namespace
}  // namespace vantor_dom::testing

// Runs every committed fixture (trees of styles with the boxes a browser measured for them) through
// the engine and compares each box within half a pixel.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture_tree.hpp"
#include "support/path_text.hpp"

namespace box_layout::testing {
namespace {

class Fixture : public ::testing::TestWithParam<std::string> {};

TEST_P(Fixture, MatchesBrowserBoxes) {
    std::ifstream in(support::utf8_path(GetParam()));
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    // A file that cannot be opened leaves the text empty, which rapidjson also reports as a parse
    // error, so the assert below covers both cases.
    doc.Parse(text.str().c_str());
    ASSERT_FALSE(doc.HasParseError()) << GetParam();
    for (const auto& c : doc["cases"].GetArray()) {
        MemoryTree tree;
        std::vector<LoadedNode> nodes;
        // Node ids belong to this case's tree, so both the tree and the node list are created
        // afresh for each case.
        NodeId root = load_tree(tree, c["root"], &nodes);
        tree.run(root, c["viewport"][0].GetFloat(), c["viewport"][1].GetFloat());
        for (const LoadedNode& n : nodes) {
            // The assert ends the whole test for this fixture file, later cases included, before
            // the empty optional would be dereferenced below.
            ASSERT_TRUE(n.box) << n.path << " has no expected box";
            const NodeLayout& l = tree.layout(n.id);
            float got[4] = {l.location.x, l.location.y, l.size.width, l.size.height};
            static const char* names[4] = {"x", "y", "width", "height"};
            for (int i = 0; i < 4; ++i) {
                EXPECT_LE(std::fabs(got[i] - (*n.box)[i]), 0.5f)
                    << c["name"].GetString() << " " << n.path << " " << names[i] << ": got " << got[i]
                    << ", browser " << (*n.box)[i];
            }
            // The floor subtracts only the right or bottom border, so the left or top one still
            // counts: a 100 wide box with 2 wide borders gives at least 98, not 96.
            if (n.scroll) {
                // The browser never reports less than the padding box.
                float content[2] = {std::max(l.content_size.width, l.size.width - l.border.right),
                                    std::max(l.content_size.height, l.size.height - l.border.bottom)};
                for (int i = 0; i < 2; ++i) {
                    EXPECT_LE(std::fabs(content[i] - (*n.scroll)[i]), 0.5f)
                        << c["name"].GetString() << " " << n.path << " content " << names[2 + i] << ": got "
                        << content[i] << ", browser " << (*n.scroll)[i];
                }
            }
        }
    }
}

std::vector<std::string> fixture_files() {
    std::vector<std::string> out;
    for (const auto& entry :
         std::filesystem::directory_iterator(support::utf8_path(BOX_LAYOUT_FIXTURE_DIR))) {
        if (entry.path().extension() == ".json")
            out.push_back(support::path_utf8_for_display(entry.path()));
    }
    // Directory iteration has no specified order; sorting keeps the order of the tests the same on
    // each machine.
    std::sort(out.begin(), out.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(All, Fixture, ::testing::ValuesIn(fixture_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The file stem becomes the test name, and gtest accepts only
                             // letters, digits and underscores there, without duplicates, so
                             // fixture files must be named accordingly.
                             return support::path_utf8_for_display(support::utf8_path(info.param).stem());
                         });

}  // namespace
}  // namespace box_layout::testing

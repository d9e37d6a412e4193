// Runs every committed fixture (trees of styles with the boxes a browser measured for them) through
// the engine and compares each box within half a pixel.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture_style.hpp"
#include "memory_tree.hpp"

namespace box_layout::testing {
namespace {

struct Expected {
    NodeId id;
    std::string path;
    float box[4];
};

NodeId build(MemoryTree& tree, const rapidjson::Value& node, const std::string& path, std::vector<Expected>& out) {
    std::map<std::string, std::string> props;
    for (const auto& m : node["style"].GetObject()) props[m.name.GetString()] = m.value.GetString();
    std::vector<NodeId> children;
    if (node.HasMember("children")) {
        int i = 0;
        for (const auto& child : node["children"].GetArray()) {
            children.push_back(build(tree, child, path + "/" + std::to_string(i++), out));
        }
    }
    NodeId id = tree.add(style_from_css(props), std::move(children));
    Expected e{id, path, {}};
    const auto& box = node["box"].GetArray();
    for (int i = 0; i < 4; ++i) e.box[i] = box[i].GetFloat();
    out.push_back(e);
    return id;
}

class Fixture : public ::testing::TestWithParam<std::string> {};

TEST_P(Fixture, MatchesBrowserBoxes) {
    std::ifstream in(GetParam());
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str());
    ASSERT_FALSE(doc.HasParseError()) << GetParam();
    for (const auto& c : doc["cases"].GetArray()) {
        MemoryTree tree;
        std::vector<Expected> expected;
        NodeId root = build(tree, c["root"], "root", expected);
        tree.run(root, c["viewport"][0].GetFloat(), c["viewport"][1].GetFloat());
        for (const Expected& e : expected) {
            const NodeLayout& l = tree.layout(e.id);
            float got[4] = {l.location.x, l.location.y, l.size.width, l.size.height};
            static const char* names[4] = {"x", "y", "width", "height"};
            for (int i = 0; i < 4; ++i) {
                EXPECT_LE(std::fabs(got[i] - e.box[i]), 0.5f)
                    << c["name"].GetString() << " " << e.path << " " << names[i] << ": got " << got[i]
                    << ", browser " << e.box[i];
            }
        }
    }
}

std::vector<std::string> fixture_files() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(BOX_LAYOUT_FIXTURE_DIR)) {
        if (entry.path().extension() == ".json") out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(All, Fixture, ::testing::ValuesIn(fixture_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::filesystem::path(info.param).stem().string();
                         });

}  // namespace
}  // namespace box_layout::testing

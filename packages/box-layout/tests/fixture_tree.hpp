// Builds a MemoryTree from the JSON node format of the fixtures: {"style": {css}, "children": [...],
// "box": [x, y, width, height], "scroll": [content width, content height]}, box and scroll optional.
#pragma once

#include <rapidjson/document.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "memory_tree.hpp"

namespace box_layout::testing {

struct LoadedNode {
    NodeId id;
    std::string path;  // "root/0/2": child indexes from the root
    std::optional<std::array<float, 4>> box;
    std::optional<std::array<float, 2>> scroll;  // content size of a scroll container
};

// Adds `node` and its subtree to `tree`; records every node in `loaded` when given.
NodeId load_tree(MemoryTree& tree, const rapidjson::Value& node, std::vector<LoadedNode>* loaded = nullptr,
                 const std::string& path = "root", const std::string& inherited_direction = "ltr");

}  // namespace box_layout::testing

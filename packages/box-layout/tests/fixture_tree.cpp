/*
 * Turns one fixture node and its descendants into nodes of a MemoryTree by depth-first recursion.
 * Children are added before their parent, because adding a node takes the finished list of its
 * child ids. The recorded nodes therefore come out in the same order, with the root last.
 */
#include "fixture_tree.hpp"

#include <map>

#include "fixture_style.hpp"

namespace box_layout::testing {

NodeId load_tree(MemoryTree& tree, const rapidjson::Value& node, std::vector<LoadedNode>* loaded,
                 const std::string& path, const std::string& inherited_direction) {
    std::map<std::string, std::string> props;
    if (node.HasMember("style")) {
        for (const auto& m : node["style"].GetObject())
            props[m.name.GetString()] = m.value.GetString();
    }
    // direction is inherited, as the page the boxes were measured from has it.
    if (!props.count("direction"))
        props["direction"] = inherited_direction;
    std::vector<NodeId> children;
    if (node.HasMember("children")) {
        int i = 0;
        for (const auto& child : node["children"].GetArray()) {
            // The child gets this node's resolved direction: under an rtl root, a child without
            // its own passes rtl on again.
            children.push_back(
                load_tree(tree, child, loaded, path + "/" + std::to_string(i++), props["direction"]));
        }
    }
    NodeId id = tree.add(style_from_css(props), std::move(children));
    if (loaded) {
        // Missing measurements stay empty optionals, so a caller can tell them from zeros.
        LoadedNode l{id, path, std::nullopt, std::nullopt};
        if (node.HasMember("box")) {
            const auto& box = node["box"].GetArray();
            l.box = std::array<float, 4>{box[0].GetFloat(), box[1].GetFloat(), box[2].GetFloat(),
                                         box[3].GetFloat()};
        }
        if (node.HasMember("scroll")) {
            const auto& sc = node["scroll"].GetArray();
            l.scroll = std::array<float, 2>{sc[0].GetFloat(), sc[1].GetFloat()};
        }
        loaded->push_back(std::move(l));
    }
    return id;
}

}  // namespace box_layout::testing

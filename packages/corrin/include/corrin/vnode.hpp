// One render's output: template instances with their holes filled.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "corrin/mutation_sink.hpp"
#include "corrin/template.hpp"

namespace corrin {

struct VNode;

struct TextNode {
    std::string text;
};
struct Placeholder {};
struct Fragment {
    std::vector<VNode> children;  // empty: mounted as a placeholder
};
using DynamicNode = std::variant<TextNode, Placeholder, Fragment>;

struct VNode {
    VNode() = default;
    explicit VNode(const Template* t) : tmpl(t) {}

    const Template* tmpl = nullptr;
    std::vector<DynamicNode> nodes;       // by the template's dynamic node index
    std::vector<AttributeValue> attrs;    // by the template's dynamic attribute index

    // Filled while mounted: the keys of the roots, of each dynamic node's mount (text,
    // placeholder) and of each element that carries dynamic attributes.
    std::vector<ElementKey> root_keys;
    std::vector<ElementKey> node_keys;
    std::vector<ElementKey> attr_keys;
};

}  // namespace corrin

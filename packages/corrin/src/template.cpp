/*
 * Walks each root of a template depth first and records where its dynamic parts sit, numbering
 * holes and dynamic attributes separately in the order they are met. Those numbers are the
 * positions at which a rendered node supplies its values, and the document order lets holes be
 * filled from last to first.
 */
#include "corrin/template.hpp"

#include "support/stop.hpp"

namespace corrin {

namespace {

void index_node(TemplateNode& node, std::size_t root, Path& path, std::vector<DynamicLocation>& nodes,
                std::vector<DynamicAttributeSlot>& attrs) {
    if (node.kind == TemplateNode::Kind::Dynamic) {
        node.dynamic = nodes.size();
        nodes.push_back({root, path});
        return;
    }
    if (node.kind != TemplateNode::Kind::Element) {
        return;
    }
    for (auto& attr : node.attrs) {
        if (attr.dynamic) {
            attr.dynamic = attrs.size();
            attrs.push_back({{root, path}, attr.name, attr.ns});
        }
    }
    // A path stores each child index in one byte, so a larger index would wrap around and point at
    // the wrong child.
    if (node.children.size() > 255) {
        support::stop("corrin: a template element has more than 255 children");
    }
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        path.push_back(static_cast<std::uint8_t>(i));
        index_node(node.children[i], root, path, nodes, attrs);
        path.pop_back();
    }
}

}  // namespace

Template::Template(std::vector<TemplateNode> roots) : roots_(std::move(roots)) {
    for (std::size_t r = 0; r < roots_.size(); ++r) {
        Path path;
        index_node(roots_[r], r, path, node_locations_, attribute_slots_);
    }
}

}  // namespace corrin

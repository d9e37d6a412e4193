/*
 * Writes a node and its subtree as HTML text in a depth-first walk over an explicit stack. An
 * element writes its start tag at once and leaves a closing entry beneath its children, so its end
 * tag comes out after the last descendant.
 */
#include "vantor_dom/serialize.hpp"

#include "decoders/html_entities.hpp"

namespace vantor_dom {

std::string outer_html(const BaseDocument& document, NodeId id) {
    std::string out;
    // Explicit stack of (node, closing) entries, so deep trees stay off the call stack.
    std::vector<std::pair<NodeId, bool>> stack{{id, false}};
    while (!stack.empty()) {
        auto [current, closing] = stack.back();
        stack.pop_back();
        const Node& n = document.node(current);
        if (closing) {
            out += "</" + std::get<ElementData>(n.data).name.local + ">";
            continue;
        }
        switch (n.kind) {
            case NodeKind::Text:
                out += decoders::escape_html_text(std::get<TextNodeData>(n.data).content);
                continue;
            case NodeKind::Comment:
                out += "<!---->";
                continue;
            case NodeKind::Document:
                break;
            case NodeKind::Element:
            case NodeKind::AnonymousBlock: {
                const auto& element = std::get<ElementData>(n.data);
                out += "<" + element.name.local;
                for (const auto& attr : element.attrs.inner) {
                    out += " " + attr.name.local + "=\"" + decoders::escape_html_attribute(attr.value) + "\"";
                }
                out += ">";
                // Pushed before the children so that it is popped after them.
                stack.emplace_back(current, true);
                break;
            }
        }
        // Reversed because the stack is last in, first out: children 1, 2, 3 are pushed as 3, 2, 1
        // and written as 1, 2, 3.
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
            stack.emplace_back(*it, false);
        }
    }
    return out;
}

}  // namespace vantor_dom

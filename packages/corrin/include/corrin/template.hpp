// Static descriptions of markup with holes, and a small way to write them in C++.
//
// A template is built once (as a function-local static) and identified by its address: the
// document bridge caches the document nodes it builds for each template by that identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corrin {

using Path = std::vector<std::uint8_t>;

struct TemplateAttribute {
    std::string name;
    std::optional<std::string> ns;
    std::string value;                   // static attributes only
    std::optional<std::size_t> dynamic;  // index among the template's dynamic attributes
};

struct TemplateNode {
    enum class Kind : std::uint8_t { Element, Text, Dynamic };
    Kind kind = Kind::Element;
    std::string tag;                // Element
    std::optional<std::string> ns;  // Element
    std::vector<TemplateAttribute> attrs;
    std::vector<TemplateNode> children;
    std::string text;         // Text
    std::size_t dynamic = 0;  // Dynamic: index among the template's dynamic nodes
};

// Where a dynamic part sits: the root it belongs to and the child indices below that root.
struct DynamicLocation {
    std::size_t root = 0;
    Path path;
    friend bool operator==(const DynamicLocation&, const DynamicLocation&) = default;
};

struct DynamicAttributeSlot {
    DynamicLocation element;
    std::string name;
    std::optional<std::string> ns;
};

class Template {
  public:
    explicit Template(std::vector<TemplateNode> roots);

    const std::vector<TemplateNode>& roots() const { return roots_; }
    // Dynamic nodes and attributes in document order (attributes of an element before its children).
    const std::vector<DynamicLocation>& node_locations() const { return node_locations_; }
    const std::vector<DynamicAttributeSlot>& attribute_slots() const { return attribute_slots_; }

  private:
    std::vector<TemplateNode> roots_;
    std::vector<DynamicLocation> node_locations_;
    std::vector<DynamicAttributeSlot> attribute_slots_;
};

// Builders. Dynamic indices are handed out in document order when the Template is made, so a
// render lists its values in the order the holes appear in the markup.
namespace markup {

struct Attr {
    TemplateAttribute attr;
};
inline Attr attr(std::string name, std::string value) {
    return Attr{{std::move(name), std::nullopt, std::move(value), {}}};
}
inline Attr cls(std::string value) {
    return attr("class", std::move(value));
}
// A hole for an attribute value (or a listener when the name starts with "on").
inline Attr dyn_attr(std::string name, std::optional<std::string> ns = std::nullopt) {
    return Attr{{std::move(name), std::move(ns), {}, std::size_t{0}}};
}

inline TemplateNode text(std::string value) {
    TemplateNode n;
    n.kind = TemplateNode::Kind::Text;
    n.text = std::move(value);
    return n;
}
// A hole for text, nothing, or a list of nodes.
inline TemplateNode slot() {
    TemplateNode n;
    n.kind = TemplateNode::Kind::Dynamic;
    return n;
}
inline TemplateNode el(std::string tag, std::vector<Attr> attrs = {},
                       std::vector<TemplateNode> children = {}) {
    TemplateNode n;
    n.tag = std::move(tag);
    for (auto& a : attrs) {
        n.attrs.push_back(std::move(a.attr));
    }
    n.children = std::move(children);
    return n;
}
inline TemplateNode el(std::string tag, std::vector<TemplateNode> children) {
    return el(std::move(tag), {}, std::move(children));
}

}  // namespace markup

}  // namespace corrin

// The developer forms of node records, printed only inside programmer-error messages.
#include <string>

#include "support/enum_table.hpp"
#include "support/utf8.hpp"
#include "vantor_dom/list_item_layout.hpp"
#include "vantor_dom/node.hpp"

namespace vantor_dom {

namespace {

// Only the quote and the backslash get a backslash in front; other bytes, line breaks and UTF-8
// sequences included, are copied as they are. The text a"b comes out as "a\"b".
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// An absent text prints as a bare None and an empty one as Some(""), so the two stay apart in a
// message.
std::string optional_text(const std::optional<std::string>& text) {
    return text ? "Some(" + debug_quoted(*text) + ")" : std::string("None");
}

std::string optional_id(const std::optional<NodeId>& id) {
    return id ? "Some(" + std::to_string(*id) + ")" : std::string("None");
}

// The separator goes before each id but the first: 3 and 7 give [3, 7], and an empty list gives
// [].
std::string id_list(const std::vector<NodeId>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(ids[i]);
    }
    return out + "]";
}

std::string qual_name(const QualName& name) {
    return "QualName { prefix: " + optional_text(name.prefix) + ", ns: " + debug_quoted(name.ns) +
           ", local: " + debug_quoted(name.local) + " }";
}

// Names, attributes and ids are written out in full, while the bulky members show only their
// presence or, for background images, the number of layers.
std::string element_debug(const ElementData& e) {
    std::string attrs = "[";
    for (std::size_t i = 0; i < e.attrs.inner.size(); ++i) {
        const auto& a = e.attrs.inner[i];
        // The std::string around the literal is needed: the separator before it is a plain
        // pointer, and two of those cannot be added.
        attrs += (i ? ", " : "") + std::string("Attribute { name: ") + qual_name(a.name) +
                 ", value: " + debug_quoted(a.value) + " }";
    }
    attrs += "]";
    std::string out = "ElementData { name: " + qual_name(e.name);
    out += ", id: " + optional_text(e.id);
    out += ", attrs: Attributes { inner: " + attrs + " }";
    out += ", is_focussable: " + std::string(e.is_focussable ? "true" : "false");
    out += ", style_attribute: " + std::string(e.style_attribute ? "Some(..)" : "None");
    out += ", special_data: " + specific_data_debug_name(e.special_data);
    out += ", background_images: [" + std::to_string(e.background_images.size()) + " layers]";
    out += ", inline_layout_data: " + std::string(e.inline_layout_data ? "Some(TextLayout)" : "None");
    out += ", list_item_data: " + (e.list_item_data ? "Some(" + e.list_item_data->fmt_debug() + ")" : "None");
    out += ", template_contents: " + optional_id(e.template_contents) + " }";
    return out;
}

}  // namespace

// A character marker is a code point, encoded to UTF-8 and put in single quotes without escaping;
// a string marker goes through debug_quoted.
std::string ListItemLayout::fmt_debug() const {
    std::string text;
    if (const auto* c = std::get_if<MarkerChar>(&marker)) {
        std::string utf8;
        support::append_utf8(utf8, c->value);
        text = "Char('" + utf8 + "')";
    } else {
        text = "String(" + debug_quoted(std::get<MarkerString>(marker).value) + ")";
    }
    return "ListItemLayout - marker " + text;
}

// Parent and children are printed as ids and not followed, so the text covers this one node
// however large its subtree is. Only elements and texts add their data after the kind name.
std::string Node::fmt_debug() const {
    const Node& n = *this;
    // The names are positional: a new or moved NodeKind needs the same change here.
    static constexpr support::EnumTable<NodeKind::Comment, const char*> kKinds{
        {"Document", "Element", "AnonymousBlock", "Text", "Comment"}};
    std::string node = kKinds[n.kind];
    if (const auto* element = n.element_data()) {
        // Appended, not joined: GCC 12 at -O3 raises a false -Wrestrict on "(" + a temporary.
        node += '(';
        node += element_debug(*element);
        node += ')';
    } else if (const auto* text = n.text_data()) {
        node += "(TextNodeData { content: " + debug_quoted(text->content) + " })";
    }
    std::string style = "None";
    // None means there is no style record, while styled: false means a record without primary
    // styles. The hint and damage bit sets are printed as decimal numbers.
    if (n.style_data) {
        style = "Some(NodeStyleData { styled: " + std::string(n.style_data->primary ? "true" : "false") +
                ", restyle_hint: " + std::to_string(n.style_data->hint) +
                ", damage: " + std::to_string(n.style_data->damage) + " })";
    }
    return "NodeData { parent: " + optional_id(n.parent) + ", id: " + std::to_string(n.id) +
           ", is_inline_root: " + (n.is_inline_root() ? "true" : "false") +
           ", children: " + id_list(n.children) + ", layout_children: " +
           (n.layout_children ? "Some(" + id_list(*n.layout_children) + ")" : "None") + ", node: " + node +
           ", style_data: " + style + " }";
}

}  // namespace vantor_dom

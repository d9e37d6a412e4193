// Inline svg elements: their subtree written back out as XML, read by the SVG reader with fonts
// taken from the document, and the process-wide font database of that reader.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "rich_text/font_collection.hpp"
#include "svg_tree/font_database.hpp"
#include "svg_tree/tree.hpp"

#include "dom_types/node_id.hpp"

namespace vantor_dom {

class BaseDocument;
class Node;

// Appends the node and its descendants as XML: local names only, attribute values and text
// escaped, "currentColor" in attribute values replaced by the element's computed colour,
// childless elements as empty-element tags. Comments and anonymous blocks write nothing.
void write_outer_html(const Node& node, std::string& out);

// The SVG reader's base font database: the system's faces, and the generic families mapped
// (serif to "Times New Roman", sans-serif to "Arial", cursive to "Comic Sans MS", fantasy to
// "Impact", monospace to "Courier New", or, where the system lacks that family, to the family
// the system itself uses for the generic). Made on first use, shared afterwards.
std::shared_ptr<const svg_tree::FontDatabase> svg_font_database();

// Parses SVG text with fonts for its text: the first of `families` that the document's font
// collection has is copied into a font database of its own (once per family name for the
// process) and becomes the default family; without one, the base database and the reader's
// default family serve.
tl::expected<std::shared_ptr<const svg_tree::Tree>, std::string> parse_svg(
    std::string_view text, const rich_text::SharedFontContext& fonts, std::span<const std::string> families);

// The text the SVG reader is given for an inline svg element's markup: the SVG namespace declared
// when the markup declares none, and, when there are user-agent sheets, their text (custom
// properties put in place of their var() uses) as a style element first inside the root.
std::string inline_svg_text(std::string markup, std::string_view user_agent_css);

// The node's computed font families as names for the SVG reader, generic families expanded to the
// families the document's font collection gives them; empty without computed style.
std::vector<std::string> svg_font_families(const BaseDocument& document, const Node& node);

// Box construction's conversion of an inline svg element: its subtree as SVG text, read into a
// tree the element keeps as its image. Markup the reader refuses leaves the element as it was.
void convert_inline_svg(BaseDocument& document, dom_types::NodeId id);

}  // namespace vantor_dom

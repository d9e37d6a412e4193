// A page as headless Chromium laid it out (captured by tools/layout/capture_document.mjs), rebuilt
// as a document and compared with our layout of it: every box within a pixel per edge, and every
// block of inline content with the same lines of text.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "support/utf8.hpp"

#include "layout_support.hpp"

namespace vantor_dom::testing {

struct ExpectedLine {
    std::string text;
    float left = 0;
    float right = 0;
};

struct ExpectedNode {
    NodeId id = 0;
    std::string label;  // tag and id, for messages
    std::string display;
    std::optional<std::array<float, 4>> box;
    std::optional<std::vector<ExpectedLine>> lines;
};

struct ComparisonFigures {
    std::size_t boxes = 0;
    std::size_t boxes_within_1px = 0;
    std::size_t blocks_with_lines = 0;
    std::size_t blocks_with_same_lines = 0;
    std::vector<std::string> failures;
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string attr_of(const rapidjson::Value& node, const char* name) {
    for (const auto& a : node["attrs"].GetArray()) {
        if (std::string(a[0].GetString()) == name) {
            return a[1].GetString();
        }
    }
    return {};
}

inline ExpectedNode expected_node(NodeId id, const rapidjson::Value& json) {
    ExpectedNode e;
    e.id = id;
    std::string element_id = attr_of(json, "id");
    std::string classes = attr_of(json, "class");
    e.label = std::string(json["tag"].GetString()) + (element_id.empty() ? "" : "#" + element_id) +
              (classes.empty() ? "" : "." + classes);
    e.display = json["display"].GetString();
    if (json.HasMember("box")) {
        const auto& b = json["box"].GetArray();
        e.box = std::array<float, 4>{b[0].GetFloat(), b[1].GetFloat(), b[2].GetFloat(), b[3].GetFloat()};
    }
    if (json.HasMember("lines")) {
        e.lines.emplace();
        for (const auto& l : json["lines"].GetArray()) {
            e.lines->push_back({l["text"].GetString(), l["left"].GetFloat(), l["right"].GetFloat()});
        }
    }
    return e;
}

// Builds the captured tree under the Document node and returns what to compare.
inline void build_captured(DocumentMutator& m, const rapidjson::Value& json, NodeId parent,
                           std::vector<ExpectedNode>& expected) {
    NodeId id;
    if (json.HasMember("text")) {
        id = m.create_text_node(json["text"].GetString());
    } else if (json.HasMember("comment")) {
        id = m.create_comment_node();
    } else {
        std::vector<Attribute> attrs;
        for (const auto& a : json["attrs"].GetArray()) {
            attrs.push_back(Attribute{QualName::plain(a[0].GetString()), a[1].GetString()});
        }
        id = m.create_element(QualName::html(json["tag"].GetString()), std::move(attrs));
        expected.push_back(expected_node(id, json));
    }
    NodeId list[] = {id};
    m.append_children(parent, list);
    if (json.HasMember("children")) {
        for (const auto& c : json["children"].GetArray()) {
            build_captured(m, c, id, expected);
        }
    }
}

// Pairs a captured element with an element of a document built another way (the same tree written
// by the component bridge), child by child; false where the two trees differ.
inline bool match_captured(const BaseDocument& doc, const rapidjson::Value& json, NodeId ours,
                           std::vector<ExpectedNode>& expected) {
    const Node& n = doc.node(ours);
    if (!json.HasMember("tag") || !n.is_element_named(json["tag"].GetString())) {
        return false;
    }
    expected.push_back(expected_node(ours, json));
    const auto& kids = json["children"].GetArray();
    if (kids.Size() != n.children.size()) {
        return false;
    }
    for (rapidjson::SizeType i = 0; i < kids.Size(); ++i) {
        const Node& c = doc.node(n.children[i]);
        if (kids[i].HasMember("tag")) {
            if (!match_captured(doc, kids[i], c.id, expected)) {
                return false;
            }
        } else if (kids[i].HasMember("text") != (c.kind == NodeKind::Text)) {
            return false;
        }
    }
    return true;
}

// Raster images stand in with their natural size only: the page's pixels are never decoded. SVG
// images are the markup of their data-svg attribute, read as the page read it.
inline void give_images_their_size(BaseDocument& doc) {
    for (NodeId id = 0; id < doc.nodes().capacity(); ++id) {
        Node* n = doc.nodes().get(id);
        if (!n || !n->is_element_named("img")) {
            continue;
        }
        if (const std::string* svg = n->attr("data-svg")) {
            give_svg_image(doc, *n, *svg);
            continue;
        }
        const std::string* natural = n->attr("data-natural");
        if (!natural) {
            continue;
        }
        auto x = natural->find('x');
        RasterImageData image;
        image.width = static_cast<std::uint32_t>(std::stoul(natural->substr(0, x)));
        image.height = static_cast<std::uint32_t>(std::stoul(natural->substr(x + 1)));
        give_image(*n, image);
    }
}

inline std::string normalize_space(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

// The inline root holding an element's inline content: the element itself, or the one anonymous
// block its text is wrapped in (by a flex or grid container, or beside generated blocks).
inline const Node* inline_root_of(const BaseDocument& doc, const Node& n) {
    if (n.is_inline_root()) {
        return &n;
    }
    const Node* found = nullptr;
    if (n.layout_children) {
        for (NodeId child : *n.layout_children) {
            const Node& c = doc.node(child);
            if (c.kind == NodeKind::AnonymousBlock && c.is_inline_root() && n.before != child &&
                n.after != child) {
                if (found) {
                    return nullptr;  // text in several runs: the page has no single block of lines for it
                }
                found = &c;
            }
        }
    }
    return found;
}

inline std::string pseudo_text(const BaseDocument& doc, std::optional<NodeId> pseudo) {
    if (!pseudo) {
        return {};
    }
    const Node& p = doc.node(*pseudo);
    const auto* style = p.primary_styles();
    bool inline_flow = style && style->box->display.outside == css_engine::DisplayOutside::Inline &&
                       style->box->display.inside == css_engine::DisplayInside::Flow;
    return inline_flow ? normalize_space(p.text_content()) : std::string();
}

struct OurLine {
    std::string text;
    float left = 0;
    float right = 0;
    // Generated content and inside markers stand at the ends of lines in our layout but are no
    // text of the page: those ends are not compared.
    bool check_left = true;
    bool check_right = true;
    bool has_box = false;  // an atomic inline stands on the line, which the page measures
};

inline std::vector<OurLine> our_lines(const BaseDocument& doc, const Node& element, const Node& root) {
    const rich_text::TextLayout& layout = *root.element_data()->inline_layout_data;
    float scale = doc.viewport().scale * doc.viewport().zoom;
    auto [x, y] = root.absolute_position(0, 0);
    (void)y;
    float content_x = x + root.final_layout.border.left + root.final_layout.padding.left;
    std::vector<OurLine> out;
    std::string_view text = layout.text();
    for (const rich_text::Line& line : layout.lines()) {
        OurLine l;
        l.text = normalize_space(text.substr(line.text_start, line.text_end - line.text_start));
        l.has_box = std::any_of(line.items.begin(), line.items.end(), [](const rich_text::LineItem& item) {
            return std::holds_alternative<rich_text::PositionedInlineBox>(item);
        });
        if (l.text.empty() && !l.has_box) {
            continue;  // an empty line (two breaks in a row) has nothing the page could measure
        }
        l.left = content_x + line.metrics.offset / scale;
        l.right = l.left + line.metrics.advance / scale;
        out.push_back(std::move(l));
    }
    // Generated content is no text node in the page: leave it out of the comparison.
    std::string before = pseudo_text(doc, element.before);
    std::string after = pseudo_text(doc, element.after);
    if (const ElementData* e = root.element_data();
        e && e->list_item_data && std::holds_alternative<MarkerInside>(e->list_item_data->position)) {
        std::string marker;
        if (const auto* c = std::get_if<MarkerChar>(&e->list_item_data->marker)) {
            support::append_utf8(marker, c->value);
        } else {
            marker = normalize_space(std::get<MarkerString>(e->list_item_data->marker).value);
        }
        before = marker + before;
        if (!out.empty()) {
            // Browsers pad inside bullets by a margin of their own choosing.
            out.front().check_left = false;
            out.front().check_right = false;
        }
    }
    if (element.before && !out.empty()) {
        out.front().check_left = false;
    }
    if (element.after && !out.empty()) {
        out.back().check_right = false;
    }
    auto trim = [](std::string& s) { s = normalize_space(s); };
    if (!out.empty() && !before.empty() && out.front().text.starts_with(before)) {
        out.front().text.erase(0, before.size());
        trim(out.front().text);
    }
    if (!out.empty() && !after.empty() && out.back().text.ends_with(after)) {
        out.back().text.erase(out.back().text.size() - after.size());
        trim(out.back().text);
    }
    while (!out.empty() && out.back().text.empty() && !out.back().has_box) {
        out.pop_back();
    }
    return out;
}

// text-transform changes our text, not the page's text nodes.
inline bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Boxes of elements that are boxes in both engines: not inline elements (ours are no boxes of their
// own), not table rows or row groups (our cells are the table's own items).
inline bool compares_box(const ExpectedNode& e) {
    static const char* kSkipped[] = {
        "inline",       "table-row",         "table-row-group", "table-header-group", "table-footer-group",
        "table-column", "table-column-group"};
    for (const char* d : kSkipped) {
        if (e.display == d) {
            return false;
        }
    }
    return e.box.has_value();
}

inline ComparisonFigures compare_with_capture(const BaseDocument& doc,
                                              const std::vector<ExpectedNode>& expected) {
    ComparisonFigures f;
    for (const ExpectedNode& e : expected) {
        const Node& n = doc.node(e.id);
        if (compares_box(e)) {
            ++f.boxes;
            auto [x, y] = n.absolute_position(0, 0);
            const auto& b = *e.box;
            float ours[4] = {x, y, x + n.final_layout.size.width, y + n.final_layout.size.height};
            float theirs[4] = {b[0], b[1], b[0] + b[2], b[1] + b[3]};
            bool ok = true;
            for (int i = 0; i < 4; ++i) {
                ok = ok && std::fabs(ours[i] - theirs[i]) <= 1.0f;
            }
            if (ok) {
                ++f.boxes_within_1px;
            } else {
                std::ostringstream s;
                s << e.label << ": box (" << x << ", " << y << ", " << n.final_layout.size.width << ", "
                  << n.final_layout.size.height << ") against (" << b[0] << ", " << b[1] << ", " << b[2]
                  << ", " << b[3] << ")";
                f.failures.push_back(s.str());
            }
        }
        if (e.lines && !e.lines->empty()) {
            ++f.blocks_with_lines;
            const Node* root = inline_root_of(doc, n);
            if (!root || !root->element_data() || !root->element_data()->inline_layout_data) {
                f.failures.push_back(e.label + ": no inline root");
                continue;
            }
            std::vector<OurLine> ours = our_lines(doc, n, *root);
            bool same = ours.size() == e.lines->size();
            for (std::size_t i = 0; same && i < ours.size(); ++i) {
                const ExpectedLine& t = (*e.lines)[i];
                same = same_ignoring_case(ours[i].text, normalize_space(t.text)) &&
                       (!ours[i].check_left || std::fabs(ours[i].left - t.left) <= 1.0f) &&
                       (!ours[i].check_right || std::fabs(ours[i].right - t.right) <= 1.0f);
            }
            if (same) {
                ++f.blocks_with_same_lines;
            } else {
                std::ostringstream s;
                s << e.label << ": lines";
                for (const OurLine& l : ours) {
                    s << "\n  ours   [" << l.left << ", " << l.right << "] " << l.text;
                }
                for (const ExpectedLine& l : *e.lines) {
                    s << "\n  theirs [" << l.left << ", " << l.right << "] " << l.text;
                }
                f.failures.push_back(s.str());
            }
        }
    }
    return f;
}

}  // namespace vantor_dom::testing

// Documents built by hand for painter tests: elements with computed styles and final layouts set
// directly, each listed in its parent's paint order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <fstream>
#include <iterator>

#include "css_engine/computed_style.hpp"
#include "rich_text/font_collection.hpp"
#include "rich_text/layout_context.hpp"
#include "support/path_text.hpp"
#include "vantor_dom/document.hpp"

namespace paint_test {

using vantor_dom::NodeId;
using Style = css_engine::ComputedStyle;

// The free functions make colours and layouts from plain numbers, and TestDocument assembles them
// into a BaseDocument, writing the links, flags, styles and layouts directly into its nodes. The
// constructor creates html and body; a test then calls add with the id of an existing parent, so
// parents come before children, and the order of the calls becomes the paint order. The returned
// id can go to set_style to replace the style or to set_text to give the element text. All of them
// work on the one document held by `owned`.
inline css_engine::Color rgb(int r, int g, int b, float a = 1.0f) {
    // Channels are given as 0 to 255 and scaled to 0 to 1, while alpha is already a fraction:
    // rgb(255, 0, 51) becomes 1, 0, 0.2 with alpha 1.
    return css_engine::Color::rgb(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                                  static_cast<float>(b) / 255.0f, a);
}

inline vantor_dom::NodeLayout box(float x, float y, float w, float h) {
    vantor_dom::NodeLayout layout;
    layout.location = {x, y};
    layout.size = {w, h};
    // Content as large as the box means nothing overflows unless a test enlarges this afterwards.
    layout.content_size = {w, h};
    return layout;
}

// Takes and returns the layout by value, so calls nest: with_padding(with_border(box(0, 0, 100,
// 50), 2), 5) has a border of 2 and padding of 5 on all sides, and its size is still 100 by 50.
inline vantor_dom::NodeLayout with_border(vantor_dom::NodeLayout layout, float width) {
    layout.border = {width, width, width, width};
    return layout;
}

inline vantor_dom::NodeLayout with_padding(vantor_dom::NodeLayout layout, float width) {
    layout.padding = {width, width, width, width};
    return layout;
}

class TestDocument {
  public:
    // Must be declared before `doc`, which binds to the object it points to, since members are
    // initialised in declaration order.
    std::unique_ptr<vantor_dom::BaseDocument> owned =
        std::make_unique<vantor_dom::BaseDocument>(offline_config());
    vantor_dom::BaseDocument& doc = *owned;
    NodeId html = 0;
    NodeId body = 0;

    // An html element with one body child, both 800 by 600 and unstyled (transparent).
    TestDocument() {
        // Comes first because body is attached to the id this returns.
        html = add_root("html");
        body = add(html, "body", box(0, 0, 800, 600), [](Style&) {});
    }

    // A styled element under `parent`, laid out as given and painted after its earlier siblings.
    NodeId add(NodeId parent, const std::string& name, const vantor_dom::NodeLayout& layout,
               const std::function<void(Style&)>& style) {
        const NodeId id = doc.create_element_node(vantor_dom::QualName::html(name), {});
        // Taken after the node is created, so the creation cannot invalidate the reference.
        vantor_dom::Node& node = doc.node(id);
        node.parent = parent;
        // Has to be set before set_style runs, which follows this link upwards to flag the
        // ancestors of a transformed element.
        node.layout_parent = parent;
        node.flags |= vantor_dom::kFlagInDocument;
        node.final_layout = layout;
        set_style(id, style);
        vantor_dom::Node& p = doc.node(parent);
        p.children.push_back(id);
        // The paint list is optional and absent until the first child arrives, so it is created
        // before being appended to. Its order then matches `children`.
        if (!p.paint_children) {
            p.paint_children.emplace();
        }
        p.paint_children->push_back(id);
        return id;
    }

    void set_style(NodeId id, const std::function<void(Style&)>& edit) {
        // Starts from a default style, so a second call replaces the earlier one and does not add
        // to it.
        auto style = std::make_shared<Style>();
        edit(*style);
        vantor_dom::Node& node = doc.node(id);
        // The style flush would tell its ancestors that a transform lies below them.
        if (!style->effects->transform.empty()) {
            // Starts at the parent, not at the element itself: a transform on a child of body
            // flags body, then html. The flags are not cleared if a later call removes the
            // transform.
            for (std::optional<NodeId> up = node.layout_parent; up; up = doc.node(*up).layout_parent) {
                doc.node(*up).flags |= vantor_dom::kFlagTransformBelow;
            }
        }
        // Discards whatever style data the node had before the new primary style is put in.
        node.style_data.emplace();
        node.style_data->primary = std::move(style);
    }

    vantor_dom::Node& node(NodeId id) { return doc.node(id); }

    // Makes the element an inline root holding `text` laid out at `scale` in the Outfit face, each
    // run coloured by the element's own style.
    rich_text::TextLayout& set_text(NodeId id, std::string_view text, double scale,
                                    const std::function<void(rich_text::TextStyle&)>& edit = {},
                                    std::optional<float> max_advance = std::nullopt) {
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        // The text brush carries the node's id instead of a colour, which is how a run is tied to
        // its element's style. `edit` runs after these defaults and can override them.
        style.brush = id;
        if (edit) {
            edit(style);
        }
        // Held in a local until the function returns, so the font context stays locked while the
        // builder uses it.
        auto fonts = doc.font_context().lock();
        rich_text::TreeBuilder builder =
            doc.layout_context().tree_builder(*fonts, static_cast<float>(scale), style);
        builder.push_text(text);
        auto layout = std::make_unique<rich_text::TextLayout>(builder.build());
        // Lines are broken before they are aligned, as alignment places finished lines.
        layout->break_all_lines(max_advance);
        layout->align(std::nullopt, rich_text::Alignment::Start);
        vantor_dom::Node& node = doc.node(id);
        node.flags |= vantor_dom::kFlagInlineRoot;
        // The element takes ownership. The returned reference is good until another set_text on
        // the same element replaces the layout.
        node.expect_element_data().inline_layout_data = std::move(layout);
        return *node.expect_element_data().inline_layout_data;
    }

    // Without the system's fonts; the Outfit faces registered from memory.
    static vantor_dom::DocumentConfig offline_config() {
        // Leaving out the system's fonts keeps text measurements from depending on what the
        // machine has installed.
        rich_text::FontCollection fonts({.system_fonts = false});
        for (const char* face :
             {"/400Regular/Outfit_400Regular.ttf", "/600SemiBold/Outfit_600SemiBold.ttf"}) {
            // Binary mode keeps Windows from translating line-ending bytes inside the font data.
            std::ifstream in(support::utf8_path(std::string(KORVANE_OUTFIT_DIR) + face), std::ios::binary);
            fonts.register_fonts(
                support::SharedBytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})));
        }
        vantor_dom::DocumentConfig config;
        // The collection is moved away here, so both faces have to be registered before this
        // point.
        config.font_context = rich_text::SharedFontContext(rich_text::FontContext(std::move(fonts)));
        return config;
    }

  private:
    NodeId add_root(const std::string& name) {
        const NodeId id = doc.create_element_node(vantor_dom::QualName::html(name), {});
        vantor_dom::Node& node = doc.node(id);
        // The root hangs from node 0. Unlike add, this leaves layout_parent and node 0's paint
        // list untouched and only appends to its `children`.
        node.parent = 0;
        node.flags |= vantor_dom::kFlagInDocument;
        node.final_layout = box(0, 0, 800, 600);
        set_style(id, [](Style&) {});
        doc.node(0).children.push_back(id);
        return id;
    }
};

}  // namespace paint_test

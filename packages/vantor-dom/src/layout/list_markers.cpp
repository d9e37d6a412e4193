/*
 * Chooses a list item's marker from its computed style and stores it on the element. The walk in
 * `update_list_markers` asks `build_list_marker` about one node at a time; that picks a character
 * or string for the style and index, and lays it out as text of its own only when it stands
 * outside the item. The walk then saves the result and advances the caller's counter, so numbering
 * runs on through nested items and into a later call given the same counter.
 */
#include "list_markers.hpp"

#include <algorithm>
#include <string>

#include "support/utf8.hpp"
#include "vantor_dom/layout/text_style.hpp"

namespace vantor_dom::layout {

namespace css = css_engine;

namespace {

// Bijective base 26: 0 is a, 25 is z, 26 is aa.
std::string alphabetic(std::uint64_t index, char first) {
    // Taking 1 off before each digit is what leaves no zero digit. Index 27 starts as 28: 27 % 26
    // gives b, 27 / 26 leaves 1, and that gives a. Digits come out last first, so the reversal
    // makes ab.
    std::string out;
    std::uint64_t n = index + 1;
    while (n > 0) {
        --n;
        out.push_back(static_cast<char>(first + n % 26));
        n /= 26;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<ListMarker> choose_marker(const css::ListStyleType& type, std::uint64_t index) {
    switch (type.kind) {
        case css::ListStyleType::Kind::None:
            return std::nullopt;
        case css::ListStyleType::Kind::String:
            return MarkerString{type.value};
        case css::ListStyleType::Kind::Symbols:
            return MarkerChar{U'\u2022'};
        case css::ListStyleType::Kind::Named:
            break;
    }
    const std::string& name = type.value;
    if (name == "disc") {
        return MarkerChar{U'\u2022'};
    }
    if (name == "circle") {
        return MarkerChar{U'\u25E6'};
    }
    if (name == "square") {
        return MarkerChar{U'\u25AA'};
    }
    if (name == "decimal") {
        return MarkerString{std::to_string(index + 1) + ". "};
    }
    if (name == "lower-alpha" || name == "lower-latin") {
        return MarkerString{alphabetic(index, 'a') + ". "};
    }
    if (name == "upper-alpha" || name == "upper-latin") {
        return MarkerString{alphabetic(index, 'A') + ". "};
    }
    if (name == "disclosure-open") {
        return MarkerChar{U'\u25BE'};
    }
    if (name == "disclosure-closed") {
        return MarkerChar{U'\u25B8'};
    }
    // A name not handled above still gets a marker, so its item still advances the counter.
    return MarkerChar{U'\u25A1'};
}

bool is_bullet_name(const css::ListStyleType& type) {
    if (type.kind != css::ListStyleType::Kind::Named) {
        return false;
    }
    const std::string& n = type.value;
    return n == "disc" || n == "circle" || n == "square" || n == "disclosure-open" ||
           n == "disclosure-closed";
}

std::string marker_text(const ListMarker& marker) {
    if (const auto* c = std::get_if<MarkerChar>(&marker)) {
        std::string out;
        support::append_utf8(out, c->value);
        return out;
    }
    return std::get<MarkerString>(marker).value;
}

}  // namespace

std::optional<ListItemLayout> build_list_marker(BaseDocument& doc, NodeId id, std::uint64_t index) {
    const Node& n = doc.node(id);
    const css::ComputedStyle* style = n.primary_styles();
    if (!style || !style->box->display.list_item) {
        return std::nullopt;
    }
    // A ul or ol gets no marker even when displayed as a list item, so the walk neither counts it
    // nor goes into it.
    if (const ElementData* element = n.element_data()) {
        if (element->name.local == "ul" || element->name.local == "ol") {
            return std::nullopt;
        }
    }
    const css::ListStyleType& type = style->ui->list_style_type;
    std::optional<ListMarker> marker = choose_marker(type, index);
    if (!marker) {
        return std::nullopt;
    }
    if (style->ui->list_style_position == css::ListStylePosition::Inside) {
        return ListItemLayout(std::move(*marker), MarkerInside{});
    }
    rich_text::TextStyle text_style = text_style_from_computed(*style, id);
    if (is_bullet_name(type)) {
        text_style.font_family = {std::string("Bullet"), rich_text::GenericFamily::Monospace,
                                  rich_text::GenericFamily::SansSerif};
    }
    float scale = doc.viewport().scale * doc.viewport().zoom;
    auto fonts = doc.font_context().lock();
    // Laid out while `fonts` holds the lock, and before the marker is moved into the result below.
    auto layout = std::make_unique<rich_text::TextLayout>(
        rich_text::layout_plain_text(*fonts, doc.layout_context(), marker_text(*marker), text_style, scale));
    return ListItemLayout(std::move(*marker), MarkerOutside{std::move(layout)});
}

// Nested items are numbered before the next sibling: from a counter of 0, item A, item A1 inside
// it and then item B get 0, 1 and 2. `reversed` turns the children round at every level, so the
// last one is numbered first.
void update_list_markers(BaseDocument& doc, std::uint64_t& counter, bool reversed, NodeId container) {
    struct Frame {
        std::vector<NodeId> children;
        std::size_t next = 0;
    };
    auto frame_of = [&](NodeId id) {
        Frame f{doc.node(id).children, 0};
        if (reversed && f.children.size() >= 2) {
            std::reverse(f.children.begin(), f.children.end());
        }
        return f;
    };
    std::vector<Frame> stack;
    stack.push_back(frame_of(container));
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.children.size()) {
            stack.pop_back();
            continue;
        }
        // Advanced before a nested frame is pushed, since the push may reallocate the stack and
        // leave `top` dangling.
        NodeId child = top.children[top.next++];
        std::optional<ListItemLayout> marker = build_list_marker(doc, child, counter);
        Node& c = doc.node(child);
        if (!marker) {
            // Drops the marker left from an earlier pass, when the node was still an item with
            // one.
            if (ElementData* element = c.element_data()) {
                element->list_item_data.reset();
            }
            continue;
        }
        c.expect_element_data().list_item_data = std::move(*marker);
        ++counter;
        stack.push_back(frame_of(child));
    }
}

}  // namespace vantor_dom::layout

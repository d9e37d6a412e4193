// Documents for the layout tests: built through the mutator from a compact tree, with the fonts the
// fixtures use registered in memory, and resolved at a viewport.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "support/path_text.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/document_fonts.hpp"
#include "vantor_dom/inline_svg.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom::testing {

inline support::SharedBytes read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return support::SharedBytes(std::move(bytes));
}

inline std::filesystem::path outfit_dir() {
    return support::utf8_path(KORVANE_OUTFIT_DIR);
}

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The fonts every fixture page loads through @font-face: both Outfit faces and DejaVu Sans, and
// nothing from the system.
inline rich_text::SharedFontContext fixture_fonts() {
    rich_text::SharedFontContext fonts = make_document_font_context({.system_fonts = false});
    auto guard = fonts.lock();
    for (const char* face : {"400Regular/Outfit_400Regular.ttf", "600SemiBold/Outfit_600SemiBold.ttf"}) {
        guard->collection.register_fonts(read_bytes(outfit_dir() / face));
    }
    guard->collection.register_fonts(read_bytes(kDejaVuSans));
    guard->collection.register_fonts(read_bytes(kDejaVuSansBold));
    return fonts;
}

inline bool fixture_fonts_present() {
    return std::filesystem::exists(outfit_dir() / "400Regular/Outfit_400Regular.ttf") &&
           std::filesystem::exists(kDejaVuSans);
}

// Gives an element its image, as a finished load would, to be laid out again.
inline void give_image(Node& node, ImageData image) {
    node.expect_element_data().special_data =
        ImageSpecificData{std::make_unique<ImageData>(std::move(image))};
    node.mark_full_damage();
}

// Gives an element the SVG image that `markup` reads as; a failure where it does not read.
inline void give_svg_image(const BaseDocument& doc, Node& node, std::string_view markup) {
    auto tree = parse_svg(markup, doc.font_context(), {});
    if (!tree) {
        ADD_FAILURE() << "the SVG markup does not read: " << tree.error();
        return;
    }
    give_image(node, std::shared_ptr<const SvgTree>(*tree));
}

// One node of a compact tree: an element with attributes and children, or a text.
struct T {
    std::string name;  // empty for text
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<T> children;
    std::string text;

    static T text_node(std::string t) { return T{{}, {}, {}, std::move(t)}; }
};

inline T el(std::string name, std::vector<std::pair<std::string, std::string>> attrs = {},
            std::vector<T> children = {}) {
    return T{std::move(name), std::move(attrs), std::move(children), {}};
}
inline T tx(std::string text) {
    return T::text_node(std::move(text));
}

inline NodeId build(DocumentMutator& m, const T& t) {
    if (t.name.empty()) {
        return m.create_text_node(t.text);
    }
    std::vector<Attribute> attrs;
    for (const auto& [k, v] : t.attrs) {
        attrs.push_back(Attribute{QualName::plain(k), v});
    }
    NodeId id = m.create_element(QualName::html(t.name), std::move(attrs));
    std::vector<NodeId> kids;
    for (const T& c : t.children) {
        kids.push_back(build(m, c));
    }
    if (!kids.empty()) {
        m.append_children(id, kids);
    }
    return id;
}

struct LayoutDoc {
    BaseDocument doc;
    NodeId html = 0;
    NodeId body = 0;

    // <html><head><style>css</style></head><body>children</body></html> at `width` x `height`.
    // `fonts` defaults to the fixture fonts.
    LayoutDoc(const std::string& css, std::vector<T> body_children, std::uint32_t width = 800,
              std::uint32_t height = 600, float scale = 1,
              std::optional<rich_text::SharedFontContext> fonts = std::nullopt)
        : doc([&] {
              DocumentConfig config;
              config.font_context = fonts ? *fonts : fixture_fonts();
              config.viewport = dom_types::Viewport{width, height, scale, 1.0f, {}};
              return config;
          }()) {
        auto m = doc.mutate();
        T tree = el("html", {},
                    {el("head", {}, {el("style", {}, {tx(css)})}), el("body", {}, std::move(body_children))});
        html = build(m, tree);
        NodeId top[] = {html};
        m.append_children(0, top);
        body = doc.node(html).children.at(1);
    }

    // The first element in tree order whose "id" attribute is `id`.
    NodeId find(std::string_view id) const {
        std::optional<NodeId> found;
        doc.walk_tree_order(0, [&](const Node& n) {
            const std::string* v = n.attr("id");
            if (v && *v == id) {
                found = n.id;
                return false;
            }
            return true;
        });
        if (!found) {
            ADD_FAILURE() << "no element #" << id;
            return 0;
        }
        return *found;
    }

    // Border box in document coordinates.
    std::array<float, 4> box(NodeId id) const {
        const Node& n = doc.node(id);
        auto [x, y] = n.absolute_position(0, 0);
        return {x, y, n.final_layout.size.width, n.final_layout.size.height};
    }
    std::array<float, 4> box(std::string_view id) const { return box(find(id)); }

    void resolve() { doc.resolve(0); }
};

}  // namespace vantor_dom::testing

// Feeds arbitrary bytes to the sheet parser, the style-attribute parser and the cascade over a
// small tree, then serialises what came out. Any crash, sanitizer report or hang is a bug.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "css_engine/restyle.hpp"
#include "css_engine/serialize.hpp"
#include "css_engine/stylist.hpp"
#include "test_tree.hpp"

using namespace css_engine;

// One input text goes whole to each parser, then acts as the stylesheet for a small fixed tree.
// That tree is restyled at rising times, with a state change, class changes and an inserted child
// between the early passes, so later passes start from styles already computed. Results are only
// serialised, never compared with expected values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The view borrows the bytes, which may hold zeros and have no terminator, so parsers must
    // stop at its size.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    serialize(parse_component_values(text));
    parse_selector_list(text);
    parse_media_query_list(text);
    DeclarationBlock attr = parse_style_attribute(text);

    Stylist stylist(Device{"screen", 620, 330, 1, ColorScheme::Light, nullptr});
    stylist.append_sheet(parse_stylesheet(text));
    testing::TestTree tree;
    ElementId root = tree.add(0, "html", {{"class", "a b"}, {"id", "x"}});
    // At most 256 bytes become the attribute; a shorter or empty text is taken whole.
    ElementId body = tree.add(root, "body", {{"style", std::string(text.substr(0, 256))}});
    ElementId p = tree.add(body, "p", {{"lang", "en"}});
    tree.add(body, "button", {{"disabled", ""}});
    tree.node(p).style = std::make_shared<DeclarationBlock>(attr);
    // One set serves every pass, so an animation begun in one can continue in the next.
    AnimationSet animations;
    restyle(stylist, tree, &animations, 0);
    tree.change_state(p, element_state::kHover, 0);
    tree.change_attr(root, "class", "b c");
    restyle(stylist, tree, &animations, 0.25);
    // A child inserted the way the document does it, for :has() and structural rules.
    ElementId added = tree.add(p, "span", {{"class", "a"}});
    tree.style_data(p).hint |= restyle_hint::kSubtree;
    tree.mark_dirty_descendants(body);
    invalidate_child_list_change(stylist, tree, p);
    tree.change_attr(added, "class", "b");
    restyle(stylist, tree, &animations, 0.3);
    for (double time : {0.5, 1.5, 100.0}) {
        // The clock moves first, then animating elements are marked for the restyle that follows;
        // cleanup waits until that pass is over.
        animations.tick(time);
        mark_animating_elements(animations, tree);
        restyle(stylist, tree, &animations, time);
        animations.cleanup();
    }
    // Taken after the last restyle, since another pass could replace the style this refers to.
    const ComputedStyle& s = *tree.style_data(p).primary;
    serialize_display(s.box->display);
    serialize_color(s.text->color.rgba);
    serialize_color(s.background->color.resolved(s.text->color));
    (void)s.border->top.color.resolve(s.current_color());
    transform_to_matrix(s.effects->transform, 100, 100);
    for (const char* property :
         {"color", "background-color", "border-top-color", "transform", "grid-template-rows",
          "grid-template-columns", "grid-template-areas", "width", "font-variation-settings"}) {
        serialize_computed_value(s, property);
    }
    if (auto c = parse_color(text))
        serialize_color(*c);
    for (const auto& face : stylist.font_faces()) {
        (void)face->family.size();
    }
    return 0;
}

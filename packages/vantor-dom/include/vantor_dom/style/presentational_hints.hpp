// Legacy HTML attributes that still style an element ("align", "width", "height", "bgcolor",
// "hidden"), turned into declarations that cascade below every author rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "css_engine/element.hpp"

namespace vantor_dom {

class Node;

// Whether a change of this attribute can change an element's hints.
bool is_presentational_hint_attribute(std::string_view local);

// An opaque sRGB colour of a "bgcolor" attribute.
struct LegacyColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const LegacyColor&, const LegacyColor&) = default;
};

// "#rgb" or "#rrggbb" only; nothing for any other text.
std::optional<LegacyColor> parse_legacy_hex_color(std::string_view text);

// Appends one single-declaration block per hint, in attribute order. Nodes that are not elements
// have none.
void synthesize_presentational_hints(const Node& node, std::vector<css_engine::DeclarationBlockRef>& out);

}  // namespace vantor_dom

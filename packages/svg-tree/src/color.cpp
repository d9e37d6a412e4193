// Colours are CSS colours: the style engine's parser reads them, so every form a document or a
// computed style can write (names, hex, rgb(), hsl(), lab() and the rest) is understood.
#include "color.hpp"

#include <algorithm>
#include <cmath>

#include "css_engine/color.hpp"

namespace svg_tree::detail {

std::optional<ParsedColor> parse_color(std::string_view text) {
    const std::optional<css_engine::Color> parsed = css_engine::parse_color(text);
    if (!parsed || parsed->depends_on_current_color()) {
        return std::nullopt;
    }
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L));
    };
    const css_engine::Rgba c = parsed->rgba;
    return ParsedColor{{byte(c.r), byte(c.g), byte(c.b)}, std::clamp(c.a, 0.0f, 1.0f)};
}

}  // namespace svg_tree::detail

// CSS colours as SVG documents write them: names, #rgb forms, rgb(), rgba(), hsl(), hsla().
#pragma once

#include <optional>
#include <string_view>

#include "svg_tree/tree.hpp"

namespace svg_tree::detail {

struct ParsedColor {
    Color rgb;
    float alpha = 1;  // folded into the fill, stroke or stop opacity by the caller
};

std::optional<ParsedColor> parse_color(std::string_view text);

}  // namespace svg_tree::detail

// Reading SVG text into a render tree. The XML reader never expands entities beyond the five
// predefined ones and character references; element nesting and `use` references are bounded.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "svg_tree/font_database.hpp"
#include "svg_tree/tree.hpp"

namespace svg_tree {

struct Options {
    std::shared_ptr<const FontDatabase> fonts;  // none: text is left out
    std::string default_font_family = "Times New Roman";
    float default_font_size = 12;
    // Size of the document when its root names no width or height and no viewBox.
    float default_width = 100, default_height = 100;
    // Nesting beyond this depth is not rendered.
    int max_depth = 256;
    // No tree grows beyond this many nodes, however `use` multiplies its content.
    std::size_t max_nodes = 200000;
};

tl::expected<std::shared_ptr<const Tree>, std::string> parse(std::string_view text, const Options& options);
tl::expected<std::shared_ptr<const Tree>, std::string> parse(std::span<const std::uint8_t> bytes,
                                                             const Options& options);

}  // namespace svg_tree

// Path data ("d") and the basic shapes, turned into move, line, quadratic, cubic and close
// segments in absolute coordinates. Elliptical arcs become cubic curves.
#pragma once

#include <string_view>

#include "svg_tree/tree.hpp"

namespace svg_tree::detail {

// Reads as much of the data as is valid: an error stops the path where it occurs, and what was
// read before stays (as SVG's error handling asks).
PathData parse_path_data(std::string_view text);

// Appends the arc from (x0, y0) to (x, y) with the endpoint parameters of the path syntax.
void append_arc(PathData& path, float x0, float y0, float rx, float ry, float x_rotation_degrees,
                bool large_arc, bool sweep, float x, float y);

PathData rect_path(float x, float y, float w, float h, float rx, float ry);
PathData ellipse_path(float cx, float cy, float rx, float ry);

// Numbers as SVG writes them: sign, digits, fraction, exponent; no units.
bool parse_number(std::string_view& text, float& out);
void skip_separators(std::string_view& text);

}  // namespace svg_tree::detail

// Reads the CSS text of a fixture node's style into a layout style, for the fixture runner and tools.
// Only the properties and value forms the fixtures use; anything else is an error.
#pragma once

#include <map>
#include <string>

#include "box_layout/style.hpp"

namespace box_layout::testing {

// Throws std::runtime_error naming the property for a value it cannot read.
LayoutStyle style_from_css(const std::map<std::string, std::string>& properties);

}  // namespace box_layout::testing

// Computed values as CSS text, in the forms a style query reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "css_engine/computed_style.hpp"

namespace css_engine {

// The computed value of a property by name, or nullopt when the property is not one this
// serialiser knows. Lengths are in px; numeric line heights are reported as px.
std::optional<std::string> serialize_computed_value(const ComputedStyle& style, std::string_view property);

std::string serialize_length_percentage(const LengthPct& v);
std::string serialize_number(double v);

}  // namespace css_engine

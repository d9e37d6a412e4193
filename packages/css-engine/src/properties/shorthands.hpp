// Shorthand properties and their expansion into longhand values.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "css_engine/declaration.hpp"

namespace css_engine::props {

// One longhand set by a shorthand: its tokens, or its initial value when omitted.
struct ShorthandPart {
    PropertyId id;
    ComponentValues value;
    bool initial = false;
};

struct Shorthand {
    std::string_view name;
    std::vector<PropertyId> longhands;
    bool (*expand)(const ComponentValues& value, std::vector<ShorthandPart>& out);
};

const Shorthand* find_shorthand(std::string_view name);

}  // namespace css_engine::props

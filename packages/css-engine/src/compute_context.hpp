// What computing one element's values needs besides the declarations.
#pragma once

#include <string>

#include "css_engine/computed_style.hpp"
#include "css_engine/values.hpp"

namespace css_engine {

struct ComputeContext {
    const ComputedStyle& parent;
    ComputedStyle& style;
    LengthContext lengths;
    const std::string* base_url = nullptr;
    float default_font_size = 16;
    float default_monospace_font_size = 13;
    // True while only checking a value's grammar.
    bool validating = false;
};

}  // namespace css_engine

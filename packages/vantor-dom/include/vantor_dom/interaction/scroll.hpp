// The scroll range of a box, shared by the document's own scrolling and by the component
// bridge's element handles.
#pragma once

#include <cstdint>

#include "vantor_dom/node.hpp"

namespace vantor_dom {

struct ScrollRange {
    float x = 0;  // the largest horizontal offset
    float y = 0;
    friend bool operator==(const ScrollRange&, const ScrollRange&) = default;
};

// Per axis: content size plus the scrollbar's room less the box size plus the end border; never
// negative, and 0 where it is not a number.
ScrollRange max_scroll_offset(const Node& node);

// A float as a DOM integer: truncated towards zero, saturated at the ends, NaN as 0.
std::int32_t saturating_i32(float value);

}  // namespace vantor_dom

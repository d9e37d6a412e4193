// The used size of a replaced element (an image, a canvas, an inline drawing): its content has a
// natural size and ratio of its own, which the style, the element's size attributes and the space
// available constrain.
#pragma once

#include <optional>

#include "box_layout/request.hpp"
#include "box_layout/style.hpp"
#include "box_layout/tree.hpp"

namespace box_layout {

struct ReplacedElement {
    std::optional<float> attribute_width;   // the element's width attribute as a number, in CSS px
    std::optional<float> attribute_height;  // the element's height attribute
    Size<float> natural_size;               // 0 by 0 when the content has none
};

// The border-box size. `tree` only resolves calc() expressions of the style.
Size<float> compute_replaced_size(LayoutTree& tree, const OptionalSize& known_dimensions,
                                  const OptionalSize& parent_size,
                                  const Size<AvailableSpace>& available_space, const ReplacedElement& element,
                                  const LayoutStyle& style);

}  // namespace box_layout

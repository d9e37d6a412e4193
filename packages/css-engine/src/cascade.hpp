// The cascade and value computation for one element from its matched blocks.
#pragma once

#include <vector>

#include "css_engine/stylist.hpp"

namespace css_engine {

// With a `base`, the properties no block sets keep the base's values instead of inheriting or
// taking their initial values (keyframes apply over the element's own style this way).
ComputedStyleRef cascade_and_compute(const std::vector<MatchedBlock>& matched, const StyleInputs& inputs,
                                     const Device& device, bool is_root, const ComputedStyle* base = nullptr);

}  // namespace css_engine

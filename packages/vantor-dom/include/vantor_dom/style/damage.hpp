// What a style change costs the later phases: box reconstruction (every damage bit) or relayout
// only, decided from the old and new computed values of one element.
#pragma once

#include <cstdint>

#include "css_engine/computed_style.hpp"
#include "vantor_dom/node.hpp"

namespace vantor_dom {

// damage::kAll when the change can alter which boxes the element makes or how its text is
// shaped, else the relayout-only 0x0f. `pseudo` is set for ::before and ::after styles, whose
// `content` decides their boxes.
std::uint16_t compute_layout_damage(const css_engine::ComputedStyle& old_style,
                                    const css_engine::ComputedStyle& new_style, bool pseudo);

// The inner display kind last recorded for layout, in the engine's numbering.
css_engine::DisplayInside recorded_inner_display(const Node& node);

}  // namespace vantor_dom

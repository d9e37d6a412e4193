// Computed style to layout style: what the box layout engine reads of one element, made from the
// style engine's computed values. A pure conversion; it knows no document.
#pragma once

#include <vector>

#include "box_layout/style.hpp"
#include "css_engine/computed_style.hpp"

namespace stylemap {

// The layout style of an element. calc() values are carried as references into `style` and are
// resolved by the layout tree (resolve_calc_value), so the result must not outlive `style`.
box_layout::LayoutStyle layout_style_from_computed(const css_engine::ComputedStyle& style);

// A computed length-percentage as the engine's: lengths and percentages by value, anything else
// as a reference to `value`.
box_layout::LengthPercentage convert_length_percentage(const css_engine::LengthPct& value);

// The track entries of one grid-template-rows or grid-template-columns value: the template
// components in order, and the line names, one list per line between components.
struct TrackList {
    std::vector<box_layout::GridTemplateComponent> components;
    std::vector<box_layout::LineNames> line_names;
};
TrackList convert_track_list(const css_engine::GridTrackList& list);
box_layout::TrackSizing convert_track_sizing(const css_engine::TrackSize& size);

// Resolves a calc reference made by this conversion against a percentage basis, within the
// value's allowed range; a result that is not a number is 0.
float resolve_calc(box_layout::CalcRef calc, float basis);

}  // namespace stylemap

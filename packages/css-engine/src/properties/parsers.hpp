// Value grammars shared by the longhands. Each parser reads from a ValueReader and returns
// the computed value, or nullopt when the input does not match.
#pragma once

#include <optional>
#include <vector>

#include "compute_context.hpp"
#include "css_engine/computed_values.hpp"
#include "value_reader.hpp"

namespace css_engine::props {

std::optional<LengthPct> lp(ValueReader& r, ComputeContext& c, bool non_negative = false);
std::optional<LengthPct> length_only(ValueReader& r, ComputeContext& c, bool non_negative = false);
std::optional<float> number(ValueReader& r, bool non_negative = false);
std::optional<Size> size(ValueReader& r, ComputeContext& c, bool allow_none, bool allow_auto);
std::optional<LengthPctAuto> lp_auto(ValueReader& r, ComputeContext& c);
std::optional<LengthPctNormal> lp_normal(ValueReader& r, ComputeContext& c, bool non_negative);
std::optional<Color> color(ValueReader& r);
std::optional<float> line_width(ValueReader& r, ComputeContext& c);
std::optional<BorderStyle> border_style(ValueReader& r);
std::optional<CornerRadius> corner_radius(ValueReader& r, ComputeContext& c);
std::optional<Display> display(ValueReader& r);
std::optional<Alignment> alignment(ValueReader& r, bool content, bool allow_auto, bool allow_left_right,
                                   bool allow_legacy);
std::optional<Image> image(ValueReader& r, ComputeContext& c);
std::optional<std::vector<Image>> image_list(ValueReader& r, ComputeContext& c);
// One <position>: 1, 2 or 4 values (the 3-value form belongs to background-position only), or
// at most `max_items` of them; x first.
std::optional<std::pair<LengthPct, LengthPct>> position(ValueReader& r, ComputeContext& c,
                                                        std::size_t max_items = 4);
std::optional<std::vector<BoxShadow>> box_shadows(ValueReader& r, ComputeContext& c);
std::optional<std::vector<TransformFunction>> transform_list(ValueReader& r, ComputeContext& c);
std::optional<std::string> url(ValueReader& r);

}  // namespace css_engine::props

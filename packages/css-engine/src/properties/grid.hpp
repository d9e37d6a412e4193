// Grid value grammars.
#pragma once

#include <optional>
#include <vector>

#include "compute_context.hpp"
#include "css_engine/computed_values.hpp"
#include "value_reader.hpp"

namespace css_engine::props {

// These parsers return an empty optional when the value does not match; in longhands.cpp store
// then leaves the style field unwritten and the longhand fails.
std::optional<GridTrackList> track_list(ValueReader& r, ComputeContext& c);
std::optional<std::vector<TrackSize>> track_size_list(ValueReader& r, ComputeContext& c);
std::optional<GridTemplateAreas> template_areas(ValueReader& r);
std::optional<GridLine> grid_line(ValueReader& r);

}  // namespace css_engine::props

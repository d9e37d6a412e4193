// The grid's lines and where items land on them: expanding templates (repeat(), line names,
// template areas) and placing items by their line numbers, names, spans and auto-placement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "box_layout/style.hpp"

namespace box_layout::detail {

// Grids larger than this on one axis are cut to it (hostile input stays bounded).
inline constexpr std::int32_t max_grid_tracks = 1000;

struct GridAxisShape {
    std::vector<TrackSizing> tracks;  // explicit tracks
    std::vector<LineNames> names;     // explicit lines (tracks + 1), with the areas' implicit names
    std::vector<bool> from_auto_fit;  // explicit track from an auto-fit repetition
    std::int32_t negative_implicit = 0;
    std::int32_t positive_implicit = 0;

    std::int32_t explicit_count() const { return static_cast<std::int32_t>(tracks.size()); }
    bool auto_fit_empty(std::int32_t explicit_index) const {
        return from_auto_fit[static_cast<std::size_t>(explicit_index)];
    }
};

struct GridShape {
    GridAxisShape rows;
    GridAxisShape columns;
};

// Track indexes (end exclusive) into the full track list: implicit tracks before the explicit grid first.
struct GridArea {
    Line<std::int32_t> rows;
    Line<std::int32_t> columns;
};

struct PlacementInput {
    Line<GridPlacement> row;
    Line<GridPlacement> column;
};

using ResolveLength = std::function<float(const LengthPercentage&, float basis)>;

// The explicit tracks and lines of one axis; `fill_space` is the space auto-fill and auto-fit
// repetitions fill (absent: one repetition).
GridAxisShape expand_template(const std::vector<GridTemplateComponent>& components,
                              const std::vector<LineNames>& line_names, std::optional<float> fill_space,
                              float gap, const ResolveLength& resolve);

// Adds the template areas to both axes, places every item and sizes the implicit grid.
std::vector<GridArea> place_items(const LayoutStyle& container, const std::vector<PlacementInput>& items,
                                  GridShape& shape);

// The lines (indexes into the full track list, so 0 is the first line) an absolutely positioned
// child names; -1 on a side left auto. Absent when both sides are auto.
std::optional<Line<std::int32_t>> absolute_lines(const Line<GridPlacement>& placement,
                                                 const GridAxisShape& shape);

}  // namespace box_layout::detail

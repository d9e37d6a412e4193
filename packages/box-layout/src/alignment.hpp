// Box alignment shared by flex and grid: how spare space is handed out before, between and after a
// run of boxes, and where a single box sits in its area. Positions run from the physical start
// (left or top); `reversed` means the logical start of the run is the physical end.
#pragma once

#include <cstddef>

#include "box_layout/style.hpp"

namespace box_layout::detail {

struct ContentDistribution {
    float leading = 0;  // space before the first box
    float between = 0;  // extra space between neighbours
};

// `flow_reversed`: flex-start lies at the physical end; `start_at_end`: the writing mode's start does.
inline ContentDistribution distribute_content(AlignContent a, float free, std::size_t count,
                                              bool flow_reversed, bool start_at_end) {
    auto at = [&](float fraction) { return ContentDistribution{free * fraction, 0}; };
    float flex_start = flow_reversed ? 1.0f : 0.0f;
    switch (a) {
        case AlignContent::FlexStart:
        case AlignContent::Stretch:
            return at(flex_start);
        case AlignContent::FlexEnd:
            return at(1 - flex_start);
        case AlignContent::Start:
            return at(start_at_end ? 1 : 0);
        case AlignContent::End:
            return at(start_at_end ? 0 : 1);
        case AlignContent::Center:
            return at(0.5f);
        case AlignContent::SpaceBetween:
            if (count < 2 || free <= 0)
                return at(flex_start);
            return {0, free / static_cast<float>(count - 1)};
        // Spread that does not fit falls back to a safe centre: the start when the boxes overflow.
        case AlignContent::SpaceAround:
            if (free < 0)
                return at(start_at_end ? 1 : 0);
            if (count < 1 || free == 0)
                return at(0.5f);
            return {free / static_cast<float>(count) / 2, free / static_cast<float>(count)};
        case AlignContent::SpaceEvenly:
            if (free < 0)
                return at(start_at_end ? 1 : 0);
            if (count < 1 || free == 0)
                return at(0.5f);
            return {free / static_cast<float>(count + 1), free / static_cast<float>(count + 1)};
    }
    return {};
}

// Where in its area a lone box sits for a content alignment (0 start, 1 end).
inline float content_fraction(AlignContent a, bool flow_reversed, bool start_at_end) {
    ContentDistribution d = distribute_content(a, 1.0f, 1, flow_reversed, start_at_end);
    return d.leading;
}

// Where in its area a box sits for a self alignment (0 start, 1 end).
inline float self_fraction(AlignItems a, bool flow_reversed, bool start_at_end) {
    switch (a) {
        case AlignItems::Start:
            return start_at_end ? 1.0f : 0.0f;
        case AlignItems::End:
            return start_at_end ? 0.0f : 1.0f;
        case AlignItems::FlexStart:
        case AlignItems::Stretch:
        case AlignItems::Baseline:
            return flow_reversed ? 1.0f : 0.0f;
        case AlignItems::FlexEnd:
            return flow_reversed ? 0.0f : 1.0f;
        case AlignItems::Center:
            return 0.5f;
    }
    return 0;
}

}  // namespace box_layout::detail

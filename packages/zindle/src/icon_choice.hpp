// Which of the three icon images serve as a window's big and small icon, from the system's icon
// metrics (width x height of each, in pixels).
#pragma once

namespace zindle {

struct IconChoice {
    int big_size;    // 64 or 32
    int small_size;  // 32 or 16
};

inline IconChoice choose_icon_sizes(int big_metric_area, int small_metric_area) {
    return IconChoice{big_metric_area >= 4096 ? 64 : 32, small_metric_area >= 257 ? 32 : 16};
}

}  // namespace zindle

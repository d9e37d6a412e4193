#pragma once

#include <cstdint>

namespace zindle {

// Phases of a touch point. The X11 window layer produces no touch input.
enum class TouchPhase : std::uint8_t { Started = 0, Moved = 1, Ended = 2, Cancelled = 3 };

}  // namespace zindle

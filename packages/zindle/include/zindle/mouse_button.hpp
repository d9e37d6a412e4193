#pragma once

#include <cstdint>

namespace zindle {

// The window layer reports Left, Middle and Right only; Unknown exists for other sources.
enum class MouseButton : std::uint8_t { Left = 0, Middle = 1, Right = 2, Unknown = 3 };

}  // namespace zindle

#pragma once

#include <cstdint>

namespace zindle {

// The pointer shapes the application can ask for.
enum class CursorIcon : std::uint8_t {
    Default = 0,
    Help = 1,
    Pointer = 2,
    Wait = 3,
    Crosshair = 4,
    Text = 5,
    Move = 6,
    NotAllowed = 7,
    EWResize = 8,
    NSResize = 9,
    NESWResize = 10,
    NWSEResize = 11,
};

}  // namespace zindle

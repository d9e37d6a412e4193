// Bytes built into the executable.
#pragma once

#include <cstdint>
#include <span>

namespace korvane_launcher {

std::span<const std::uint8_t> outfit_regular_font();
std::span<const std::uint8_t> outfit_semibold_font();

}  // namespace korvane_launcher

/*
 * Turns the system clock into unsigned seconds, clamping a negative count to 0, which the cast
 * would otherwise wrap to a huge value.
 */
#include <chrono>

#include "platform/process.hpp"

namespace platform {

std::uint64_t unix_time_seconds() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace platform

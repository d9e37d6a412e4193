/*
 * Reads the system clock as seconds since the Unix epoch, stopping the program if the time lies
 * before it.
 */
#include "zindle/clock.hpp"

#include <chrono>

#include "support/stop.hpp"

namespace zindle {

double now_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) {
        support::stop("system clock is set before the Unix epoch");
    }
    // Whole seconds and the remainder are converted separately: 2.5 s gives 2 + 500,000,000 / 1e9.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole);
    return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

}  // namespace zindle

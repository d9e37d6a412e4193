// Keeps a loop whose swaps do not wait for the display from spinning a core: each swap is
// followed by a sleep up to one frame period after the previous one.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace zindle {

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;
    using Sleep = std::function<void(Clock::duration)>;
    using Now = std::function<Clock::time_point()>;

    static constexpr Clock::duration period = std::chrono::microseconds(16'667);

    FramePacer();
    FramePacer(Now now, Sleep sleep);

    // Called after each swap.
    void after_swap();

  private:
    Now now_;
    Sleep sleep_;
    std::optional<Clock::time_point> next_;
};

}  // namespace zindle

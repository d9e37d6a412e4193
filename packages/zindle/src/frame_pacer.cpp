#include "frame_pacer.hpp"

#include <thread>

namespace zindle {

FramePacer::FramePacer()
    : FramePacer([] { return Clock::now(); }, [](Clock::duration d) { std::this_thread::sleep_for(d); }) {}

FramePacer::FramePacer(Now now, Sleep sleep) : now_(std::move(now)), sleep_(std::move(sleep)) {}

void FramePacer::after_swap() {
    const auto now = now_();
    if (next_ && now < *next_) {
        sleep_(*next_ - now);
        next_ = *next_ + period;
    } else {
        // Late (or first): start the rhythm from now instead of catching up with a burst.
        next_ = now + period;
    }
}

}  // namespace zindle

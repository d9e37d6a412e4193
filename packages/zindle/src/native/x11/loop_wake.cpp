/*
 * Lets another thread end the run loop's wait: wake writes to an eventfd that wait polls together
 * with the X connection, so a wake sent before the wait begins still ends it.
 */
#include "loop_wake.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "support/stop.hpp"

namespace zindle::x11 {

// Non-blocking, so a write to a full counter fails at once instead of holding up the waking
// thread.
LoopWake::LoopWake() : descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (descriptor_ < 0) {
        support::stop("X11: failed to create the run loop's wake-up descriptor");
    }
}

LoopWake::~LoopWake() {
    ::close(descriptor_);
}

void LoopWake::wake() const {
    const std::uint64_t one = 1;
    // A full counter already means a wake-up is pending.
    while (::write(descriptor_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void LoopWake::wait(int x_descriptor, int timeout_ms) const {
    pollfd fds[2] = {{x_descriptor, POLLIN, 0}, {descriptor_, POLLIN, 0}};
    while (::poll(fds, 2, timeout_ms) < 0) {
        if (errno != EINTR) {
            return;
        }
    }
    if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        // The read resets the counter to 0, so three wakes in a row end one wait.
        [[maybe_unused]] const auto taken = ::read(descriptor_, &count, sizeof count);
    }
}

}  // namespace zindle::x11

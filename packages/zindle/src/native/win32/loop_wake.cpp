#include "loop_wake.hpp"

#include "support/stop.hpp"

namespace zindle::win32 {

// Auto-reset: a finished wait takes the wake-up with it, and several wakes before one wait are one.
LoopWake::LoopWake() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (event_ == nullptr) {
        support::stop("Win32: failed to create the run loop's wake-up event");
    }
}

LoopWake::~LoopWake() {
    ::CloseHandle(event_);
}

void LoopWake::wake() const {
    ::SetEvent(event_);
}

void LoopWake::wait() const {
    // Messages already seen by an earlier peek still count, or a wait could sleep on a full queue.
    ::MsgWaitForMultipleObjectsEx(1, &event_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace zindle::win32

// Lets another thread end the run loop's wait for X events: the loop waits on the display's
// connection and on this one descriptor together.
#pragma once

namespace zindle::x11 {

class LoopWake {
  public:
    LoopWake();
    ~LoopWake();
    LoopWake(const LoopWake&) = delete;
    LoopWake& operator=(const LoopWake&) = delete;

    // Any thread; wakes the current or the next wait.
    void wake() const;
    // Waits until the connection `x_descriptor` has data to read or wake() was called, and
    // takes the wake-ups; or, with a `timeout_ms` of 0 or more, until that time has passed.
    void wait(int x_descriptor, int timeout_ms = -1) const;

  private:
    int descriptor_ = -1;
};

}  // namespace zindle::x11

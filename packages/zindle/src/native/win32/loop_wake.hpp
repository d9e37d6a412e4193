// Lets another thread end the run loop's wait for window messages: the loop waits on its
// message queue and on this one event together.
#pragma once

#include <windows.h>

namespace zindle::win32 {

class LoopWake {
  public:
    LoopWake();
    ~LoopWake();
    LoopWake(const LoopWake&) = delete;
    LoopWake& operator=(const LoopWake&) = delete;

    // Any thread; wakes the current or the next wait.
    void wake() const;
    // Waits until the thread's queue holds a message or wake() was called, and takes the wake-up.
    void wait() const;

  private:
    HANDLE event_ = nullptr;
};

}  // namespace zindle::win32

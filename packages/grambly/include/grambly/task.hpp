// The application's main task: a coroutine that the frame loop resumes once per drawn frame.
//
// A Task does not start when it is created; each poll runs it until it awaits next_frame() or
// finishes. Nothing but the frame loop resumes it, so work another thread produces is picked up by
// the task's own polling in a later frame.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace grambly {

class Task {
  public:
    struct promise_type {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // An escaping exception is a programming error; it ends the program like any other stop.
        void unhandled_exception() noexcept { std::terminate(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    Task(const Task&) = delete;
    ~Task() {
        if (handle_) {
            handle_.destroy();
        }
    }

    // Runs the task up to its next suspension; true once it has finished. An empty Task counts as
    // finished at its first poll.
    bool poll() {
        if (!handle_ || handle_.done()) {
            return true;
        }
        handle_.resume();
        return handle_.done();
    }

  private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

// Awaiting it suspends the task for exactly one frame: pending at its first poll, ready after.
class FrameFuture {
  public:
    bool await_ready() const noexcept { return polled_; }
    void await_suspend(std::coroutine_handle<>) noexcept { polled_ = true; }
    void await_resume() const noexcept {}

  private:
    bool polled_ = false;
};

}  // namespace grambly

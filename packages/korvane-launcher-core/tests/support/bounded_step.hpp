// A step of a test that may never return (a file system call, a server's end) run on a thread of
// its own: when it overruns, the test fails under the step's name and goes on, where the step would
// otherwise hold the whole test program until the test runner's time-out and say nothing of where.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

namespace test_support {

// The step's result once it has returned within `limit`; nothing, and a failure naming `step`, once
// it has not. An overrunning step's thread is left to itself, so the step must own everything it
// uses (capture by value).
template <class Step>
std::optional<std::invoke_result_t<Step&>> within(std::chrono::seconds limit, const std::string& step,
                                                  Step work) {
    using Result = std::invoke_result_t<Step&>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    auto started = std::make_shared<std::atomic<bool>>(false);
    std::future<Result> done = task->get_future();
    std::thread([task, started] {
        *started = true;
        (*task)();
    }).detach();
    if (done.wait_for(limit) != std::future_status::ready) {
        // Under Wine a new thread has been seen to end without running its function at all, which
        // is not the step stalling.
        if (!*started) {
            ADD_FAILURE() << step << " never started: its thread ran nothing within " << limit.count()
                          << " s";
        } else {
            ADD_FAILURE() << step << " did not return within " << limit.count() << " s";
        }
        return std::nullopt;
    }
    return done.get();
}

// Ends the object within `limit` (its destructor may wait on threads or the file system) if this is
// its last owner; one that overruns is left to its thread, as is one that an overrun step still owns.
template <class T>
void end_within(std::chrono::seconds limit, const std::string& step, std::shared_ptr<T> owned) {
    (void)within(limit, step, [owned = std::move(owned)]() mutable {
        owned.reset();
        return true;
    });
}

}  // namespace test_support

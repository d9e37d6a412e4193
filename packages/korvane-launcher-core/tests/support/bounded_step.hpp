// A step of a test that may never return (a file system call, a server's end) run on a thread of
// its own: when it overruns, the test fails under the step's name and goes on, where the step would
// otherwise hold the whole test program until the test runner's time-out and say nothing of where.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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
    std::thread runner([task, started] {
        *started = true;
        (*task)();
    });
    // Joined, or left to run on if it overruns, but never detached as it starts: under Wine a
    // thread detached right after its creation has been seen to end without running its function.
    const bool returned = done.wait_for(limit) == std::future_status::ready;
    if (returned) {
        runner.join();
    } else {
        static std::mutex overrun_mutex;
        static auto* overrun = new std::vector<std::thread>;  // never destroyed: they may not end
        const std::lock_guard lock(overrun_mutex);
        overrun->push_back(std::move(runner));
    }
    if (!returned) {
        // A thread that never ran the step is not the step stalling.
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

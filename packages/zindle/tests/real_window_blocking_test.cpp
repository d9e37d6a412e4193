// A window whose loop draws only when asked, on a real X server: it sleeps while nothing happens,
// and wakes for a request from another thread and for an exposed window.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "real_window_support.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::ChildChecks;
using zindle::testing::Observer;
using Clock = std::chrono::steady_clock;

const std::string title = "zindle blocking loop test";

// CPU time of one thread, read from any thread.
double cpu_seconds_of(pthread_t thread) {
    clockid_t clock{};
    timespec t{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) {
        return 0;
    }
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What the handler saw, kept by the test: the loop destroys its handler before it returns.
struct WakeResults {
    int draws = 0;
    int updates = 0;
    bool woken = false;
};

// Draw 0 starts a thread that asks for a frame after a pause; the frame it gets unmaps and maps
// the window again, whose exposure must bring one more; that one keeps the shown frame and asks
// for another, which ends the loop.
class WakeHandler : public EventHandler {
  public:
    WakeHandler(ChildChecks& checks, Observer& observer, WakeResults& results)
        : checks_(checks), observer_(observer), results_(results) {}
    ~WakeHandler() override {
        if (waker_.joinable()) {
            waker_.join();
        }
        results_ = {draws_.load(), updates_, woken_};
    }

    void update() override { ++updates_; }
    void draw() override {
        ++draws_;
        if (draws_ == 1) {
            // The idle time is measured on the loop's thread once the first frames are shown: the
            // first present compiles the driver's shaders, which is work, not spinning.
            waker_ = std::thread([this, loop_thread = pthread_self()] {
                std::this_thread::sleep_for(settle);
                // On a slow or loaded machine (or under the sanitizers) that first present can
                // outlast the settling time. A loop that spins burns its share in every slice; one
                // that sleeps goes quiet once the present is done.
                for (int slice = 0; slice < idle_slices; ++slice) {
                    const double cpu_from = cpu_seconds_of(loop_thread);
                    const auto wall_from = Clock::now();
                    std::this_thread::sleep_for(pause);
                    idle_cpu_ = cpu_seconds_of(loop_thread) - cpu_from;
                    idle_wall_ = std::chrono::duration<double>(Clock::now() - wall_from).count();
                    if (idle_cpu_ < idle_wall_ / 4) {
                        break;
                    }
                }
                draws_before_wake_ = draws_.load();
                asked_at_ = Clock::now();
                schedule_update();
            });
            return;
        }
        if (!woken_ && asked_at_.load() != Clock::time_point{}) {
            woken_ = true;
            const double idle_cpu = idle_cpu_;
            const double idle_wall = idle_wall_;
            // An exposure at the start may bring one frame; a loop that spins would bring dozens.
            checks_.check(draws_before_wake_ <= 2, "at most the exposure's frame before the request, got " +
                                                       std::to_string(draws_before_wake_ - 1));
            checks_.check(idle_cpu < idle_wall / 4, "the loop slept: " + std::to_string(idle_cpu) +
                                                        " s of CPU in " + std::to_string(idle_wall) + " s");
            const auto windows = observer_.windows_named(title);
            checks_.check(windows.size() == 1, "our window found");
            if (!windows.empty()) {
                XUnmapWindow(observer_.display(), windows[0]);
                XSync(observer_.display(), False);
                XMapWindow(observer_.display(), windows[0]);
                XSync(observer_.display(), False);
            }
            draws_at_expose_ = draws_;
            return;
        }
        if (woken_ && draws_ > draws_at_expose_) {
            // The exposure's frame is told that the window lost its picture; a pass that keeps
            // the shown frame, swapping nothing, leaves it lost for the next one.
            checks_.check(shown_frame_lost(), "the picture is lost in frame " +
                                                  std::to_string(draws_ - draws_at_expose_) +
                                                  " after the exposure");
            if (draws_ == draws_at_expose_ + 1) {
                keep_shown_frame();
                schedule_update();
            } else {
                order_quit();
            }
        }
    }

    static constexpr auto settle = std::chrono::milliseconds(200);
    static constexpr auto pause = std::chrono::milliseconds(400);
    static constexpr int idle_slices = 5;

  private:
    ChildChecks& checks_;
    Observer& observer_;
    WakeResults& results_;
    std::thread waker_;
    std::atomic<int> draws_{0};
    std::atomic<int> draws_before_wake_{0};
    std::atomic<Clock::time_point> asked_at_{};
    int updates_ = 0;
    int draws_at_expose_ = 0;
    bool woken_ = false;
    // Written by the waker before it asks for the frame that reads them.
    double idle_cpu_ = 0;
    double idle_wall_ = 0;
};

void blocking_loop_sleeps_and_wakes() {
    // A wake-up that never comes must fail the test, not hang it.
    alarm(30);
    ChildChecks checks;
    Observer observer;
    WindowConf conf;
    conf.title = title;
    conf.width = 200;
    conf.height = 120;
    conf.blocking_event_loop = true;
    WakeResults results;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<WakeHandler>(checks, observer, results);
    });
    checks.check(results.woken, "a request from another thread woke the loop");
    checks.check(results.updates == results.draws, "update only with draw");
    std::fprintf(stderr, "frames drawn: %d\n", results.draws);
    checks.finish();
}

TEST(RealWindowBlockingDeathTest, SleepsUntilAskedAndWakesForAnotherThreadAndForExposure) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(blocking_loop_sleeps_and_wakes(), ::testing::ExitedWithCode(0), "frames drawn");
}

}  // namespace

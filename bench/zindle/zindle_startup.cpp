// Measures the window's start-up time, from process start to the first buffer swap, over
// repeated runs, and the paced loop's frame rate and CPU use. Needs an X server (DISPLAY).
//
//   zindle_startup [runs]
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zindle/event_loop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/window_functions.hpp"

// Runs one binary in two roles: the parent starts copies of itself with --child, and each copy
// opens a window, prints two lines of figures to its standard output and exits. The parent reads
// them through a pipe and subtracts its own clock reading, taken just before the spawn, from the
// child's reading at the first swap; both come from the machine's one monotonic clock, so they
// compare across processes. Failed runs are reported and left out of the summary.
extern char** environ;

namespace {

constexpr int measured_frames = 120;

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Adds user and system time over the process's threads, so a share built from it can pass 1 when
// several are busy.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The launcher's window: clears every frame, reports the first swap, then times the loop.
class StartupHandler : public zindle::EventHandler {
  public:
    void update() override {
        if (updates_++ == 1) {
            // The second update follows the first pass's swap.
            std::printf("first_swap_ns %lld\n", static_cast<long long>(monotonic_ns()));
            // Standard output is a pipe here, hence fully buffered; flushing before the loop clock
            // starts keeps this write out of the timed stretch.
            std::fflush(stdout);
            loop_start_ = monotonic_ns();
            cpu_start_ = cpu_seconds();
        }
    }
    void draw() override {
        zindle::gl::glClearColor(0.04f, 0.05f, 0.09f, 1.0f);
        zindle::gl::glClear(GL_COLOR_BUFFER_BIT);
        // Timing starts in update 2 and ends in the draw after update 122, so with one update per
        // draw 120 whole passes lie between.
        if (updates_ == measured_frames + 2) {
            const double elapsed = (monotonic_ns() - loop_start_) / 1e9;
            std::printf("loop %d %.6f %.6f\n", measured_frames, elapsed, cpu_seconds() - cpu_start_);
            std::fflush(stdout);
            zindle::order_quit();
        }
    }

  private:
    int updates_ = 0;
    std::int64_t loop_start_ = 0;
    double cpu_start_ = 0;
};

int child() {
    zindle::WindowConf conf;
    conf.title = "Korvane World Launcher";
    conf.width = 620;
    conf.height = 330;
    conf.high_dpi = true;
    conf.window_resizable = false;
    zindle::start_event_loop(conf, [] { return std::make_unique<StartupHandler>(); });
    // _exit skips exit handlers, static destructors and the stdio flush, so text still buffered
    // would be lost without this call.
    std::fflush(stdout);
    _exit(0);
}

struct Run {
    double startup_ms = 0;
    double frames_per_second = 0;
    double cpu_share = 0;
};

std::optional<Run> run_once(const char* self) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--child"), nullptr};
    const std::int64_t start = monotonic_ns();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or the read loop below would never see end of file
    // once the child has gone.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long swap_ns = 0;
    int frames = 0;
    double elapsed = 0;
    double cpu = 0;
    const auto swap_at = output.find("first_swap_ns ");
    const auto loop_at = output.find("loop ");
    // A run counts only if both lines arrived and parsed; the child's exit status is not
    // consulted.
    if (swap_at == std::string::npos || loop_at == std::string::npos ||
        std::sscanf(output.c_str() + swap_at, "first_swap_ns %lld", &swap_ns) != 1 ||
        std::sscanf(output.c_str() + loop_at, "loop %d %lf %lf", &frames, &elapsed, &cpu) != 3) {
        return std::nullopt;
    }
    // For example, 120 frames in 2 s with 0.1 s of CPU time give 60 frames/s and a share of 0.05,
    // shown as 5%.
    return Run{(swap_ns - start) / 1e6, frames / elapsed, cpu / elapsed};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") {
        return child();
    }
    // Text that is not a number reads as 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        if (auto run = run_once("/proc/self/exe")) {
            results.push_back(*run);
        } else {
            std::fprintf(stderr, "run %d failed\n", i);
        }
    }
    if (results.empty()) {
        return 1;
    }
    auto summary = [&](const char* what, auto field, const char* unit) {
        std::vector<double> values;
        for (const auto& r : results) {
            values.push_back(field(r));
        }
        std::sort(values.begin(), values.end());
        // With 20 values the median is index 10, the upper of the middle two, not their mean.
        fmt::print("{:<28} min {:8.2f}  median {:8.2f}  max {:8.2f} {}\n", what, values.front(),
                   values[values.size() / 2], values.back(), unit);
    };
    fmt::print("{} runs\n", results.size());
    summary(
        "start-up to first swap", [](const Run& r) { return r.startup_ms; }, "ms");
    summary(
        "loop frame rate", [](const Run& r) { return r.frames_per_second; }, "frames/s");
    summary(
        "loop CPU use", [](const Run& r) { return r.cpu_share * 100; }, "% of a core");
    return 0;
}

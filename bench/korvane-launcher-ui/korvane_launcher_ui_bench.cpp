// One Downloading progress change: the shared state changes, the App re-renders, and the bridge
// writes the difference into the document (the work of one frame's poll, without layout or paint).
#include <benchmark/benchmark.h>

#include "corrin_native_dom/corrin_document.hpp"
#include "korvane_launcher_ui/app.hpp"

namespace {

namespace core = korvane_launcher_core;

std::pair<core::SharedLauncher, support::Receiver<core::WorkerCommand>> make_launcher() {
    auto [tx, rx] = support::make_channel<core::WorkerCommand>();
    core::LauncherConfig config;
    config.release_url = "https://releases.invalid/native-releases";
    config.install_dir = "/nonexistent/korvane-ui-bench";
    return {core::SharedLauncher::create(std::move(tx), config), std::move(rx)};
}

void ProgressChange(benchmark::State& state) {
    auto [launcher, commands] = make_launcher();
    launcher.set_status(core::status::Downloading{"1.2.3", 0, 1u << 30});
    corrin_native_dom::CorrinDocument doc(korvane_launcher_ui::make_launcher_runtime(launcher), {});
    doc.initial_build();
    std::uint64_t received = 0;
    for (auto _ : state) {
        received += 65536;
        launcher.set_status(core::status::Downloading{"1.2.3", received, 1u << 30});
        benchmark::DoNotOptimize(doc.poll());
    }
}
BENCHMARK(ProgressChange)->Unit(benchmark::kMicrosecond);

// The whole App tree built into a fresh bridge document, as at start-up. Making the document
// (which parses the built-in sheet twice) is left out of the timing.
void FirstBuild(benchmark::State& state) {
    auto [launcher, commands] = make_launcher();
    launcher.set_status(core::status::Downloading{"1.2.3", 1u << 20, 1u << 30});
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<corrin_native_dom::CorrinDocument>(
            korvane_launcher_ui::make_launcher_runtime(launcher), vantor_dom::DocumentConfig{});
        state.ResumeTiming();
        doc->initial_build();
        benchmark::DoNotOptimize(doc->main_node());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstBuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

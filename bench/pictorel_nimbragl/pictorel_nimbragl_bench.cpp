// A launcher-like frame (1,000 rounded rectangles with borders, some with gradients, and 2,000 glyphs)
// drawn by the vector renderer through Mesa and by Cairo into an image, at the launcher's size and at
// 1920 × 1080. "our_side_only" is tessellation and recording with a back end that does nothing;
// "cpu" is the drawing thread's time with Mesa's GL calls included; "frame" waits for Mesa to finish
// the frame and counts the CPU time of all threads; "clipped_frame" is that frame inside a rounded
// panel with each box inside its own outline (1,001 shaped clips, two deep). Run by hand: DISPLAY
// must name an X server with OpenGL. Mesa's software rasteriser allocates and frees large blocks per
// draw; with the C library's default trimming those go back to the kernel and fault in again every
// frame, so the figures differ a lot with MALLOC_TRIM_THRESHOLD_=67108864
// MALLOC_MMAP_THRESHOLD_=4194304 set.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "cairo_scene_painter.hpp"
#include "gl_test_context.hpp"
#include "launcher_scene.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"

namespace {

using geometry::Affine2D;

using launcher_bench::LauncherScene;
using launcher_bench::NullBackend;

void our_side_only(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const LauncherScene scene(w, h);
    NullBackend backend;
    auto renderer = pictorel_nimbragl::WindowRenderer::create(
        backend, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
        nimbragl::WindowMetrics{[w, h] {
                                    return std::pair{static_cast<float>(w), static_cast<float>(h)};
                                },
                                [] { return 1.0f; }});
    for (auto _ : state) {
        if (!renderer.render_with_ctx(backend, [&](pictorel::ScenePainter& p) { scene.paint(p); })) {
            state.SkipWithError("a draw failed");
            return;
        }
    }
}

void vector_renderer(benchmark::State& state, bool wait_for_gpu, bool clipped = false) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto gl = pixel_test::GlTestContext::open(w, h);
    if (!gl) {
        state.SkipWithError("no X display with OpenGL");
        return;
    }
    const LauncherScene scene(w, h);
    auto renderer = pictorel_nimbragl::WindowRenderer::create(
        gl->backend(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
        nimbragl::WindowMetrics{[w, h] {
                                    return std::pair{static_cast<float>(w), static_cast<float>(h)};
                                },
                                [] { return 1.0f; }});
    for (auto _ : state) {
        gl->clear(0.04f, 0.05f, 0.09f);
        if (!renderer.render_with_ctx(gl->backend(),
                                      [&](pictorel::ScenePainter& p) { scene.paint(p, clipped); })) {
            state.SkipWithError("a draw failed");
            return;
        }
        if (wait_for_gpu) {
            gl->finish();
        }
    }
    gl->finish();
}

void cairo_reference(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const LauncherScene scene(w, h);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    {
        pixel_test::CairoScenePainter painter(cr, CAIRO_ANTIALIAS_DEFAULT);
        for (auto _ : state) {
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0.04, 0.05, 0.09);
            cairo_paint(cr);
            scene.paint(painter);
            cairo_restore(cr);
            cairo_surface_flush(surface);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// 1,000 small quads through the GL back end alone, all in one paint or each in its own: what a
// change of paint costs the driver, against drawing more in one go.
void paint_changes(benchmark::State& state) {
    const bool one_paint = state.range(0) != 0;
    auto gl = pixel_test::GlTestContext::open(1920, 1080);
    if (!gl) {
        state.SkipWithError("no X display with OpenGL");
        return;
    }
    auto made = nimbragl::NimbraGlRenderer::create(gl->backend());
    nimbragl::NimbraGlRenderer renderer = std::move(*made);
    nimbragl::BoundGlRenderer bound(renderer, gl->backend(),
                                    nimbragl::WindowMetrics{[] {
                                                                return std::pair{1920.0f, 1080.0f};
                                                            },
                                                            [] { return 1.0f; }});
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const auto x = static_cast<float>((i * 37) % 1880), y = static_cast<float>((i * 53) % 1040);
            const std::vector<nimbra::NimbraVertex> quad{{x, y, 0.5f, 1},           {x + 40, y, 0.5f, 1},
                                                         {x + 40, y + 40, 0.5f, 1}, {x, y, 0.5f, 1},
                                                         {x + 40, y + 40, 0.5f, 1}, {x, y + 40, 0.5f, 1}};
            const float blue = one_paint ? 0.0f : static_cast<float>(i % 256) / 255.0f;
            (void)bound.triangles(nimbra::NimbraPaint::solid({1, 0, blue, 1}), {}, {}, quad);
        }
        (void)bound.flush();
        gl->finish();
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({620, 330})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK(our_side_only)->Apply(sizes);
BENCHMARK_CAPTURE(vector_renderer, cpu, false)->Apply(sizes);
// Wall time per finished frame; the CPU column counts every thread, the driver's rasterisers too.
BENCHMARK_CAPTURE(vector_renderer, frame, true)->Apply(sizes)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(vector_renderer, clipped_frame, true, true)
    ->Apply(sizes)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(cairo_reference)->Apply(sizes);
BENCHMARK(paint_changes)->ArgName("one_paint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

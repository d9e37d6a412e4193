// One frame of the UI toolkit as an application would build it: four windows of 50 widgets each
// (labels, buttons, sliders and text boxes) carrying about 2,000 glyphs of built-in text, the input
// step, the widgets, the rasterising into draw lists and their hand-over to QuadGl and its batch
// upload. The back end draws nothing, so this is the framework's own CPU time per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "grambly/ui/interface_context.hpp"
#include "null_rendering_backend.hpp"

using namespace grambly;

namespace {

void BM_ToolkitFrame(benchmark::State& state) {
    zindle_test::NullRenderingBackend backend;
    QuadGl quad_gl(backend, 10000, 5000,
                   QuadGlEnvironment{[] { return 0.0; },
                                     [] {
                                         return std::pair{1280.0f, 1024.0f};
                                     },
                                     [](zindle::RenderingBackend&, zindle::TextureId) {},
                                     {}});
    InterfaceContext ui(backend, 1280, 1024, InterfaceClipboard{});
    float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::string texts[4] = {"edit me", "some text", "hello", "world"};
    std::size_t glyphs = 0;
    std::size_t widgets = 0;
    const auto frame = [&](float pointer_x) {
        InterfaceFrameInput input;
        input.pointer = Vec2{pointer_x, 300};
        ui.feed_input(input);
        for (std::uint64_t w = 0; w < 4; ++w) {
            ui.begin_window(w + 1, Vec2{static_cast<float>(w) * 310, 10}, Vec2{300, 1000}, "Window");
            for (std::uint64_t i = 0; i < 50; ++i) {
                const std::uint64_t id = w * 100 + i;
                switch (i % 4) {
                    case 0:
                        ui.label("A label of some text");  // 20 glyphs
                        break;
                    case 1:
                        ui.button(id, "Button of text");  // 14
                        break;
                    case 2:
                        ui.slider(id, "Slider", 0, 1, values[w]);  // 6
                        break;
                    default:
                        ui.text_box(id, texts[w]);
                        break;
                }
            }
            ui.end_window();
        }
        glyphs = 0;
        for (std::uint64_t w = 1; w <= 4; ++w) {
            for (const InterfaceCommand& command : ui.window(w)->commands) {
                glyphs += std::holds_alternative<interface_command::Character>(command);
            }
        }
        ui.draw(backend, quad_gl, 1.0 / 60, 1280, 1024);
        quad_gl.draw_batches(backend, identity_matrix());
    };
    frame(0);  // glyphs cached, material made, atlas uploaded
    widgets = 4 * 50;
    float x = 0;
    for (auto _ : state) {
        x = x > 1200 ? 0 : x + 7;
        frame(x);
    }
    state.counters["widgets"] = static_cast<double>(widgets);
    state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_ToolkitFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Painting the launcher's document (620 by 330, every status, at scale 1 and 1.5) and documents
// of 1,000 to 10,000 boxes: the painter alone (into a scene painter that keeps nothing), and the
// painter with the vector renderer's CPU side (tessellation and recording into a rendering back end
// that does nothing). The cost per box should stay flat as the count grows. Chromium's painting of
// the same pages is timed beside it by compare_with_chromium.mjs. A box whose image background is
// spaced out into up to 524,176 tiles, all in view, shows what one fill per tile costs; cards with
// transformed badges, mostly out of view, what the walk past their boxes costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "counting_scene_painter.hpp"
#include "launcher_statuses.hpp"
#include "null_rendering_backend.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "test_document.hpp"
#include "vantor_paint/document_painter.hpp"

namespace {

using paint_test::box;
using paint_test::rgb;
using paint_test::Style;
using paint_test::TestDocument;

constexpr int kWidth = 1000;
constexpr int kHeight = 1000;

// Rows of cards: each card a rounded box with a border and a background, every fifth with a
// gradient, every tenth holding a line of text; all inside the viewport.
std::unique_ptr<TestDocument> cards(int count) {
    auto t = std::make_unique<TestDocument>();
    const int columns = 100;
    const int rows = (count + columns - 1) / columns;
    const float w = static_cast<float>(kWidth) / columns;
    const float h = static_cast<float>(kHeight) / static_cast<float>(rows);
    auto gradient = std::make_shared<css_engine::Gradient>();
    gradient->angle_deg = 145;
    gradient->stops = {{rgb(17, 26, 42), std::nullopt, false}, {rgb(10, 14, 22), std::nullopt, false}};
    for (int i = 0; i < count; ++i) {
        const int r = i / columns;
        const int c = i % columns;
        const auto id =
            t->add(t->body, "div",
                   paint_test::with_border(
                       box(static_cast<float>(c) * w, static_cast<float>(r) * h, w - 1, h - 1), 1),
                   [&](Style& s) {
                       s.background.mut().color = rgb(20, 35, 51);
                       if (i % 5 == 0) {
                           s.background.mut().images = {
                               css_engine::Image{css_engine::Image::Kind::Gradient, {}, gradient}};
                       }
                       auto& b = s.border.mut();
                       for (auto* side : {&b.top, &b.right, &b.bottom, &b.left}) {
                           side->style = css_engine::BorderStyle::Solid;
                           side->width = 1;
                           side->color = rgb(65, 84, 109);
                       }
                       const auto radius = css_engine::LengthPct::from_px(3);
                       b.top_left = b.top_right = b.bottom_right = b.bottom_left = {radius, radius};
                       s.text.mut().color = rgb(234, 250, 255);
                   });
        if (i % 10 == 0) {
            t->set_text(id, "Ready", 1.0, [](rich_text::TextStyle& style) { style.font_size = 6; });
        }
    }
    return t;
}

void scene_building(benchmark::State& state) {
    const auto doc = cards(static_cast<int>(state.range(0)));
    bench_common::CountingScenePainter scene;
    for (auto _ : state) {
        vantor_paint::DocumentPainter(doc->doc, 1.0, kWidth, kHeight, 0, 0).paint_scene(scene);
    }
    if (scene.ops == 0) {
        state.SkipWithError("the frame drew nothing");
        return;
    }
    // Scene operations per box and frame: the work itself should stay flat too.
    state.counters["ops_per_box"] =
        static_cast<double>(scene.ops) / static_cast<double>(state.iterations() * state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Cards in a page ten times as tall as the viewport, each holding a small badge turned a little by
// a transform. A transform can draw a part of a box outside its ancestors' boxes, so those are walked
// though out of view: the nine tenths of the cards out of view should cost that walk, not a draw.
void transformed_badges(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int columns = 100;
    const int rows = (count + columns - 1) / columns;
    const float w = static_cast<float>(kWidth) / columns;
    const float h = 10.0f * static_cast<float>(kHeight) / static_cast<float>(rows);
    TestDocument t;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % columns) * w;
        const float y = static_cast<float>(i / columns) * h;
        const auto card =
            t.add(t.body, "div", paint_test::with_border(box(x, y, w - 1, h - 1), 1), [](Style& s) {
                s.background.mut().color = rgb(20, 35, 51);
                auto& b = s.border.mut();
                for (auto* side : {&b.top, &b.right, &b.bottom, &b.left}) {
                    side->style = css_engine::BorderStyle::Solid;
                    side->width = 1;
                    side->color = rgb(65, 84, 109);
                }
            });
        t.add(card, "div", box(1, 1, w / 2, w / 2), [](Style& s) {
            s.background.mut().color = rgb(234, 250, 255);
            s.effects.mut().transform = {{css_engine::TransformFunction::Kind::Rotate, {}, {10}, nullptr}};
        });
    }
    bench_common::CountingScenePainter scene;
    for (auto _ : state) {
        vantor_paint::DocumentPainter(t.doc, 1.0, kWidth, kHeight, 0, 0).paint_scene(scene);
    }
    state.counters["ops_per_card"] =
        static_cast<double>(scene.ops) / static_cast<double>(state.iterations() * state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Frames of `doc` painted and given to the vector renderer, whose back end does nothing.
void render_frames(benchmark::State& state, const vantor_dom::BaseDocument& doc) {
    zindle_test::NullRenderingBackend backend;
    auto renderer = pictorel_nimbragl::WindowRenderer::create(
        backend, kWidth, kHeight,
        nimbragl::WindowMetrics{[] {
                                    return std::pair{static_cast<float>(kWidth), static_cast<float>(kHeight)};
                                },
                                [] { return 1.0f; }});
    for (auto _ : state) {
        const nimbra::Status frame = renderer.render_with_ctx(backend, [&](pictorel::ScenePainter& scene) {
            vantor_paint::DocumentPainter(doc, 1.0, kWidth, kHeight, 0, 0).paint_scene(scene);
        });
        if (!frame) {
            state.SkipWithError("a draw failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void with_vector_renderer(benchmark::State& state) {
    const auto doc = cards(static_cast<int>(state.range(0)));
    render_frames(state, doc->doc);
}

// One box whose background is a small image spaced out over a square grid of `range(0)` tiles (a
// square number): one fill per tile, painted and given to the vector renderer. The largest is just
// under the painter's bound on such fills in one layer: no frame of spaced tiles costs more.
void spaced_image_tiles(benchmark::State& state) {
    const auto side = static_cast<float>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
    const float tile = static_cast<float>(kWidth) / side;
    TestDocument t;
    const auto id = t.add(t.body, "div", box(0, 0, kWidth, kHeight), [&](Style& s) {
        auto& bg = s.background.mut();
        bg.images = {css_engine::Image{css_engine::Image::Kind::Url, "a.png", nullptr}};
        bg.size = {{css_engine::BackgroundSize::Kind::Explicit,
                    css_engine::LengthPctAuto::length(css_engine::LengthPct::from_px(tile)),
                    css_engine::LengthPctAuto::length(css_engine::LengthPct::from_px(tile))}};
        bg.repeat = {
            {css_engine::BackgroundRepeatKeyword::Space, css_engine::BackgroundRepeatKeyword::Space}};
    });
    vantor_dom::BackgroundImageData image;
    image.status = vantor_dom::ImageLoadStatus::Ok;
    image.image = vantor_dom::RasterImageData{4, 4, support::SharedBytes(std::vector<std::uint8_t>(64, 255))};
    t.node(id).expect_element_data().background_images = {image};
    render_frames(state, t.doc);
}

// One frame of the launcher's resolved document in one status (by index into the test statuses) at
// one scale (in tenths), named as the comparison test's pages are.
void launcher_frame(benchmark::State& state, bool with_renderer) {
    using korvane_launcher_ui::testing::kStatuses;
    const auto& status = kStatuses[static_cast<std::size_t>(state.range(0))];
    const float scale = static_cast<float>(state.range(1)) / 10.0f;
    const auto w = static_cast<std::uint32_t>(std::lround(620 * scale));
    const auto h = static_cast<std::uint32_t>(std::lround(330 * scale));
    korvane_launcher_ui::testing::Launcher launcher(status, scale);
    launcher.doc->borrow_mut()->resolve(0);
    const auto guard = launcher.doc->borrow();
    bench_common::CountingScenePainter null_scene;
    zindle_test::NullRenderingBackend backend;
    auto renderer = pictorel_nimbragl::WindowRenderer::create(
        backend, w, h,
        nimbragl::WindowMetrics{[w, h] {
                                    return std::pair{static_cast<float>(w), static_cast<float>(h)};
                                },
                                [scale] { return scale; }});
    for (auto _ : state) {
        if (with_renderer) {
            const nimbra::Status frame =
                renderer.render_with_ctx(backend, [&](pictorel::ScenePainter& scene) {
                    vantor_paint::DocumentPainter(*guard, scale, w, h, 0, 0).paint_scene(scene);
                });
            if (!frame) {
                state.SkipWithError("a draw failed");
                return;
            }
        } else {
            vantor_paint::DocumentPainter(*guard, scale, w, h, 0, 0).paint_scene(null_scene);
        }
    }
    if (null_scene.ops == 0 && !with_renderer) {
        state.SkipWithError("the frame drew nothing");
        return;
    }
    state.SetLabel(std::string(status.name) + (state.range(1) == 10 ? "" : "_scaled"));
}

void every_status(benchmark::internal::Benchmark* b) {
    for (const std::int64_t tenths : {10, 15}) {
        for (std::size_t i = 0; i < std::size(korvane_launcher_ui::testing::kStatuses); ++i) {
            b->Args({static_cast<std::int64_t>(i), tenths});
        }
    }
}

BENCHMARK_CAPTURE(launcher_frame, painter, false)->Apply(every_status)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(launcher_frame, with_vector_renderer, true)
    ->Apply(every_status)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(scene_building)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(transformed_badges)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(with_vector_renderer)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(spaced_image_tiles)
    ->Arg(484)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(20736)
    ->Arg(65536)
    ->Arg(262144)
    ->Arg(524176)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A drag that selects across a long document: 500 sections of 10 paragraphs, the press in the
// tenth paragraph and the pointer moving between two paragraphs further down, each move followed
// by the highlight's ranges, as the painter asks for them every frame. With `far` the pointer
// stays in the last sections, so the selection covers nearly the whole document; without, it
// stays near the press.
#include <benchmark/benchmark.h>

#include <string>

#include "layout_support.hpp"
#include "vantor_dom/events/event_driver.hpp"

namespace {

using namespace vantor_dom;
using namespace vantor_dom::testing;

dom_types::UiEvent pointer(dom_types::UiEventKind kind, float x, float y, std::uint8_t buttons) {
    dom_types::PointerEventData data;
    data.page_x = data.screen_x = data.client_x = x;
    data.page_y = data.screen_y = data.client_y = y;
    data.buttons = buttons;
    return dom_types::UiEvent::pointer(kind, data);
}

void SelectionDragAcrossALongDocument(benchmark::State& state) {
    if (!fixture_fonts_present()) {
        state.SkipWithError("fonts are fetched by scripts/setup.sh");
        return;
    }
    std::vector<T> sections;
    for (int s = 0; s < 500; ++s) {
        std::vector<T> paragraphs;
        for (int p = 0; p < 10; ++p) {
            paragraphs.push_back(
                el("p", {}, {tx("Paragraph " + std::to_string(s * 10 + p) + " of the text")}));
        }
        sections.push_back(el("div", {}, std::move(paragraphs)));
    }
    LayoutDoc d("body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0; height: 20px }",
                std::move(sections), 800, 600);
    d.resolve();
    // Paragraphs are 20 px tall, one under the other.
    const float far = state.range(0) != 0 ? 4900 * 20 : 40 * 20;
    d.doc.handle_ui_event(pointer(dom_types::UiEventKind::PointerDown, 30, 9 * 20 + 10, 1));
    d.doc.handle_ui_event(pointer(dom_types::UiEventKind::PointerMove, 60, 9 * 20 + 10, 1));
    int step = 0;
    std::size_t ranges = 0;
    for (auto _ : state) {
        float y = far + static_cast<float>(step++ % 2) * 20 + 10;
        d.doc.handle_ui_event(pointer(dom_types::UiEventKind::PointerMove, 60, y, 1));
        ranges = d.doc.text_selection_ranges().size();
        benchmark::DoNotOptimize(ranges);
    }
    state.counters["ranges"] = static_cast<double>(ranges);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SelectionDragAcrossALongDocument)->ArgName("far")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// One pointer move over a document of 10,000 elements: the hit test, the hover transition with
// its out, leave, over and enter events, and the restyle of what the hover changed.
#include <benchmark/benchmark.h>

#include "input_fixture.hpp"

namespace {

using namespace vantor_dom;
using testing::Box;

// 100 rows of 100 cells, each cell 8 by 10 px, under html > body. A hovered cell changes its
// background; with `rows`, a hovered row also changes the colour all its cells inherit.
struct Grid {
    testing::Page page{{0, 0, 800, 1000}};
    explicit Grid(bool row_rule) {
        page.doc.add_user_agent_stylesheet(std::string(".cell { background-color: #222 } "
                                                       ".cell:hover { background-color: #5bd4fa }") +
                                           (row_rule ? " .row:hover { color: red }" : ""));
        std::vector<NodeId> rows;
        {
            auto m = page.doc.mutate();
            for (int r = 0; r < 100; ++r) {
                NodeId row = m.create_element(QualName::html("div"), {{QualName::html("class"), "row"}});
                NodeId top[] = {row};
                m.append_children(page.body, top);
                rows.push_back(row);
                std::vector<NodeId> cells;
                for (int c = 0; c < 100; ++c) {
                    cells.push_back(
                        m.create_element(QualName::html("div"), {{QualName::html("class"), "cell"}}));
                }
                m.append_children(row, cells);
            }
        }
        page.place(page.html, {0, 0, 800, 1000});
        page.place(page.body, {0, 0, 800, 1000});
        for (int r = 0; r < 100; ++r) {
            page.place(rows[r], {0, static_cast<float>(r) * 10, 800, 10});
            const auto& cells = page.doc.node(rows[r]).children;
            for (int c = 0; c < 100; ++c) {
                page.place(cells[c], {static_cast<float>(c) * 8, 0, 8, 10});
            }
        }
        page.link();
        page.doc.run_style_recalc(0);
    }
};

void PointerMoveOverTenThousandElements(benchmark::State& state) {
    Grid grid(state.range(0) != 0);
    auto& doc = grid.page.doc;
    int step = 0;
    for (auto _ : state) {
        // Alternate between two cells of different rows: every move changes the hover.
        float x = (step % 2) ? 403 : 797;
        float y = (step % 2) ? 503 : 13;
        ++step;
        doc.handle_ui_event(testing::move_to(x, y));
        doc.run_style_recalc(0);
    }
    benchmark::DoNotOptimize(doc.hover_node_id);
    state.counters["restyled"] = static_cast<double>(doc.style_recalc_stats().styled);
    state.counters["visited"] = static_cast<double>(doc.style_recalc_stats().visited);
    state.counters["matched"] = static_cast<double>(doc.style_recalc_stats().matched);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PointerMoveOverTenThousandElements)->ArgName("rows")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void PointerMoveWithinOneElement(benchmark::State& state) {
    Grid grid(false);
    auto& doc = grid.page.doc;
    int step = 0;
    for (auto _ : state) {
        doc.handle_ui_event(testing::move_to(400 + static_cast<float>(step++ % 4), 503));
        doc.run_style_recalc(0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PointerMoveWithinOneElement)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Building a large document through the mutator and removing it again: time per node, and the heap
// the live tree holds per node.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "offline_config.hpp"
#include "vantor_dom/mutator.hpp"

namespace {

using namespace vantor_dom;

// A tree like a component tree: sections of ten cards, each with a heading, two texts and a button.
NodeId build(BaseDocument& doc, int nodes) {
    auto m = doc.mutate();
    NodeId root = m.create_element(QualName::html("div"), {{QualName::plain("class"), "root"}});
    NodeId top[] = {root};
    m.append_children(0, top);
    int made = 1;
    while (made < nodes) {
        NodeId card = m.create_element(QualName::html("div"), {{QualName::plain("class"), "card"}});
        NodeId heading = m.create_element(QualName::html("h2"), {});
        NodeId title = m.create_text_node("Card title");
        NodeId body = m.create_text_node("Some body text of the card");
        NodeId button = m.create_element(QualName::html("button"), {{QualName::plain("class"), "primary"}});
        NodeId label = m.create_text_node("Run");
        NodeId h[] = {title};
        m.append_children(heading, h);
        NodeId b[] = {label};
        m.append_children(button, b);
        NodeId parts[] = {heading, body, button};
        m.append_children(card, parts);
        NodeId c[] = {card};
        m.append_children(root, c);
        made += 6;
    }
    return root;
}

void BuildAndRemove(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    double heap_per_node = 0;
    for (auto _ : state) {
        BaseDocument doc{offline_config()};
        std::size_t before = mallinfo2().uordblks;
        NodeId root = build(doc, nodes);
        std::size_t after = mallinfo2().uordblks;
        heap_per_node = static_cast<double>(after - before) / static_cast<double>(doc.nodes().size());
        doc.mutate().remove_node(root);
        benchmark::DoNotOptimize(doc.nodes().size());
    }
    state.counters["nodes"] = nodes;
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_node"] = heap_per_node;
}
BENCHMARK(BuildAndRemove)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

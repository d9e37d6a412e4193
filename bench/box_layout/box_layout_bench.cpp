// Layout of a 10,000-node document of nested flex and grid containers, from scratch after a change
// of the root's width (every cache cleared, as a browser re-lays out everything for it).
//   box_layout_bench --emit-document=FILE   writes the document as a fixture tree for the browser side
// (bench/box_layout/compare_with_chromium.mjs runs both and prints them side by side).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "fixture_tree.hpp"

namespace {

using namespace box_layout;

std::string leaf(const char* css) {
    return std::string(R"j({"style": {)j") + css + "}}";
}

// 1 root + 100 sections of (header, 24 cards of 3 leaves, footer with one leaf) = 10,001 nodes.
std::string document_json() {
    std::string card =
        R"j({"style": {"display": "flex", "align-items": "center", "padding": "2px"}, "children": [)j" +
        leaf(R"j("width": "20px", "height": "20px")j") + "," +
        leaf(R"j("flex": "1 1 0px", "height": "10px", "margin": "0 4px")j") + "," +
        leaf(R"j("width": "30px", "height": "12px")j") + "]}";
    std::string section =
        R"j({"style": {"display": "grid", "grid-template-columns": "repeat(4, 1fr)", "gap": "8px", "padding": "4px"}, "children": [)j";
    section += leaf(R"j("height": "12px", "grid-column": "1 / -1")j");
    for (int i = 0; i < 24; ++i)
        section += "," + card;
    section +=
        R"j(,{"style": {"display": "flex", "justify-content": "space-between", "grid-column": "span 2"}, "children": [)j" +
        leaf(R"j("width": "50px", "height": "8px")j") + "]}]}";
    std::string root =
        R"j({"style": {"display": "flex", "flex-direction": "column", "width": "1200px", "row-gap": "6px"}, "children": [)j";
    for (int i = 0; i < 100; ++i)
        root += (i ? "," : "") + section;
    return root + "]}";
}

struct Document {
    testing::MemoryTree tree;
    NodeId root = 0;
    rapidjson::Document json;
    Document() {
        std::string text = document_json();
        json.Parse(text.c_str());
        root = testing::load_tree(tree, json);
    }

    // Alternates the root's width so that each layout follows a change, like the browser's.
    void change() {
        wide = !wide;
        tree.node(root).style.size.width = Dimension::length(wide ? 1201.0f : 1200.0f);
        tree.clear_caches();
    }
    bool wide = false;
};

void BM_Layout10kNodes(benchmark::State& state) {
    Document doc;
    for (auto _ : state) {
        doc.change();
        layout_root(doc.tree, doc.root, {AvailableSpace::definite(1280), AvailableSpace::definite(800)});
        benchmark::DoNotOptimize(doc.tree.layout(doc.root).size.height);
    }
    state.counters["nodes"] = static_cast<double>(doc.tree.size());
    state.counters["layouts_per_node"] = static_cast<double>(doc.tree.layout_calls()) /
                                         static_cast<double>(state.iterations()) /
                                         static_cast<double>(doc.tree.size());
    state.counters["root_height"] = doc.tree.layout(doc.root).size.height;
}
BENCHMARK(BM_Layout10kNodes)->Unit(benchmark::kMillisecond);

void BM_Layout10kNodesWithRounding(benchmark::State& state) {
    Document doc;
    for (auto _ : state) {
        doc.change();
        doc.tree.run(doc.root, 1280, 800);
    }
}
BENCHMARK(BM_Layout10kNodesWithRounding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char* flag = "--emit-document=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            std::ofstream out(argv[i] + std::strlen(flag));
            out << R"j({"cases": [{"name": "10k nodes", "viewport": [1280, 800], "root": )j"
                << document_json() << "}]}\n";
            return out ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

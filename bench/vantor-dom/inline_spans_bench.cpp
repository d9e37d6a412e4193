// The first resolve of a paragraph of many styled inline spans, at 10,000 and at 100,000 spans, in
// three shapes: spans side by side, `b` elements nested in one another under one `a`, and
// `display: contents` spans side by side. Building the paragraph's text must stay about linear in
// the number of spans: the 100,000-span figure of each shape should stay within 15 times the
// 10,000-span one. inline_spans_vs_chromium.mjs times the same pages in headless Chromium; the
// two files build them alike (keep them in step).
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dejavu_fonts.hpp"
#include "vantor_dom/mutator.hpp"

namespace {

using namespace vantor_dom;

constexpr const char* kSheet =
    "body { margin: 8px; font: 14px/1.4 'DejaVu Sans' } b { font-weight: bold } .c { display: contents }";

constexpr const char* kWords[] = {"launcher", "update", "install", "release",  "channel", "verify",
                                  "download", "patch",  "archive", "manifest", "restart", "queue"};

enum class Shape { Side, Nested, Contents };

// The page: html, head with the sheet, and a body holding one paragraph of `spans` spans, each
// with one word and a space.
std::unique_ptr<BaseDocument> make_page(Shape shape, int spans) {
    DocumentConfig config;
    config.font_context = bench::dejavu_fonts();
    config.viewport = dom_types::Viewport{1000, 800, 1.0f, 1.0f, {}};
    auto doc = std::make_unique<BaseDocument>(std::move(config));
    auto m = doc->mutate();
    auto add = [&](NodeId parent, NodeId child) {
        NodeId one[] = {child};
        m.append_children(parent, one);
        return child;
    };
    auto element = [&](const char* tag, const char* cls = nullptr) {
        std::vector<Attribute> attrs;
        if (cls) {
            attrs.push_back({QualName::plain("class"), cls});
        }
        return m.create_element(QualName::html(tag), std::move(attrs));
    };
    NodeId html = add(0, element("html"));
    NodeId style = add(add(html, element("head")), element("style"));
    add(style, m.create_text_node(kSheet));
    NodeId p = add(add(html, element("body")), element("p"));
    auto word = [&](int i) { return m.create_text_node(std::string(kWords[i % std::size(kWords)]) + " "); };
    if (shape == Shape::Nested) {
        // Built from the innermost b out, and put in place whole: an insertion walks the ancestors
        // of the place it inserts at.
        std::optional<NodeId> inner;
        for (int i = spans; i-- > 0;) {
            NodeId b = element("b");
            add(b, word(i));
            if (inner) {
                add(b, *inner);
            }
            inner = b;
        }
        NodeId a = element("a");
        if (inner) {
            add(a, *inner);
        }
        add(p, a);
        return doc;
    }
    std::vector<NodeId> side;
    for (int i = 0; i < spans; ++i) {
        NodeId span = element("span", shape == Shape::Contents ? "c" : nullptr);
        add(span, word(i));
        side.push_back(span);
    }
    m.append_children(p, side);
    return doc;
}

float paragraph_height(const BaseDocument& doc) {
    const Node& html = doc.node(doc.root_node().children.at(0));
    const Node& body = doc.node(html.children.at(1));
    return doc.node(body.children.at(0)).final_layout.size.height;
}

// Each run times one first resolve of a fresh document (--benchmark_repetitions=N for more); an
// untimed resolve of the same page before them puts the words into the shared font context's caches.
void BM_FirstResolve(benchmark::State& state, Shape shape) {
    const int spans = static_cast<int>(state.range(0));
    make_page(shape, spans)->resolve(0);
    float height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<BaseDocument> doc = make_page(shape, spans);
        state.ResumeTiming();
        doc->resolve(0);
        state.PauseTiming();
        height = paragraph_height(*doc);
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["spans"] = spans;
    state.counters["height"] = height;
}

BENCHMARK_CAPTURE(BM_FirstResolve, side_by_side, Shape::Side)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstResolve, nested, Shape::Nested)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstResolve, display_contents, Shape::Contents)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

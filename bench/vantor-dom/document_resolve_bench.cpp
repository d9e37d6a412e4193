// Resolving a document of 10,000 elements with text (sections of a heading, paragraphs with
// inline runs, a flex row and a grid): a full resolve of the fresh document, and a resolve after
// one paragraph's text changed. With --emit-html=FILE it writes the same page as HTML instead, for
// the side-by-side run against headless Chromium (resolve_vs_chromium.mjs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dejavu_fonts.hpp"
#include "vantor_dom/mutator.hpp"

namespace {

using namespace vantor_dom;

constexpr const char* kSheet =
    "body { margin: 8px; font: 14px/1.4 'DejaVu Sans' }"
    "section { margin-bottom: 12px; padding: 6px; border: 1px solid #ccc }"
    "h2 { font-size: 18px; margin: 0 0 4px }"
    "p { margin: 0 0 6px } b { font-weight: bold }"
    ".row { display: flex; gap: 6px } .row > div { flex: 1 1 0; padding: 2px }"
    ".grid { display: grid; grid-template-columns: repeat(4, 1fr); gap: 4px }"
    ".grid > div { padding: 2px; border: 1px solid #eee }"
    ".corner { position: absolute; top: 0; right: 0; width: 20px; height: 20px }";

constexpr const char* kWords[] = {"launcher", "update", "install", "release",  "channel", "verify",
                                  "download", "patch",  "archive", "manifest", "restart", "queue"};

// The page as a tree both builders read.
struct Item {
    std::string tag;  // empty: text
    std::string cls;
    std::string text;
    std::vector<Item> children;
};

std::string words(unsigned seed, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += (i ? " " : "");
        out += kWords[(seed >> 16) % std::size(kWords)];
    }
    return out;
}

Item text(std::string t) {
    return Item{{}, {}, std::move(t), {}};
}

// Elements in one section: section, h2, three p each with one b, the row and five items, the
// grid and eight cells.
constexpr int kElementsPerSection = 1 + 1 + 3 * 2 + 1 + 5 + 1 + 8;
constexpr int kSections = (10000 + kElementsPerSection - 1) / kElementsPerSection;

Item page() {
    Item body{"body", {}, {}, {}};
    for (int s = 0; s < kSections; ++s) {
        Item section{"section", {}, {}, {}};
        section.children.push_back(Item{"h2", {}, {}, {text("Section " + std::to_string(s))}});
        for (int p = 0; p < 3; ++p) {
            unsigned seed = static_cast<unsigned>(s * 7 + p);
            section.children.push_back(
                Item{"p",
                     {},
                     {},
                     {text(words(seed, 18) + " "), Item{"b", {}, {}, {text(words(seed + 1, 3))}},
                      text(" " + words(seed + 2, 14))}});
        }
        Item row{"div", "row", {}, {}};
        for (int i = 0; i < 5; ++i) {
            row.children.push_back(Item{"div", {}, {}, {text(words(static_cast<unsigned>(s + i), 4))}});
        }
        section.children.push_back(std::move(row));
        Item grid{"div", "grid", {}, {}};
        for (int i = 0; i < 8; ++i) {
            grid.children.push_back(Item{"div", {}, {}, {text(words(static_cast<unsigned>(s * 3 + i), 2))}});
        }
        section.children.push_back(std::move(grid));
        body.children.push_back(std::move(section));
    }
    return body;
}

std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    }
    return out;
}

void write_html(const Item& item, std::string& out) {
    if (item.tag.empty()) {
        out += escape(item.text);
        return;
    }
    out += "<" + item.tag + (item.cls.empty() ? "" : " class=\"" + item.cls + "\"") + ">";
    for (const Item& c : item.children) {
        write_html(c, out);
    }
    out += "</" + item.tag + ">";
}

NodeId build(DocumentMutator& m, const Item& item) {
    if (item.tag.empty()) {
        return m.create_text_node(item.text);
    }
    std::vector<Attribute> attrs;
    if (!item.cls.empty()) {
        attrs.push_back({QualName::plain("class"), item.cls});
    }
    NodeId id = m.create_element(QualName::html(item.tag), std::move(attrs));
    std::vector<NodeId> kids;
    for (const Item& c : item.children) {
        kids.push_back(build(m, c));
    }
    m.append_children(id, kids);
    return id;
}

struct Page {
    std::unique_ptr<BaseDocument> doc;
    NodeId changed_text = 0;  // the first paragraph's first text
};

Page make_page(const Item& body) {
    DocumentConfig config;
    config.font_context = bench::dejavu_fonts();
    config.viewport = dom_types::Viewport{1000, 800, 1.0f, 1.0f, {}};
    Page page{std::make_unique<BaseDocument>(std::move(config)), 0};
    auto m = page.doc->mutate();
    NodeId html = m.create_element(QualName::html("html"), {});
    NodeId head = m.create_element(QualName::html("head"), {});
    NodeId style = m.create_element(QualName::html("style"), {});
    NodeId sheet[] = {m.create_text_node(kSheet)};
    m.append_children(style, sheet);
    NodeId styles[] = {style};
    m.append_children(head, styles);
    NodeId parts[] = {head, build(m, body)};
    m.append_children(html, parts);
    NodeId top[] = {html};
    m.append_children(0, top);
    const Node& first_section = page.doc->node(page.doc->node(parts[1]).children.at(0));
    const Node& first_paragraph = page.doc->node(first_section.children.at(1));
    page.changed_text = first_paragraph.children.at(0);
    return page;
}

std::size_t element_count(const Item& item) {
    std::size_t n = item.tag.empty() ? 0 : 1;
    for (const Item& c : item.children) {
        n += element_count(c);
    }
    return n;
}

float document_height(const BaseDocument& doc) {
    const Node& html = doc.node(doc.root_node().children.at(0));
    return html.final_layout.size.height;
}

// Each repetition times one resolve, as the side-by-side script times each of the browser's
// layouts on its own; a mean over iterations would hide the fastest single resolve.
void BM_FullResolve10k(benchmark::State& state) {
    static const Item body = page();
    // One untimed resolve first, as the browser's side does one untimed layout: the first one
    // shapes every word into the shared font context's caches.
    static const bool warmed = [] {
        make_page(body).doc->resolve(0);
        return true;
    }();
    (void)warmed;
    float height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Page p = make_page(body);
        state.ResumeTiming();
        p.doc->resolve(0);
        state.PauseTiming();
        height = document_height(*p.doc);
        p.doc.reset();
        state.ResumeTiming();
    }
    state.counters["elements"] = static_cast<double>(element_count(body) + 3);
    state.counters["height"] = height;
}
BENCHMARK(BM_FullResolve10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);

void text_change(benchmark::State& state, const Item& body) {
    Page p = make_page(body);
    p.doc->resolve(0);
    const std::string texts[] = {words(1, 18) + " ", words(99, 25) + " "};
    std::size_t i = 0;
    std::uint64_t layouts_before = p.doc->layout_counters.layouts_computed;
    for (auto _ : state) {
        p.doc->mutate().set_node_text(p.changed_text, texts[++i % 2]);
        p.doc->resolve(0);
    }
    state.counters["height"] = document_height(*p.doc);
    state.counters["layouts_per_change"] =
        static_cast<double>(p.doc->layout_counters.layouts_computed - layouts_before) /
        static_cast<double>(state.iterations());
}
void BM_TextChange10k(benchmark::State& state) {
    static const Item body = page();
    text_change(state, body);
}
// Each repetition is the mean of a batch of 100 changes, as the browser's figures are.
BENCHMARK(BM_TextChange10k)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(5);

// The same with one absolutely positioned box under the static body: its containing block is the
// initial one, so every resolve that reaches the root places it again.
void BM_TextChange10kOneAbsoluteBox(benchmark::State& state) {
    static const Item body = [] {
        Item b = page();
        b.children.push_back(Item{"div", "corner", {}, {}});
        return b;
    }();
    text_change(state, body);
}
BENCHMARK(BM_TextChange10kOneAbsoluteBox)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--emit-html=", 12) == 0) {
            std::string html = std::string("<!DOCTYPE html><html><head><style>") + kSheet + "</style></head>";
            write_html(page(), html);
            html += "</html>";
            std::ofstream(argv[i] + 12, std::ios::binary) << html;
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

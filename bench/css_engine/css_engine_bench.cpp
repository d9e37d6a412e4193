// Parsing a large real sheet and restyling a 10,000-element document.
// The sheet comes from bench/npm (npm install there first); run_side_by_side.sh also times the
// npm peer on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "css_engine/restyle.hpp"
#include "test_tree.hpp"

using namespace css_engine;

namespace {

// Times four jobs of the CSS engine: parsing a sheet, turning its text into component values and
// back, restyling a whole document, and restyling one hovered button. The two parsing benchmarks
// share the text that bootstrap() loads, while the two restyle benchmarks build a BigDocument of
// their own, with its sheets and elements in place before restyle() runs. read_file() returns an
// empty string for a file it cannot open, so a caller that needs the text has to test for that.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lambda runs on the first call only, so the file is read once, before a timing loop starts,
// and the reference stays valid until the program ends. CSS_ENGINE_BENCH_SHEET, when set, replaces
// the path fixed at build time.
const std::string& bootstrap() {
    static const std::string text = [] {
        const char* override_path = std::getenv("CSS_ENGINE_BENCH_SHEET");
        return read_file(override_path ? override_path : CSS_ENGINE_BENCH_BOOTSTRAP);
    }();
    return text;
}

void BM_ParseSheet(benchmark::State& state) {
    const std::string& text = bootstrap();
    if (text.empty()) {
        state.SkipWithError("sheet missing: run npm install in bench/npm");
        return;
    }
    for (auto _ : state) {
        auto sheet = parse_stylesheet(text);
        benchmark::DoNotOptimize(sheet);
    }
    // Bytes summed over the passes; the library divides them by the measured time to report a
    // rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSheet)->Unit(benchmark::kMillisecond);

void BM_TokenizeAndSerialize(benchmark::State& state) {
    const std::string& text = bootstrap();
    if (text.empty()) {
        state.SkipWithError("sheet missing: run npm install in bench/npm");
        return;
    }
    for (auto _ : state) {
        std::string out = serialize(parse_component_values(text));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeAndSerialize)->Unit(benchmark::kMillisecond);

// The launcher's sheet over a document of repeated launcher footers: 10,000 elements.
struct BigDocument {
    Stylist stylist{Device{"screen", 620, 330, 1, ColorScheme::Light, nullptr}};
    testing::TestTree tree;
    // Both buttons of a footer go in here, for BM_RestyleHover10k to cycle through.
    std::vector<ElementId> buttons;

    BigDocument() {
        SheetParseOptions ua;
        ua.origin = Origin::UserAgent;
        stylist.append_sheet(parse_stylesheet(read_file(CSS_ENGINE_TEST_DATA "/ua_subset.css"), ua));
        std::string launcher = read_file(LAUNCHER_STYLESHEET);
        if (launcher.empty())
            std::abort();  // a missing sheet would time an empty cascade
        stylist.append_sheet(parse_stylesheet(launcher, ua));
        ElementId html = tree.add(0, "html");
        ElementId body = tree.add(html, "body");
        ElementId main = tree.add(body, "main", {{"class", "launcher"}});
        // A pass adds exactly eight elements, so a footer is started only if the whole of it fits
        // under the limit. The loop ends between 9,993 and 10,000 elements; the "elements" counter
        // reports the real number.
        while (tree.size() + 8 <= 10000) {
            ElementId footer = tree.add(main, "footer");
            ElementId info = tree.add(footer, "div");
            tree.add(info, "div", {{"class", "installed"}});
            tree.add(info, "div", {{"class", "target"}});
            ElementId actions = tree.add(footer, "div", {{"class", "actions"}});
            buttons.push_back(tree.add(actions, "button", {{"class", "secondary"}}));
            buttons.push_back(tree.add(actions, "button"));
            tree.add(footer, "p");
        }
    }
};

void BM_RestyleFull10k(benchmark::State& state) {
    BigDocument doc;
    std::size_t styled = 0;
    for (auto _ : state) {
        // Set again in each pass: a restyle after no change would not visit the whole document,
        // and later passes would time next to nothing.
        doc.tree.style_data(doc.tree.root_element()).hint |= restyle_hint::kSubtree;
        RestyleStats s = restyle(doc.stylist, doc.tree);
        styled = s.styled;
        benchmark::DoNotOptimize(s);
    }
    state.counters["elements"] = static_cast<double>(doc.tree.size());
    state.counters["styled"] = static_cast<double>(styled);
}
BENCHMARK(BM_RestyleFull10k)->Unit(benchmark::kMillisecond);

void BM_RestyleHover10k(benchmark::State& state) {
    BigDocument doc;
    // Styles the whole document outside the timing. Otherwise the first hover frame would carry
    // that work too and fail the check for two styled elements.
    restyle(doc.stylist, doc.tree);
    std::size_t i = 0;
    std::size_t styled = 0;
    for (auto _ : state) {
        // Moves on to another button in each pass and wraps round at the end of the list.
        ElementId b = doc.buttons[i++ % doc.buttons.size()];
        doc.tree.change_state(b, element_state::kHover, 0);
        RestyleStats s = restyle(doc.stylist, doc.tree);
        doc.tree.change_state(b, 0, element_state::kHover);
        RestyleStats t = restyle(doc.stylist, doc.tree);
        styled = s.styled + t.styled;
        // One element for hover on plus one for hover off. Any other sum means the engine restyled
        // too much or missed the change, so the timing is dropped rather than reported.
        if (styled != 2) {
            state.SkipWithError("a hover frame pair should restyle exactly the button, twice");
            break;
        }
        benchmark::DoNotOptimize(t);
    }
    // Two frames per iteration: hover on, hover off; one button restyled in each.
    state.counters["styled"] = static_cast<double>(styled);
}
BENCHMARK(BM_RestyleHover10k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

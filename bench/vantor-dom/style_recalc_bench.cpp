// A class change near the root of a 10,000-element document, then the style recalculation it
// causes, timed one recalculation at a time. tools/css/bench_style_recalc.mjs times the same page
// in headless Chromium; run_style_side_by_side.sh runs both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "css_engine/serialize.hpp"
#include "offline_config.hpp"
#include "vantor_dom/mutator.hpp"

namespace {

using namespace vantor_dom;

// Kept in step with tools/css/bench_style_recalc.mjs.
constexpr const char* kSheet = R"css(
html, body, div { display: block }
.item { color: rgb(10, 10, 10); padding: 1px }
.on .item { color: rgb(200, 0, 0) }
.on .group > .alt { margin-left: 2px }
.group:nth-child(2n) .item { background-color: rgb(1, 2, 3) }
.item + .item { border-top: 1px solid }
.on > .group { font-size: 14px }
)css";
// 100 groups of 99 items make 9,900 items, and the groups themselves bring that to 10,000; html,
// head, style, body and the root div come on top.
constexpr int kGroups = 100;
constexpr int kItemsPerGroup = 99;

Attribute cls(const char* value) {
    return Attribute{QualName::plain("class"), value};
}

struct Built {
    NodeId root;
    NodeId last;  // the last item of the last group
};

Built build(BaseDocument& doc) {
    auto m = doc.mutate();
    auto add = [&](NodeId parent, const char* name, std::vector<Attribute> attrs) {
        NodeId id = m.create_element(QualName::html(name), std::move(attrs));
        NodeId one[] = {id};
        m.append_children(parent, one);
        return id;
    };
    NodeId html = add(0, "html", {});
    NodeId head = add(html, "head", {});
    NodeId style = add(head, "style", {});
    NodeId text = m.create_text_node(kSheet);
    NodeId one[] = {text};
    m.append_children(style, one);
    NodeId body = add(html, "body", {});
    // `last` starts at 0 and is overwritten by each item added, so it ends on item 98 of group 99.
    // As 98 % 3 is 2, that one is a plain "item" without "alt".
    Built b{add(body, "div", {cls("root")}), 0};
    for (int g = 0; g < kGroups; ++g) {
        NodeId group = add(b.root, "div", {cls("group")});
        for (int i = 0; i < kItemsPerGroup; ++i) {
            b.last = add(group, "div", {cls(i % 3 == 0 ? "item alt" : "item")});
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so at least one time is recorded
    // and the front, median and back below exist.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    DocumentConfig config = offline_config();
    config.ua_stylesheets = std::vector<std::string>{};
    config.viewport = dom_types::Viewport{1280, 800, 1.0f, 1.0f, dom_types::ColorScheme::Light};
    BaseDocument doc(config);
    Built b = build(doc);
    // Styles the fresh document untimed, so that the first round measures a class change and not
    // the initial styling.
    doc.run_style_recalc(0);
    std::vector<double> ms;
    std::size_t styled = 0, shared = 0;
    for (int r = 0; r < rounds; ++r) {
        // Even rounds add "on" and odd ones take it away, so every round really changes the class.
        // The mutation ends before the clock starts and is not part of the figure.
        doc.mutate().set_attribute(b.root, QualName::plain("class"), r % 2 == 0 ? "root on" : "root");
        auto start = std::chrono::steady_clock::now();
        doc.run_style_recalc(0);
        auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // Overwritten each round: the counts printed are those of the last one.
        styled = doc.style_recalc_stats().styled;
        shared = doc.style_recalc_stats().shared;
        // A round that left the old colour timed nothing worth reporting.
        auto color = css_engine::serialize_computed_value(*doc.node(b.last).primary_styles(), "color");
        const char* want = r % 2 == 0 ? "rgb(200, 0, 0)" : "rgb(10, 10, 10)";
        // With "on", two classes in `.on .item` outrank the one in `.item`. A missing value also
        // compares unequal and ends the run.
        if (color != want) {
            std::fprintf(stderr, "round %d: color %s, expected %s\n", r, color.value_or("?").c_str(), want);
            return 1;
        }
    }
    // The summary reads by position: with 50 rounds the median is index 25, the upper of the two
    // middle times.
    std::sort(ms.begin(), ms.end());
    std::printf(
        "korvane: %zu elements restyled per change (%zu of them sharing another's values); restyle min "
        "%.3f ms, median %.3f ms, max %.3f ms (%d rounds)\n",
        styled, shared, ms.front(), ms[ms.size() / 2], ms.back(), rounds);
    return 0;
}

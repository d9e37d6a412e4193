// A chain of nested elements (div and span in turn, a text at the bottom), timed through the
// resolves that a deep tree must survive in about linear time: the first resolve, a resolve with
// nothing changed, a text change at the bottom, and the removal of the middle element. With
// --spans the chain is of spans with a div at the bottom, so that every span holds a block.
// Usage: deep_chain_bench [--spans] [depth...]   (default 5000 10000 20000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "offline_config.hpp"
#include "vantor_dom/mutator.hpp"

namespace {

using namespace vantor_dom;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Chain {
    NodeId body = 0;
    NodeId middle = 0;
    NodeId text = 0;
};

Chain build(BaseDocument& doc, int depth, bool spans) {
    auto m = doc.mutate();
    auto add = [&](NodeId parent, NodeId child) {
        NodeId one[] = {child};
        m.append_children(parent, one);
        return child;
    };
    NodeId html = add(0, m.create_element(QualName::html("html"), {}));
    NodeId style = add(add(html, m.create_element(QualName::html("head"), {})),
                       m.create_element(QualName::html("style"), {}));
    add(style, m.create_text_node("div { padding-left: 1px }"));
    Chain c;
    c.body = add(html, m.create_element(QualName::html("body"), {}));
    NodeId parent = c.body;
    for (int i = 0; i < depth; ++i) {
        bool div = spans ? i == depth - 1 : i % 2 == 0;
        parent = add(parent, m.create_element(QualName::html(div ? "div" : "span"), {}));
        if (i == depth / 2) {
            c.middle = parent;
        }
    }
    c.text = add(parent, m.create_text_node("deep"));
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> depths;
    bool spans = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--spans") {
            spans = true;
        } else {
            depths.push_back(std::max(1, std::atoi(argv[i])));
        }
    }
    if (depths.empty()) {
        depths = {5000, 10000, 20000};
    }
    std::printf("%8s %12s %12s %12s %12s %12s\n", "depth", "build ms", "resolve ms", "again ms", "text ms",
                "remove ms");
    for (int depth : depths) {
        DocumentConfig config = offline_config();
        config.viewport = dom_types::Viewport{800, 600, 1.0f, 1.0f, dom_types::ColorScheme::Light};
        BaseDocument doc(config);
        auto start = Clock::now();
        Chain c = build(doc, depth, spans);
        double built = ms_since(start);
        start = Clock::now();
        doc.resolve(0);
        double first = ms_since(start);
        start = Clock::now();
        doc.resolve(0);
        double again = ms_since(start);
        start = Clock::now();
        doc.mutate().set_node_text(c.text, "deeper");
        doc.resolve(0);
        double text = ms_since(start);
        start = Clock::now();
        doc.mutate().remove_node(c.middle);
        doc.resolve(0);
        double removed = ms_since(start);
        // A chain that laid out nothing timed nothing worth reporting.
        if (!(doc.node(c.body).final_layout.size.width > 0)) {
            std::fprintf(stderr, "depth %d: the body has no width\n", depth);
            return 1;
        }
        std::printf("%8d %12.1f %12.1f %12.1f %12.1f %12.1f\n", depth, built, first, again, text, removed);
    }
    return 0;
}

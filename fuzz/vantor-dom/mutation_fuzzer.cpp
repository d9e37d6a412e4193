// Random mutation sequences must leave parents and children in agreement, in-document flags equal
// to reachability, and the id map and interaction ids naming connected nodes.
#include <cstdio>
#include <cstdlib>

#include "mutation_sequence.hpp"
#include "offline_config.hpp"
#include "tree_invariants.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The built-in sheet plays no part in the tree's invariants; parsing it would take most of
    // each run.
    static const vantor_dom::DocumentConfig config = [] {
        auto c = vantor_dom::offline_config();
        c.ua_stylesheets = std::vector<std::string>{};
        return c;
    }();
    vantor_dom::BaseDocument doc{config};
    vantor_dom::run_mutation_sequence(doc, std::span<const std::uint8_t>(data, size));
    auto fault = vantor_dom::check_tree_invariants(doc);
    if (!fault.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

// Random pages and changes, each batch followed by a resolve: the incremental result must equal
// a resolve of the same tree from scratch, and no box may hold a value that is not a number.
#include <cstdio>
#include <cstdlib>

#include "page_config.hpp"
#include "resolve_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller pages and fewer resolves than the seeded test's, and the built-in sheet parsed once:
    // every resolve is checked against a page built and resolved afresh, which at the test's bounds
    // allowed only some 28 inputs a second.
    static constexpr vantor_dom::resolve_sequence::Bounds kBounds{
        .max_nodes = 32, .max_resolves = 3, .prepare = vantor_dom::fuzzing::install_user_agent_sheet};
    auto outcome = vantor_dom::resolve_sequence::run(std::span<const std::uint8_t>(data, size),
                                                     vantor_dom::fuzzing::page_config, false, kBounds);
    if (!outcome.fault.empty()) {
        std::fprintf(stderr, "after resolve %zu: %s\n", outcome.resolves, outcome.fault.c_str());
        std::abort();
    }
    return 0;
}

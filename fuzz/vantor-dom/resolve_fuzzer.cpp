// Random pages and changes, each batch followed by a resolve: the incremental result must equal
// a resolve of the same tree from scratch, and no box may hold a value that is not a number.
#include <cstdio>
#include <cstdlib>

#include "../full_bounds.hpp"
#include "page_config.hpp"
#include "resolve_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller pages and fewer resolves than the seeded test's, and the built-in sheet parsed once:
    // every resolve is checked against a page built and resolved afresh, which at the test's bounds
    // allowed only some 11 inputs a CPU-second (24 at these).
    static constexpr vantor_dom::resolve_sequence::Bounds kSmall{
        .max_nodes = 32, .max_resolves = 3, .prepare = vantor_dom::fuzzing::install_user_agent_sheet};
    // Some faults show only on a larger page after more resolves than the small bounds allow (the
    // one wrong alarm of the tree check so far came at the seventh), so one input in 16 runs at the
    // seeded test's bounds.
    static constexpr vantor_dom::resolve_sequence::Bounds kFull{
        .prepare = vantor_dom::fuzzing::install_user_agent_sheet};
    const bool full = korvane_fuzzing::runs_at_full_bounds(data, size);
    auto outcome =
        vantor_dom::resolve_sequence::run(std::span<const std::uint8_t>(data, size),
                                          vantor_dom::fuzzing::page_config, false, full ? kFull : kSmall);
    if (!outcome.fault.empty()) {
        std::fprintf(stderr, "after resolve %zu: %s\n", outcome.resolves, outcome.fault.c_str());
        std::abort();
    }
    return 0;
}

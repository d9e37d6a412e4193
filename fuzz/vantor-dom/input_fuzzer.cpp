// Random window events, page changes, resolves and meddling listeners over random resolved pages:
// nothing may stop the program, no event may reach a node that is gone or was built after its
// target was chosen, and the interaction state must keep agreeing with the tree.
#include <cstdio>
#include <cstdlib>

#include "../full_bounds.hpp"
#include "page_config.hpp"
#include "resolved_input_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller pages and fewer steps than the seeded test's, and the built-in sheet parsed once: at
    // the test's bounds only some 30 inputs a CPU-second ran, at 48 steps 40, at 24 steps 54.
    static constexpr vantor_dom::testing::ResolvedInputBounds kSmall{
        .max_nodes = 32, .max_steps = 24, .prepare = vantor_dom::fuzzing::install_user_agent_sheet};
    // Faults that need a larger page or a longer run of events stay within reach: one input in 16
    // runs at the seeded test's bounds.
    static constexpr vantor_dom::testing::ResolvedInputBounds kFull{
        .prepare = vantor_dom::fuzzing::install_user_agent_sheet};
    const bool full = korvane_fuzzing::runs_at_full_bounds(data, size);
    auto outcome = vantor_dom::testing::run_resolved_input(
        std::span<const std::uint8_t>(data, size), vantor_dom::fuzzing::page_config, full ? kFull : kSmall);
    if (!outcome.fault.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", outcome.fault.c_str());
        std::abort();
    }
    return 0;
}

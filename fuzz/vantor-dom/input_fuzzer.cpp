// Random window events, page changes, resolves and meddling listeners over random resolved pages:
// nothing may stop the program, no event may reach a node that is gone or was built after its
// target was chosen, and the interaction state must keep agreeing with the tree.
#include <cstdio>
#include <cstdlib>

#include "page_config.hpp"
#include "resolved_input_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller pages and fewer steps than the seeded test's, and the built-in sheet parsed once: at
    // the test's bounds only some 48 inputs a second ran.
    static constexpr vantor_dom::testing::ResolvedInputBounds kBounds{
        .max_nodes = 32, .max_steps = 48, .prepare = vantor_dom::fuzzing::install_user_agent_sheet};
    auto outcome = vantor_dom::testing::run_resolved_input(std::span<const std::uint8_t>(data, size),
                                                           vantor_dom::fuzzing::page_config, kBounds);
    if (!outcome.fault.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", outcome.fault.c_str());
        std::abort();
    }
    return 0;
}

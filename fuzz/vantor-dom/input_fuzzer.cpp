// Random window events, page changes, resolves and meddling listeners over random resolved pages:
// nothing may stop the program, no event may reach a node that is gone or was built after its
// target was chosen, and the interaction state must keep agreeing with the tree.
#include <cstdio>
#include <cstdlib>

#include "fuzz_fonts.hpp"
#include "resolved_input_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto outcome = vantor_dom::testing::run_resolved_input(std::span<const std::uint8_t>(data, size), [] {
        vantor_dom::DocumentConfig config;
        config.font_context = vantor_dom::fuzzing::fonts();
        return config;
    });
    if (!outcome.fault.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", outcome.fault.c_str());
        std::abort();
    }
    return 0;
}

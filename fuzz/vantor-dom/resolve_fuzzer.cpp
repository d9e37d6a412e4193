// Random pages and changes, each batch followed by a resolve: the incremental result must equal
// a resolve of the same tree from scratch, and no box may hold a value that is not a number.
#include <cstdio>
#include <cstdlib>

#include "fuzz_fonts.hpp"
#include "resolve_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto outcome = vantor_dom::resolve_sequence::run(std::span<const std::uint8_t>(data, size), [] {
        vantor_dom::DocumentConfig config;
        config.font_context = vantor_dom::fuzzing::fonts();
        return config;
    });
    if (!outcome.fault.empty()) {
        std::fprintf(stderr, "after resolve %zu: %s\n", outcome.resolves, outcome.fault.c_str());
        std::abort();
    }
    return 0;
}

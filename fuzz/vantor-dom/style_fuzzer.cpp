// Random change sequences on a styled document (insert, remove, move, classes, attributes,
// hover, focus, style attributes, sheets added and removed), each followed by a style
// recalculation: the incremental result must equal styles computed from scratch.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../full_bounds.hpp"
#include "style_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantor_dom::DocumentConfig config = vantor_dom::style_sequence_config();
    // Every recalculation is checked against every element's styles computed from scratch, so an
    // input costs its number of recalculations times the tree: the grown inputs of some 400 bytes
    // ran at 59 a CPU-second, at most 12 recalculations after the first at 183. One input in 16 runs to its
    // end, for the faults that need a long run of changes on a tree grown large.
    static constexpr std::size_t kSmallRecalcs = 12;
    const bool full = korvane_fuzzing::runs_at_full_bounds(data, size);
    vantor_dom::BaseDocument doc{config};
    vantor_dom::StyleSequence sequence(doc);
    auto fault = sequence.run(std::span<const std::uint8_t>(data, size), full ? SIZE_MAX : kSmallRecalcs);
    if (!fault.empty()) {
        std::fprintf(stderr, "incremental restyle differs: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

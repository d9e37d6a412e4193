// Random change sequences on a styled document (insert, remove, move, classes, attributes,
// hover, focus, style attributes, sheets added and removed), each followed by a style
// recalculation: the incremental result must equal styles computed from scratch.
#include <cstdio>
#include <cstdlib>

#include "style_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantor_dom::DocumentConfig config = vantor_dom::style_sequence_config();
    vantor_dom::BaseDocument doc{config};
    vantor_dom::StyleSequence sequence(doc);
    auto fault = sequence.run(std::span<const std::uint8_t>(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "incremental restyle differs: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

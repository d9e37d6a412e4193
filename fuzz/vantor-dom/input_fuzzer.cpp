// Random window events and mutations over random hand-laid-out documents: nothing may stop the
// program, and the hover, active and focus state must keep agreeing with the tree.
#include <cstdio>
#include <cstdlib>

#include "input_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantor_dom::testing::Page page({0, 0, 400, 300});
    vantor_dom::testing::InputSequence sequence(std::span<const std::uint8_t>(data, size));
    sequence.run(page);
    if (!sequence.fault().empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", sequence.fault().c_str());
        std::abort();
    }
    return 0;
}

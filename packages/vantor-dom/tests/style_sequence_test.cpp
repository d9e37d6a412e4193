#include <gtest/gtest.h>

#include <random>

#include "style_sequence.hpp"

namespace vantor_dom {
namespace {

// Seeded random sequences (the fuzz target runs the same steps from its own inputs): the
// incremental restyle must always equal styles computed from scratch.
TEST(StyleRecalc, RandomChangeSequencesMatchAFullRestyle) {
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::uint8_t> bytes(400);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        BaseDocument doc(style_sequence_config());
        StyleSequence sequence(doc);
        auto fault = sequence.run(bytes);
        ASSERT_EQ(fault, "") << "seed " << seed;
    }
}

}  // namespace
}  // namespace vantor_dom

// Running counts of the work resolves do, so that tests and benchmarks can see how much a change
// cost: only ever incremented.
#pragma once

#include <cstdint>

namespace vantor_dom {

struct LayoutCounters {
    std::uint64_t box_constructions = 0;   // nodes whose layout children were built anew
    std::uint64_t text_layouts_built = 0;  // inline roots whose text was shaped
    std::uint64_t layouts_computed = 0;    // layout requests not answered from a cache
    std::uint64_t layout_cache_hits = 0;   // layout requests answered from a cache
};

}  // namespace vantor_dom

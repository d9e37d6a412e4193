// Which inputs a fuzzer that runs most inputs at small bounds runs at its full ones: one in 16, by a
// hash of the whole input. A saved input replays the same way; and since a mutation changes the
// hash, a new input gets the full bounds by chance rather than by descent, so the share of inputs
// run at the full bounds stays near one in 16 however many of the kept inputs ran at them (they
// find the most new paths, and choosing by a byte would let their descendants take over the runs).
// The hash has no final mixing, so a change to one of an input's last bytes alone keeps a full
// input full more often than that; over the fuzzer's mixed mutations it stays close.
// fuzz/make_seeds.py computes the same hash to give some seeds the full bounds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane_fuzzing {

inline bool runs_at_full_bounds(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return (hash >> 28) == 0xF;
}

}  // namespace korvane_fuzzing

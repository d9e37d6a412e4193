// How an outline is stroked.
#pragma once

#include <cstdint>
#include <vector>

namespace pictorel {

// Scoped values, so they take no implicit conversion to numbers.
enum class Join : std::uint8_t { Bevel = 0, Miter = 1, Round = 2 };
enum class Cap : std::uint8_t { Butt = 0, Square = 1, Round = 2 };

// A default-made style is one unit wide with mitred joins, butt caps and an empty dash list.
struct StrokeStyle {
    double width = 1.0;
    double miter_limit = 4.0;
    Join join = Join::Miter;
    Cap start_cap = Cap::Butt;
    Cap end_cap = Cap::Butt;
    std::vector<double> dash_pattern;
    double dash_offset = 0.0;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

}  // namespace pictorel

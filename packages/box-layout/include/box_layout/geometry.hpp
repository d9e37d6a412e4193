// Small value types the layout records are made of: a pair per axis and four sides.
#pragma once

#include <optional>

namespace box_layout {

template <class T>
struct Size {
    T width{};
    T height{};
    bool operator==(const Size&) const = default;
};

template <class T>
struct Point {
    T x{};
    T y{};
    bool operator==(const Point&) const = default;
};

// Start and end of one axis.
template <class T>
struct Line {
    T start{};
    T end{};
    bool operator==(const Line&) const = default;
};

// Four sides, in the order left, right, top, bottom.
template <class T>
struct Edges {
    T left{};
    T right{};
    T top{};
    T bottom{};
    bool operator==(const Edges&) const = default;
};

inline float horizontal_sum(const Edges<float>& e) {
    return e.left + e.right;
}
inline float vertical_sum(const Edges<float>& e) {
    return e.top + e.bottom;
}
inline Size<float> sums(const Edges<float>& e) {
    return {horizontal_sum(e), vertical_sum(e)};
}

using OptionalSize = Size<std::optional<float>>;

}  // namespace box_layout

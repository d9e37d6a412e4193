// Short ways to write layout styles in tests.
#pragma once

#include "box_layout/style.hpp"

namespace box_layout::testing {

inline Dimension px(float v) {
    return Dimension::length(v);
}
// Takes a percentage as written in CSS, so pct(50) stores 0.5.
inline Dimension pct(float v) {
    return Dimension::percent(v / 100);
}
inline Dimension autov() {
    return Dimension::auto_();
}
inline LengthPercentage lpx(float v) {
    return LengthPercentage::length(v);
}

inline LayoutStyle sized(float w, float h) {
    LayoutStyle s;
    s.size = {px(w), px(h)};
    return s;
}
// The width is left at its default, so the container decides it.
inline LayoutStyle sized_height(float h) {
    LayoutStyle s;
    s.size.height = px(h);
    return s;
}
// The order is left, right, top, bottom, unlike the CSS shorthand, which begins at the top.
inline Edges<Dimension> margins(float l, float r, float t, float b) {
    return {px(l), px(r), px(t), px(b)};
}
// The same length on all four sides, so each axis grows by 2 * v.
inline Edges<LengthPercentage> sides(float v) {
    return {lpx(v), lpx(v), lpx(v), lpx(v)};
}

}  // namespace box_layout::testing

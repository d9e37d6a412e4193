// Plain rectangles in layout units (device pixels of the scale the layout was built for).
#pragma once

namespace rich_text {

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace rich_text

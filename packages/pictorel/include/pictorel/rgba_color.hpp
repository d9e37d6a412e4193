// Colours with straight (not premultiplied) alpha, each channel 0 to 1.
#pragma once

namespace pictorel {

struct RgbaColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    friend constexpr bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

}  // namespace pictorel

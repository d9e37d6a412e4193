// The window a document is laid out for.
#pragma once

#include <cstdint>

namespace dom_types {

enum class ColorScheme : std::uint8_t { Light = 0, Dark = 1 };

struct Viewport {
    std::uint32_t window_width = 0;   // physical pixels
    std::uint32_t window_height = 0;  // physical pixels
    float scale = 1.0f;               // physical pixels per CSS pixel from the window's DPI
    float zoom = 1.0f;
    ColorScheme color_scheme = ColorScheme::Light;

    float device_pixel_ratio() const { return scale * zoom; }
    float css_width() const { return static_cast<float>(window_width) / device_pixel_ratio(); }
    float css_height() const { return static_cast<float>(window_height) / device_pixel_ratio(); }
};

}  // namespace dom_types

// The media environment a document is styled for, and the font metrics it asks about.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "css_engine/computed_style.hpp"

namespace css_engine {

enum class ColorScheme : std::uint8_t { Light, Dark };

struct FontMetrics {
    float ascent = 0;
    std::optional<float> x_height;
    std::optional<float> zero_advance;
    std::optional<float> cap_height;
    std::optional<float> ic_advance;
};

// Answers metrics of the first available font of a family list; the document implements it.
class FontMetricsProvider {
  public:
    virtual ~FontMetricsProvider() = default;
    virtual FontMetrics query_metrics(const FontGroup& font, float size) const = 0;
    // The size of "medium" for a generic family: 16 px, 13 px for monospace.
    virtual float default_font_size(FontFamily::Generic generic) const {
        return generic == FontFamily::Generic::Monospace ? 13.0f : 16.0f;
    }
};

struct Device {
    std::string media_type = "screen";
    float viewport_width = 0;   // CSS px
    float viewport_height = 0;  // CSS px
    float device_pixel_ratio = 1;
    ColorScheme color_scheme = ColorScheme::Light;
    std::shared_ptr<const FontMetricsProvider> metrics;  // null: estimates from the font size
};

}  // namespace css_engine

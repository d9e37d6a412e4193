// Colours: parsing of <color>, sRGB values and their CSSOM serialisation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "css_engine/syntax.hpp"

namespace css_engine {

// Non-premultiplied sRGB with each component in [0, 1].
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    // Equal within 0.0001 per component.
    bool approx_equal(const Rgba& o) const;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour as a computed value: either a fixed sRGB colour or currentcolor, which the reader
// resolves against the element's color.
struct Color {
    Rgba rgba;
    bool is_current_color = false;

    static Color current() { return Color{{}, true}; }
    static Color rgb(float r, float g, float b, float a = 1.0f) { return Color{{r, g, b, a}, false}; }
    static Color transparent() { return Color{}; }
    Rgba resolve(const Rgba& current_color) const { return is_current_color ? current_color : rgba; }
    friend bool operator==(const Color&, const Color&) = default;
};

// Parses one <color> from a single component value (an ident, a hash or a function).
std::optional<Color> parse_color(const ComponentValue& value);
// Parses a whole text as one colour, e.g. "rgb(1 2 3 / 50%)".
std::optional<Color> parse_color(std::string_view text);

// "rgb(255, 0, 0)" or "rgba(255, 0, 0, 0.5)".
std::string serialize_color(const Rgba& c);

}  // namespace css_engine

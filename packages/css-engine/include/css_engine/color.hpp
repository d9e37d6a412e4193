// Colours: parsing of <color>, computed colours in their own colour spaces, sRGB values for
// painting and the CSSOM serialisation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

// The space a computed colour keeps. Legacy covers hex, named, rgb(), hsl() and hwb(), which
// all compute to sRGB and serialise as rgb()/rgba(); the others serialise as their own function.
// Hsl and Hwb are only interpolation spaces of color-mix().
enum class ColorSpace : std::uint8_t {
    Legacy,
    Srgb,
    SrgbLinear,
    DisplayP3,
    A98Rgb,
    ProphotoRgb,
    Rec2020,
    XyzD50,
    XyzD65,
    Lab,
    Lch,
    Oklab,
    Oklch,
    Hsl,
    Hwb,
};

enum class HueInterpolation : std::uint8_t { Shorter, Longer, Increasing, Decreasing };

struct ColorMix;

// A colour as a computed value: a fixed colour, currentcolor, or a color-mix() that involves
// currentcolor and so is resolved where the colour is used.
struct Color {
    Rgba rgba;  // the colour in sRGB, clipped to its gamut; unused for currentcolor and mixes
    bool is_current_color = false;
    ColorSpace space = ColorSpace::Legacy;
    std::array<float, 3> components{};  // in `space`; unused for Legacy
    std::uint8_t missing = 0;           // "none" components: bits 0-2, alpha bit 3
    std::shared_ptr<const ColorMix> mix;

    static Color current() {
        Color c;
        c.is_current_color = true;
        return c;
    }
    static Color rgb(float r, float g, float b, float a = 1.0f) {
        Color c;
        c.rgba = {r, g, b, a};
        return c;
    }
    static Color transparent() { return Color{}; }
    // A colour given in a space of its own; the sRGB value is derived.
    static Color in_space(ColorSpace space, std::array<float, 3> components, float alpha,
                          std::uint8_t missing = 0);

    bool depends_on_current_color() const { return is_current_color || mix != nullptr; }
    // The colour as sRGB with currentcolor (and mixes involving it) resolved.
    Rgba resolve(const Rgba& current_color) const;
    // The colour with currentcolor resolved, in its own space.
    Color resolved(const Color& current_color) const;
    friend bool operator==(const Color& a, const Color& b);
};

// color-mix() of two colours in an interpolation space. Percentages are normalised to sum to
// one; `alpha_multiplier` is below one when the written percentages summed to less than 100%.
struct ColorMix {
    ColorSpace space = ColorSpace::Oklab;
    HueInterpolation hue = HueInterpolation::Shorter;
    Color first;
    Color second;
    float first_weight = 0.5f;  // as written, for serialisation; the second's likewise
    float second_weight = 0.5f;
    bool first_weight_given = false;
    bool second_weight_given = false;
    friend bool operator==(const ColorMix&, const ColorMix&) = default;
};

// Mixes two fixed colours (neither may depend on currentcolor).
Color mix_colors(const ColorMix& mix);

// Parses one <color> from a single component value (an ident, a hash or a function).
std::optional<Color> parse_color(const ComponentValue& value);
// Parses a whole text as one colour, e.g. "rgb(1 2 3 / 50%)".
std::optional<Color> parse_color(std::string_view text);

// "rgb(255, 0, 0)" or "rgba(255, 0, 0, 0.5)".
std::string serialize_color(const Rgba& c);
// A computed colour in its own space: "rgb(255, 0, 0)", "lab(50 20 30)", "oklch(0.6 0.2 120 / 0.3)",
// "color(display-p3 1 0 0)", "currentcolor", or "color-mix(in srgb, currentcolor 40%, red 60%)".
std::string serialize_color(const Color& c);

}  // namespace css_engine

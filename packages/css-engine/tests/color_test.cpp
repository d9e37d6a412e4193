// Colours in their own spaces: lab/lch/oklab/oklch, color() and color-mix().
#include <gtest/gtest.h>

#include <cmath>

#include "css_engine/color.hpp"

namespace css_engine {
namespace {

// Computed forms as headless Chromium reports them.
TEST(Colors, ModernSpacesKeepTheirOwnNotation) {
    // Pairs of input and exact serialised text. In lab, 20% and 30% of 125 give 25 and 37.5,
    // lightness clamps at 100, hues wrap into 0 to 360 and an alpha of 1 is left out. Mix
    // percentages are scaled to sum to 100%, and a sum below that becomes alpha: 20% and 20% mix
    // evenly at 0.4. The shorter arc from hue 30 to 100 has its middle at 65, and the longer one
    // at 30 - 145 = -115, which is 245. A hue of none takes the other colour's hue.
    const std::pair<const char*, const char*> cases[] = {
        {"lab(50 20 30)", "lab(50 20 30)"},
        {"lab(50% 20% 30% / 50%)", "lab(50 25 37.5 / 0.5)"},
        {"lab(120 0 0)", "lab(100 0 0)"},
        {"lab(50 20 30 / 1)", "lab(50 20 30)"},
        {"lch(50 30 400deg)", "lch(50 30 40)"},
        {"lch(50 30 -20)", "lch(50 30 340)"},
        {"oklab(0.5 0.1 -0.1)", "oklab(0.5 0.1 -0.1)"},
        {"oklch(60% 0.2 120 / 0.3)", "oklch(0.6 0.2 120 / 0.3)"},
        {"oklch(none 0.2 120)", "oklch(none 0.2 120)"},
        {"oklch(0.5 0.2 360)", "oklch(0.5 0.2 0)"},
        {"color(srgb 0.1 0.2 0.3)", "color(srgb 0.1 0.2 0.3)"},
        {"color(display-p3 1 0 0 / 0.5)", "color(display-p3 1 0 0 / 0.5)"},
        {"color(xyz 0.2 0.3 0.4)", "color(xyz-d65 0.2 0.3 0.4)"},
        {"color(srgb-linear 50% 0.2 none)", "color(srgb-linear 0.5 0.2 none)"},
        {"color(rec2020 0.5 0.5 0.5)", "color(rec2020 0.5 0.5 0.5)"},
        {"color(a98-rgb 1 0 0)", "color(a98-rgb 1 0 0)"},
        {"color(prophoto-rgb 1 0 0)", "color(prophoto-rgb 1 0 0)"},
        {"rgb(10 20 30)", "rgb(10, 20, 30)"},
        {"color-mix(in srgb, red, blue)", "color(srgb 0.5 0 0.5)"},
        {"color-mix(in srgb, red 30%, blue)", "color(srgb 0.3 0 0.7)"},
        {"color-mix(in srgb, 30% red, blue)", "color(srgb 0.3 0 0.7)"},
        {"color-mix(in srgb, red 20%, blue 20%)", "color(srgb 0.5 0 0.5 / 0.4)"},
        {"color-mix(in hsl, red, blue)", "color(srgb 1 0 1)"},
        {"color-mix(in hwb, red, lime)", "color(srgb 1 1 0)"},
        {"color-mix(in lch longer hue, lch(50 40 30), lch(70 60 100))", "lch(60 50 245)"},
        {"color-mix(in lch decreasing hue, lch(50 40 30), lch(70 60 100))", "lch(60 50 245)"},
        {"color-mix(in lch, lch(50 40 30), lch(70 60 100))", "lch(60 50 65)"},
        {"color-mix(in oklab, oklab(0.2 0.1 0), oklab(0.6 -0.1 0.2) 25%)", "oklab(0.3 0.05 0.05)"},
        {"color-mix(in oklch, oklch(0.5 0.1 none), oklch(0.7 0.3 90))", "oklch(0.6 0.2 90)"},
        {"color-mix(in srgb, color-mix(in srgb, red, blue), lime)", "color(srgb 0.25 0.5 0.25)"},
    };
    for (const auto& [in, out] : cases) {
        auto c = parse_color(in);
        // A failed parse has to end the test here, because the next line reads the optional.
        ASSERT_TRUE(c.has_value()) << in;
        EXPECT_EQ(serialize_color(*c), out) << in;
    }
    // Each input breaks one rule, such as a missing component, an angle where a number belongs, or
    // commas inside color(). Weights of 0% and 0% leave nothing to scale, and a hue keyword needs
    // a space that has a hue, which srgb does not.
    const char* bad[] = {"color(srgb 1 2)",
                         "color(unknown 1 2 3)",
                         "color(srgb 1deg 0 0)",
                         "color(srgb, 1, 2, 3)",
                         "color-mix(in srgb, red)",
                         "color-mix(in srgb, red 120%, blue)",
                         "color-mix(in srgb, red 0%, blue 0%)",
                         "color-mix(in srgb longer hue, red, blue)",
                         "color-mix(in nowhere, red, blue)",
                         "color-mix(in srgb, red, blue, lime)",
                         "color-mix(in lch sideways hue, red, blue)"};
    for (const char* in : bad)
        EXPECT_FALSE(parse_color(in).has_value()) << in;
}

TEST(Colors, ModernSpacesConvertToSrgbForPainting) {
    // Known colours written in other spaces. Linear 0.2158 encodes to about 0.502, which is 128,
    // equal display-p3 components stay a neutral grey, and the xyz-d50 white point must adapt to
    // pure white.
    const std::pair<const char*, const char*> cases[] = {
        {"oklab(0.627955 0.224863 0.125846)", "rgb(255, 0, 0)"},
        {"lab(54.2917 80.8125 69.8851)", "rgb(255, 0, 0)"},
        {"lch(29.5683 131.201 301.364)", "rgb(0, 0, 255)"},
        {"color(srgb-linear 0.2158 0.2158 0.2158)", "rgb(128, 128, 128)"},
        {"color(display-p3 0.5 0.5 0.5)", "rgb(128, 128, 128)"},
        {"color(xyz-d50 0.9642956764295677 1 0.8251046025104602)", "rgb(255, 255, 255)"},
        {"color(display-p3 1 0 0)", "rgb(255, 0, 0)"},  // outside sRGB: clipped
        {"color(rec2020 0 0 0 / 25%)", "rgba(0, 0, 0, 0.25)"},
    };
    for (const auto& [in, out] : cases) {
        auto c = parse_color(in);
        ASSERT_TRUE(c.has_value()) << in;
        // Serialises the converted sRGB value used for painting. Passing the whole colour would
        // print its own notation instead.
        EXPECT_EQ(serialize_color(c->rgba), out) << in;
    }
}

TEST(Colors, MixesWithCurrentColorResolveWhereUsed) {
    auto c = parse_color("color-mix(in srgb, currentcolor 40%, transparent)");
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->depends_on_current_color());
    // The mix only contains currentcolor, so code that tests this flag alone would miss that the
    // colour depends on it.
    EXPECT_FALSE(c->is_current_color);
    // Until the current colour is known the mix stays an expression, with the second weight filled
    // in as 100% - 40% = 60%.
    EXPECT_EQ(serialize_color(*c), "color-mix(in srgb, currentcolor 40%, rgba(0, 0, 0, 0) 60%)");
    Color current = *parse_color("rgb(10, 20, 30)");
    // Chromium: color(srgb 0.0392157 0.0784314 0.117647 / 0.4).
    EXPECT_EQ(serialize_color(c->resolved(current)), "color(srgb 0.0392157 0.0784314 0.117647 / 0.4)");
    // Mixing weights the components by alpha. Red is (10 / 255 * 0.4) / 0.4, so it keeps its full
    // value while alpha drops to 0.4. Without that weighting, the transparent black would darken
    // it to about 0.016.
    Rgba painted = c->resolve(current.rgba);
    EXPECT_NEAR(painted.r, 10 / 255.0f, 1e-5);
    EXPECT_NEAR(painted.a, 0.4f, 1e-5);
    // The two sides come from separate parses, so equality has to compare what the mixes contain.
    EXPECT_EQ(*parse_color("color-mix(in srgb, currentcolor, red)"),
              *parse_color("color-mix(in srgb, currentcolor, red)"));
    EXPECT_FALSE(*parse_color("color-mix(in srgb, currentcolor, red)") ==
                 *parse_color("color-mix(in srgb, currentcolor, blue)"));
    // Huge or infinite components stay finite numbers that read back as CSS.
    for (const char* huge : {"color(srgb 1e400 0 0)", "lab(50 1e400 -1e400)", "oklch(0.5 1e39 1e39)",
                             "hsl(1e400 100% 50%)", "color-mix(in lab, color(srgb 1e38 0 0), blue)"}) {
        auto h = parse_color(huge);
        ASSERT_TRUE(h.has_value()) << huge;
        // 1e400 overflows even a double, 1e39 only a float, and 1e38 fits a float but can overflow
        // during conversion. The text must hold no infinity or NaN and must parse again.
        std::string text = serialize_color(*h);
        EXPECT_EQ(text.find("inf"), std::string::npos) << huge << " -> " << text;
        EXPECT_EQ(text.find("nan"), std::string::npos) << huge << " -> " << text;
        EXPECT_TRUE(parse_color(text).has_value()) << text;
        // The text shows the colour's own components, so the converted sRGB value needs a check of
        // its own.
        EXPECT_FALSE(std::isnan(h->rgba.r) || std::isnan(h->rgba.g) || std::isnan(h->rgba.b)) << huge;
    }
    // Deeply nested mixes stop parsing instead of recursing without bound.
    std::string deep = "red";
    // Wraps red in 200 nested mixes. Shallow nesting is valid, as the mix inside a mix among the
    // cases above shows, so it is the depth that must fail here.
    for (int i = 0; i < 200; ++i)
        deep = "color-mix(in srgb, " + deep + ", blue)";
    EXPECT_FALSE(parse_color(deep).has_value());
}

}  // namespace
}  // namespace css_engine

// Conversions between the colour spaces a computed colour may keep.
#pragma once

#include <array>

#include "css_engine/color.hpp"

namespace css_engine::color_space {

using Vec3 = std::array<double, 3>;

// Components as a colour keeps them: gamma-encoded 0-1 channels for the RGB spaces, hue in
// degrees, HSL/HWB saturation, lightness, whiteness and blackness in 0-1, Lab L in 0-100 and
// Oklab L in 0-1.
Vec3 to_xyz_d65(ColorSpace space, const Vec3& c);
Vec3 from_xyz_d65(ColorSpace space, const Vec3& xyz);
Vec3 convert(ColorSpace from, ColorSpace to, const Vec3& c);

// The index of the hue component, or -1 for spaces without one.
int hue_index(ColorSpace space);

// sRGB for painting, each channel clipped to [0, 1].
Rgba to_srgb(ColorSpace space, const Vec3& c, double alpha);

}  // namespace css_engine::color_space

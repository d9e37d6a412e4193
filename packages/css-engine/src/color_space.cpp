/*
 * Converts CSS colours between spaces with CIE XYZ relative to D65 as the hub: a source space is
 * decoded to XYZ, then XYZ is encoded into the target. Decoding undoes any polar form, then any
 * transfer curve or cube, and applies matrices; encoding runs the same steps backwards. convert()
 * skips the hub for pairs that differ only in layout, which saves rounding. Hues are degrees,
 * saturation, whiteness and blackness are fractions, and CIE lightness runs to 100 for white.
 * Values outside a gamut pass through unclipped until to_srgb() narrows the result for output.
 */
#include "color_space.hpp"

#include <algorithm>
#include <cmath>

namespace css_engine::color_space {
namespace {

using Mat3 = std::array<Vec3, 3>;

// Treats m as rows and v as a column, so in a nested call the inner matrix applies first: mul(A,
// mul(B, v)) adapts or decodes by B before A.
Vec3 mul(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Linear-light RGB to XYZ (D65 unless said) and back, from each space's primaries.
constexpr Mat3 kSrgbToXyz{{{0.41239079926595934, 0.357584339383878, 0.1804807884018343},
                           {0.21263900587151027, 0.715168678767756, 0.07219231536073371},
                           {0.01933081871559182, 0.11919477979462598, 0.9505321522496607}}};
// Must stay the inverse of kSrgbToXyz; changing one without the other makes round trips drift.
constexpr Mat3 kXyzToSrgb{{{3.2409699419045226, -1.537383177570094, -0.4986107602930034},
                           {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
                           {0.05563007969699366, -0.20397695888897652, 1.0569715142428786}}};
constexpr Mat3 kP3ToXyz{{{0.4865709486482162, 0.26566769316909306, 0.1982172852343625},
                         {0.2289745640697488, 0.6917385218365064, 0.079286914093745},
                         {0.0, 0.04511338185890264, 1.043944368900976}}};
constexpr Mat3 kA98ToXyz{{{0.5766690429101305, 0.1855582379065463, 0.1882286462349947},
                          {0.29734497525053605, 0.6273635662554661, 0.0752914584939978},
                          {0.02703136138641234, 0.07068885253582723, 0.9913375368376388}}};
constexpr Mat3 kRec2020ToXyz{{{0.6369580483012914, 0.14461690358620832, 0.1688809751641721},
                              {0.2627002120112671, 0.6779980715188708, 0.05930171646986196},
                              {0.0, 0.028072693049087428, 1.060985057710791}}};
// ProPhoto's primaries are relative to D50.
constexpr Mat3 kProphotoToXyzD50{{{0.7977666449006423, 0.13518129740053308, 0.0313477341283922},
                                  {0.2880748288194013, 0.711835234241873, 0.00008993693872564},
                                  {0.0, 0.0, 0.8251046025104602}}};
// Bradford chromatic adaptation between the D50 and D65 white points.
constexpr Mat3 kD50ToD65{{{0.955473421488075, -0.02309845494876471, 0.06325924320057072},
                          {-0.0283697093338637, 1.0099953980813041, 0.021041441191917323},
                          {0.012314014864481998, -0.020507649298898964, 1.330365926242124}}};
// Inverse of kD50ToD65, needed wherever a D50-based space is written from the D65 hub.
constexpr Mat3 kD65ToD50{{{1.0479297925449969, 0.022946870601609652, -0.05019226628920524},
                          {0.02962780877005599, 0.9904344267538799, -0.017073799063418826},
                          {-0.009243040646204504, 0.015055191490298152, 0.7518742814281371}}};
// Oklab from linear sRGB through its cone responses.
constexpr Mat3 kSrgbToLms{{{0.4122214708, 0.5363325363, 0.0514459929},
                           {0.2119034982, 0.6806995451, 0.1073969566},
                           {0.0883024619, 0.2817188376, 0.6299787005}}};
constexpr Mat3 kLmsToOklab{{{0.2104542553, 0.7936177850, -0.0040720468},
                            {1.9779984951, -2.4285922050, 0.4505937099},
                            {0.0259040371, 0.7827717662, -0.8086757660}}};
// The column of ones means a grey (a = b = 0) gets three equal responses, each L. Since the rows
// of kLmsToSrgb sum to 1, L = 0.5 ends as linear RGB of about 0.125 in each channel.
constexpr Mat3 kOklabToLms{{{1.0, 0.3963377774, 0.2158037573},
                            {1.0, -0.1055613458, -0.0638541728},
                            {1.0, -0.0894841775, -1.2914855480}}};
constexpr Mat3 kLmsToSrgb{{{4.0767416621, -3.3077115913, 0.2309699292},
                           {-1.2684380046, 2.6097574011, -0.3413193965},
                           {-0.0041960863, -0.7034186147, 1.7076147010}}};

// Adjugate divided by the determinant. There is no check for a singular matrix, so the determinant
// must not be zero; primaries that are linearly independent satisfy this.
Mat3 inverse(const Mat3& m) {
    double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
           h = m[2][1], i = m[2][2];
    double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}
// Derived from the forward matrices so each pair agrees to double precision. inverse() is not
// constexpr, so these may be filled in during program start-up; conversions should not be run from
// another translation unit's static initialisers.
const Mat3 kXyzToP3 = inverse(kP3ToXyz);
const Mat3 kXyzToA98 = inverse(kA98ToXyz);
const Mat3 kXyzToRec2020 = inverse(kRec2020ToXyz);
const Mat3 kXyzD50ToProphoto = inverse(kProphotoToXyzD50);

// Transfer functions, odd-extended so that out-of-gamut values round-trip.
template <class F>
Vec3 each(const Vec3& v, F f) {
    return {f(v[0]), f(v[1]), f(v[2])};
}
double srgb_to_linear(double c) {
    double a = std::fabs(c);
    return a <= 0.04045 ? c / 12.92 : std::copysign(std::pow((a + 0.055) / 1.055, 2.4), c);
}
// The threshold is the decoder's seen from the linear side: 0.0031308 * 12.92 is about 0.04045, so
// both directions choose the same segment.
double srgb_from_linear(double c) {
    double a = std::fabs(c);
    return a <= 0.0031308 ? 12.92 * c : std::copysign(1.055 * std::pow(a, 1 / 2.4) - 0.055, c);
}
// A pure power curve with no linear segment near zero, so only the sign needs care.
double a98_to_linear(double c) {
    return std::copysign(std::pow(std::fabs(c), 563.0 / 256.0), c);
}
double a98_from_linear(double c) {
    return std::copysign(std::pow(std::fabs(c), 256.0 / 563.0), c);
}
// The segments meet exactly: 16/512 is 1/32, and both (1/32) / 16 and (1/32)^1.8 give 1/512, which
// is the encoder's threshold.
double prophoto_to_linear(double c) {
    double a = std::fabs(c);
    return a <= 16.0 / 512.0 ? c / 16 : std::copysign(std::pow(a, 1.8), c);
}
double prophoto_from_linear(double c) {
    double a = std::fabs(c);
    return a >= 1.0 / 512.0 ? std::copysign(std::pow(a, 1 / 1.8), c) : 16 * c;
}
constexpr double kRecAlpha = 1.09929682680944, kRecBeta = 0.018053968510807;
// The cut-off is kRecBeta scaled by the slope, about 0.0812, since c here is the encoded value
// rather than the linear one.
double rec2020_to_linear(double c) {
    double a = std::fabs(c);
    return a < kRecBeta * 4.5 ? c / 4.5
                              : std::copysign(std::pow((a + kRecAlpha - 1) / kRecAlpha, 1 / 0.45), c);
}
double rec2020_from_linear(double c) {
    double a = std::fabs(c);
    return a > kRecBeta ? std::copysign(kRecAlpha * std::pow(a, 0.45) - (kRecAlpha - 1), c) : 4.5 * c;
}

// CIE Lab relative to the D50 white.
constexpr Vec3 kD50White{0.3457 / 0.3585, 1.0, (1.0 - 0.3457 - 0.3585) / 0.3585};
// kLabE is (6/29)^3, where the cube root gives way to a straight line of slope kLabK. Their
// product is 8, the lightness at that joint.
constexpr double kLabE = 216.0 / 24389.0, kLabK = 24389.0 / 27.0;

// Each axis picks the cube or the line on its own, so a dark saturated colour may mix both. L = 8
// gives fy = 24/116 = 6/29, whose cube equals 8 / kLabK, so the branches agree there. Lab {100, 0,
// 0} gives ratios of 1 and hence the white point itself.
Vec3 lab_to_xyz_d50(const Vec3& lab) {
    double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
    double x = fx * fx * fx > kLabE ? fx * fx * fx : (116 * fx - 16) / kLabK;
    double y = lab[0] > kLabK * kLabE ? fy * fy * fy : lab[0] / kLabK;
    double z = fz * fz * fz > kLabE ? fz * fz * fz : (116 * fz - 16) / kLabK;
    return {x * kD50White[0], y * kD50White[1], z * kD50White[2]};
}
// The linear branch also takes zero and negative ratios. Black gives f = 16/116 on each axis,
// hence L, a and b of 0.
Vec3 xyz_d50_to_lab(const Vec3& xyz) {
    auto f = [](double t) { return t > kLabE ? std::cbrt(t) : (kLabK * t + 16) / 116; };
    double fx = f(xyz[0] / kD50White[0]), fy = f(xyz[1] / kD50White[1]), fz = f(xyz[2] / kD50White[2]);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

constexpr double kPi = 3.14159265358979323846;

Vec3 polar_to_rect(const Vec3& lch) {
    double h = lch[2] * kPi / 180;
    return {lch[0], lch[1] * std::cos(h), lch[1] * std::sin(h)};
}
// atan2 answers between -180 and 180 degrees, so negative angles are moved up a turn: a = 0, b =
// -10 gives -90, then 270. Near grey the hue carries little meaning, as rounding residue in a and
// b can produce any angle alongside a tiny chroma.
Vec3 rect_to_polar(const Vec3& lab) {
    double h = std::atan2(lab[2], lab[1]) * 180 / kPi;
    if (h < 0)
        h += 360;
    return {lab[0], std::hypot(lab[1], lab[2]), h};
}

// One channel of the HSL hexagon, with h in turns: it climbs from m1 to m2 over the first sixth,
// holds m2 to one half, falls back by two thirds, then stays at m1. The wrap adds or removes a
// single turn, so h must lie within one turn of the 0 to 1 range.
double hue_channel(double m1, double m2, double h) {
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    if (h * 6 < 1)
        return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1)
        return m2;
    if (h * 3 < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}
Vec3 hsl_to_srgb(const Vec3& hsl) {
    // fmod keeps the sign of its first argument, so -90 degrees gives -0.25 and needs the added
    // turn to become 0.75.
    double h = std::fmod(hsl[0], 360.0) / 360.0;
    if (h < 0)
        h += 1;
    double s = hsl[1], l = hsl[2];
    // m2 is the largest channel and m1 the smallest, mirrored around l. With s = 1 and l = 0.5
    // they are 1 and 0, so hue 0 yields pure red.
    double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
    double m1 = l * 2 - m2;
    return {hue_channel(m1, m2, h + 1.0 / 3.0), hue_channel(m1, m2, h), hue_channel(m1, m2, h - 1.0 / 3.0)};
}
Vec3 srgb_to_hsl(const Vec3& rgb) {
    double mx = std::max({rgb[0], rgb[1], rgb[2]}), mn = std::min({rgb[0], rgb[1], rgb[2]});
    double l = (mx + mn) / 2, d = mx - mn, h = 0, s = 0;
    if (d != 0) {
        // The guard avoids dividing by zero when out-of-gamut channels average to exactly 0 or 1.
        // Lightness beyond those limits gives a negative saturation that must be kept: a maximum
        // of 1.5 and minimum of 0.9 give l = 1.2 and s = -1.5, from which hsl_to_srgb() recovers
        // 1.5 and 0.9.
        s = (l == 0 || l == 1) ? 0 : (mx - l) / std::min(l, 1 - l);
        if (mx == rgb[0])
            h = (rgb[1] - rgb[2]) / d + (rgb[1] < rgb[2] ? 6 : 0);
        else if (mx == rgb[1])
            h = (rgb[2] - rgb[0]) / d + 2;
        else
            h = (rgb[0] - rgb[1]) / d + 4;
        h *= 60;
    }
    return {h, s, l};
}
Vec3 hwb_to_srgb(const Vec3& hwb) {
    double w = hwb[1], b = hwb[2];
    // No room is left for the hue, so the two amounts are normalised to a grey: 0.6 and 0.6 give
    // 0.5. The branch also keeps the scale factor below from going negative.
    if (w + b >= 1) {
        double gray = w / (w + b);
        return {gray, gray, gray};
    }
    // The fully saturated hue is squeezed into the range from w to 1 - b.
    Vec3 rgb = hsl_to_srgb({hwb[0], 1, 0.5});
    return each(rgb, [&](double c) { return c * (1 - w - b) + w; });
}
Vec3 srgb_to_hwb(const Vec3& rgb) {
    Vec3 hsl = srgb_to_hsl(rgb);
    double w = std::min({rgb[0], rgb[1], rgb[2]}), b = 1 - std::max({rgb[0], rgb[1], rgb[2]});
    return {hsl[0], w, b};
}

// Cubing keeps the sign, so negative responses from out-of-gamut colours survive without copysign.
Vec3 oklab_to_linear_srgb(const Vec3& lab) {
    Vec3 lms = each(mul(kOklabToLms, lab), [](double v) { return v * v * v; });
    return mul(kLmsToSrgb, lms);
}
Vec3 linear_srgb_to_oklab(const Vec3& rgb) {
    // cbrt accepts negative input, unlike pow with an exponent of 1/3, which would give NaN here.
    Vec3 lms = each(mul(kSrgbToLms, rgb), [](double v) { return std::cbrt(v); });
    return mul(kLmsToOklab, lms);
}

}  // namespace

Vec3 to_xyz_d65(ColorSpace space, const Vec3& c) {
    // No default label, so compilers that check enum switches can point out a newly added space
    // that lacks a case.
    switch (space) {
        case ColorSpace::Legacy:
        case ColorSpace::Srgb:
            return mul(kSrgbToXyz, each(c, srgb_to_linear));
        case ColorSpace::SrgbLinear:
            return mul(kSrgbToXyz, c);
        case ColorSpace::DisplayP3:
            return mul(kP3ToXyz, each(c, srgb_to_linear));
        case ColorSpace::A98Rgb:
            return mul(kA98ToXyz, each(c, a98_to_linear));
        case ColorSpace::ProphotoRgb:
            return mul(kD50ToD65, mul(kProphotoToXyzD50, each(c, prophoto_to_linear)));
        case ColorSpace::Rec2020:
            return mul(kRec2020ToXyz, each(c, rec2020_to_linear));
        case ColorSpace::XyzD50:
            return mul(kD50ToD65, c);
        case ColorSpace::XyzD65:
            return c;
        case ColorSpace::Lab:
            return mul(kD50ToD65, lab_to_xyz_d50(c));
        case ColorSpace::Lch:
            return mul(kD50ToD65, lab_to_xyz_d50(polar_to_rect(c)));
        case ColorSpace::Oklab:
            return mul(kSrgbToXyz, oklab_to_linear_srgb(c));
        case ColorSpace::Oklch:
            return mul(kSrgbToXyz, oklab_to_linear_srgb(polar_to_rect(c)));
        case ColorSpace::Hsl:
            return mul(kSrgbToXyz, each(hsl_to_srgb(c), srgb_to_linear));
        case ColorSpace::Hwb:
            return mul(kSrgbToXyz, each(hwb_to_srgb(c), srgb_to_linear));
    }
    // Reached only by a value that matches no case, which is then passed through as if it were
    // already XYZ.
    return c;
}

// Each case must remain the reverse of its partner in to_xyz_d65(): the matrix comes first, and
// the transfer curve or polar step after it.
Vec3 from_xyz_d65(ColorSpace space, const Vec3& xyz) {
    switch (space) {
        case ColorSpace::Legacy:
        case ColorSpace::Srgb:
            return each(mul(kXyzToSrgb, xyz), srgb_from_linear);
        case ColorSpace::SrgbLinear:
            return mul(kXyzToSrgb, xyz);
        case ColorSpace::DisplayP3:
            return each(mul(kXyzToP3, xyz), srgb_from_linear);
        case ColorSpace::A98Rgb:
            return each(mul(kXyzToA98, xyz), a98_from_linear);
        case ColorSpace::ProphotoRgb:
            return each(mul(kXyzD50ToProphoto, mul(kD65ToD50, xyz)), prophoto_from_linear);
        case ColorSpace::Rec2020:
            return each(mul(kXyzToRec2020, xyz), rec2020_from_linear);
        case ColorSpace::XyzD50:
            return mul(kD65ToD50, xyz);
        case ColorSpace::XyzD65:
            return xyz;
        case ColorSpace::Lab:
            return xyz_d50_to_lab(mul(kD65ToD50, xyz));
        case ColorSpace::Lch:
            return rect_to_polar(xyz_d50_to_lab(mul(kD65ToD50, xyz)));
        case ColorSpace::Oklab:
            // Linear sRGB serves only as a change of basis here, so colours beyond the sRGB gamut
            // keep their negative or above-one components.
            return linear_srgb_to_oklab(mul(kXyzToSrgb, xyz));
        case ColorSpace::Oklch:
            return rect_to_polar(linear_srgb_to_oklab(mul(kXyzToSrgb, xyz)));
        case ColorSpace::Hsl:
            return srgb_to_hsl(each(mul(kXyzToSrgb, xyz), srgb_from_linear));
        case ColorSpace::Hwb:
            return srgb_to_hwb(each(mul(kXyzToSrgb, xyz), srgb_from_linear));
    }
    return xyz;
}

Vec3 convert(ColorSpace from, ColorSpace to, const Vec3& c) {
    auto srgb_family = [](ColorSpace s) {
        return s == ColorSpace::Legacy || s == ColorSpace::Srgb || s == ColorSpace::Hsl ||
               s == ColorSpace::Hwb;
    };
    // Identical spaces return the input untouched, so an HSL hue of 400 stays 400 instead of being
    // wrapped. Legacy and Srgb hold the same numbers and differ only in their tag.
    if (from == to ||
        (srgb_family(from) && srgb_family(to) && (from == ColorSpace::Legacy || from == ColorSpace::Srgb) &&
         (to == ColorSpace::Legacy || to == ColorSpace::Srgb))) {
        return c;
    }
    // Within the sRGB family the cylindrical forms convert directly, without rounding through XYZ.
    if (srgb_family(from) && srgb_family(to)) {
        // HSL and HWB meet in gamma-encoded sRGB: HSL {120, 1, 0.25} becomes {0, 0.5, 0}, then HWB
        // {120, 0, 0.5}.
        Vec3 rgb = from == ColorSpace::Hsl ? hsl_to_srgb(c) : from == ColorSpace::Hwb ? hwb_to_srgb(c) : c;
        return to == ColorSpace::Hsl ? srgb_to_hsl(rgb) : to == ColorSpace::Hwb ? srgb_to_hwb(rgb) : rgb;
    }
    // Each polar form shares lightness and white point with its own rectangular form only; a mixed
    // pair such as Lab to Oklch has to go through XYZ.
    if ((from == ColorSpace::Lab && to == ColorSpace::Lch) ||
        (from == ColorSpace::Oklab && to == ColorSpace::Oklch)) {
        return rect_to_polar(c);
    }
    if ((from == ColorSpace::Lch && to == ColorSpace::Lab) ||
        (from == ColorSpace::Oklch && to == ColorSpace::Oklab)) {
        return polar_to_rect(c);
    }
    return from_xyz_d65(to, to_xyz_d65(from, c));
}

// Position of the angle within the channel triple, matching the layouts that polar_to_rect() and
// hsl_to_srgb() read. The -1 for spaces without a hue must be tested before it is used as an
// index.
int hue_index(ColorSpace space) {
    switch (space) {
        case ColorSpace::Lch:
        case ColorSpace::Oklch:
            return 2;
        case ColorSpace::Hsl:
        case ColorSpace::Hwb:
            return 0;
        default:
            return -1;
    }
}

// Channels are clipped one by one after the whole conversion has run in double, so a colour
// outside sRGB can shift in hue as well as lose intensity. Alpha takes no part in the conversion
// and is only limited to the 0 to 1 range.
Rgba to_srgb(ColorSpace space, const Vec3& c, double alpha) {
    Vec3 rgb = convert(space, ColorSpace::Srgb, c);
    auto clip = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return Rgba{clip(rgb[0]), clip(rgb[1]), clip(rgb[2]), clip(alpha)};
}

}  // namespace css_engine::color_space

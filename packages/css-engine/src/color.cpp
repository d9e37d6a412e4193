/*
 * Parses CSS colour values into Color, mixes and resolves them, and writes them back as CSS text.
 * parse_color hands hash, name and function values to their parsers, and the component functions
 * pass their arguments through split_args first. A colour built by in_space keeps its own space,
 * components and missing bits beside an sRGB rgba derived from them. A color-mix() that involves
 * currentcolor is stored unresolved and computed when resolve or resolved supplies the current
 * colour. Missing components use bit values 1, 2 and 4 for the channels and 8 for alpha
 * throughout.
 */
#include "css_engine/color.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cmath>

#include "color_space.hpp"
#include "css_engine/atom.hpp"
#include "css_engine/serialize.hpp"
#include "support/enum_table.hpp"

namespace css_engine {

// The tolerance of 0.0001 lies far below one 8-bit step, about 0.0039, so rounding noise from
// conversions does not count as a difference. A NaN channel makes the result false.
bool Rgba::approx_equal(const Rgba& o) const {
    constexpr float e = 0.0001f;
    return std::fabs(r - o.r) <= e && std::fabs(g - o.g) <= e && std::fabs(b - o.b) <= e &&
           std::fabs(a - o.a) <= e;
}

namespace {

// The colour is packed as 0xRRGGBB. The lookup shifts out the bytes and divides each by 255, so
// orange, 0xffa500, gives 1, about 0.647 and 0.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// System colours, with the light-scheme values browsers use.
constexpr NamedColor kSystemColors[] = {
    {"canvas", 0xffffff},          {"canvastext", 0x000000},       {"linktext", 0x0000ee},
    {"visitedtext", 0x551a8b},     {"activetext", 0xff0000},       {"buttonface", 0xefefef},
    {"buttontext", 0x000000},      {"buttonborder", 0x767676},     {"field", 0xffffff},
    {"fieldtext", 0x000000},       {"highlight", 0xb5d5ff},        {"highlighttext", 0x000000},
    {"selecteditem", 0x0078d7},    {"selecteditemtext", 0xffffff}, {"mark", 0xffff00},
    {"marktext", 0x000000},        {"graytext", 0x808080},         {"accentcolor", 0x0078d7},
    {"accentcolortext", 0xffffff},
};

// Gives 0 to 15, or -1 for a character that is no hex digit, on which parse_hex refuses the
// colour.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes the digits without the hash sign. The forms with 4 and 8 digits carry alpha; the others
// come out opaque because alpha starts at 255.
std::optional<Color> parse_hex(std::string_view h) {
    if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) {
        return std::nullopt;
    }
    std::array<int, 8> d{};
    for (std::size_t i = 0; i < h.size(); ++i) {
        d[i] = hex_value(h[i]);
        if (d[i] < 0) {
            return std::nullopt;
        }
    }
    std::array<float, 4> c{0, 0, 0, 255};
    if (h.size() <= 4) {
        for (std::size_t i = 0; i < h.size(); ++i) {
            // A single digit stands for the same digit doubled, and multiplying by 17 does that: 8
            // becomes 136, which is 0x88. So #f80 reads as 255, 136, 0.
            c[i] = static_cast<float>(d[i] * 17);
        }
    } else {
        for (std::size_t i = 0; i < h.size() / 2; ++i) {
            c[i] = static_cast<float>(d[2 * i] * 16 + d[2 * i + 1]);
        }
    }
    return Color::rgb(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

// One argument of a colour function: a number, a percentage, an angle or "none".
struct Arg {
    // Number and Percent keep the written figure, so 50% is held as 50 and each parser scales it
    // for its own channel.
    enum Kind { Number, Percent, Angle, None } kind = None;
    double value = 0;  // Angle in degrees
};

// A nested function or block gives nullopt, as does an unknown unit or keyword, and the colour
// that holds it is then refused as a whole.
std::optional<Arg> read_arg(const ComponentValue& v) {
    if (v.kind != ComponentValue::Kind::Token) {
        return std::nullopt;
    }
    const Token& t = v.token;
    switch (t.type) {
        case TokenType::Number:
            return Arg{Arg::Number, t.number};
        case TokenType::Percentage:
            return Arg{Arg::Percent, t.number};
        case TokenType::Dimension: {
            // The factor from the unit to degrees: 100grad gives 90 and 0.5turn gives 180.
            double f = 0;
            if (ascii_iequals(t.unit, "deg"))
                f = 1;
            else if (ascii_iequals(t.unit, "grad"))
                f = 0.9;
            else if (ascii_iequals(t.unit, "rad"))
                f = 180.0 / M_PI;
            else if (ascii_iequals(t.unit, "turn"))
                f = 360;
            else
                return std::nullopt;
            return Arg{Arg::Angle, t.number * f};
        }
        case TokenType::Ident:
            if (t.is_ident("none"))
                return Arg{Arg::None, 0};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Splits function arguments into up to three channel values and an optional alpha, in either
// the legacy comma form or the modern space form with "/".
bool split_args(const ComponentValues& args, std::vector<Arg>& channels, std::optional<Arg>& alpha,
                bool& legacy) {
    // Whitespace is dropped first, so that positions can be counted. A single comma selects the
    // legacy form, and a mixture of both separators then fails the position checks.
    ComponentValues items;
    for (const auto& v : args) {
        if (!v.is_whitespace()) {
            items.push_back(v);
        }
    }
    legacy = false;
    for (const auto& v : items) {
        if (v.is_token(TokenType::Comma)) {
            legacy = true;
        }
    }
    if (legacy) {
        // a , b , c [, alpha]
        if (items.size() != 5 && items.size() != 7) {
            return false;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i % 2 == 1) {
                if (!items[i].is_token(TokenType::Comma))
                    return false;
                continue;
            }
            auto a = read_arg(items[i]);
            if (!a || a->kind == Arg::None)
                return false;
            if (i < 6)
                channels.push_back(*a);
            else
                alpha = a;
        }
        return true;
    }
    std::size_t i = 0;
    // Reads channels up to the slash or the end. A slash before the third channel, or a fourth
    // channel, is caught by the count check that follows.
    for (;
         i < items.size() && !(items[i].kind == ComponentValue::Kind::Token && items[i].token.is_delim('/'));
         ++i) {
        auto a = read_arg(items[i]);
        if (!a)
            return false;
        channels.push_back(*a);
    }
    if (channels.size() != 3) {
        return false;
    }
    if (i < items.size()) {
        // i is at the slash, so exactly one value must follow it: for 1 2 3 / 0.5, i is 3 and the
        // size is 5.
        if (i + 2 != items.size())
            return false;
        auto a = read_arg(items[i + 1]);
        if (!a || a->kind == Arg::Angle)
            return false;
        alpha = a;
    }
    return true;
}

// Declared early because color-mix() parses its operands through the general parser, which in turn
// calls parse_color_mix.
std::optional<Color> parse_color_at_depth(const ComponentValue& v, int depth);

// Adds 1, 2 or 4 for a channel written as none and 8 for such an alpha: none 0.1 none / none gives
// 1 + 4 + 8 = 13. The parsers store 0 as the value of a none, so the bit is what tells it from a
// written 0.
std::uint8_t missing_bits(const std::vector<Arg>& channels, const std::optional<Arg>& alpha) {
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < channels.size() && i < 3; ++i) {
        if (channels[i].kind == Arg::None)
            bits |= static_cast<std::uint8_t>(1u << i);
    }
    if (alpha && alpha->kind == Arg::None)
        bits |= 8u;
    return bits;
}

// NaN is caught first because std::clamp would hand it through unchanged.
float clamp01(double v) {
    return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// An alpha left out means opaque, while none counts as 0 here; callers that pass missing_bits on
// keep the difference.
float alpha_of(const std::optional<Arg>& a) {
    if (!a)
        return 1.0f;
    if (a->kind == Arg::None)
        return 0.0f;
    return clamp01(a->kind == Arg::Percent ? a->value / 100.0 : a->value);
}

std::optional<Color> parse_rgb(const ComponentValues& args) {
    std::vector<Arg> ch;
    std::optional<Arg> alpha;
    bool legacy;
    // On success ch holds exactly three entries, so the fixed indexes below are in range.
    if (!split_args(args, ch, alpha, legacy))
        return std::nullopt;
    std::array<float, 3> out{};
    // Legacy syntax needs all three channels of one kind.
    if (legacy && !(ch[0].kind == ch[1].kind && ch[1].kind == ch[2].kind))
        return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        const Arg& a = ch[static_cast<std::size_t>(i)];
        if (a.kind == Arg::Angle)
            return std::nullopt;
        // Numbers run to 255 and percentages to 100, so 51 and 20% both give 0.2. The modern
        // syntax may mix the two kinds, and values outside the range are clamped.
        double v = a.kind == Arg::Percent ? a.value / 100.0 : a.kind == Arg::None ? 0.0 : a.value / 255.0;
        out[static_cast<std::size_t>(i)] = clamp01(v);
    }
    if (legacy && alpha && alpha->kind == Arg::None)
        return std::nullopt;
    return Color::rgb(out[0], out[1], out[2], alpha_of(alpha));
}

// Brings a hue into one turn from 0: 400 becomes 40 and -30 becomes 330. Plain numbers count as
// degrees; none and non-finite input give 0.
double hue_degrees(const Arg& a) {
    double h = a.kind == Arg::None || !std::isfinite(a.value) ? 0 : a.value;
    h = std::fmod(h, 360.0);
    if (h < 0)
        h += 360.0;
    return h;
}

// Serves hsl() and hwb(), which both consist of a hue and two fractions. The result is converted
// to sRGB at once, and a none is read as 0 on the way.
std::optional<Color> parse_hsl_like(const ComponentValues& args, bool hwb) {
    std::vector<Arg> ch;
    std::optional<Arg> alpha;
    bool legacy;
    if (!split_args(args, ch, alpha, legacy))
        return std::nullopt;
    if (hwb && legacy)
        return std::nullopt;
    if (ch[0].kind == Arg::Percent)
        return std::nullopt;
    if (legacy && (ch[1].kind != Arg::Percent || ch[2].kind != Arg::Percent))
        return std::nullopt;
    for (int i = 1; i < 3; ++i) {
        if (ch[static_cast<std::size_t>(i)].kind == Arg::Angle)
            return std::nullopt;
    }
    // A bare 50 and 50% mean the same here, both 0.5.
    auto frac = [](const Arg& a) { return a.kind == Arg::None ? 0.0 : a.value / 100.0; };
    color_space::Vec3 rgb = color_space::convert(
        hwb ? ColorSpace::Hwb : ColorSpace::Hsl, ColorSpace::Srgb,
        {hue_degrees(ch[0]), std::clamp(frac(ch[1]), 0.0, 1.0), std::clamp(frac(ch[2]), 0.0, 1.0)});
    return Color::rgb(clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2]), alpha_of(alpha));
}

// lab(), lch(), oklab() and oklch(): modern syntax only. The colour keeps its own space.
std::optional<Color> parse_lab_like(const ComponentValues& args, bool ok, bool polar) {
    std::vector<Arg> ch;
    std::optional<Arg> alpha;
    bool legacy;
    if (!split_args(args, ch, alpha, legacy) || legacy)
        return std::nullopt;
    double l_scale = ok ? 1.0 : 100.0;                     // the value of L at 100%
    double ab_scale = ok ? 0.4 : (polar ? 150.0 : 125.0);  // a/b or chroma at 100%
    // A percentage scales to the channel's reference value: 50% chroma is 75 in lch() and 0.2 in
    // oklch(), and -100% for a in lab() is -125. Plain numbers are taken as written.
    auto value = [](const Arg& a, double hundred) {
        if (a.kind == Arg::None)
            return 0.0;
        return a.kind == Arg::Percent ? a.value / 100.0 * hundred : a.value;
    };
    if (ch[0].kind == Arg::Angle || ch[1].kind == Arg::Angle)
        return std::nullopt;
    std::array<float, 3> c{};
    // Lightness is clamped to its scale, while chroma below is just kept from going negative; a
    // and b have no limit at this point.
    c[0] = static_cast<float>(std::clamp(value(ch[0], l_scale), 0.0, l_scale));
    if (polar) {
        if (ch[2].kind == Arg::Percent)
            return std::nullopt;
        c[1] = static_cast<float>(std::max(0.0, value(ch[1], ab_scale)));
        c[2] = static_cast<float>(hue_degrees(ch[2]));
    } else {
        if (ch[2].kind == Arg::Angle)
            return std::nullopt;
        c[1] = static_cast<float>(value(ch[1], ab_scale));
        c[2] = static_cast<float>(value(ch[2], ab_scale));
    }
    ColorSpace space =
        ok ? (polar ? ColorSpace::Oklch : ColorSpace::Oklab) : (polar ? ColorSpace::Lch : ColorSpace::Lab);
    // The positions written as none go along, so that a later mix can borrow the other colour's
    // value for them.
    return Color::in_space(space, c, alpha_of(alpha), missing_bits(ch, alpha));
}

struct SpaceName {
    std::string_view name;
    ColorSpace space;
};
// xyz is another name for xyz-d65. This table is separate from the next one because color()
// accepts these names and no others.
constexpr SpaceName kPredefinedSpaces[] = {
    {"srgb", ColorSpace::Srgb},
    {"srgb-linear", ColorSpace::SrgbLinear},
    {"display-p3", ColorSpace::DisplayP3},
    {"a98-rgb", ColorSpace::A98Rgb},
    {"prophoto-rgb", ColorSpace::ProphotoRgb},
    {"rec2020", ColorSpace::Rec2020},
    {"xyz", ColorSpace::XyzD65},
    {"xyz-d50", ColorSpace::XyzD50},
    {"xyz-d65", ColorSpace::XyzD65},
};
// Spaces color-mix() may interpolate in, besides the predefined ones.
constexpr SpaceName kInterpolationSpaces[] = {
    {"lab", ColorSpace::Lab},     {"oklab", ColorSpace::Oklab}, {"lch", ColorSpace::Lch},
    {"oklch", ColorSpace::Oklch}, {"hsl", ColorSpace::Hsl},     {"hwb", ColorSpace::Hwb},
};

template <std::size_t N>
std::optional<ColorSpace> space_named(const SpaceName (&table)[N], const ComponentValue& v) {
    if (!v.is_token(TokenType::Ident))
        return std::nullopt;
    for (const auto& s : table) {
        if (v.token.is_ident(s.name))
            return s.space;
    }
    return std::nullopt;
}

// color(<space> c1 c2 c3 [/ alpha]).
std::optional<Color> parse_color_function(const ComponentValues& args) {
    std::size_t i = 0;
    while (i < args.size() && args[i].is_whitespace())
        ++i;
    if (i >= args.size())
        return std::nullopt;
    auto space = space_named(kPredefinedSpaces, args[i]);
    if (!space)
        return std::nullopt;
    ComponentValues rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    std::vector<Arg> ch;
    std::optional<Arg> alpha;
    bool legacy;
    if (!split_args(rest, ch, alpha, legacy) || legacy)
        return std::nullopt;
    std::array<float, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) {
        if (ch[k].kind == Arg::Angle)
            return std::nullopt;
        // Here 100% maps to 1 and numbers are not clamped, so color(display-p3 1.2 0 0) keeps its
        // 1.2.
        c[k] = static_cast<float>(ch[k].kind == Arg::Percent ? ch[k].value / 100.0
                                  : ch[k].kind == Arg::None  ? 0.0
                                                             : ch[k].value);
    }
    return Color::in_space(*space, c, alpha_of(alpha), missing_bits(ch, alpha));
}

// color-mix([in <space> [<hue-method> hue]?,]? <color> <percentage>?, <color> <percentage>?)
std::optional<Color> parse_color_mix(const ComponentValues& args, int depth) {
    // Cuts the arguments at the top-level commas and drops whitespace. A stray comma leaves an
    // empty part, which the count check or side() refuses.
    std::vector<ComponentValues> parts;
    parts.emplace_back();
    for (const auto& v : args) {
        if (v.is_token(TokenType::Comma))
            parts.emplace_back();
        else if (!v.is_whitespace())
            parts.back().push_back(v);
    }
    ColorMix mix;
    std::size_t first_color = 0;
    // The in clause is optional: without it the first part is already a colour and mix.space keeps
    // its default.
    if (!parts[0].empty() && parts[0][0].is_token(TokenType::Ident) && parts[0][0].token.is_ident("in")) {
        const ComponentValues& in = parts[0];
        if (in.size() < 2)
            return std::nullopt;
        auto space = space_named(kPredefinedSpaces, in[1]);
        if (!space)
            space = space_named(kInterpolationSpaces, in[1]);
        if (!space)
            return std::nullopt;
        mix.space = *space;
        if (in.size() != 2) {
            // A hue method makes the clause four items long, as in "in oklch longer hue", and is
            // accepted only for a space that has a hue channel.
            if (in.size() != 4 || color_space::hue_index(mix.space) < 0 ||
                !in[3].is_token(TokenType::Ident) || !in[3].token.is_ident("hue") ||
                !in[2].is_token(TokenType::Ident)) {
                return std::nullopt;
            }
            const Token& m = in[2].token;
            if (m.is_ident("shorter"))
                mix.hue = HueInterpolation::Shorter;
            else if (m.is_ident("longer"))
                mix.hue = HueInterpolation::Longer;
            else if (m.is_ident("increasing"))
                mix.hue = HueInterpolation::Increasing;
            else if (m.is_ident("decreasing"))
                mix.hue = HueInterpolation::Decreasing;
            else
                return std::nullopt;
        }
        first_color = 1;
    }
    if (parts.size() != first_color + 2)
        return std::nullopt;
    // Each colour with an optional percentage before or after it.
    auto side = [&](const ComponentValues& p, Color& color, float& weight, bool& given) {
        if (p.empty() || p.size() > 2)
            return false;
        std::size_t colour_at = 0;
        if (p.size() == 2) {
            // The percentage may stand on either side. When the first item is not one, the second
            // must be: red 30% gives pct_at 1 and colour_at 0.
            std::size_t pct_at = p[0].is_token(TokenType::Percentage) ? 0 : 1;
            colour_at = 1 - pct_at;
            if (!p[pct_at].is_token(TokenType::Percentage))
                return false;
            double w = p[pct_at].token.number;
            if (w < 0 || w > 100)
                return false;
            weight = static_cast<float>(w / 100.0);
            given = true;
        }
        // Passing depth + 1 carries the nesting level down, so the bound in parse_color_at_depth
        // holds across nested mixes.
        auto c = parse_color_at_depth(p[colour_at], depth + 1);
        if (!c)
            return false;
        color = *c;
        return true;
    };
    if (!side(parts[first_color], mix.first, mix.first_weight, mix.first_weight_given) ||
        !side(parts[first_color + 1], mix.second, mix.second_weight, mix.second_weight_given)) {
        return std::nullopt;
    }
    // A single given weight fixes the other as the rest up to 1: red 30%, blue gives 0.3 and 0.7.
    // Two given weights stay as written even when their sum is not 1; mix_colors normalises them.
    if (!mix.first_weight_given && !mix.second_weight_given) {
        mix.first_weight = mix.second_weight = 0.5f;
    } else if (!mix.first_weight_given) {
        mix.first_weight = 1 - mix.second_weight;
    } else if (!mix.second_weight_given) {
        mix.second_weight = 1 - mix.first_weight;
    }
    if (mix.first_weight + mix.second_weight <= 0)
        return std::nullopt;
    // The current colour is not known while parsing, so the mix is kept whole and Color::resolved
    // computes it later. The flags for given weights stay with it, because serialize_color needs
    // them.
    if (mix.first.depends_on_current_color() || mix.second.depends_on_current_color()) {
        Color c;
        c.mix = std::make_shared<const ColorMix>(std::move(mix));
        return c;
    }
    return mix_colors(mix);
}

// Analogous components carry a missing value over from one space to another.
enum class Channel : std::uint8_t {
    // Red, Green and Blue must stay first and in this order, since channel_of casts the component
    // index straight to them.
    Red,
    Green,
    Blue,
    Lightness,
    Colorfulness,
    Hue,
    OpponentA,
    OpponentB,
    Other
};

// Components of two spaces are analogous when this returns the same value for both, except for
// Other, which to_mix_space does not match. Chroma and HSL saturation both map to Colorfulness;
// the XYZ axes and HWB's whiteness and blackness have no partner.
Channel channel_of(ColorSpace space, int i) {
    switch (space) {
        case ColorSpace::Legacy:
        case ColorSpace::Srgb:
        case ColorSpace::SrgbLinear:
        case ColorSpace::DisplayP3:
        case ColorSpace::A98Rgb:
        case ColorSpace::ProphotoRgb:
        case ColorSpace::Rec2020:
            return static_cast<Channel>(i);
        case ColorSpace::Lab:
        case ColorSpace::Oklab:
            return i == 0 ? Channel::Lightness : i == 1 ? Channel::OpponentA : Channel::OpponentB;
        case ColorSpace::Lch:
        case ColorSpace::Oklch:
            return i == 0 ? Channel::Lightness : i == 1 ? Channel::Colorfulness : Channel::Hue;
        case ColorSpace::Hsl:
            return i == 0 ? Channel::Hue : i == 1 ? Channel::Colorfulness : Channel::Lightness;
        case ColorSpace::Hwb:
            return i == 0 ? Channel::Hue : Channel::Other;
        default:
            return Channel::Other;
    }
}

// One operand of a mix: components in the interpolation space, alpha not yet multiplied in, and
// missing bits that refer to that space and not to the source.
struct Mixable {
    color_space::Vec3 c;
    double alpha;
    std::uint8_t missing;
};

// A fixed colour in the interpolation space, with missing and powerless components marked.
Mixable to_mix_space(const Color& color, ColorSpace space) {
    ColorSpace from = color.space;
    color_space::Vec3 own =
        from == ColorSpace::Legacy
            ? color_space::Vec3{color.rgba.r, color.rgba.g, color.rgba.b}
            : color_space::Vec3{color.components[0], color.components[1], color.components[2]};
    // A missing component takes part in the conversion as 0, whatever number is stored for it.
    for (int i = 0; i < 3; ++i) {
        if (color.missing & (1u << i))
            own[static_cast<std::size_t>(i)] = 0;
    }
    Mixable m{color_space::convert(from, space, own), (color.missing & 8u) ? 0.0 : color.rgba.a, 0};
    if (color.missing & 8u)
        m.missing |= 8u;
    for (int i = 0; i < 3; ++i) {
        if (!(color.missing & (1u << i)))
            continue;
        // Within the same space the positions match one to one, so the bit carries over even for
        // channels classed as Other.
        if (from == space) {
            m.missing |= static_cast<std::uint8_t>(1u << i);
            continue;
        }
        Channel ch = channel_of(from, i);
        // Moves the bit to the analogous position: a missing hue in oklch is index 2, bit value 4,
        // and becomes bit value 1 for hsl, whose hue is index 0.
        for (int k = 0; k < 3; ++k) {
            if (ch != Channel::Other && channel_of(space, k) == ch)
                m.missing |= static_cast<std::uint8_t>(1u << k);
        }
    }
    // An achromatic colour has no hue to interpolate from.
    int h = color_space::hue_index(space);
    // Marking the hue missing makes mix_colors borrow the other side's, so white mixed with blue
    // in oklch keeps blue's hue. A colour already in this space keeps the hue it was given. The
    // thresholds allow for rounding in the conversion; for hwb, whiteness plus blackness reaching
    // 1 means grey.
    if (h >= 0 && from != space) {
        bool achromatic = false;
        if (space == ColorSpace::Lch)
            achromatic = m.c[1] < 1e-3;
        else if (space == ColorSpace::Oklch)
            achromatic = m.c[1] < 4e-5;
        else if (space == ColorSpace::Hsl)
            achromatic = std::fabs(m.c[1]) < 1e-6;
        else
            achromatic = m.c[1] + m.c[2] >= 1 - 1e-6;
        if (achromatic)
            m.missing |= static_cast<std::uint8_t>(1u << h);
    }
    return m;
}

}  // namespace

Color Color::in_space(ColorSpace space, std::array<float, 3> components, float alpha, std::uint8_t missing) {
    // Out-of-range input and overflowing conversions stay finite, so the colour serialises.
    constexpr float kLimit = 3.0e38f;
    // The limit lies below the largest float, about 3.4e38, so an infinity that came from
    // narrowing a double becomes an ordinary number.
    for (float& v : components)
        v = std::isnan(v) ? 0.0f : std::clamp(v, -kLimit, kLimit);
    if (int h = color_space::hue_index(space); h >= 0) {
        float& hue = components[static_cast<std::size_t>(h)];
        hue = std::fmod(hue, 360.0f);
        if (hue < 0)
            hue += 360.0f;
    }
    alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    Color c;
    c.space = space;
    c.components = components;
    c.missing = missing;
    // The stored components keep what was passed in, while this copy, used for rgba, has the
    // missing ones set to 0.
    color_space::Vec3 v{components[0], components[1], components[2]};
    for (int i = 0; i < 3; ++i) {
        if (missing & (1u << i))
            v[static_cast<std::size_t>(i)] = 0;
    }
    c.rgba = color_space::to_srgb(space, v, (missing & 8u) ? 0.0 : alpha);
    if (!(missing & 8u))
        c.rgba.a = alpha;
    return c;
}

// Neither side may still depend on currentcolor, because just the fixed components and rgba are
// read; the parser and Color::resolved see to that. The steps build on each other: missing values
// are filled in, the hues are adjusted, and then the components are interpolated.
Color mix_colors(const ColorMix& mix) {
    double sum = static_cast<double>(mix.first_weight) + mix.second_weight;
    // p is the second colour's share once the weights are scaled to a sum of 1. For 20% and 20%, p
    // is 0.5 and the multiplier 0.4, so the result is more transparent; for 30% and 90%, p is 0.75
    // and the multiplier stays 1.
    double p = sum > 0 ? mix.second_weight / sum : 0.5;
    double alpha_multiplier = std::min(1.0, sum);
    Mixable a = to_mix_space(mix.first, mix.space);
    Mixable b = to_mix_space(mix.second, mix.space);
    std::uint8_t missing = 0;
    // A component missing on one side takes the other side's value.
    for (int i = 0; i < 4; ++i) {
        // Index 3 is alpha, whose bit value is 8. A component missing on both sides stays missing
        // in the result.
        auto bit = static_cast<std::uint8_t>(1u << i);
        double& x = i < 3 ? a.c[static_cast<std::size_t>(i)] : a.alpha;
        double& y = i < 3 ? b.c[static_cast<std::size_t>(i)] : b.alpha;
        if ((a.missing & bit) && (b.missing & bit))
            missing |= bit;
        else if (a.missing & bit)
            x = y;
        else if (b.missing & bit)
            y = x;
    }
    int h = color_space::hue_index(mix.space);
    // Both hues are first reduced to one turn; adding 360 to one end then decides which way round
    // the interpolation runs.
    if (h >= 0) {
        double& x = a.c[static_cast<std::size_t>(h)];
        double& y = b.c[static_cast<std::size_t>(h)];
        x = std::fmod(x, 360.0);
        y = std::fmod(y, 360.0);
        if (x < 0)
            x += 360;
        if (y < 0)
            y += 360;
        double d = y - x;
        switch (mix.hue) {
            // From 350 to 10 the difference is -340, so the end becomes 370 and the halfway hue is
            // 360, which is reduced to 0 below.
            case HueInterpolation::Shorter:
                if (d > 180)
                    x += 360;
                else if (d < -180)
                    y += 360;
                break;
            // From 10 to 50 the start becomes 370 and the path covers 320 degrees downwards. Equal
            // hues make a full turn.
            case HueInterpolation::Longer:
                if (d > 0 && d < 180)
                    x += 360;
                else if (d > -180 && d <= 0)
                    y += 360;
                break;
            case HueInterpolation::Increasing:
                if (y < x)
                    y += 360;
                break;
            case HueInterpolation::Decreasing:
                if (x < y)
                    x += 360;
                break;
        }
    }
    // Interpolation with premultiplied alpha; the hue is not premultiplied.
    double alpha = a.alpha + (b.alpha - a.alpha) * p;
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i) {
        auto k = static_cast<std::size_t>(i);
        double v;
        // At zero alpha the division below is impossible, so the components are mixed without
        // weighting.
        if (i == h || alpha <= 0) {
            v = a.c[k] + (b.c[k] - a.c[k]) * p;
        } else {
            // Weights each side by its alpha: with 1 at alpha 1 and 0 at alpha 0, halfway gives
            // 0.5 / 0.5 = 1, so a fully transparent colour does not tint the result.
            v = (a.c[k] * a.alpha + (b.c[k] * b.alpha - a.c[k] * a.alpha) * p) / alpha;
        }
        if (i == h) {
            v = std::fmod(v, 360.0);
            if (v < 0)
                v += 360;
        }
        out[k] = static_cast<float>(v);
    }
    // The multiplier comes in after the division, so weights that add up to less than 100% lower
    // the alpha and leave the components alone.
    auto result_alpha = static_cast<float>(std::clamp(alpha * alpha_multiplier, 0.0, 1.0));
    ColorSpace space = mix.space;
    if (space == ColorSpace::Hsl || space == ColorSpace::Hwb) {
        // Cylindrical sRGB forms have no notation of their own here: the result is sRGB.
        color_space::Vec3 rgb = color_space::convert(space, ColorSpace::Srgb, {out[0], out[1], out[2]});
        out = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
        // The channel bits described the hue and its companions, which do not exist in sRGB, so
        // just the alpha bit still applies.
        missing &= 8u;
        space = ColorSpace::Srgb;
    }
    return Color::in_space(space, out, result_alpha, missing);
}

// Gives final sRGB values. A stored mix is worked out by resolved() with the current colour
// wrapped as a Color; other colours already carry their rgba.
Rgba Color::resolve(const Rgba& current_color) const {
    if (is_current_color)
        return current_color;
    if (mix)
        return resolved(Color::rgb(current_color.r, current_color.g, current_color.b, current_color.a)).rgba;
    return rgba;
}

// Replaces currentcolor throughout, nested mixes included; the result needs no further context as
// long as current_color itself is resolved. The sides are replaced in a copy, so the shared mix is
// not altered.
Color Color::resolved(const Color& current_color) const {
    if (is_current_color)
        return current_color;
    if (!mix)
        return *this;
    ColorMix fixed = *mix;
    fixed.first = mix->first.resolved(current_color);
    fixed.second = mix->second.resolved(current_color);
    return mix_colors(fixed);
}

// Compares the stored form and not the look: the same red held in two spaces is unequal. For
// mixes, a shared pointer settles it at once, and otherwise their contents are compared.
bool operator==(const Color& a, const Color& b) {
    if (a.is_current_color != b.is_current_color || a.space != b.space || !(a.rgba == b.rgba) ||
        a.components != b.components || a.missing != b.missing) {
        return false;
    }
    return a.mix == b.mix || (a.mix && b.mix && *a.mix == *b.mix);
}

namespace {

// depth counts the enclosing color-mix() calls. A mix met at depth 16 gives nullopt, which also
// fails the mixes around it.
std::optional<Color> parse_color_at_depth(const ComponentValue& v, int depth) {
    if (v.is_token(TokenType::Hash)) {
        return parse_hex(v.token.value);
    }
    if (v.is_token(TokenType::Ident)) {
        const std::string& name = v.token.value;
        if (ascii_iequals(name, "transparent"))
            return Color::transparent();
        if (ascii_iequals(name, "currentcolor"))
            return Color::current();
        auto from_table = [&](const auto& table) -> std::optional<Color> {
            for (const auto& n : table) {
                if (ascii_iequals(n.name, name)) {
                    return Color::rgb(static_cast<float>((n.rgb >> 16) & 255) / 255.0f,
                                      static_cast<float>((n.rgb >> 8) & 255) / 255.0f,
                                      static_cast<float>(n.rgb & 255) / 255.0f);
                }
            }
            return std::nullopt;
        };
        if (auto c = from_table(kNamedColors))
            return c;
        return from_table(kSystemColors);
    }
    if (v.kind == ComponentValue::Kind::Function) {
        if (v.is_function("rgb") || v.is_function("rgba"))
            return parse_rgb(v.children);
        if (v.is_function("hsl") || v.is_function("hsla"))
            return parse_hsl_like(v.children, false);
        if (v.is_function("hwb"))
            return parse_hsl_like(v.children, true);
        if (v.is_function("lab"))
            return parse_lab_like(v.children, false, false);
        if (v.is_function("lch"))
            return parse_lab_like(v.children, false, true);
        if (v.is_function("oklab"))
            return parse_lab_like(v.children, true, false);
        if (v.is_function("oklch"))
            return parse_lab_like(v.children, true, true);
        if (v.is_function("color"))
            return parse_color_function(v.children);
        // Mixes nest; a bound keeps hostile input from recursing without end.
        if (v.is_function("color-mix") && depth < 16)
            return parse_color_mix(v.children, depth);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Color> parse_color(const ComponentValue& v) {
    return parse_color_at_depth(v, 0);
}

std::optional<Color> parse_color(std::string_view text) {
    ComponentValues values = trim_whitespace(parse_component_values(text));
    // The text must hold exactly one component value once trimmed, so an empty string and "red
    // blue" are both refused.
    if (values.size() != 1) {
        return std::nullopt;
    }
    return parse_color(values[0]);
}

std::string serialize_color(const Rgba& c) {
    // Clamps before scaling, so an rgba value outside the sRGB range still prints within 0 to 255:
    // 1.2 gives 255.
    auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    int r = channel(c.r), g = channel(c.g), b = channel(c.b);
    if (c.a >= 1.0f) {
        return fmt::format("rgb({}, {}, {})", r, g, b);
    }
    // Alpha with the fewest decimals that still round-trips through 8 bits.
    float a = std::clamp(c.a, 0.0f, 1.0f);
    // An alpha of 0.5 becomes 128 of 255, and two decimals lead back to 128, so 0.5 is shown. For
    // 1 of 255, two decimals give 0, so three are used: 0.004.
    int a8 = static_cast<int>(std::lround(a * 255.0f));
    double two = std::round(a8 / 255.0 * 100.0) / 100.0;
    double shown =
        static_cast<int>(std::lround(two * 255.0)) == a8 ? two : std::round(a8 / 255.0 * 1000.0) / 1000.0;
    return fmt::format("rgba({}, {}, {}, {})", r, g, b, shown);
}

namespace {

std::string_view space_name(ColorSpace s) {
    switch (s) {
        case ColorSpace::Legacy:
        case ColorSpace::Srgb:
            return "srgb";
        case ColorSpace::SrgbLinear:
            return "srgb-linear";
        case ColorSpace::DisplayP3:
            return "display-p3";
        case ColorSpace::A98Rgb:
            return "a98-rgb";
        case ColorSpace::ProphotoRgb:
            return "prophoto-rgb";
        case ColorSpace::Rec2020:
            return "rec2020";
        case ColorSpace::XyzD50:
            return "xyz-d50";
        case ColorSpace::XyzD65:
            return "xyz-d65";
        case ColorSpace::Lab:
            return "lab";
        case ColorSpace::Lch:
            return "lch";
        case ColorSpace::Oklab:
            return "oklab";
        case ColorSpace::Oklch:
            return "oklch";
        case ColorSpace::Hsl:
            return "hsl";
        case ColorSpace::Hwb:
            return "hwb";
    }
    return "srgb";
}

}  // namespace

// Besides the currentcolor keyword, three shapes come out: color-mix() for an unresolved mix,
// rgb() or rgba() for Legacy, and a functional form in the colour's own space for the others.
std::string serialize_color(const Color& c) {
    if (c.is_current_color)
        return "currentcolor";
    std::string out;
    if (c.mix) {
        const ColorMix& m = *c.mix;
        out.append("color-mix(in ").append(space_name(m.space));
        static constexpr support::EnumTable<HueInterpolation::Decreasing, std::string_view> kHue{
            {"shorter", "longer", "increasing", "decreasing"}};
        if (m.hue != HueInterpolation::Shorter)
            out.append(" ").append(kHue[m.hue]).append(" hue");
        // One given weight is enough for both to be written, the derived one included; with
        // neither given, the equal split is implied.
        bool weights = m.first_weight_given || m.second_weight_given;
        auto side = [&](const Color& color, float weight) {
            out.append(", ").append(serialize_color(color));
            if (weights)
                out.append(" ").append(serialize_number(weight * 100.0)).append("%");
        };
        side(m.first, m.first_weight);
        side(m.second, m.second_weight);
        out.append(")");
        return out;
    }
    if (c.space == ColorSpace::Legacy)
        return serialize_color(c.rgba);
    bool predefined = c.space != ColorSpace::Lab && c.space != ColorSpace::Lch &&
                      c.space != ColorSpace::Oklab && c.space != ColorSpace::Oklch;
    if (predefined)
        out.append("color(").append(space_name(c.space)).append(" ");
    else
        out.append(space_name(c.space)).append("(");
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out.append(" ");
        // Writing none instead of the stored number keeps the component missing when the text is
        // parsed again, so a later mix can still fill it in.
        out.append((c.missing & (1u << i)) ? std::string("none")
                                           : serialize_number(c.components[static_cast<std::size_t>(i)]));
    }
    // The bit is tested first because rgba.a is 0 for a missing alpha, which would otherwise print
    // as a plain 0. Full alpha is left out.
    if (c.missing & 8u)
        out.append(" / none");
    else if (c.rgba.a < 1)
        out.append(" / ").append(serialize_number(c.rgba.a));
    out.append(")");
    return out;
}

}  // namespace css_engine

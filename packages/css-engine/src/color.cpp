#include "css_engine/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

#include "css_engine/atom.hpp"

namespace css_engine {

bool Rgba::approx_equal(const Rgba& o) const {
    constexpr float e = 0.0001f;
    return std::fabs(r - o.r) <= e && std::fabs(g - o.g) <= e && std::fabs(b - o.b) <= e && std::fabs(a - o.a) <= e;
}

namespace {

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700},
    {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f},
    {"grey", 0x808080}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080}, {"oldlace", 0xfdf5e6},
    {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500},
    {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f},
    {"pink", 0xffc0cb}, {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee}, {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080},
    {"thistle", 0xd8bfd8}, {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee},
    {"wheat", 0xf5deb3}, {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// System colours, with the light-scheme values browsers use.
constexpr NamedColor kSystemColors[] = {
    {"canvas", 0xffffff}, {"canvastext", 0x000000}, {"linktext", 0x0000ee}, {"visitedtext", 0x551a8b},
    {"activetext", 0xff0000}, {"buttonface", 0xefefef}, {"buttontext", 0x000000}, {"buttonborder", 0x767676},
    {"field", 0xffffff}, {"fieldtext", 0x000000}, {"highlight", 0xb5d5ff}, {"highlighttext", 0x000000},
    {"selecteditem", 0x0078d7}, {"selecteditemtext", 0xffffff}, {"mark", 0xffff00}, {"marktext", 0x000000},
    {"graytext", 0x808080}, {"accentcolor", 0x0078d7}, {"accentcolortext", 0xffffff},
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    enum Kind { Number, Percent, Angle, None } kind = None;
    double value = 0;  // Angle in degrees
};

std::optional<Arg> read_arg(const ComponentValue& v) {
    if (v.kind != ComponentValue::Kind::Token) {
        return std::nullopt;
    }
    const Token& t = v.token;
    switch (t.type) {
        case TokenType::Number: return Arg{Arg::Number, t.number};
        case TokenType::Percentage: return Arg{Arg::Percent, t.number};
        case TokenType::Dimension: {
            double f = 0;
            if (ascii_iequals(t.unit, "deg")) f = 1;
            else if (ascii_iequals(t.unit, "grad")) f = 0.9;
            else if (ascii_iequals(t.unit, "rad")) f = 180.0 / M_PI;
            else if (ascii_iequals(t.unit, "turn")) f = 360;
            else return std::nullopt;
            return Arg{Arg::Angle, t.number * f};
        }
        case TokenType::Ident:
            if (t.is_ident("none")) return Arg{Arg::None, 0};
            return std::nullopt;
        default: return std::nullopt;
    }
}

// Splits function arguments into up to three channel values and an optional alpha, in either
// the legacy comma form or the modern space form with "/".
bool split_args(const ComponentValues& args, std::vector<Arg>& channels, std::optional<Arg>& alpha, bool& legacy) {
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
                if (!items[i].is_token(TokenType::Comma)) return false;
                continue;
            }
            auto a = read_arg(items[i]);
            if (!a || a->kind == Arg::None) return false;
            if (i < 6) channels.push_back(*a);
            else alpha = a;
        }
        return true;
    }
    std::size_t i = 0;
    for (; i < items.size() && !(items[i].kind == ComponentValue::Kind::Token && items[i].token.is_delim('/')); ++i) {
        auto a = read_arg(items[i]);
        if (!a) return false;
        channels.push_back(*a);
    }
    if (channels.size() != 3) {
        return false;
    }
    if (i < items.size()) {
        if (i + 2 != items.size()) return false;
        auto a = read_arg(items[i + 1]);
        if (!a || a->kind == Arg::Angle) return false;
        alpha = a;
    }
    return true;
}

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

float alpha_of(const std::optional<Arg>& a) {
    if (!a) return 1.0f;
    if (a->kind == Arg::None) return 0.0f;
    return clamp01(a->kind == Arg::Percent ? a->value / 100.0 : a->value);
}

std::optional<Color> parse_rgb(const ComponentValues& args) {
    std::vector<Arg> ch;
    std::optional<Arg> alpha;
    bool legacy;
    if (!split_args(args, ch, alpha, legacy)) return std::nullopt;
    std::array<float, 3> out{};
    // Legacy syntax needs all three channels of one kind.
    if (legacy && !(ch[0].kind == ch[1].kind && ch[1].kind == ch[2].kind)) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        const Arg& a = ch[static_cast<std::size_t>(i)];
        if (a.kind == Arg::Angle) return std::nullopt;
        double v = a.kind == Arg::Percent ? a.value / 100.0 : a.kind == Arg::None ? 0.0 : a.value / 255.0;
        out[static_cast<std::size_t>(i)] = clamp01(v);
    }
    if (legacy && alpha && alpha->kind == Arg::None) return std::nullopt;
    return Color::rgb(out[0], out[1], out[2], alpha_of(alpha));
}

float hue_to_rgb(float m1, float m2, float h) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1) return m2;
    if (h * 3 < 2) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6;
    return m1;
}

double hue_degrees(const Arg& a) {
    double h = a.kind == Arg::None ? 0 : a.value;
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360.0;
    return h;
}

std::optional<Color> parse_hsl_like(const ComponentValues& args, bool hwb) {
    std::vector<Arg> ch;
    std::optional<Arg> alpha;
    bool legacy;
    if (!split_args(args, ch, alpha, legacy)) return std::nullopt;
    if (hwb && legacy) return std::nullopt;
    if (ch[0].kind == Arg::Percent) return std::nullopt;
    if (legacy && (ch[1].kind != Arg::Percent || ch[2].kind != Arg::Percent)) return std::nullopt;
    for (int i = 1; i < 3; ++i) {
        if (ch[static_cast<std::size_t>(i)].kind == Arg::Angle) return std::nullopt;
    }
    double h = hue_degrees(ch[0]) / 360.0;
    auto frac = [](const Arg& a) { return a.kind == Arg::None ? 0.0 : a.value / 100.0; };
    double x = std::clamp(frac(ch[1]), 0.0, 1.0);
    double y = std::clamp(frac(ch[2]), 0.0, 1.0);
    float r, g, b;
    if (!hwb) {
        float s = static_cast<float>(x), l = static_cast<float>(y);
        float m2 = l <= 0.5f ? l * (s + 1) : l + s - l * s;
        float m1 = l * 2 - m2;
        float hf = static_cast<float>(h);
        r = hue_to_rgb(m1, m2, hf + 1.0f / 3.0f);
        g = hue_to_rgb(m1, m2, hf);
        b = hue_to_rgb(m1, m2, hf - 1.0f / 3.0f);
    } else {
        double w = x, bl = y;
        if (w + bl >= 1) {
            float gray = static_cast<float>(w / (w + bl));
            r = g = b = gray;
        } else {
            float hf = static_cast<float>(h);
            float base[3] = {hue_to_rgb(0, 1, hf + 1.0f / 3.0f), hue_to_rgb(0, 1, hf), hue_to_rgb(0, 1, hf - 1.0f / 3.0f)};
            for (float& c : base) {
                c = static_cast<float>(c * (1 - w - bl) + w);
            }
            r = base[0];
            g = base[1];
            b = base[2];
        }
    }
    return Color::rgb(clamp01(r), clamp01(g), clamp01(b), alpha_of(alpha));
}

float srgb_encode(double linear) {
    double v = std::clamp(linear, 0.0, 1.0);
    return static_cast<float>(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

Color from_linear_srgb(double r, double g, double b, float alpha) {
    return Color::rgb(srgb_encode(r), srgb_encode(g), srgb_encode(b), alpha);
}

Color from_oklab(double l, double a, double b, float alpha) {
    double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
    double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
    return from_linear_srgb(4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S,
                            -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S,
                            -0.0041960863 * L - 0.7034186147 * M + 1.7076147010 * S, alpha);
}

Color from_lab(double l, double a, double b, float alpha) {
    // CIE Lab (D50) to XYZ, then to D65 and linear sRGB.
    constexpr double kE = 216.0 / 24389.0, kK = 24389.0 / 27.0;
    double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    double x = (fx * fx * fx > kE ? fx * fx * fx : (116 * fx - 16) / kK) * 0.3457 / 0.3585;
    double y = l > kK * kE ? fy * fy * fy : l / kK;
    double z = (fz * fz * fz > kE ? fz * fz * fz : (116 * fz - 16) / kK) * (1.0 - 0.3457 - 0.3585) / 0.3585;
    double X = 0.9554734527042182 * x - 0.023098536874261423 * y + 0.0632593086610217 * z;
    double Y = -0.028369706963208136 * x + 1.0099954580058226 * y + 0.021041398966943008 * z;
    double Z = 0.012314001688319899 * x - 0.020507696433477912 * y + 1.3303659366080753 * z;
    return from_linear_srgb(3.2409699419045226 * X - 1.537383177570094 * Y - 0.4986107602930034 * Z,
                            -0.9692436362808796 * X + 1.8759675015077202 * Y + 0.04155505740717559 * Z,
                            0.05563007969699366 * X - 0.20397695888897652 * Y + 1.0569715142428786 * Z, alpha);
}

// lab(), lch(), oklab() and oklch(): modern syntax only.
std::optional<Color> parse_lab_like(const ComponentValues& args, bool ok, bool polar) {
    std::vector<Arg> ch;
    std::optional<Arg> alpha;
    bool legacy;
    if (!split_args(args, ch, alpha, legacy) || legacy) return std::nullopt;
    double l_scale = ok ? 1.0 : 100.0;                  // the value of L at 100%
    double ab_scale = ok ? 0.4 : (polar ? 150.0 : 125.0);  // a/b or chroma at 100%
    auto value = [](const Arg& a, double hundred) {
        if (a.kind == Arg::None) return 0.0;
        return a.kind == Arg::Percent ? a.value / 100.0 * hundred : a.value;
    };
    if (ch[0].kind == Arg::Angle || ch[1].kind == Arg::Angle) return std::nullopt;
    double l = std::clamp(value(ch[0], l_scale), 0.0, l_scale);
    double a, b;
    if (polar) {
        if (ch[2].kind == Arg::Percent) return std::nullopt;
        double c = std::max(0.0, value(ch[1], ab_scale));
        double h = hue_degrees(ch[2]) * M_PI / 180.0;
        a = c * std::cos(h);
        b = c * std::sin(h);
    } else {
        if (ch[2].kind == Arg::Angle) return std::nullopt;
        a = value(ch[1], ab_scale);
        b = value(ch[2], ab_scale);
    }
    float al = alpha_of(alpha);
    return ok ? from_oklab(l, a, b, al) : from_lab(l, a, b, al);
}

}  // namespace

std::optional<Color> parse_color(const ComponentValue& v) {
    if (v.is_token(TokenType::Hash)) {
        return parse_hex(v.token.value);
    }
    if (v.is_token(TokenType::Ident)) {
        const std::string& name = v.token.value;
        if (ascii_iequals(name, "transparent")) return Color::transparent();
        if (ascii_iequals(name, "currentcolor")) return Color::current();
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
        if (auto c = from_table(kNamedColors)) return c;
        return from_table(kSystemColors);
    }
    if (v.kind == ComponentValue::Kind::Function) {
        if (v.is_function("rgb") || v.is_function("rgba")) return parse_rgb(v.children);
        if (v.is_function("hsl") || v.is_function("hsla")) return parse_hsl_like(v.children, false);
        if (v.is_function("hwb")) return parse_hsl_like(v.children, true);
        if (v.is_function("lab")) return parse_lab_like(v.children, false, false);
        if (v.is_function("lch")) return parse_lab_like(v.children, false, true);
        if (v.is_function("oklab")) return parse_lab_like(v.children, true, false);
        if (v.is_function("oklch")) return parse_lab_like(v.children, true, true);
    }
    return std::nullopt;
}

std::optional<Color> parse_color(std::string_view text) {
    ComponentValues values = trim_whitespace(parse_component_values(text));
    if (values.size() != 1) {
        return std::nullopt;
    }
    return parse_color(values[0]);
}

std::string serialize_color(const Rgba& c) {
    auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    int r = channel(c.r), g = channel(c.g), b = channel(c.b);
    if (c.a >= 1.0f) {
        return fmt::format("rgb({}, {}, {})", r, g, b);
    }
    // Alpha with the fewest decimals that still round-trips through 8 bits.
    float a = std::clamp(c.a, 0.0f, 1.0f);
    int a8 = static_cast<int>(std::lround(a * 255.0f));
    double two = std::round(a8 / 255.0 * 100.0) / 100.0;
    double shown = static_cast<int>(std::lround(two * 255.0)) == a8 ? two : std::round(a8 / 255.0 * 1000.0) / 1000.0;
    return fmt::format("rgba({}, {}, {}, {})", r, g, b, shown);
}

}  // namespace css_engine

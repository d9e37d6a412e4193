#include "color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "path_data.hpp"

namespace svg_tree::detail {
namespace {

struct Named {
    const char* name;
    std::uint32_t rgb;
};

// CSS Color 4, named colours (sorted, for binary search).
constexpr Named kNames[] = {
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

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The arguments of rgb() or hsl(): comma or space separated, with an optional "/ alpha".
bool arguments(std::string_view body, float (&values)[4], bool (&percent)[4], int& count) {
    count = 0;
    while (true) {
        skip_separators(body);
        if (!body.empty() && body.front() == '/') {
            body.remove_prefix(1);
            continue;
        }
        if (body.empty()) {
            break;
        }
        if (count == 4) {
            return false;
        }
        float v = 0;
        if (!parse_number(body, v)) {
            // Degrees are the default unit of hue; other angle units are rare enough to refuse.
            return false;
        }
        percent[count] = !body.empty() && body.front() == '%';
        if (percent[count]) {
            body.remove_prefix(1);
        } else if (body.substr(0, 3) == "deg") {
            body.remove_prefix(3);
        }
        values[count++] = v;
    }
    return count == 3 || count == 4;
}

}  // namespace

std::optional<ParsedColor> parse_color(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == '#') {
        const std::string_view hex = text.substr(1);
        int d[8];
        for (std::size_t i = 0; i < hex.size() && i < 8; ++i) {
            d[i] = hex_digit(hex[i]);
            if (d[i] < 0) {
                return std::nullopt;
            }
        }
        switch (hex.size()) {
            case 3:
            case 4:
                return ParsedColor{
                    {std::uint8_t(d[0] * 17), std::uint8_t(d[1] * 17), std::uint8_t(d[2] * 17)},
                    hex.size() == 4 ? float(d[3] * 17) / 255.0f : 1.0f};
            case 6:
            case 8:
                return ParsedColor{{std::uint8_t(d[0] * 16 + d[1]), std::uint8_t(d[2] * 16 + d[3]),
                                    std::uint8_t(d[4] * 16 + d[5])},
                                   hex.size() == 8 ? float(d[6] * 16 + d[7]) / 255.0f : 1.0f};
            default:
                return std::nullopt;
        }
    }
    const std::string name = lower(text);
    const std::size_t open = name.find('(');
    if (open != std::string::npos && name.back() == ')') {
        const std::string function = name.substr(0, open);
        float v[4] = {0, 0, 0, 1};
        bool pct[4] = {false, false, false, false};
        int count = 0;
        if (!arguments(std::string_view(name).substr(open + 1, name.size() - open - 2), v, pct, count)) {
            return std::nullopt;
        }
        const float alpha = count == 4 ? std::clamp(pct[3] ? v[3] / 100.0f : v[3], 0.0f, 1.0f) : 1.0f;
        if (function == "rgb" || function == "rgba") {
            auto channel = [&](int i) { return to_byte(pct[i] ? v[i] * 2.55 : v[i]); };
            return ParsedColor{{channel(0), channel(1), channel(2)}, alpha};
        }
        if (function == "hsl" || function == "hsla") {
            const double h = std::fmod(std::fmod(v[0], 360.0) + 360.0, 360.0) / 360.0;
            const double s = std::clamp(v[1] / 100.0, 0.0, 1.0), l = std::clamp(v[2] / 100.0, 0.0, 1.0);
            const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
            auto hue = [&](double t) {
                t = t < 0 ? t + 1 : (t > 1 ? t - 1 : t);
                if (t < 1.0 / 6) {
                    return p + (q - p) * 6 * t;
                }
                if (t < 0.5) {
                    return q;
                }
                if (t < 2.0 / 3) {
                    return p + (q - p) * (2.0 / 3 - t) * 6;
                }
                return p;
            };
            return ParsedColor{
                {to_byte(hue(h + 1.0 / 3) * 255), to_byte(hue(h) * 255), to_byte(hue(h - 1.0 / 3) * 255)},
                alpha};
        }
        return std::nullopt;
    }
    if (name == "transparent") {
        return ParsedColor{{0, 0, 0}, 0};
    }
    const auto* end = std::end(kNames);
    const auto* found = std::lower_bound(std::begin(kNames), end, name,
                                         [](const Named& n, const std::string& key) { return key > n.name; });
    if (found != end && name == found->name) {
        return ParsedColor{
            {std::uint8_t(found->rgb >> 16), std::uint8_t(found->rgb >> 8), std::uint8_t(found->rgb)}, 1};
    }
    return std::nullopt;
}

}  // namespace svg_tree::detail

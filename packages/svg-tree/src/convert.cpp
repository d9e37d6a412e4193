/*
 * Turns a parsed SVG document into a tree of groups, paths and images with styles, references and
 * transforms worked out. The run method first indexes ids and style sheets, then walks down:
 * convert_children hands each child element to convert_element, which computes its style from the
 * parent's and picks a builder. A builder returns a Built, whose boxes and relative transform the
 * parent uses to grow its own boxes. Paints, clip paths and masks are looked up by id and take
 * their style from their own ancestors. The walk shares a node budget, a viewport stack and a
 * stack of open references; pushes and pops on these must stay paired.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "color.hpp"
#include "converter.hpp"
#include "decoders/image.hpp"
#include "path_data.hpp"
#include "text_util.hpp"

namespace svg_tree::detail {
namespace {

// Names that may be written as plain attributes as well as in CSS. The list has to keep step with
// the branches in style_for: a property handled there but absent here still works from a sheet or
// a style attribute, yet is ignored as a presentation attribute.
constexpr const char* kProperties[] = {
    "clip-path",
    "clip-rule",
    "color",
    "display",
    "fill",
    "fill-opacity",
    "fill-rule",
    "font-family",
    "font-size",
    "font-style",
    "font-weight",
    "isolation",
    "letter-spacing",
    "mask",
    "mix-blend-mode",
    "opacity",
    "overflow",
    "paint-order",
    "stop-color",
    "stop-opacity",
    "stroke",
    "stroke-dasharray",
    "stroke-dashoffset",
    "stroke-linecap",
    "stroke-linejoin",
    "stroke-miterlimit",
    "stroke-opacity",
    "stroke-width",
    "text-anchor",
    "text-decoration",
    "visibility",
    "word-spacing",
};

// Linear search by whole name, so geometry attributes such as x, d or width are kept out of the
// cascade.
bool is_property(std::string_view name) {
    return std::any_of(std::begin(kProperties), std::end(kProperties),
                       [&](const char* p) { return name == p; });
}

// Takes a bare number with nothing but white space around it. parse_number advances the view past
// what it read, so anything left over, as in 4px, makes the whole value unreadable instead of
// being cut to 4.
std::optional<float> number_of(std::string_view text) {
    float v = 0;
    std::string_view t = trim(text);
    if (!parse_number(t, v) || !trim(t).empty()) {
        return std::nullopt;
    }
    return v;
}

// Opacities and stop offsets: a number or a percentage, clamped to 0..1.
std::optional<float> fraction_of(std::string_view text) {
    std::string_view t = trim(text);
    float v = 0;
    if (!parse_number(t, v)) {
        return std::nullopt;
    }
    // A percent sign directly after the number scales it: 50% gives 0.5, and 150% gives 1.5, which
    // the clamp below brings to 1. Any other trailing text rejects the value, and the caller then
    // keeps its earlier or default one.
    if (!t.empty() && t.front() == '%') {
        v /= 100;
        t.remove_prefix(1);
    }
    if (!trim(t).empty()) {
        return std::nullopt;
    }
    return std::clamp(v, 0.0f, 1.0f);
}

// Gives nothing for text that cannot be read, which is different from a PaintSpec left at its
// defaults, the result for none. style_for relies on the difference: an unreadable value keeps the
// inherited or earlier paint, while none replaces it.
std::optional<PaintSpec> parse_paint(std::string_view text) {
    text = trim(text);
    PaintSpec p;
    if (text == "none") {
        return p;
    }
    // The keyword is tested ahead of the colour parser because parse_color refuses colours that
    // depend on the current colour. It stays a keyword in the spec and is looked up in
    // resolve_paint, so a child that inherits the fill paints with its own color property.
    if (text == "currentColor" || text == "currentcolor") {
        p.kind = PaintSpec::Kind::CurrentColor;
        return p;
    }
    // A reference with an optional fallback after it. For url(#g) red the url becomes g, without
    // the hash, and red is stored as the fallback that resolve_paint uses when g does not lead to
    // a usable paint server.
    if (text.substr(0, 4) == "url(") {
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view ref = trim(text.substr(4, close - 4));
        // An opening quote is taken to have a partner at the end, so the first and last characters
        // are dropped together.
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'')) {
            ref = ref.substr(1, ref.size() - 2);
        }
        // References into other documents are refused: the id must be a fragment of this one.
        if (ref.empty() || ref.front() != '#') {
            return std::nullopt;
        }
        p.kind = PaintSpec::Kind::Url;
        p.url = std::string(ref.substr(1));
        // Text that is neither currentColor nor a readable colour, the empty rest included, leaves
        // the fallback at its default without spoiling the reference itself.
        const std::string_view rest = trim(text.substr(close + 1));
        if (rest == "currentColor") {
            p.fallback_kind = PaintSpec::Kind::CurrentColor;
        } else if (auto c = parse_color(rest)) {
            p.fallback_kind = PaintSpec::Kind::Color;
            p.fallback_color = c->rgb;
            p.fallback_alpha = c->alpha;
        }
        return p;
    }
    if (auto c = parse_color(text)) {
        p.kind = PaintSpec::Kind::Color;
        p.color = c->rgb;
        p.alpha = c->alpha;
        return p;
    }
    return std::nullopt;
}

// Extracts the id for clip-path and mask. An empty result stands for no reference, which is how
// make_group and convert_element test it, so none, an unclosed bracket and a lone # come out the
// same way. Unlike parse_paint, it ignores whatever follows the closing bracket.
std::string url_id(std::string_view text) {
    text = trim(text);
    if (text.substr(0, 4) != "url(") {
        return {};
    }
    const std::size_t close = text.find(')');
    std::string_view ref = trim(text.substr(4, close == std::string_view::npos ? 0 : close - 4));
    if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'')) {
        ref = ref.substr(1, ref.size() - 2);
    }
    return ref.size() > 1 && ref.front() == '#' ? std::string(ref.substr(1)) : std::string();
}

// Splits at commas, trims each name and strips its quotes, so "A B", serif becomes A B and serif.
// Empty entries are skipped, which means blank text gives an empty list.
std::vector<std::string> parse_families(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test allows start to equal the size so that the last name, which no comma ends, goes
    // through the same code. There comma is set to the size, start becomes size plus one and the
    // loop stops.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            comma = text.size();
        }
        std::string_view name = trim(text.substr(start, comma - start));
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) {
            name = name.substr(1, name.size() - 2);
        }
        if (!name.empty()) {
            out.emplace_back(name);
        }
        start = comma + 1;
    }
    return out;
}

// Unknown names, like normal, map to Normal, so a misspelt mode overrides an earlier valid one
// instead of leaving it in force.
BlendMode parse_blend(std::string_view v) {
    static constexpr std::pair<const char*, BlendMode> kModes[] = {
        {"multiply", BlendMode::Multiply},     {"screen", BlendMode::Screen},
        {"overlay", BlendMode::Overlay},       {"darken", BlendMode::Darken},
        {"lighten", BlendMode::Lighten},       {"color-dodge", BlendMode::ColorDodge},
        {"color-burn", BlendMode::ColorBurn},  {"hard-light", BlendMode::HardLight},
        {"soft-light", BlendMode::SoftLight},  {"difference", BlendMode::Difference},
        {"exclusion", BlendMode::Exclusion},   {"hue", BlendMode::Hue},
        {"saturation", BlendMode::Saturation}, {"color", BlendMode::Color},
        {"luminosity", BlendMode::Luminosity},
    };
    for (const auto& [name, mode] : kModes) {
        if (v == name) {
            return mode;
        }
    }
    return BlendMode::Normal;
}

// Reads a whole transform list or nothing: one unknown name, wrong argument count or missing
// bracket discards the functions already read too. Empty text is valid and gives the identity.
std::optional<Transform> parse_transform(std::string_view t) {
    Transform result;
    while (true) {
        t = trim(t);
        while (!t.empty() && t.front() == ',') {
            t.remove_prefix(1);
            t = trim(t);
        }
        if (t.empty()) {
            return result;
        }
        const std::size_t open = t.find('(');
        const std::size_t close = t.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            return std::nullopt;
        }
        const std::string_view name = trim(t.substr(0, open));
        std::string_view args = t.substr(open + 1, close - open - 1);
        t.remove_prefix(close + 1);
        // At most six numbers are read. A seventh stays behind in args and fails the check after
        // the loop, so the array cannot be overrun and an overlong list is not quietly shortened.
        float v[6];
        int n = 0;
        while (n < 6) {
            skip_separators(args);
            if (args.empty() || !parse_number(args, v[n])) {
                break;
            }
            ++n;
        }
        if (!trim(args).empty()) {
            return std::nullopt;
        }
        Transform m;
        if (name == "matrix" && n == 6) {
            m = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            // A missing second argument differs by function: translate(5) leaves y alone, while
            // scale(2) uses the 2 for both axes.
            m = Transform::translate(v[0], n == 2 ? v[1] : 0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            m = Transform::scale(v[0], n == 2 ? v[1] : v[0]);
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            const float a = static_cast<float>(v[0] * std::numbers::pi / 180.0);
            const Transform r{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
            // The right-hand factor acts first: the centre moves to the origin, the turn happens
            // there, and the centre moves back. Hence rotate(90 10 10) leaves the point 10,10
            // where it is.
            m = n == 3 ? Transform::translate(v[1], v[2]) * r * Transform::translate(-v[1], -v[2]) : r;
        } else if (name == "skewX" && n == 1) {
            m = {1, 0, std::tan(static_cast<float>(v[0] * std::numbers::pi / 180.0)), 1, 0, 0};
        } else if (name == "skewY" && n == 1) {
            m = {1, std::tan(static_cast<float>(v[0] * std::numbers::pi / 180.0)), 0, 1, 0, 0};
        } else {
            return std::nullopt;
        }
        // Functions are multiplied on the right, so the last one written is the first to act on a
        // point. With translate(10) scale(2), x = 3 becomes 6 and then 16; swapping the factors
        // would give 26.
        result = result * m;
    }
}

// A malformed list counts as no transform, so the element is still drawn, in the coordinates of
// its parent.
Transform transform_attribute(const pugi::xml_node& e, const char* name = "transform") {
    const pugi::xml_attribute a = e.attribute(name);
    if (!a) {
        return {};
    }
    return parse_transform(a.value()).value_or(Transform{});
}

// The viewBox-to-viewport mapping of preserveAspectRatio.
Transform view_box_transform(const Rect& vb, std::string_view par, float w, float h) {
    // Divides by the size of the box, which must therefore be above zero. parse_view_box refuses
    // smaller ones, and convert_image checks the image size before it calls.
    const float sx = w / vb.width(), sy = h / vb.height();
    par = trim(par);
    if (par.substr(0, 5) == "defer") {
        par = trim(par.substr(5));
    }
    if (par.substr(0, 4) == "none") {
        return Transform::scale(sx, sy) * Transform::translate(-vb.left, -vb.top);
    }
    const bool slice = par.find("slice") != std::string_view::npos;
    // Meet takes the smaller scale so the whole box fits, slice the larger so the viewport is
    // covered. A 100 by 50 box in a 200 by 200 viewport has scales 2 and 4: meet uses 2, slice
    // uses 4.
    const float s = slice ? std::max(sx, sy) : std::min(sx, sy);
    float align_x = 0.5f, align_y = 0.5f;
    // The length test keeps substr within the text, since xMidYMid has eight characters with the
    // alignment words at 1 and 5. Shorter or absent text keeps the default of centring on both
    // axes.
    if (par.size() >= 8) {
        const std::string_view x = par.substr(1, 3), y = par.substr(5, 3);
        align_x = x == "Min" ? 0.0f : x == "Max" ? 1.0f : 0.5f;
        align_y = y == "Min" ? 0.0f : y == "Max" ? 1.0f : 0.5f;
    }
    // The space left over after scaling, shared out by alignment. In the example of 100 by 50 in
    // 200 by 200, meet leaves 200 - 50 * 2 = 100 below, so Mid shifts by 50; slice leaves 200 -
    // 100 * 4 = -200 across, so Mid shifts by -100 and both sides overhang equally.
    const float tx = (w - vb.width() * s) * align_x, ty = (h - vb.height() * s) * align_y;
    return Transform::translate(tx, ty) * Transform::scale(s, s) * Transform::translate(-vb.left, -vb.top);
}

// Reads x, y, width and height and stores edges: 10 20 100 50 becomes left 10, top 20, right 110,
// bottom 70. An absent attribute reads as empty text and gives nothing. The size is required to be
// positive, so callers can divide by it.
std::optional<Rect> parse_view_box(const pugi::xml_node& e) {
    std::string_view t = e.attribute("viewBox").value();
    float v[4];
    for (float& x : v) {
        skip_separators(t);
        if (!parse_number(t, x)) {
            return std::nullopt;
        }
    }
    if (v[2] <= 0 || v[3] <= 0) {
        return std::nullopt;
    }
    return Rect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

// Collects six bits per character and emits a byte as soon as eight are there. For TW, the values
// 19 and 22 make 1238 in twelve bits; shifting by the four spare bits gives 77, the letter M. Both
// the ordinary and the URL alphabet are accepted, and leftover bits at the end are dropped.
std::vector<std::uint8_t> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            v = 62;
        } else if (c == '/' || c == '_') {
            v = 63;
        } else {
            continue;  // padding and white space
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits already emitted are still in the buffer above the new byte. The cast to eight
            // bits removes them, and being unsigned the buffer may shift them off its top without
            // harm.
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return out;
}

// Turns %41 into the byte 65 and copies other characters as they are. A percent sign without two
// hex digits after it is kept as a literal character, so damaged text still decodes to something.
std::vector<std::uint8_t> percent_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<std::uint8_t>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            // Skips the two digits; the loop's own increment steps over the percent sign.
            i += 2;
        } else {
            out.push_back(static_cast<std::uint8_t>(text[i]));
        }
    }
    return out;
}

// Only data: URLs are read: an image never makes the reader touch files or the network.
std::optional<std::pair<std::string, std::vector<std::uint8_t>>> data_url(std::string_view href) {
    href = trim(href);
    if (href.substr(0, 5) != "data:") {
        return std::nullopt;
    }
    const std::size_t comma = href.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    // The text between the scheme and the first comma, such as image/png;base64. Only a base64
    // marker at its very end selects base64; otherwise the payload is percent-decoded. The type is
    // the part before the first semicolon, or the whole when there is none.
    const std::string_view meta = href.substr(5, comma - 5);
    const bool base64 = meta.size() >= 7 && meta.substr(meta.size() - 7) == ";base64";
    const std::string type(meta.substr(0, meta.find(';')));
    return std::pair{type,
                     base64 ? decode_base64(href.substr(comma + 1)) : percent_decode(href.substr(comma + 1))};
}

// Carries out an explicit inherit. It matters most for properties that style_for has just reset,
// such as opacity or mask, because the others already hold the parent's value. A name without a
// branch leaves the style untouched; font-size is one, as style_for settles it in an earlier pass.
void inherit_property(std::string_view name, const Style& parent, Style& s) {
    if (name == "fill") {
        s.fill = parent.fill;
    } else if (name == "stroke") {
        s.stroke = parent.stroke;
    } else if (name == "fill-opacity") {
        s.fill_opacity = parent.fill_opacity;
    } else if (name == "stroke-opacity") {
        s.stroke_opacity = parent.stroke_opacity;
    } else if (name == "opacity") {
        s.opacity = parent.opacity;
    } else if (name == "fill-rule") {
        s.fill_rule = parent.fill_rule;
    } else if (name == "clip-rule") {
        s.clip_rule = parent.clip_rule;
    } else if (name == "stroke-width") {
        s.stroke_width = parent.stroke_width;
    } else if (name == "stroke-linecap") {
        s.line_cap = parent.line_cap;
    } else if (name == "stroke-linejoin") {
        s.line_join = parent.line_join;
    } else if (name == "stroke-miterlimit") {
        s.miter_limit = parent.miter_limit;
    } else if (name == "stroke-dasharray") {
        s.dash_array = parent.dash_array;
    } else if (name == "stroke-dashoffset") {
        s.dash_offset = parent.dash_offset;
    } else if (name == "visibility") {
        s.visible = parent.visible;
    } else if (name == "color") {
        s.color = parent.color;
    } else if (name == "font-family") {
        s.font_family = parent.font_family;
    } else if (name == "font-weight") {
        s.font_weight = parent.font_weight;
    } else if (name == "font-style") {
        s.italic = parent.italic;
    } else if (name == "text-anchor") {
        s.text_anchor = parent.text_anchor;
    } else if (name == "paint-order") {
        s.paint_order = parent.paint_order;
    } else if (name == "stop-color") {
        s.stop_color = parent.stop_color;
    } else if (name == "stop-opacity") {
        s.stop_opacity = parent.stop_opacity;
    } else if (name == "letter-spacing") {
        s.letter_spacing = parent.letter_spacing;
    } else if (name == "word-spacing") {
        s.word_spacing = parent.word_spacing;
    } else if (name == "clip-path") {
        s.clip_path = parent.clip_path;
    } else if (name == "mask") {
        s.mask = parent.mask;
    }
}

}  // namespace

// Drops a namespace prefix, so svg:rect is treated as rect whatever namespace the prefix is bound
// to. The view points into the document's own memory and is valid no longer than the node's name.
std::string_view local_name(const pugi::xml_node& n) {
    std::string_view name = n.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives nothing for empty text, an unknown unit or trailing characters. Since an absent attribute
// reads as empty text, callers use the same test for missing and malformed values. Units are
// matched in lower case only, and white space may stand before them.
std::optional<Length> parse_length(std::string_view text) {
    std::string_view t = trim(text);
    Length l;
    if (!parse_number(t, l.value)) {
        return std::nullopt;
    }
    static constexpr std::pair<const char*, Length::Unit> kUnits[] = {
        {"px", Length::Unit::Px}, {"%", Length::Unit::Percent}, {"em", Length::Unit::Em},
        {"ex", Length::Unit::Ex}, {"pt", Length::Unit::Pt},     {"pc", Length::Unit::Pc},
        {"mm", Length::Unit::Mm}, {"cm", Length::Unit::Cm},     {"in", Length::Unit::In},
    };
    t = trim(t);
    if (t.empty()) {
        return l;
    }
    for (const auto& [name, unit] : kUnits) {
        if (t == name) {
            l.unit = unit;
            return l;
        }
    }
    return std::nullopt;
}

// The id table and the reference stack hold handles into the document, so it must outlive the
// converter. The image depth is the number of SVG images around this document; convert_image
// raises it by one for each nested converter.
Converter::Converter(const pugi::xml_document& document, const Options& options, int image_depth)
    : document_(document), options_(options), image_depth_(image_depth) {}

// Spends one unit of the node budget, which is never given back. At the limit callers return
// nothing, so an oversized document yields a partial tree and no error.
bool Converter::take_node() {
    if (nodes_ >= options_.max_nodes) {
        return false;
    }
    ++nodes_;
    return true;
}

// An unknown id gives an empty node, on which names and attributes read as empty, so callers can
// test it or go on reading. The table is filled by collect, which has to run before any reference
// is followed.
pugi::xml_node Converter::element_by_id(std::string_view id) const {
    const auto found = ids_.find(std::string(id));
    return found == ids_.end() ? pugi::xml_node() : found->second;
}

// Prefers href over the older xlink:href when both are present, even if href turns out to be
// unusable. Only references within the document, a # and at least one character, are followed.
pugi::xml_node Converter::href_target(const pugi::xml_node& e) const {
    pugi::xml_attribute href = e.attribute("href");
    if (!href) {
        href = e.attribute("xlink:href");
    }
    std::string_view value = trim(href.value());
    if (value.size() < 2 || value.front() != '#') {
        return {};
    }
    return element_by_id(value.substr(1));
}

// Must finish before the conversion starts, because an element may refer to an id that is defined
// after it, and sheet rules apply to elements that precede the style element.
void Converter::collect(const pugi::xml_node& root) {
    // Iteratively, so a deep document cannot exhaust the stack here either.
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element) {
            continue;
        }
        if (const pugi::xml_attribute id = n.attribute("id"); id && *id.value()) {
            // With a repeated id the first element in document order wins, since emplace does not
            // replace an existing entry.
            ids_.emplace(id.value(), n);
        }
        if (local_name(n) == "style") {
            std::string css;
            for (const pugi::xml_node& c : n.children()) {
                // Text and CDATA pieces are joined before parsing, as one rule may run across the
                // boundary between them.
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                    css += c.value();
                }
            }
            sheet_.add(css);
        }
        // Children are pushed last to first so that the first is popped next. That gives document
        // order, which decides both who owns a repeated id and the order in which sheets are
        // added.
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) {
            stack.push_back(c);
        }
    }
}

// Turns a length into user units. The axis picks what a percentage refers to: 0 for width, 1 for
// height, anything else for the diagonal measure used by radii and stroke widths. The result
// depends on the viewport on top of the stack at the time of the call.
float Converter::resolve(const Length& l, int axis, const Style& style) const {
    // The stack is still empty while run works out the root element's style and size, so the
    // default size stands in there.
    const Viewport vp =
        viewports_.empty() ? Viewport{options_.default_width, options_.default_height} : viewports_.back();
    switch (l.unit) {
        case Length::Unit::None:
        case Length::Unit::Px:
            return l.value;
        case Length::Unit::Percent: {
            // For a viewport of 300 by 400 the third case gives the root of 125000, about 353.6,
            // so a radius of 10% is about 35.4.
            const float base = axis == 0   ? vp.width
                               : axis == 1 ? vp.height
                                           : std::sqrt((vp.width * vp.width + vp.height * vp.height) / 2.0f);
            return l.value / 100.0f * base;
        }
        case Length::Unit::Em:
            return l.value * style.font_size;
        case Length::Unit::Ex:
            return l.value * style.font_size / 2;
        case Length::Unit::Pt:
            // Absolute units go by 96 to the inch: 12pt is 16 and 1in is 96.
            return l.value * 4.0f / 3.0f;
        case Length::Unit::Pc:
            return l.value * 16;
        case Length::Unit::Mm:
            return l.value * 96.0f / 25.4f;
        case Length::Unit::Cm:
            return l.value * 96.0f / 2.54f;
        case Length::Unit::In:
            return l.value * 96;
    }
    return l.value;
}

// Starts from a copy of the parent's style, so whatever is not reset just below is inherited. A
// new property that must not inherit needs a reset here, or it would leak into the descendants.
// Unreadable values mostly leave the field as it was.
Style Converter::style_for(const pugi::xml_node& e, const Style& parent) {
    Style s = parent;
    // Properties that do not inherit start from their initial values.
    s.opacity = 1;
    s.display = true;
    s.clip_path.clear();
    s.mask.clear();
    s.stop_color = {};
    s.stop_opacity = 1;
    s.blend_mode = BlendMode::Normal;
    s.isolate = false;
    s.overflow_visible = false;

    // Cascade: presentation attributes, then sheet rules, then the style attribute; important
    // sheet declarations, then important style declarations, last.
    std::vector<std::pair<std::string, std::string>> declared;
    // Declarations are gathered weakest first, and the passes below simply overwrite fields, so
    // the last one for a name wins. The order in which these loops append is the cascade; moving
    // one changes which source prevails.
    for (const pugi::xml_attribute& a : e.attributes()) {
        if (is_property(a.name())) {
            declared.emplace_back(a.name(), a.value());
        }
    }
    std::vector<Declaration> inline_style = parse_declarations(e.attribute("style").value());
    std::vector<const Declaration*> rules =
        sheet_.empty() ? std::vector<const Declaration*>() : sheet_.matching(e);
    for (const Declaration* d : rules) {
        if (!d->important) {
            declared.emplace_back(d->name, d->value);
        }
    }
    for (const Declaration& d : inline_style) {
        if (!d.important) {
            declared.emplace_back(d.name, d.value);
        }
    }
    for (const Declaration* d : rules) {
        if (d->important) {
            declared.emplace_back(d->name, d->value);
        }
    }
    for (const Declaration& d : inline_style) {
        if (d.important) {
            declared.emplace_back(d.name, d.value);
        }
    }
    // font-size first: em lengths of the other properties depend on it.
    for (const auto& [name, raw] : declared) {
        if (name != "font-size") {
            continue;
        }
        const std::string_view v = trim(raw);
        if (v == "inherit") {
            s.font_size = parent.font_size;
        } else if (auto l = parse_length(v)) {
            // Relative sizes refer to the parent's font size, not to the element's own: 150% or
            // 1.5em under a parent of 16 gives 24. The remaining units are absolute, so the axis
            // passed to resolve makes no difference.
            s.font_size = l->unit == Length::Unit::Percent ? l->value / 100.0f * parent.font_size
                          : l->unit == Length::Unit::Em    ? l->value * parent.font_size
                          : l->unit == Length::Unit::Ex    ? l->value * parent.font_size / 2
                                                           : resolve(*l, 2, parent);
        } else if (v == "larger" || v == "smaller") {
            // One step is a factor of 1.2, so from 16 larger gives 19.2, and smaller inside that
            // returns to 16.
            s.font_size = parent.font_size * (v == "larger" ? 1.2f : 1 / 1.2f);
        } else {
            static constexpr std::pair<const char*, float> kSizes[] = {
                {"xx-small", 9}, {"x-small", 10}, {"small", 13},   {"medium", 16},
                {"large", 18},   {"x-large", 24}, {"xx-large", 32}};
            for (const auto& [keyword, px] : kSizes) {
                if (v == keyword) {
                    s.font_size = px;
                }
            }
        }
    }
    // The second pass runs with the final font size. font-size itself comes round again but
    // matches no branch, so it is left alone.
    for (const auto& [name, raw] : declared) {
        const std::string_view v = trim(raw);
        if (v == "inherit") {
            inherit_property(name, parent, s);
            continue;
        }
        if (name == "fill") {
            if (auto p = parse_paint(v)) {
                s.fill = *p;
            }
        } else if (name == "stroke") {
            if (auto p = parse_paint(v)) {
                s.stroke = *p;
            }
        } else if (name == "fill-opacity") {
            s.fill_opacity = fraction_of(v).value_or(s.fill_opacity);
        } else if (name == "stroke-opacity") {
            s.stroke_opacity = fraction_of(v).value_or(s.stroke_opacity);
        } else if (name == "opacity") {
            s.opacity = fraction_of(v).value_or(s.opacity);
        } else if (name == "fill-rule" || name == "clip-rule") {
            const FillRule rule = v == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
            (name == "fill-rule" ? s.fill_rule : s.clip_rule) = rule;
        } else if (name == "stroke-width") {
            // Zero is accepted here and later makes make_stroke return no stroke; a negative width
            // is ignored and the earlier value stays. The length keeps its unit until then.
            if (auto l = parse_length(v); l && l->value >= 0) {
                s.stroke_width = *l;
            }
        } else if (name == "stroke-linecap") {
            s.line_cap = v == "round" ? LineCap::Round : v == "square" ? LineCap::Square : LineCap::Butt;
        } else if (name == "stroke-linejoin") {
            s.line_join = v == "round"        ? LineJoin::Round
                          : v == "bevel"      ? LineJoin::Bevel
                          : v == "miter-clip" ? LineJoin::MiterClip
                                              : LineJoin::Miter;
        } else if (name == "stroke-miterlimit") {
            if (auto n = number_of(v); n && *n >= 1) {
                s.miter_limit = *n;
            }
        } else if (name == "stroke-dasharray") {
            // Resetting the list is how none turns off dashes inherited from the parent. A list
            // that cannot be read leaves them in force instead.
            if (v == "none") {
                s.dash_array.reset();
                continue;
            }
            std::vector<Length> dashes;
            std::string_view t = v;
            bool ok = true;
            while (ok) {
                skip_separators(t);
                if (t.empty()) {
                    break;
                }
                std::size_t end = 0;
                while (end < t.size() && !is_space(t[end]) && t[end] != ',') {
                    ++end;
                }
                auto l = parse_length(t.substr(0, end));
                // One negative or unreadable entry ends the loop and discards the whole list, so a
                // partly read dash pattern is never stored.
                ok = l && l->value >= 0;
                if (ok) {
                    dashes.push_back(*l);
                }
                t.remove_prefix(end);
            }
            if (ok && !dashes.empty()) {
                s.dash_array = std::move(dashes);
            }
        } else if (name == "stroke-dashoffset") {
            if (auto l = parse_length(v)) {
                s.dash_offset = *l;
            }
        } else if (name == "visibility") {
            // A hidden element is still built, with its flag cleared, and still counts towards
            // bounding boxes. A descendant may set visible again, which would be impossible if the
            // branch were dropped as it is for display: none.
            s.visible = v == "visible";
        } else if (name == "display") {
            s.display = v != "none";
        } else if (name == "color") {
            if (auto c = parse_color(v)) {
                s.color = c->rgb;
            }
        } else if (name == "font-family") {
            s.font_family = parse_families(v);
        } else if (name == "font-weight") {
            if (v == "bold" || v == "bolder") {
                // Relative weights step by 300 from the parent's weight and stop at 900 and 100:
                // bolder turns 400 into 700 and 700 into 900, lighter turns 700 into 400.
                s.font_weight = v == "bold" ? 700 : std::min(900, parent.font_weight + 300);
            } else if (v == "normal") {
                s.font_weight = 400;
            } else if (v == "lighter") {
                s.font_weight = std::max(100, parent.font_weight - 300);
            } else if (auto n = number_of(v)) {
                s.font_weight = std::clamp(static_cast<int>(*n), 1, 1000);
            }
        } else if (name == "font-style") {
            s.italic = v == "italic" || v == "oblique";
        } else if (name == "text-anchor") {
            s.text_anchor = v == "middle" ? TextAnchor::Middle
                            : v == "end"  ? TextAnchor::End
                                          : TextAnchor::Start;
        } else if (name == "text-decoration") {
            // One bit per line: 1 underline, 2 overline, 4 line-through. They are added to the
            // bits copied from the parent, so a child with overline inside underlined text ends
            // with 3, and none adds nothing.
            int bits = 0;
            bits |= v.find("underline") != std::string_view::npos ? 1 : 0;
            bits |= v.find("overline") != std::string_view::npos ? 2 : 0;
            bits |= v.find("line-through") != std::string_view::npos ? 4 : 0;
            s.text_decoration |= bits;
        } else if (name == "paint-order") {
            // Only the relative order of fill and stroke is kept. If stroke comes first or stands
            // alone, it is painted first; in the remaining cases, normal among them, the fill is.
            const std::size_t fill = v.find("fill"), stroke = v.find("stroke");
            s.paint_order =
                (stroke != std::string_view::npos && (fill == std::string_view::npos || stroke < fill))
                    ? PaintOrder::StrokeAndFill
                    : PaintOrder::FillAndStroke;
        } else if (name == "clip-path") {
            s.clip_path = url_id(v);
        } else if (name == "mask") {
            s.mask = url_id(v);
        } else if (name == "stop-color") {
            if (v == "currentColor") {
                s.stop_color = s.color;
            } else if (auto c = parse_color(v)) {
                s.stop_color = c->rgb;
                // The colour's own alpha is folded into the stop's opacity, and the stop-opacity
                // branch multiplies as well. A colour of alpha 0.5 with a stop-opacity of 0.5
                // therefore gives 0.25, whichever of the two is read first.
                s.stop_opacity *= c->alpha;
            }
        } else if (name == "stop-opacity") {
            s.stop_opacity = fraction_of(v).value_or(1) * s.stop_opacity;
        } else if (name == "mix-blend-mode") {
            s.blend_mode = parse_blend(v);
        } else if (name == "isolation") {
            s.isolate = v == "isolate";
        } else if (name == "overflow") {
            s.overflow_visible = v == "visible" || v == "auto";
        } else if (name == "letter-spacing" || name == "word-spacing") {
            // Spacing is stored in user units, not as a Length, so descendants inherit the
            // computed distance: 0.1em at a font size of 20 is passed on as 2. Words such as
            // normal do not parse and give 0.
            const auto l = parse_length(v);
            (name == "letter-spacing" ? s.letter_spacing : s.word_spacing) = l ? resolve(*l, 0, s) : 0;
        }
    }
    return s;
}

// Works out the style an element has from its place in the document, by collecting its ancestors
// and applying style_for from the root down. Gradient stops, patterns, clip paths and masks need
// this because they are reached by reference, and the style at hand there belongs to the element
// that refers to them.
Style Converter::computed_style(const pugi::xml_node& element) {
    std::vector<pugi::xml_node> chain;
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
        chain.push_back(n);
    }
    // The same starting values as in run, so an element gets one style whether it is reached by
    // the walk or by reference.
    Style s;
    s.font_size = options_.default_font_size;
    s.font_family = {options_.default_font_family};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        s = style_for(*it, s);
    }
    return s;
}

// Returns the paint with an opacity factor that make_fill and make_stroke multiply into their own,
// or nothing when there is nothing to paint with. The box is that of the shape being painted, in
// its own coordinates, and serves as the unit for patterns and gradients that are sized by it.
std::optional<std::pair<Paint, float>> Converter::resolve_paint(const PaintSpec& spec, const Style& style,
                                                                const Rect& bbox) {
    using Kind = PaintSpec::Kind;
    switch (spec.kind) {
        case Kind::None:
            return std::nullopt;
        case Kind::Color:
            return std::pair<Paint, float>{spec.color, spec.alpha};
        case Kind::CurrentColor:
            return std::pair<Paint, float>{style.color, 1.0f};
        case Kind::Url:
            break;
    }
    auto fallback = [&]() -> std::optional<std::pair<Paint, float>> {
        if (spec.fallback_kind == Kind::Color) {
            return std::pair<Paint, float>{spec.fallback_color, spec.fallback_alpha};
        }
        if (spec.fallback_kind == Kind::CurrentColor) {
            return std::pair<Paint, float>{style.color, 1.0f};
        }
        return std::nullopt;
    };
    pugi::xml_node target = element_by_id(spec.url);
    if (!target) {
        return fallback();
    }
    const std::string_view kind = local_name(target);
    if (kind == "pattern") {
        auto pattern = std::make_shared<Pattern>();
        const Style ps = computed_style(target);
        const bool user = std::string_view(target.attribute("patternUnits").value()) == "userSpaceOnUse";
        auto len = [&](const char* name, int axis) {
            const auto l = parse_length(target.attribute(name).value());
            if (!l) {
                return 0.0f;
            }
            if (user) {
                return resolve(*l, axis, ps);
            }
            const float f = l->unit == Length::Unit::Percent ? l->value / 100 : l->value;
            return axis == 0 ? bbox.left + f * bbox.width() : bbox.top + f * bbox.height();
        };
        const float x = len("x", 0), y = len("y", 1);
        // In box units len adds the box's origin, which suits a position but not a size, so it is
        // taken off again. For a box from 10 with width 200, a width of 25% gives 10 + 50 = 60,
        // then 50.
        const float w = len("width", 0) - (user ? 0 : bbox.left),
                    h = len("height", 1) - (user ? 0 : bbox.top);
        pattern->rect = {x, y, x + w, y + h};
        pattern->transform = transform_attribute(target, "patternTransform");
        auto root = std::make_shared<Group>();
        Rect unused;
        // The content is converted from an identity transform, so its nodes are placed in the
        // pattern's own space and not in that of the shape.
        convert_children(target, ps, Transform{}, *root, unused, 1);
        pattern->root = root;
        return std::pair<Paint, float>{std::shared_ptr<const Pattern>(pattern), 1.0f};
    }
    if (kind != "linearGradient" && kind != "radialGradient") {
        return fallback();
    }
    // Attributes and stops come from the gradient or, when it lacks them, from the gradients it
    // references, nearest first.
    std::vector<pugi::xml_node> chain;
    // Follows the references from gradient to gradient. A chain that returns to a gradient already
    // listed ends there, as does one that reaches another kind of element, and sixteen links is
    // the limit. Linear and radial gradients may refer to each other.
    for (pugi::xml_node g = target; g && chain.size() < 16; g = href_target(g)) {
        const std::string_view k = local_name(g);
        if ((k != "linearGradient" && k != "radialGradient") ||
            std::find(chain.begin(), chain.end(), g) != chain.end()) {
            break;
        }
        chain.push_back(g);
    }
    // The nearest gradient that has the attribute decides, even if its value then fails to parse.
    // Null means that none of the chain has it, which lets callers apply their defaults.
    auto attribute = [&](const char* name) -> const char* {
        for (const pugi::xml_node& g : chain) {
            if (pugi::xml_attribute a = g.attribute(name)) {
                return a.value();
            }
        }
        return nullptr;
    };
    std::vector<Stop> stops;
    for (const pugi::xml_node& g : chain) {
        bool any = false;
        // Stops are taken from one gradient as a set: the first in the chain with at least one
        // stop supplies them all, and the loop ends after it.
        for (const pugi::xml_node& stop : g.children()) {
            if (stop.type() != pugi::node_element || local_name(stop) != "stop") {
                continue;
            }
            any = true;
            const Style ss = computed_style(stop);
            Stop st;
            st.offset = fraction_of(stop.attribute("offset").value()).value_or(0);
            if (!stops.empty()) {
                // Offsets may not go backwards. Stops written at 0.5 and 0.3 end up both at 0.5,
                // which makes a hard edge, and the list stays sorted.
                st.offset = std::max(st.offset, stops.back().offset);
            }
            st.color = ss.stop_color;
            st.opacity = ss.stop_opacity;
            stops.push_back(st);
        }
        if (any) {
            break;
        }
    }
    // A gradient without stops paints nothing, and the fallback colour is not used: that is for
    // references that do not lead to a paint server.
    if (stops.empty()) {
        return std::nullopt;
    }
    // One stop has nothing to blend with, so it becomes a plain colour and its opacity takes the
    // place of the factor.
    if (stops.size() == 1) {
        return std::pair<Paint, float>{stops[0].color, stops[0].opacity};
    }
    const char* units = attribute("gradientUnits");
    const bool user = units != nullptr && std::string_view(units) == "userSpaceOnUse";
    if (!user && (bbox.width() <= 0 || bbox.height() <= 0)) {
        return std::nullopt;  // a box of no size cannot hold a gradient in its own units
    }
    Transform transform;
    if (const char* t = attribute("gradientTransform")) {
        transform = parse_transform(t).value_or(Transform{});
    }
    if (!user) {
        // The box mapping goes on the left, so gradientTransform acts first, inside the unit
        // square, and the result is then stretched over the shape. For a box at 10,20 of 100 by
        // 50, the point 0.5,0.5 lands on 60,45.
        transform = Transform{bbox.width(), 0, 0, bbox.height(), bbox.left, bbox.top} * transform;
    }
    // In box units the value stays a fraction, 50% and 0.5 being equal, because the transform
    // above supplies the size. In user units it is resolved against the current viewport. The
    // default text applies if no gradient in the chain has the attribute.
    auto coordinate = [&](const char* name, const char* fallback_text, int axis) {
        const char* text = attribute(name);
        const auto l = parse_length(text ? text : fallback_text);
        if (!l) {
            return 0.0f;
        }
        if (user) {
            return resolve(*l, axis, style);
        }
        return l->unit == Length::Unit::Percent ? l->value / 100.0f : l->value;
    };
    const char* spread_text = attribute("spreadMethod");
    const std::string_view spread_name = spread_text ? spread_text : "pad";
    const SpreadMethod spread = spread_name == "reflect"  ? SpreadMethod::Reflect
                                : spread_name == "repeat" ? SpreadMethod::Repeat
                                                          : SpreadMethod::Pad;
    if (kind == "linearGradient") {
        auto g = std::make_shared<LinearGradient>();
        g->x1 = coordinate("x1", "0%", 0);
        g->y1 = coordinate("y1", "0%", 1);
        g->x2 = coordinate("x2", "100%", 0);
        g->y2 = coordinate("y2", "0%", 1);
        g->transform = transform;
        g->spread = spread;
        g->stops = std::move(stops);
        return std::pair<Paint, float>{std::shared_ptr<const LinearGradient>(g), 1.0f};
    }
    auto g = std::make_shared<RadialGradient>();
    g->cx = coordinate("cx", "50%", 0);
    g->cy = coordinate("cy", "50%", 1);
    g->r = coordinate("r", "50%", 2);
    // Without a focal point of its own the gradient is focused on its actual centre, which may
    // have been moved by cx, and not on 50%.
    g->fx = attribute("fx") ? coordinate("fx", "50%", 0) : g->cx;
    g->fy = attribute("fy") ? coordinate("fy", "50%", 1) : g->cy;
    g->transform = transform;
    g->spread = spread;
    g->stops = std::move(stops);
    // A radius of zero leaves the whole area outside the circle, so the last stop's colour fills
    // it. The stops are read from the gradient because the local list has been moved into it. The
    // negated test also catches a value that is not a number.
    if (!(g->r > 0)) {
        return std::pair<Paint, float>{g->stops.back().color, g->stops.back().opacity};
    }
    return std::pair<Paint, float>{std::shared_ptr<const RadialGradient>(g), 1.0f};
}

// The opacity combines the property with the paint's own alpha: a fill-opacity of 0.5 on a colour
// of alpha 0.5 gives 0.25. No value means the shape has no fill.
std::optional<Fill> Converter::make_fill(const Style& style, const Rect& bbox) {
    auto paint = resolve_paint(style.fill, style, bbox);
    if (!paint) {
        return std::nullopt;
    }
    return Fill{paint->first, style.fill_opacity * paint->second, style.fill_rule};
}

std::optional<Stroke> Converter::make_stroke(const Style& style, const Rect& bbox) {
    // The width is checked before the paint is resolved, so a stroke of no width does not build a
    // gradient or a whole pattern for nothing.
    const float width = resolve(style.stroke_width, 2, style);
    if (!(width > 0)) {
        return std::nullopt;
    }
    auto paint = resolve_paint(style.stroke, style, bbox);
    if (!paint) {
        return std::nullopt;
    }
    Stroke s;
    s.paint = paint->first;
    s.opacity = style.stroke_opacity * paint->second;
    s.width = width;
    s.miter_limit = style.miter_limit;
    s.cap = style.line_cap;
    s.join = style.line_join;
    if (style.dash_array) {
        std::vector<float> dashes;
        float sum = 0;
        for (const Length& l : *style.dash_array) {
            dashes.push_back(resolve(l, 2, style));
            sum += dashes.back();
        }
        // Dashes and gaps alternate, so a list of odd length is repeated once to pair them up: 5 3
        // 2 becomes 5 3 2 5 3 2. The copy is needed because a vector may not insert a range of its
        // own elements into itself.
        if (dashes.size() % 2 == 1) {
            const std::vector<float> once = dashes;
            dashes.insert(dashes.end(), once.begin(), once.end());
        }
        // If the lengths add up to zero the pattern could never advance, so the stroke is left
        // solid and the offset is not set.
        if (sum > 0) {
            s.dash_array = std::move(dashes);
            s.dash_offset = resolve(style.dash_offset, 2, style);
        }
    }
    return s;
}

// Builds the outline in the element's own coordinates, without its transform. Nothing is returned
// for elements that are not shapes and for sizes that draw nothing; convert_shape then drops the
// element without spending a node.
std::optional<PathData> Converter::shape_data(const pugi::xml_node& e, const Style& style) {
    const std::string_view name = local_name(e);
    auto len = [&](const char* attr, int axis, float fallback = 0) {
        const auto l = parse_length(e.attribute(attr).value());
        return l ? resolve(*l, axis, style) : fallback;
    };
    if (name == "path") {
        return parse_path_data(e.attribute("d").value());
    }
    if (name == "rect") {
        const float w = len("width", 0), h = len("height", 1);
        // Written as a negated comparison so that a value that is not a number is refused along
        // with zero and negative sizes.
        if (!(w > 0) || !(h > 0)) {
            return std::nullopt;
        }
        // Whether a radius was given has to be known apart from its value, because a missing one
        // copies the other while an explicit 0 must stay 0. With rx="5" alone both are 5; with
        // neither both are 0 and the corners are square.
        const bool has_rx = parse_length(e.attribute("rx").value()).has_value();
        const bool has_ry = parse_length(e.attribute("ry").value()).has_value();
        float rx = len("rx", 0), ry = len("ry", 1);
        if (!has_rx) {
            rx = ry;
        }
        if (!has_ry) {
            ry = rx;
        }
        return rect_path(len("x", 0), len("y", 1), w, h, std::max(rx, 0.0f), std::max(ry, 0.0f));
    }
    if (name == "circle" || name == "ellipse") {
        float rx, ry;
        if (name == "circle") {
            rx = ry = len("r", 2);
        } else {
            // Here -1 marks a missing radius, which then takes the value of the other. If both are
            // missing both remain -1, and the check below refuses the shape.
            rx = len("rx", 0, -1);
            ry = len("ry", 1, -1);
            if (rx < 0) {
                rx = ry;
            }
            if (ry < 0) {
                ry = rx;
            }
        }
        if (!(rx > 0) || !(ry > 0)) {
            return std::nullopt;
        }
        return ellipse_path(len("cx", 0), len("cy", 1), rx, ry);
    }
    if (name == "line") {
        PathData p;
        // The four zeros are control point fields that straight segments do not use.
        p.segments.push_back({PathSegment::Kind::MoveTo, 0, 0, 0, 0, len("x1", 0), len("y1", 1)});
        p.segments.push_back({PathSegment::Kind::LineTo, 0, 0, 0, 0, len("x2", 0), len("y2", 1)});
        return p;
    }
    if (name == "polyline" || name == "polygon") {
        PathData p;
        std::string_view t = e.attribute("points").value();
        float x, y;
        // Points are read in pairs up to the first thing that is not a number. A lone x at the end
        // is dropped, while the points before it are kept.
        while (true) {
            skip_separators(t);
            if (!parse_number(t, x)) {
                break;
            }
            skip_separators(t);
            if (!parse_number(t, y)) {
                break;
            }
            p.segments.push_back({p.segments.empty() ? PathSegment::Kind::MoveTo : PathSegment::Kind::LineTo,
                                  0, 0, 0, 0, x, y});
        }
        if (p.segments.size() < 2) {
            return std::nullopt;
        }
        if (name == "polygon") {
            p.segments.push_back({PathSegment::Kind::Close, 0, 0, 0, 0, p.segments[0].x, p.segments[0].y});
        }
        return p;
    }
    return std::nullopt;
}

// Builds a Path node with two transforms: the node stores the absolute one, while rel is kept
// aside so that the parent can map this shape's boxes into its own coordinates. The bounding box
// covers the geometry alone; the painted box adds the stroke.
std::optional<Built> Converter::convert_shape(const pugi::xml_node& e, const Style& style,
                                              const Transform& rel, const Transform& parent_abs) {
    std::optional<PathData> data = shape_data(e, style);
    // take_node stands last in the condition, so shapes that draw nothing do not use up the
    // budget.
    if (!data || data->segments.size() < 2 || !take_node()) {
        return std::nullopt;
    }
    Path path;
    path.visible = style.visible;
    // Taken from the outline while data still holds it; the segments are moved into the path
    // further down. Gradients and patterns measured by the box need it before the fill and stroke
    // are made.
    const Rect bbox = data->bounds();
    path.fill = make_fill(style, bbox);
    path.stroke = make_stroke(style, bbox);
    path.paint_order = style.paint_order;
    const std::string_view name = local_name(e);
    if (name == "line" || name == "polyline") {
        path.fill.reset();  // open shapes of lines only take strokes
    }
    path.data = std::move(*data);
    Built built;
    built.node.id = e.attribute("id").value();
    built.node.transform = parent_abs * rel;
    built.node.bounding_box = bbox;
    built.relative = rel;
    float reach = 0;
    if (path.stroke) {
        // How far the stroke can reach beyond the outline. Half the width is enough for round and
        // bevel joins, but a miter may stick out by up to the limit times that: a width of 2 with
        // a limit of 4 reaches 4. It is an upper bound and does not look at the actual angles.
        reach = path.stroke->width / 2 *
                (path.stroke->join == LineJoin::Miter || path.stroke->join == LineJoin::MiterClip
                     ? std::max(1.0f, path.stroke->miter_limit)
                     : 1.0f);
        // The corner of a square cap lies half a width ahead and half a width to the side, so at
        // about 0.7071 of the width; the factor is rounded up to keep the box from falling short.
        reach = std::max(reach, path.stroke->cap == LineCap::Square ? path.stroke->width * 0.7072f : 0.0f);
    }
    built.painted = expand_rect(bbox, reach);
    built.node.kind = std::move(path);
    return built;
}

// Appends the children that draw something and unites their boxes in the coordinates of the
// parent. The caller's bbox gets geometry only, while the group's layer box includes strokes. If
// no child draws, bbox keeps the value it came with.
void Converter::convert_children(const pugi::xml_node& parent, const Style& style, const Transform& abs,
                                 Group& group, Rect& bbox, int depth) {
    Rect layer;
    // Tells the first box from later ones. Uniting the first child with the initial rectangle
    // would pull the result towards that rectangle, although nothing is drawn there.
    bool any = false;
    for (const pugi::xml_node& c : parent.children()) {
        if (c.type() != pugi::node_element) {
            continue;
        }
        std::optional<Built> child = convert_element(c, style, abs, depth + 1);
        if (!child) {
            continue;
        }
        const Rect box = child->node.bounding_box.transformed(child->relative);
        const Rect painted = child->painted.transformed(child->relative);
        bbox = any ? bbox.united(box) : box;
        layer = any ? layer.united(painted) : painted;
        any = true;
        group.children.push_back(std::move(child->node));
    }
    group.layer_bounding_box = layer;
}

// Gives null when the id does not name a clipPath, or when that clipPath is already being
// converted, as happens if its own content is clipped by it. make_group then leaves out the whole
// element.
std::shared_ptr<const ClipPath> Converter::make_clip_path(const std::string& id, const Transform& abs,
                                                          const Rect& bbox, int depth) {
    const pugi::xml_node clip = element_by_id(id);
    if (!clip || local_name(clip) != "clipPath" ||
        std::find(use_stack_.begin(), use_stack_.end(), clip) != use_stack_.end()) {
        return nullptr;
    }
    Transform t = transform_attribute(clip);
    if (std::string_view(clip.attribute("clipPathUnits").value()) == "objectBoundingBox") {
        // With box units the clip is drawn in a unit square. Its own transform acts there first,
        // then the square is stretched over the bounding box of the clipped element.
        t = Transform{bbox.width(), 0, 0, bbox.height(), bbox.left, bbox.top} * t;
    }
    use_stack_.push_back(clip);
    auto root = std::make_shared<Group>();
    const Style style = computed_style(clip);
    Rect unused;
    // The content is placed with the absolute transform of the element that is clipped, since that
    // is the space its coordinates refer to. While it runs the clip path stays on the stack, which
    // is how a loop is noticed.
    convert_children(clip, style, abs * t, *root, unused, depth);
    use_stack_.pop_back();
    // Clip geometry paints solid: only its outline matters.
    for (Node& n : root->children) {
        if (auto* p = std::get_if<Path>(&n.kind)) {
            p->fill = Fill{Color{}, 1, style.clip_rule};
            p->stroke.reset();
        }
    }
    auto out = std::make_shared<ClipPath>();
    out->root = root;
    return out;
}

// Gives null for a missing target, a wrong kind of element or a mask already being converted.
// Unlike a failed clip path this does not hide anything: make_group stores the null and the group
// is kept.
std::shared_ptr<const Mask> Converter::make_mask(const std::string& id, const Transform& abs,
                                                 const Rect& bbox, int depth) {
    const pugi::xml_node mask = element_by_id(id);
    if (!mask || local_name(mask) != "mask" ||
        std::find(use_stack_.begin(), use_stack_.end(), mask) != use_stack_.end()) {
        return nullptr;
    }
    const Style style = computed_style(mask);
    const bool user = std::string_view(mask.attribute("maskUnits").value()) == "userSpaceOnUse";
    auto len = [&](const char* name, const char* fallback, int axis) {
        const pugi::xml_attribute a = mask.attribute(name);
        const auto l = parse_length(a ? a.value() : fallback);
        if (!l) {
            return 0.0f;
        }
        if (user) {
            return resolve(*l, axis, style);
        }
        // In box units this yields a distance without the origin, which is added below for x and y
        // only. A box from 100 with width 200 and the default values gives a left edge of 100 - 20
        // = 80 and a width of 240.
        const float f = l->unit == Length::Unit::Percent ? l->value / 100 : l->value;
        return f * (axis == 0 ? bbox.width() : bbox.height());
    };
    auto out = std::make_shared<Mask>();
    const float x = len("x", "-10%", 0) + (user ? 0 : bbox.left),
                y = len("y", "-10%", 1) + (user ? 0 : bbox.top);
    out->rect = {x, y, x + len("width", "120%", 0), y + len("height", "120%", 1)};
    Transform t;
    // The units of the content are independent of the units of the mask's rectangle, so this
    // transform is applied to the children and leaves the rectangle alone.
    if (std::string_view(mask.attribute("maskContentUnits").value()) == "objectBoundingBox") {
        t = Transform{bbox.width(), 0, 0, bbox.height(), bbox.left, bbox.top};
    }
    use_stack_.push_back(mask);
    auto root = std::make_shared<Group>();
    Rect unused;
    convert_children(mask, style, abs * t, *root, unused, depth);
    use_stack_.pop_back();
    out->root = root;
    return out;
}

// Shared frame for whatever becomes a group. It sets opacity, blending and isolation, lets the
// callback add children and report their box, then attaches the clip path and mask. The callback
// is handed the absolute transform and must fill both the box and the group's layer box.
std::optional<Built> Converter::make_group(
    const pugi::xml_node& e, const Style& style, const Transform& rel, const Transform& parent_abs, int depth,
    const std::function<void(Group&, Rect&, const Transform&)>& fill_children) {
    // The group is counted before its content, so a tree that runs out of budget stops going
    // deeper at once.
    if (!take_node()) {
        return std::nullopt;
    }
    const Transform abs = parent_abs * rel;
    Group group;
    group.opacity = style.opacity;
    group.blend_mode = style.blend_mode;
    group.isolate = style.isolate;
    Rect bbox;
    // Has to come before the clip path and mask, which may be measured in units of the box
    // computed here.
    fill_children(group, bbox, abs);
    if (!style.clip_path.empty()) {
        group.clip_path = make_clip_path(style.clip_path, abs, bbox, depth);
        if (!group.clip_path) {
            // A reference to something that is not a clip path hides the element.
            return std::nullopt;
        }
    }
    if (!style.mask.empty()) {
        group.mask = make_mask(style.mask, abs, bbox, depth);
    }
    Built built;
    built.node.id = e.attribute("id").value();
    built.node.transform = abs;
    built.node.bounding_box = bbox;
    built.relative = rel;
    built.painted = group.layer_bounding_box;
    built.node.kind = std::move(group);
    return built;
}

// Draws the target as the single child of a group that carries the use element's own opacity, clip
// path, mask and id. The target takes its inherited properties from the use, not from the place
// where it is defined.
std::optional<Built> Converter::convert_use(const pugi::xml_node& e, const Style& style, const Transform& rel,
                                            const Transform& parent_abs, int depth) {
    const pugi::xml_node target = href_target(e);
    if (!target) {
        return std::nullopt;
    }
    // A use that reaches itself, directly, through its ancestors or through other uses, draws
    // nothing, and neither does any use on the loop.
    if (auto on_stack = std::find(use_stack_.begin(), use_stack_.end(), target);
        on_stack != use_stack_.end()) {
        const auto index = static_cast<std::size_t>(on_stack - use_stack_.begin());
        // The stack position of the target that closes the loop. If several loops are found below
        // one element the lowest position is kept, so that the unwinding reaches the outermost.
        cycle_at_ = std::min(cycle_at_.value_or(index), index);
        return std::nullopt;
    }
    // The stack holds only what was entered by reference. This catches a use inside its own target
    // when the target was reached by walking the document, and a use that points to itself.
    for (pugi::xml_node a = e; a; a = a.parent()) {
        if (a == target) {
            return std::nullopt;
        }
    }
    auto len = [&](const char* name, int axis) {
        const auto l = parse_length(e.attribute(name).value());
        return l ? resolve(*l, axis, style) : 0.0f;
    };
    // x and y act inside the element's own transform, as an extra translation after it in the
    // product.
    const Transform use_rel = rel * Transform::translate(len("x", 0), len("y", 1));
    use_stack_.push_back(target);
    std::optional<Built> built =
        make_group(e, style, use_rel, parent_abs, depth, [&](Group& g, Rect& bbox, const Transform& abs) {
            const std::string_view kind = local_name(target);
            std::optional<Built> child;
            // A symbol has to be handled here, since convert_element never renders one. An svg
            // target comes this way too, because a width or height on the use replaces the
            // target's own; when absent, the target's value or 100% applies.
            if (kind == "symbol" || kind == "svg") {
                std::optional<float> w, h;
                if (auto l = parse_length(e.attribute("width").value())) {
                    w = resolve(*l, 0, style);
                }
                if (auto l = parse_length(e.attribute("height").value())) {
                    h = resolve(*l, 1, style);
                }
                child = convert_viewport(target, style_for(target, style), Transform{}, abs, depth + 1, w, h);
            } else {
                child = convert_element(target, style, abs, depth + 1);
            }
            if (child) {
                bbox = child->node.bounding_box.transformed(child->relative);
                g.layer_bounding_box = child->painted.transformed(child->relative);
                g.children.push_back(std::move(child->node));
            }
        });
    use_stack_.pop_back();
    // After the pop the size equals the position this target had on the stack, so it can be
    // compared with the recorded one.
    const std::size_t level = use_stack_.size();
    // Say a at 0 holds a use of b at 1, and b holds a use of a: 0 is recorded. On the way back
    // level 1 is above it and is dropped, then level 0 matches, is dropped as well and clears the
    // mark. Uses outside the loop, at lower positions, are kept.
    if (cycle_at_ && *cycle_at_ <= level) {
        if (*cycle_at_ == level) {
            cycle_at_.reset();
        }
        return std::nullopt;
    }
    return built;
}

// Builds two nested groups: the outer one has the position, opacity and clipping, the inner one
// the viewBox mapping. Keeping them apart lets the viewport's clip be a plain rectangle from 0,0
// to w,h, untouched by the viewBox scale.
std::optional<Built> Converter::convert_viewport(const pugi::xml_node& e, const Style& style,
                                                 const Transform& rel, const Transform& parent_abs, int depth,
                                                 std::optional<float> width, std::optional<float> height) {
    auto len = [&](const char* name, int axis, float fallback) {
        const auto l = parse_length(e.attribute(name).value());
        return l ? resolve(*l, axis, style) : fallback;
    };
    // The size is resolved before the new viewport is pushed, since its percentages refer to the
    // surrounding one. A size passed in from a use takes precedence over the attribute.
    const float w = width.value_or(len("width", 0, resolve({100, Length::Unit::Percent}, 0, style)));
    const float h = height.value_or(len("height", 1, resolve({100, Length::Unit::Percent}, 1, style)));
    if (!(w > 0) || !(h > 0)) {
        return std::nullopt;
    }
    const bool symbol = local_name(e) == "symbol";
    // A symbol is placed by the use that draws it, so x and y of its own are ignored.
    const float x = symbol ? 0 : len("x", 0, 0), y = symbol ? 0 : len("y", 1, 0);
    const std::optional<Rect> vb = parse_view_box(e);
    const Transform inner =
        vb ? view_box_transform(*vb, e.attribute("preserveAspectRatio").value(), w, h) : Transform{};
    // Percentages inside refer to the viewBox size when there is one, not to the size on the page.
    // The matching pop follows make_group, with no return in between.
    viewports_.push_back({vb ? vb->width() : w, vb ? vb->height() : h});
    Style content = style;
    std::optional<Built> built =
        make_group(e, style, rel * Transform::translate(x, y), parent_abs, depth,
                   [&](Group& outer, Rect& bbox, const Transform& abs) {
                       Group view;
                       Rect inner_box;
                       convert_children(e, content, abs * inner, view, inner_box, depth);
                       // An empty view leaves the outer group without children and does not spend
                       // the second node.
                       if (view.children.empty() || !take_node()) {
                           return;
                       }
                       Node node;
                       node.transform = abs * inner;
                       node.bounding_box = inner_box;
                       // convert_children measured the content in viewBox units; the outer group
                       // needs its boxes in viewport units, hence the mapping through inner.
                       bbox = inner_box.transformed(inner);
                       outer.layer_bounding_box = view.layer_bounding_box.transformed(inner);
                       node.kind = std::move(view);
                       outer.children.push_back(std::move(node));
                   });
    viewports_.pop_back();
    if (built && !style.overflow_visible) {
        // The viewport clips what lies outside it.
        auto& group = std::get<Group>(built->node.kind);
        auto clip_root = std::make_shared<Group>();
        Node clip_node;
        // The clip rectangle uses the absolute transform of the outer group, so it lies in the
        // same space as the x and y offset already applied.
        clip_node.transform = built->node.transform;
        clip_node.bounding_box = {0, 0, w, h};
        Path clip;
        clip.fill = Fill{};
        clip.data = rect_path(0, 0, w, h, 0, 0);
        clip_node.kind = std::move(clip);
        clip_root->children.push_back(std::move(clip_node));
        if (!group.clip_path) {
            auto cp = std::make_shared<ClipPath>();
            cp->root = clip_root;
            group.clip_path = cp;
        }
        const Rect box{0, 0, w, h};
        // Cuts the painted area down to the viewport. Both rectangles are in the outer group's
        // coordinates, where the viewport starts at 0,0.
        group.layer_bounding_box = {std::max(box.left, group.layer_bounding_box.left),
                                    std::max(box.top, group.layer_bounding_box.top),
                                    std::min(box.right, group.layer_bounding_box.right),
                                    std::min(box.bottom, group.layer_bounding_box.bottom)};
        // make_group had already copied the uncut box, so the copy the parent reads is renewed.
        built->painted = group.layer_bounding_box;
    }
    return built;
}

// Accepts raster data and nested SVG. The kind is decided from the bytes and not from the type
// named in the URL: what no raster format claims is tried as XML.
std::optional<Built> Converter::convert_image(const pugi::xml_node& e, const Style& style,
                                              const Transform& rel, const Transform& parent_abs) {
    pugi::xml_attribute href = e.attribute("href");
    if (!href) {
        href = e.attribute("xlink:href");
    }
    auto data = data_url(href.value());
    if (!data || data->second.empty()) {
        return std::nullopt;
    }
    Image image;
    image.visible = style.visible;
    float iw = 0, ih = 0;
    const std::optional<decoders::ImageFormat> format = decoders::guess_image_format(data->second);
    if (format) {
        // Decoding serves to learn the size and to reject broken data. The tree keeps the encoded
        // bytes, which is why they may be moved only after this call.
        auto decoded = decoders::decode_image_as(*format, data->second);
        if (!decoded) {
            return std::nullopt;
        }
        RasterImage raster;
        // The format is carried over by number, so the two enumerations must give the same value
        // to the same format.
        raster.format = static_cast<RasterFormat>(*format);
        raster.width = decoded->width;
        raster.height = decoded->height;
        raster.data = support::SharedBytes(std::move(data->second));
        iw = static_cast<float>(raster.width);
        ih = static_cast<float>(raster.height);
        image.kind = std::move(raster);
    } else {
        if (image_depth_ >= 4) {
            return std::nullopt;  // images inside images inside images: enough
        }
        pugi::xml_document nested_doc;
        // White space between elements is kept as text nodes.
        if (!nested_doc.load_buffer(data->second.data(), data->second.size(),
                                    pugi::parse_default | pugi::parse_ws_pcdata)) {
            return std::nullopt;
        }
        Options nested = options_;
        // The nested document may spend what is left of this one's budget, and what it spends is
        // added back below, so nesting images cannot multiply the limit. With 1000 allowed and 300
        // used, the inner converter gets 700.
        nested.max_nodes = options_.max_nodes > nodes_ ? options_.max_nodes - nodes_ : 0;
        Converter converter(nested_doc, nested, image_depth_ + 1);
        auto tree = converter.run();
        if (!tree) {
            return std::nullopt;
        }
        nodes_ += converter.nodes_;
        iw = (*tree)->width;
        ih = (*tree)->height;
        image.kind = *tree;
    }
    if (!(iw > 0) || !(ih > 0) || !take_node()) {
        return std::nullopt;
    }
    auto len = [&](const char* name, int axis, float fallback) {
        const auto l = parse_length(e.attribute(name).value());
        return l ? resolve(*l, axis, style) : fallback;
    };
    float w = len("width", 0, -1), h = len("height", 1, -1);
    // A side that is missing or negative follows from the other by the image's ratio: 400 by 200
    // with a width of 100 gives a height of 50. With neither side the image keeps its own size.
    if (w < 0 && h < 0) {
        w = iw;
        h = ih;
    } else if (w < 0) {
        w = h * iw / ih;
    } else if (h < 0) {
        h = w * ih / iw;
    }
    if (!(w > 0) || !(h > 0)) {
        return std::nullopt;
    }
    // Maps the image's own pixel space onto the placed rectangle, treating the image as a viewBox
    // of its size. The node's box stays in pixels, so the placement must be part of both the
    // absolute and the relative transform.
    const Transform placement =
        Transform::translate(len("x", 0, 0), len("y", 1, 0)) *
        view_box_transform({0, 0, iw, ih}, e.attribute("preserveAspectRatio").value(), w, h);
    Built built;
    built.node.id = e.attribute("id").value();
    built.node.transform = parent_abs * rel * placement;
    built.node.bounding_box = {0, 0, iw, ih};
    built.relative = rel * placement;
    built.painted = built.node.bounding_box;
    built.node.kind = std::move(image);
    return built;
}

// Decides what an element becomes. Definitions that are drawn by reference alone are skipped
// first, then elements with display: none, in both cases with everything below them. Unknown names
// end in shape_data, which finds no outline for them.
std::optional<Built> Converter::convert_element(const pugi::xml_node& e, const Style& parent,
                                                const Transform& parent_abs, int depth) {
    // Bounds the recursion. Children and use targets are converted one level deeper, so long
    // chains end here as well as deep nesting.
    if (depth > options_.max_depth) {
        return std::nullopt;
    }
    const std::string_view name = local_name(e);
    static constexpr std::string_view kNeverRendered[] = {
        "defs",   "linearGradient", "radialGradient", "pattern", "clipPath",  "mask",
        "symbol", "style",          "title",          "desc",    "metadata",  "marker",
        "filter", "script",         "stop",           "font",    "font-face", "cursor"};
    if (std::find(std::begin(kNeverRendered), std::end(kNeverRendered), name) != std::end(kNeverRendered)) {
        return std::nullopt;
    }
    const Style style = style_for(e, parent);
    if (!style.display) {
        return std::nullopt;
    }
    const Transform rel = transform_attribute(e);
    if (name == "g" || name == "a") {
        return make_group(e, style, rel, parent_abs, depth, [&](Group& g, Rect& bbox, const Transform& abs) {
            convert_children(e, style, abs, g, bbox, depth);
        });
    }
    if (name == "switch") {
        return make_group(e, style, rel, parent_abs, depth, [&](Group& g, Rect& bbox, const Transform& abs) {
            for (const pugi::xml_node& c : e.children()) {
                if (c.type() != pugi::node_element) {
                    continue;
                }
                // The first child that yields a node is taken and the loop ends; children that
                // yield nothing are passed over.
                if (std::optional<Built> child = convert_element(c, style, abs, depth + 1)) {
                    bbox = child->node.bounding_box.transformed(child->relative);
                    g.layer_bounding_box = child->painted.transformed(child->relative);
                    g.children.push_back(std::move(child->node));
                    break;
                }
            }
        });
    }
    if (name == "svg") {
        return convert_viewport(e, style, Transform{}, parent_abs, depth, std::nullopt, std::nullopt);
    }
    if (name == "use") {
        return convert_use(e, style, rel, parent_abs, depth);
    }
    if (name == "image") {
        return convert_image(e, style, rel, parent_abs);
    }
    if (name == "text") {
        return convert_text(e, style, rel, parent_abs);
    }
    // Shapes take part in clipping, masking and opacity like groups do: wrap them when needed.
    if (style.opacity < 1 || !style.clip_path.empty() || !style.mask.empty() ||
        style.blend_mode != BlendMode::Normal) {
        // The group receives the element's transform and the shape an identity, so it is not
        // applied twice. With one opacity on the group, fill and stroke fade together instead of
        // showing through each other.
        Style inner = style;
        inner.opacity = 1;
        inner.clip_path.clear();
        inner.mask.clear();
        inner.blend_mode = BlendMode::Normal;
        return make_group(e, style, rel, parent_abs, depth, [&](Group& g, Rect& bbox, const Transform& abs) {
            if (std::optional<Built> shape = convert_shape(e, inner, Transform{}, abs)) {
                bbox = shape->node.bounding_box;
                g.layer_bounding_box = shape->painted;
                g.children.push_back(std::move(shape->node));
            }
        });
    }
    return convert_shape(e, style, rel, parent_abs);
}

// Fails only if the root element is not svg. Other trouble, such as broken references or a spent
// budget, leaves parts out, and a document that draws nothing still gives a tree with its size.
tl::expected<std::shared_ptr<const Tree>, std::string> Converter::run() {
    const pugi::xml_node root = document_.document_element();
    if (!root || local_name(root) != "svg") {
        return tl::unexpected(std::string("The document's root element is not svg."));
    }
    collect(root);
    auto tree = std::make_shared<Tree>();
    tree->fonts = options_.fonts;
    Style style;
    style.font_size = options_.default_font_size;
    style.font_family = {options_.default_font_family};
    style = style_for(root, style);
    const std::optional<Rect> vb = parse_view_box(root);
    auto length = [&](const char* name, float fallback) {
        const auto l = parse_length(root.attribute(name).value());
        // A missing, percentage or non-positive size falls back to the viewBox, or to the defaults
        // when there is none. Nothing surrounds the root, so there is nothing for a percentage to
        // refer to.
        if (!l || l->unit == Length::Unit::Percent || !(l->value > 0)) {
            return fallback;
        }
        return resolve(*l, 2, style);
    };
    float w = length("width", vb ? vb->width() : options_.default_width);
    float h = length("height", vb ? vb->height() : options_.default_height);
    // One side given with a viewBox: the other follows its ratio.
    if (vb && root.attribute("width") && !root.attribute("height")) {
        // A viewBox of 200 by 100 with a width of 400 alone gives a height of 400 * 100 / 200 =
        // 200. Without this the height would stay at 100, and the drawing would be fitted into the
        // flatter area.
        h = w * vb->height() / vb->width();
    } else if (vb && !root.attribute("width") && root.attribute("height")) {
        w = h * vb->width() / vb->height();
    }
    tree->width = w;
    tree->height = h;
    tree->view_box = vb.value_or(Rect{0, 0, w, h});
    const Transform root_transform =
        vb ? view_box_transform(*vb, root.attribute("preserveAspectRatio").value(), w, h) : Transform{};
    // The base for percentages throughout the document, in viewBox units. It is pushed after the
    // root's own size is known and stays there for the rest of the run.
    viewports_.push_back({tree->view_box.width(), tree->view_box.height()});
    Group content;
    Rect bbox;
    convert_children(root, style, root_transform, content, bbox, 0);
    if (!content.children.empty()) {
        Node node;
        node.transform = root_transform;
        node.bounding_box = bbox;
        node.kind = std::move(content);
        std::get<Group>(node.kind).opacity = style.opacity;
        // The content was measured in viewBox units, while the tree's root works in the final
        // width and height.
        tree->root.layer_bounding_box =
            std::get<Group>(node.kind).layer_bounding_box.transformed(root_transform);
        tree->root.children.push_back(std::move(node));
    }
    return std::shared_ptr<const Tree>(tree);
}

}  // namespace svg_tree::detail

/*
 * Gathers what the painting of one element needs, converting layout results and computed styles
 * from CSS pixels into device pixels. ElementPaintContext::make builds the box at its own origin
 * and puts the position into the transform, and box_path later builds each area's outline on first
 * use. The free functions turn style values and attribute text into plain numbers and colours,
 * with a fallback or an empty result where there is nothing usable.
 */
#include "vantor_paint/element_paint_context.hpp"

#include <charconv>
#include <cmath>

#include "support/stop.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_paint/document_painter.hpp"

namespace vantor_paint {
namespace {

// Keeps a NaN from a resolved length out of the geometry, where it would spread through each sum
// it enters.
float or_zero(float v) {
    return std::isnan(v) ? 0.0f : v;
}

}  // namespace

pictorel::RgbaColor to_rgba_color(const css_engine::Rgba& c) {
    return {c.r, c.g, c.b, c.a};
}

// Resolves against the element's own current colour, which a colour may depend on.
pictorel::RgbaColor ElementPaintContext::resolve_color(const css_engine::Color& color) const {
    return to_rgba_color(color.resolve(style.current_color()));
}

// Builds the outline on the first request for an area and keeps it, so later calls return the same
// closed path. Nothing here rebuilds it, so a change to `frame` after that would not show.
const geometry::BezierPath& ElementPaintContext::box_path(CssBoxArea area) const {
    std::optional<geometry::BezierPath>& path = box_paths[static_cast<std::size_t>(area)];
    if (!path) {
        path.emplace();
        path->reserve(9);
        frame.box_path(*path, area, PathDirection::Clockwise);
        path->close_path();
    }
    return *path;
}

// The negated comparisons also reject a NaN width or alpha, so a returned side has a width and an
// alpha above zero.
std::optional<VisibleBorderSide> visible_border_side(css_engine::BorderStyle style, double width,
                                                     pictorel::RgbaColor color) {
    if (style == css_engine::BorderStyle::None || style == css_engine::BorderStyle::Hidden ||
        !(width > 0.0) || !(color.a > 0.0f)) {
        return std::nullopt;
    }
    return VisibleBorderSide{width, color};
}

float resolve_length_percentage(const css_engine::LengthPct& value, float basis) {
    return or_zero(value.resolve(basis));
}

// Horizontal percentages refer to the width and vertical ones to the height. The basis is in CSS
// pixels and scaling follows: 50% of a width of 200 at scale 2 gives 200.
CornerRadius resolve_corner_radius(double scale, float width, float height,
                                   const css_engine::CornerRadius& r) {
    return {static_cast<double>(resolve_length_percentage(r.horizontal, width)) * scale,
            static_cast<double>(resolve_length_percentage(r.vertical, height)) * scale};
}

std::optional<float> resolve_length_percentage_or_auto(const css_engine::LengthPctAuto& value, float basis) {
    if (value.is_auto) {
        return std::nullopt;
    }
    return resolve_length_percentage(value.value, basis);
}

// Accepts text only if the whole of it is one finite decimal number; empty text fails in
// from_chars.
std::optional<double> parse_decimal(std::string_view text) {
    std::string_view digits = text;
    // from_chars takes a leading minus but no plus, so the plus is removed here. A second sign is
    // refused, or "+-5" would pass as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            return std::nullopt;
        }
    }
    // Only digits, a point, an exponent and a sign may appear: no "inf", "nan" or white space.
    for (const char c : digits) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        if (!allowed) {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::general);
    // The end check rejects leftovers such as the "e" in "1e", and a number too large for a double
    // is reported through ec.
    if (ec != std::errc{} || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A missing attribute and a malformed one both give the fallback.
double numeric_attribute(const ElementPaintContext& context, std::string_view name, double fallback) {
    const std::string* value = context.element.attr(name);
    if (value == nullptr) {
        return fallback;
    }
    return parse_decimal(*value).value_or(fallback);
}

// Takes x and y in CSS pixels and stops on a node that is not an element. An element without
// computed styles is painted with the initial ones.
ElementPaintContext ElementPaintContext::make(DocumentPainter& painter, const vantor_dom::Node& node,
                                              const vantor_dom::NodeLayout& layout, double x, double y) {
    if (!node.is_element()) {
        support::stop("Not an element");
    }
    const vantor_dom::ElementData& element = *node.element_data();
    const css_engine::ComputedStyle* primary = node.primary_styles();
    const css_engine::ComputedStyle& style = primary != nullptr ? *primary : *css_engine::initial_style();
    const double s = painter.scale();

    const double width = static_cast<double>(layout.size.width) * s;
    const double height = static_cast<double>(layout.size.height) * s;
    const BoxSides border{layout.border.left * s, layout.border.top * s, layout.border.right * s,
                          layout.border.bottom * s};
    const BoxSides padding{layout.padding.left * s, layout.padding.top * s, layout.padding.right * s,
                           layout.padding.bottom * s};
    // The width arrives in units of which 60 make a CSS pixel: 120 units at scale 2 give 4 device
    // pixels.
    const double outline_width = static_cast<double>(style.outline->used_width_app_units()) / 60.0 * s;
    const css_engine::BorderGroup& b = *style.border;
    // Left unscaled on purpose: percentages and the element's transform are resolved in CSS pixels
    // and scaled afterwards.
    const float lw = layout.size.width;
    const float lh = layout.size.height;
    const CornerRadii radii{
        resolve_corner_radius(s, lw, lh, b.top_left), resolve_corner_radius(s, lw, lh, b.top_right),
        resolve_corner_radius(s, lw, lh, b.bottom_right), resolve_corner_radius(s, lw, lh, b.bottom_left)};

    // The element's own transform acts about its transform-origin and is given in CSS pixels: its
    // translation is scaled into device pixels while its linear part stays as it is. The
    // transforms of the ancestors being painted act on top of it.
    geometry::Affine2D own = geometry::Affine2D::translate(x * s, y * s);
    if (const std::optional<css_engine::Matrix2D> m = css_engine::element_transform(*style.effects, lw, lh)) {
        // The position is added after the linear part and so is not rotated or stretched by it.
        // With e = 10, x = 5 and s = 2 the horizontal translation is 30.
        own = geometry::Affine2D{{m->a, m->b, m->c, m->d, m->e * s + x * s, m->f * s + y * s}};
    }
    ElementPaintContext context{painter,
                                style,
                                node,
                                element,
                                painter.document().layout_outlines_enabled,
                                CssBox({0.0, 0.0, width, height}, border, padding, outline_width, radii),
                                x,
                                y,
                                s,
                                painter.transform() * own};
    // The context only borrows these pointers from the element's data, so it must not outlive that
    // data or be used after it is replaced.
    if (const auto* input = std::get_if<vantor_dom::TextInputSpecificData>(&element.special_data)) {
        context.text_input = input->data.get();
    } else if (const auto* image = std::get_if<vantor_dom::ImageSpecificData>(&element.special_data)) {
        if (image->image) {
            if (const auto* svg =
                    std::get_if<std::shared_ptr<const vantor_dom::SvgTree>>(image->image.get())) {
                context.svg = svg->get();
            }
        }
    }
    if (element.list_item_data) {
        context.list_marker = &*element.list_item_data;
    }
    return context;
}

}  // namespace vantor_paint

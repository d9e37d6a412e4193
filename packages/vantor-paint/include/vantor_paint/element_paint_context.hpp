// What every painting step of one element reads: its style, its box geometry in device pixels, its
// transform into the scene and the element-specific data some steps need; and the small value
// routines those steps share.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "css_engine/computed_style.hpp"
#include "geometry/affine.hpp"
#include "pictorel/rgba_color.hpp"
#include "vantor_dom/element_data.hpp"
#include "vantor_dom/node.hpp"
#include "vantor_paint/css_box.hpp"

namespace vantor_paint {

class DocumentPainter;

struct ElementPaintContext {
    DocumentPainter& painter;
    const css_engine::ComputedStyle& style;
    const vantor_dom::Node& node;
    const vantor_dom::ElementData& element;
    bool layout_outlines = false;  // the document's debug flag
    CssBox frame;
    double x = 0.0;  // draw position, CSS pixels
    double y = 0.0;
    double scale = 1.0;
    geometry::Affine2D transform;  // the element's own frame (border box at the origin) into the scene
    const vantor_dom::SvgTree* svg = nullptr;
    const vantor_dom::TextInputData* text_input = nullptr;
    const vantor_dom::ListItemLayout* list_marker = nullptr;

    // Stops for a node that is not an element or anonymous block.
    static ElementPaintContext make(DocumentPainter& painter, const vantor_dom::Node& node,
                                    const vantor_dom::NodeLayout& layout, double x, double y);

    // The colour with currentcolor resolved against this element's colour.
    pictorel::RgbaColor resolve_color(const css_engine::Color& color) const;

    // The frame's closed box paths, built on first use and shared by the steps that clip or fill
    // with them.
    const geometry::BezierPath& box_path(CssBoxArea area) const;
    // What box_path has built, by area.
    mutable std::array<std::optional<geometry::BezierPath>, 4> box_paths{};
};

pictorel::RgbaColor to_rgba_color(const css_engine::Rgba& color);

struct VisibleBorderSide {
    double width = 0.0;  // CSS pixels
    pictorel::RgbaColor color;
};
// A side is drawn when its style is neither none nor hidden, it has a width and its colour shows.
std::optional<VisibleBorderSide> visible_border_side(css_engine::BorderStyle style, double width,
                                                     pictorel::RgbaColor color);

// One corner's radius in device pixels, its components resolved against the box's CSS size.
CornerRadius resolve_corner_radius(double scale, float width, float height,
                                   const css_engine::CornerRadius& radius);
// Nothing for auto. NaN results become 0.
std::optional<float> resolve_length_percentage_or_auto(const css_engine::LengthPctAuto& value, float basis);
// A length-percentage against its basis, NaN made 0.
float resolve_length_percentage(const css_engine::LengthPct& value, float basis);
// The element's attribute as a finite decimal number, else the default.
double numeric_attribute(const ElementPaintContext& context, std::string_view name, double fallback);
// The same parse on a text.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace vantor_paint

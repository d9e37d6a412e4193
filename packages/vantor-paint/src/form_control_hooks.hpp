// The pieces of form-control painting that tests reach one by one.
#pragma once

#include <cstddef>
#include <string_view>

#include "geometry/rounded_rect.hpp"
#include "pictorel/scene_painter.hpp"
#include "vantor_paint/element_paint_context.hpp"

namespace vantor_paint {

// Where a password input's discs sit: from its first glyph run, layout units.
struct PasswordMetrics {
    float font_size = 0.0f;
    float x = 0.0f;  // the run's left edge
    float baseline = 0.0f;
    float spacing = 0.0f;  // one disc's advance
};

// The x of a byte offset among the discs; an offset past the end or inside a character counts no
// characters.
float password_boundary_x(const PasswordMetrics& metrics, std::string_view text, std::size_t offset);
// The size unit of check boxes and radio buttons: a 20 by 20 box has 1.
float checkbox_unit(double width, double height);

void draw_range_input(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, double value,
                      pictorel::RgbaColor color, bool disabled);
void draw_checkbox(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, bool checked,
                   const geometry::RoundedRect& box, float unit, pictorel::RgbaColor color);
void draw_radio(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, bool checked,
                geometry::Point center, float unit, pictorel::RgbaColor color);

}  // namespace vantor_paint

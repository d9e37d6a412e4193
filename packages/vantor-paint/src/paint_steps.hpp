// The painting steps of one element, in the order render_node and render_element run them. Each
// does nothing for an element it does not concern.
#pragma once

#include "pictorel/scene_painter.hpp"
#include "vantor_paint/element_paint_context.hpp"

namespace vantor_paint {

// Content-box offset: border plus padding on the left and top, CSS pixels.
struct ContentOffset {
    double x = 0.0;
    double y = 0.0;
};

// Box decorations.
void draw_outline(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_outset_box_shadows(ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_background(ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_inset_box_shadows(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_table_row_backgrounds(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_table_borders(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_borders(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);

// Replaced and inline content.
void draw_image_element(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_canvas(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void render_sub_document(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_inline_root(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, ContentOffset offset);
void draw_list_marker(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, ContentOffset offset);

// Steps whose painting belongs to the SVG, form-control and debug painters.
void draw_svg_element(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_svg_background_layer(const ElementPaintContext& ctx, pictorel::ScenePainter& scene,
                               std::size_t layer);
void draw_form_control(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void draw_text_input(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, ContentOffset offset);
void draw_layout_outline(const ElementPaintContext& ctx, pictorel::ScenePainter& scene);
void paint_date_pickers(DocumentPainter& painter, pictorel::ScenePainter& scene);
void draw_debug_overlay(DocumentPainter& painter, pictorel::ScenePainter& scene, vantor_dom::NodeId hovered);

// A content-box side as the whole device pixels a canvas or image is asked for.
std::uint32_t whole_pixels(double v);

// The rendered size of replaced content of intrinsic size (iw, ih) in a W x H content box.
struct FitSize {
    float width = 0.0f;
    float height = 0.0f;
};
FitSize object_fit_size(float width, float height, std::optional<FitSize> intrinsic,
                        css_engine::ObjectFit fit);

}  // namespace vantor_paint

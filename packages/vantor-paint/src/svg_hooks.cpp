// SVG images and SVG background layers. The SVG painter draws them; until it is in place an SVG
// tree is drawn as nothing, like an image that has not loaded.
#include "paint_steps.hpp"

namespace vantor_paint {

void draw_svg_element(const ElementPaintContext&, pictorel::ScenePainter&) {}

void draw_svg_background_layer(const ElementPaintContext&, pictorel::ScenePainter&, std::size_t) {}

}  // namespace vantor_paint

// Check boxes, radio buttons, ranges and text inputs. Their painter draws them; until it is in place
// a form control shows only its box (background, borders, outline).
#include "paint_steps.hpp"

namespace vantor_paint {

void draw_form_control(const ElementPaintContext&, pictorel::ScenePainter&) {}

void draw_text_input(const ElementPaintContext&, pictorel::ScenePainter&, ContentOffset) {}

void paint_date_pickers(DocumentPainter&, pictorel::ScenePainter&) {}

}  // namespace vantor_paint

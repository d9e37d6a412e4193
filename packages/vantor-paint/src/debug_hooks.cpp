// The layout outlines and the node-inspection overlay, drawn only while their debug flags are set
// (nothing in the launcher sets them). Their painter draws them; until it is in place they show nothing.
#include "paint_steps.hpp"

namespace vantor_paint {

void draw_layout_outline(const ElementPaintContext&, pictorel::ScenePainter&) {}

void draw_debug_overlay(DocumentPainter&, pictorel::ScenePainter&, vantor_dom::NodeId) {}

}  // namespace vantor_paint

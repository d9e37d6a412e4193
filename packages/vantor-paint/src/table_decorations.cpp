// Row backgrounds and collapsed borders of tables, from the table's laid-out grid.
#include "paint_steps.hpp"

namespace vantor_paint {

// The table's grid record comes with table layout; until then a table paints as its cells' boxes.
void draw_table_row_backgrounds(const ElementPaintContext&, pictorel::ScenePainter&) {}

void draw_table_borders(const ElementPaintContext&, pictorel::ScenePainter&) {}

}  // namespace vantor_paint

// Row backgrounds and collapsed borders of tables, from the table's laid-out grid (CSS pixels;
// every gutter list includes the outer edges).
#include <algorithm>
#include <numeric>

#include "paint_steps.hpp"
#include "vantor_dom/layout/table_context.hpp"
#include "vantor_paint/document_painter.hpp"

namespace vantor_paint {
namespace {

// Null for an element that is not a table root and for a table root without a context, which is
// how both painting steps skip them. The pointer is borrowed from the element's data.
const vantor_dom::TableContext* table_of(const ElementPaintContext& ctx) {
    const auto* root = std::get_if<vantor_dom::TableRootData>(&ctx.element.special_data);
    return root != nullptr && root->context ? root->context.get() : nullptr;
}

float sum(const std::vector<float>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0f);
}

// Takes corners in CSS pixels from the element's own origin and scales them to device pixels
// before the element's transform applies.
void fill_rect(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, pictorel::RgbaColor color,
               double x0, double y0, double x1, double y1) {
    const double s = ctx.scale;
    scene.fill(pictorel::FillRule::NonZero, ctx.transform, color, std::nullopt,
               geometry::Rect{x0 * s, y0 * s, x1 * s, y1 * s});
}

// Widths are stored in app units, 60 to a CSS pixel, so 90 units become 1.5. An empty result means
// the side draws nothing.
std::optional<VisibleBorderSide> visible(const ElementPaintContext& ctx, const css_engine::BorderSide& side) {
    return visible_border_side(side.style, static_cast<double>(side.width_app_units()) / 60.0,
                               ctx.resolve_color(side.color));
}

}  // namespace

// Runs before draw_table_borders, so collapsed lines lie over the row colours. Each band spans the
// whole grid width, outer gutters included.
void draw_table_row_backgrounds(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const vantor_dom::TableContext* table = table_of(ctx);
    if (table == nullptr || !table->computed_grid) {
        return;
    }
    const box_layout::GridDetail& grid = *table->computed_grid;
    const double width = sum(grid.columns.sizes) + sum(grid.columns.gutters);
    const std::vector<float>& gutters = grid.rows.gutters;
    const std::vector<float>& sizes = grid.rows.sizes;
    // Must come before the count below, where gutters.size() - 1 would wrap around for an empty
    // list.
    if (gutters.empty()) {
        return;
    }
    const std::size_t count = std::min({gutters.size() - 1, sizes.size(), table->rows.size()});
    // Row i starts after gutter i. With gutters 2, 2, 2 and rows of 20 and 30, the bands run from
    // 2 to 22 and from 24 to 54.
    double y = gutters[0];
    for (std::size_t i = 0; i < count; ++i) {
        const vantor_dom::Node& row = ctx.painter.document().node(table->rows[i].first);
        if (const css_engine::ComputedStyle* style = row.primary_styles()) {
            const pictorel::RgbaColor color =
                to_rgba_color(style->background->color.resolve(style->current_color()));
            // Skips only a colour whose four components are all zero.
            if (color.r != 0.0f || color.g != 0.0f || color.b != 0.0f || color.a != 0.0f) {
                fill_rect(ctx, scene, color, 0.0, y, width, y + sizes[i]);
            }
        }
        // Advances for rows without styles or colour too, or the later bands would move up.
        y += sizes[i] + gutters[i + 1];
    }
}

// The inner lines of the whole table take their look from the first cell's border, and the table's
// own sides are drawn from its own style. Order decides the overlaps: column lines cross over row
// lines and over the table's top and bottom sides.
void draw_table_borders(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const vantor_dom::TableContext* table = table_of(ctx);
    if (table == nullptr || !table->border_collapse || !table->computed_grid || !table->first_cell_border) {
        return;
    }
    const box_layout::GridDetail& grid = *table->computed_grid;
    const css_engine::BorderGroup& cells = **table->first_cell_border;
    const double w = sum(grid.columns.sizes) + sum(grid.columns.gutters);
    const double h = sum(grid.rows.sizes) + sum(grid.rows.gutters);

    // The bottom side wins, and the top side is used only when the bottom one is not visible;
    // right and left are chosen the same way.
    const std::optional<VisibleBorderSide> horizontal =
        visible(ctx, cells.bottom) ? visible(ctx, cells.bottom) : visible(ctx, cells.top);
    const std::optional<VisibleBorderSide> vertical =
        visible(ctx, cells.right) ? visible(ctx, cells.right) : visible(ctx, cells.left);
    const css_engine::BorderGroup& own = *ctx.style.border;

    // Here y is the start of gutter i, the one before row i. With gutters of 1 and rows of 20 and
    // 30, lines start at 0 and 21. A line is as thick as the wider of border and gutter, so a
    // border of 3 in a gutter of 1 reaches 2 pixels into the row.
    double y = 0.0;
    for (std::size_t i = 0; i < std::min(grid.rows.sizes.size(), grid.rows.gutters.size()); ++i) {
        if (horizontal) {
            fill_rect(ctx, scene, horizontal->color, 0.0, y, w,
                      y + std::max(horizontal->width, static_cast<double>(grid.rows.gutters[i])));
        }
        y += grid.rows.sizes[i] + grid.rows.gutters[i];
    }
    if (const auto top = visible(ctx, own.top)) {
        fill_rect(ctx, scene, top->color, 0.0, 0.0, w, top->width);
    }
    // The bottom and right sides start at the grid's far edge and extend beyond it, while the top
    // and left sides start at 0 and lie over the grid.
    if (const auto bottom = visible(ctx, own.bottom)) {
        fill_rect(ctx, scene, bottom->color, 0.0, h, w, h + bottom->width);
    }
    double x = 0.0;
    for (std::size_t j = 0; j < std::min(grid.columns.sizes.size(), grid.columns.gutters.size()); ++j) {
        if (vertical) {
            fill_rect(ctx, scene, vertical->color, x, 0.0,
                      x + std::max(vertical->width, static_cast<double>(grid.columns.gutters[j])), h);
        }
        x += grid.columns.sizes[j] + grid.columns.gutters[j];
    }
    // Drawn after the column lines, so the table's own left side covers the first of them where
    // they overlap.
    if (const auto left = visible(ctx, own.left)) {
        fill_rect(ctx, scene, left->color, 0.0, 0.0, left->width, h);
    }
    if (const auto right = visible(ctx, own.right)) {
        fill_rect(ctx, scene, right->color, w, 0.0, w + right->width, h);
    }
}

}  // namespace vantor_paint

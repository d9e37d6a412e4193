/*
 * Turns a table into a grid: a walk over the table's children yields one grid item per cell,
 * column tracks from the first row and a row track per row, all stored in a TableContext. The same
 * walk serves two callers, the first build, which may create anonymous cells, and a refresh, which
 * copies styles again and reuses those cells. During layout, TableGridView answers the grid
 * algorithm from that context for the table and its cells, and passes questions about other nodes
 * to the underlying tree. The context therefore has to be complete, gaps and columns included,
 * before a view is made over it.
 */
#include "table_layout.hpp"

#include <algorithm>
#include <limits>

#include "box_tree.hpp"
#include "stylemap/layout_style.hpp"
#include "support/stop.hpp"

namespace vantor_dom::layout {

namespace bl = box_layout;
namespace css = css_engine;

namespace {

// HTML clamps colspan to 1..1000; text that does not read as a number is 1.
std::uint16_t parse_colspan(const std::string* text) {
    if (!text) {
        return 1;
    }
    std::optional<std::uint64_t> v = parse_html_u64(*text);
    if (!v || *v == 0) {
        return 1;
    }
    // The limit is applied on 64 bits before narrowing: 65537 becomes 1000, where a plain cast
    // would turn it into 1. A value of 0 has already become 1 above.
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(*v, 1000));
}

// Sticks at 65535 instead of wrapping: 65000 + 1000 gives 65535, not 464. A wrapped counter would
// send later cells back to the first columns.
std::uint16_t saturating_add(std::uint16_t a, std::uint32_t b) {
    return static_cast<std::uint16_t>(
        std::min<std::uint32_t>(a + b, std::numeric_limits<std::uint16_t>::max()));
}

std::int16_t grid_line(std::uint32_t v) {
    return static_cast<std::int16_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::int16_t>::max()));
}

// A percentage or calc value counts as 0, since there is no basis to resolve it against while the
// context is being built.
float length_or_zero(const bl::LengthPercentage& v) {
    return v.kind == bl::LengthPercentage::Kind::Length ? v.value : 0.0f;
}

// The state of one walk over a table. Cells are appended in document order, and row, column and
// in_row say where the next one goes, so they must be right before add_cell runs.
struct TableBuilder {
    BaseDocument& doc;
    TableContext& context;
    bool fixed_layout = false;
    // The number of the row last begun, counted from 1 as grid lines are; 0 until a row is met.
    std::uint16_t row = 0;
    // The column the next cell starts in, counted from 0. Each row sets it back to 0 and each cell
    // moves it on by its colspan.
    std::uint16_t column = 0;
    bool in_row = false;
    std::vector<bl::TrackSizing> columns{};
    // A spanning cell's outer width, kept until the gap is known: first is an index into columns,
    // and width still includes the gaps between the spanned columns.
    struct SpreadWidth {
        std::size_t first;
        std::uint16_t span;
        float width;
    };
    std::vector<SpreadWidth> spread{};
    NodeId table = 0;
    // Without one, the boxes are being built; with one, only the styles are copied again, and the
    // anonymous cells the last build made are taken again in their order.
    const TableContext* previous = nullptr;
    // Where the search for the next anonymous cell resumes in the previous items, so no cell is
    // handed out twice.
    std::size_t previous_next = 0;
    // Content a display: contents element gave in its place that is no row, group or cell: one
    // anonymous cell wraps each run of it.
    std::vector<NodeId> run{};
    // Whether the first node of the run stood inside a row; the whole run is placed accordingly.
    bool run_in_row = false;

    // Appends one grid item for the cell and moves the column on. The item is a copy of the
    // computed style that is then edited, so the cell's own computed style stays unchanged.
    void add_cell(NodeId id, const css::ComputedStyle& style) {
        const Node& cell = doc.node(id);
        std::uint16_t colspan = parse_colspan(cell.attr("colspan"));
        bl::LayoutStyle item = stylemap::layout_style_from_computed(style);
        if (!context.first_cell_border && (cell.flags & kFlagGenerated) == 0) {
            context.first_cell_border = style.border;
        }
        // This has to come before the edits below, because it reads the cell's width and the width
        // is then reset to auto. The row counter is raised before a row's cells are visited, so 1
        // means the first row.
        if (in_row && row == 1) {
            add_first_row_columns(item, colspan);
        }
        if (context.border_collapse) {
            item.border = {};
        }
        item.grid_column = {bl::GridPlacement::at(grid_line(std::uint32_t(column) + 1)),
                            bl::GridPlacement::spanning(colspan)};
        // A cell outside any row is placed where auto-placement finds room.
        item.grid_row = {in_row ? bl::GridPlacement::at(grid_line(row)) : bl::GridPlacement::auto_(),
                         bl::GridPlacement::spanning(1)};
        // The width now lives in the column track. Left on the item, it could make the cell
        // narrower or wider than its column.
        item.size.width = bl::Dimension::auto_();
        // The style pointer is kept beside the copy so that refresh_table_context can tell when
        // the copy is out of date.
        context.items.push_back(TableItem{std::move(item), id, cell.style_data->primary});
        column = saturating_add(column, colspan);
    }

    // The first row gives the columns their widths: a cell's own, or under the fixed layout a
    // spanning cell's divided evenly over the columns it spans (less the gaps between them, which
    // are known once every cell is seen). Under the automatic layout a spanning cell's columns are
    // sized by content, the cell's width included.
    void add_first_row_columns(const bl::LayoutStyle& item, std::uint16_t colspan) {
        const bl::Dimension& width = item.size.width;
        const std::uint16_t count = std::max<std::uint16_t>(colspan, 1);
        auto add = [&](bl::TrackSizing track) { columns.insert(columns.end(), count, track); };
        switch (width.kind) {
            case bl::Dimension::Kind::Length: {
                // The columns hold the cell's border box. Collapsed borders are the table's to draw,
                // so a cell's own do not count.
                float edges = length_or_zero(item.padding.left) + length_or_zero(item.padding.right);
                if (!context.border_collapse) {
                    edges += length_or_zero(item.border.left) + length_or_zero(item.border.right);
                }
                // A content-box width of 100 with padding 10 + 10 and borders 1 + 1 gives 122. As
                // a border-box width it stays 100, but a border-box width of 15 is raised to 22,
                // because the box cannot be smaller than its edges.
                const float outer = item.box_sizing == bl::BoxSizing::BorderBox ? std::max(width.value, edges)
                                                                                : width.value + edges;
                if (count == 1) {
                    add(bl::TrackSizing::fixed(bl::LengthPercentage::length(outer)));
                } else if (fixed_layout) {
                    // The index is taken before the tracks are appended, so it names the first of
                    // them. The auto tracks are placeholders that divide_spread_widths overwrites.
                    spread.push_back({columns.size(), count, outer});
                    add(bl::TrackSizing::auto_());
                } else {
                    add(bl::TrackSizing::auto_());
                }
                break;
            }
            case bl::Dimension::Kind::Percent:
                // Each spanned column gets an equal part of the percentage, with no gap taken off.
                // Under the automatic layout even a cell with a span of 1 leaves its column auto
                // here.
                add(fixed_layout ? bl::TrackSizing::fixed(bl::LengthPercentage::percent(width.value / count))
                                 : bl::TrackSizing::auto_());
                break;
            case bl::Dimension::Kind::Auto:
            case bl::Dimension::Kind::Calc:  // a width the track cannot carry sizes by content
                add(bl::TrackSizing::auto_());
                break;
        }
    }

    // Under the fixed layout, the spanning cells' widths over their columns.
    void divide_spread_widths(float gap) {
        for (const SpreadWidth& s : spread) {
            // A width of 300 over 3 columns with a gap of 6 gives (300 - 12) / 3 = 96 each. Where
            // the gaps alone exceed the width, the columns get 0 rather than a negative size.
            float each = std::max(0.0f, (s.width - gap * static_cast<float>(s.span - 1)) / s.span);
            for (std::size_t k = s.first; k < s.first + s.span && k < columns.size(); ++k) {
                columns[k] = bl::TrackSizing::fixed(bl::LengthPercentage::length(each));
            }
        }
    }

    // Moves forward through the previous items, skipping cells without the generated flag and
    // nodes that no longer exist. Runs are met in the same order as in the last build, which is
    // what pairs each run with its old cell.
    std::optional<NodeId> next_previous_anonymous_cell() {
        while (previous_next < previous->items.size()) {
            NodeId cell = previous->items[previous_next++].cell;
            const Node* c = doc.nodes().get(cell);
            if (c && (c->flags & kFlagGenerated) != 0) {
                return cell;
            }
        }
        return std::nullopt;
    }

    // Ends the current run and adds its anonymous cell. It is called before a row, group or cell
    // is handled, so the wrapped content takes the position ahead of it. An empty run counts as
    // blank, so calling this with nothing collected does nothing.
    void close_run() {
        std::vector<NodeId> wrapped = std::move(run);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before the
        // next run starts.
        run.clear();
        bool blank = std::all_of(wrapped.begin(), wrapped.end(),
                                 [&](NodeId id) { return doc.node(id).is_whitespace_text(); });
        if (blank) {
            return;
        }
        std::optional<NodeId> cell;
        // On a refresh the old cell already holds its children, so the collected ids serve just to
        // show that a cell belongs here.
        if (previous) {
            cell = next_previous_anonymous_cell();
        } else {
            cell = create_anonymous_block(doc, table);
            doc.node(*cell).children = std::move(wrapped);
        }
        const Node* c = cell ? doc.nodes().get(*cell) : nullptr;
        if (!c || !c->primary_styles()) {
            return;
        }
        // The walk may have moved on since the run began, so the cell is placed by where the run
        // started.
        in_row = run_in_row;
        add_cell(*cell, *c->primary_styles());
    }

    void wrap(NodeId id, bool inside_row) {
        if (run.empty()) {
            run_in_row = inside_row;
        }
        run.push_back(id);
    }

    // Row groups are transparent; rows count and hold cells; a display: contents element's
    // ::before, children and ::after stand in its place, and what of those is no table part is
    // wrapped in an anonymous cell; everything else adds nothing.
    void collect(NodeId first) {
        // One level of the walk, held on an explicit stack so that deep nesting does not deepen
        // the call stack. The items are a copy, which keeps the iteration valid if the node's own
        // child list changes meanwhile.
        struct Frame {
            std::vector<NodeId> items;
            std::size_t next;
            bool in_row;
            bool contents;
        };
        std::vector<Frame> stack;
        // Handles one node: it adds a cell, pushes a frame for the node's children, puts the node
        // in the run, or passes over it. through_contents is true for what a display: contents
        // element put in its place; unwrapped text elsewhere is passed over.
        auto visit = [&](NodeId id, bool inside_row, bool through_contents) {
            Node& n = doc.node(id);
            const css::ComputedStyle* style = n.is_element() ? n.primary_styles() : nullptr;
            if (!style) {
                if (through_contents && n.kind == NodeKind::Text) {
                    wrap(id, inside_row);
                }
                return;
            }
            const css::Display& d = style->box->display;
            if (d.is_contents()) {
                // A refresh leaves boxes and pseudo-elements as they are and just reads them.
                if (!previous) {
                    // No box of its own: what it kept from a time it was one must not stay.
                    release_boxes(doc, n, {DisplayOuter::Contents, DisplayInner::Flow});
                    doc.update_pseudo_elements(id);
                }
                clear_box_rebuild(doc.node(id));
                const Node& c = doc.node(id);
                std::vector<NodeId> items = children_with_pseudos(c);
                // The row state is inherited, so a cell inside a display: contents element within
                // a row still belongs to that row.
                stack.push_back({std::move(items), 0, inside_row, true});
                return;
            }
            if (d.outside == css::DisplayOutside::None) {
                clear_box_rebuild(n);
                return;
            }
            switch (d.inside) {
                case css::DisplayInside::TableRowGroup:
                case css::DisplayInside::TableHeaderGroup:
                case css::DisplayInside::TableFooterGroup:
                    close_run();
                    for (NodeId child : n.children) {
                        clear_box_rebuild(doc.node(child));
                    }
                    stack.push_back({n.children, 0, inside_row, false});
                    return;
                case css::DisplayInside::TableRow:
                    // The pending run must be closed while row and column still describe the place
                    // before this row; after the increment it would land in the new row.
                    close_run();
                    clear_box_rebuild(n);
                    row = saturating_add(row, 1);
                    column = 0;
                    context.rows.emplace_back(id, 0.0f);
                    stack.push_back({n.children, 0, true, false});
                    return;
                case css::DisplayInside::TableCell:
                    close_run();
                    // Set after close_run, which may have changed in_row to suit the run it
                    // closed.
                    in_row = inside_row;
                    add_cell(id, *style);
                    return;
                case css::DisplayInside::TableColumn:
                case css::DisplayInside::TableColumnGroup:
                case css::DisplayInside::TableCaption:
                    clear_box_rebuild(n);
                    return;
                default:
                    if (through_contents) {
                        wrap(id, inside_row);
                    } else {
                        clear_box_rebuild(n);
                    }
                    return;
            }
        };
        visit(first, false, false);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next >= top.items.size()) {
                // A run of wrapped content ends with the row or group that holds it.
                if (!top.contents) {
                    close_run();
                }
                stack.pop_back();
                continue;
            }
            // The frame's fields are copied out before the visit, because visit may push onto the
            // stack and leave the reference to the top frame dangling.
            bool inside_row = top.in_row;
            bool through_contents = top.contents;
            NodeId child = top.items[top.next++];
            visit(child, inside_row, through_contents);
        }
    }
};

// Builds a fresh context and lists its cells in item order. With previous null it may create
// anonymous cells; otherwise it takes them from previous, which must stay alive for the whole
// call. A table without styles stops here.
std::pair<std::shared_ptr<TableContext>, std::vector<NodeId>> build(BaseDocument& doc, NodeId table,
                                                                    const TableContext* previous) {
    const Node& t = doc.node(table);
    const css::ComputedStyle* style = t.primary_styles();
    if (!style) {
        support::stop("Ignoring table because it has no styles");
    }
    auto context = std::make_shared<TableContext>();
    context->source = t.style_data->primary;
    context->style = stylemap::layout_style_from_computed(*style);
    // Tracks beyond the templates must not take sizes from grid properties set on the table
    // element, so both auto lists are emptied.
    context->style.grid_auto_rows.clear();
    context->style.grid_auto_columns.clear();
    context->border_collapse = style->ui->border_collapse == css::BorderCollapse::Collapse;

    TableBuilder builder{doc, *context};
    builder.table = table;
    builder.previous = previous;
    builder.fixed_layout = style->misc->table_layout == css::TableLayout::Fixed;
    // A copy, since the walk can create anonymous blocks and update pseudo-elements while the
    // children are being visited.
    std::vector<NodeId> children = t.children;
    for (NodeId child : children) {
        builder.collect(child);
    }
    // Content from a display: contents element directly under the table has no row or group frame
    // to close its run, so a last run may still be open.
    builder.close_run();
    // The column counter still holds where the last row ended. If the first row gave 2 tracks and
    // the last row ended at 3, one auto track is added.
    while (builder.columns.size() < builder.column) {
        builder.columns.push_back(bl::TrackSizing::auto_());
    }
    context->style.grid_column_spans_by_width = true;
    context->style.grid_template_rows.assign(builder.row, bl::TrackSizing::auto_());
    context->style.grid_template_row_names.clear();

    if (context->border_collapse) {
        // In the collapsed model the first non-generated cell's border stands for the whole table.
        // The wider of its opposite sides becomes both the table's border and the gap: left 1 and
        // right 3 give 3. Sides with style none or hidden count as 0, as does a table without such
        // a cell.
        float w = 0, h = 0;
        if (context->first_cell_border) {
            const css::BorderGroup& b = **context->first_cell_border;
            auto width = [](const css::BorderSide& s) {
                bool drawn = s.style != css::BorderStyle::None && s.style != css::BorderStyle::Hidden;
                return drawn ? static_cast<float>(s.width_app_units()) / css::kAppUnitsPerPx : 0.0f;
            };
            w = std::max(width(b.left), width(b.right));
            h = std::max(width(b.top), width(b.bottom));
        }
        context->style.border = {bl::LengthPercentage::length(w), bl::LengthPercentage::length(w),
                                 bl::LengthPercentage::length(h), bl::LengthPercentage::length(h)};
        context->style.gap = {bl::LengthPercentage::length(w), bl::LengthPercentage::length(h)};
    } else {
        float sx = style->ui->border_spacing_x;
        float sy = style->ui->border_spacing_y;
        context->style.gap = {bl::LengthPercentage::length(sx), bl::LengthPercentage::length(sy)};
        // The spacing also stands between the table's edges and its outer cells.
        auto widen = [](bl::LengthPercentage& side, float by) {
            if (side.kind == bl::LengthPercentage::Kind::Length) {
                side.value += by;
            }
        };
        // With no cells there are no outer cells to space, so an empty table keeps its own
        // padding.
        if (!context->items.empty()) {
            widen(context->style.padding.left, sx);
            widen(context->style.padding.right, sx);
            widen(context->style.padding.top, sy);
            widen(context->style.padding.bottom, sy);
        }
    }
    // The gap is final at this point, and the tracks must be fixed before they are copied into the
    // template below.
    builder.divide_spread_widths(context->style.gap.width.value);
    context->style.grid_template_columns.assign(builder.columns.begin(), builder.columns.end());
    context->style.grid_template_column_names.clear();
    std::vector<NodeId> cells;
    cells.reserve(context->items.size());
    for (const TableItem& item : context->items) {
        cells.push_back(item.cell);
    }
    return {std::move(context), std::move(cells)};
}

}  // namespace

std::pair<std::shared_ptr<TableContext>, std::vector<NodeId>> build_table_context(BaseDocument& doc,
                                                                                  NodeId table) {
    return build(doc, table, nullptr);
}

// Does nothing for an element that holds no table context. Otherwise it compares style pointers,
// the table's first and then each cell's, and one mismatch or one missing cell rebuilds the whole
// context.
void refresh_table_context(BaseDocument& doc, NodeId table) {
    Node& t = doc.node(table);
    auto* data = std::get_if<TableRootData>(&t.expect_element_data().special_data);
    if (!data || !data->context || !t.style_data) {
        return;
    }
    const TableContext& current = *data->context;
    bool stale = current.source != t.style_data->primary;
    for (std::size_t i = 0; !stale && i < current.items.size(); ++i) {
        const Node* cell = doc.nodes().get(current.items[i].cell);
        stale = !cell || !cell->style_data || cell->style_data->primary != current.items[i].source;
    }
    if (!stale) {
        return;
    }
    // The old context is read throughout the build as the source of anonymous cells; it is still
    // owned by the element until the assignment below replaces it.
    std::shared_ptr<TableContext> context = build(doc, table, &current).first;
    doc.node(table).expect_element_data().special_data = TableRootData{std::move(context)};
}

// Indexes the items by cell id so that style lookups need no scan. The view holds references to
// the tree and the context, so both must outlive it, and the item list must not change while it
// exists.
TableGridView::TableGridView(box_layout::LayoutTree& document, NodeId table, TableContext& context)
    : document_(document), table_(table), context_(context) {
    for (std::size_t i = 0; i < context_.items.size(); ++i) {
        item_of_.emplace(context_.items[i].cell, i);
    }
}

std::size_t TableGridView::child_count(bl::NodeId node) {
    return node == table_ ? context_.items.size() : document_.child_count(node);
}

// For the table, the index counts cells across all rows, not the element's DOM children; an index
// past the last cell stops.
bl::NodeId TableGridView::child_id(bl::NodeId node, std::size_t index) {
    if (node != table_) {
        return document_.child_id(node, index);
    }
    if (index >= context_.items.size()) {
        support::stop("a table item index beyond the table's cells");
    }
    return context_.items[index].cell;
}

// The grid sees the edited copy of a cell's style, with its placement, auto width and, when
// collapsed, no border. Nodes that are neither the table nor a cell get the style of the
// underlying tree.
const bl::LayoutStyle& TableGridView::style(bl::NodeId node) {
    if (node == table_) {
        return context_.style;
    }
    auto it = item_of_.find(node);
    return it != item_of_.end() ? context_.items[it->second].style : document_.style(node);
}

// A cell's content is laid out through the underlying tree, so this view's substitutions do not
// reach below the cells.
bl::LayoutResult TableGridView::compute_child_layout(bl::NodeId node, const bl::LayoutRequest& request) {
    return document_.compute_child_layout(node, request);
}

void TableGridView::store_unrounded_layout(bl::NodeId node, const bl::NodeLayout& layout) {
    document_.store_unrounded_layout(node, layout);
}

void TableGridView::clear_cache(bl::NodeId node) {
    document_.clear_cache(node);
}

float TableGridView::resolve_calc_value(bl::CalcRef calc, float basis) {
    return document_.resolve_calc_value(calc, basis);
}

// Keeps the computed tracks in the context, where they outlast this view. Detail reported for
// another node is dropped.
void TableGridView::store_grid_detail(bl::NodeId node, const bl::GridDetail& detail) {
    if (node == table_) {
        context_.computed_grid = detail;
    }
}

}  // namespace vantor_dom::layout

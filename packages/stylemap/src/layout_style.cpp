/*
 * Converts computed style values to the box layout engine's types, field by field, with no state
 * kept between calls. layout_style_from_computed reads the style's groups and hands each value to
 * a small converter. Lengths meet in convert_length_percentage, which copies plain lengths and
 * percentages but stores the address of anything else; resolve_calc later follows that address
 * once the basis is known. Values therefore travel by const reference from the style down to that
 * function, since a copy made on the way would leave a dangling pointer.
 */
#include "stylemap/layout_style.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace stylemap {

namespace bl = box_layout;
namespace css = css_engine;

namespace {

// Clamps instead of casting directly: 40000 becomes 32767, where a bare cast would wrap to -25536
// and turn a line counted from the start into one counted from the end.
std::int16_t narrow_i16(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}
// Negative input becomes 0 and 70000 becomes 65535, so an oversized number never wraps round to a
// small one.
std::uint16_t narrow_u16(std::int32_t v) {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, UINT16_MAX));
}

// Rewraps the three kinds of length-percentage as a dimension. The calc pointer is passed through
// unchanged, so it still refers to the object behind `v`.
bl::Dimension dimension(const css::LengthPct& v) {
    bl::LengthPercentage lp = convert_length_percentage(v);
    switch (lp.kind) {
        case bl::LengthPercentage::Kind::Length:
            return bl::Dimension::length(lp.value);
        case bl::LengthPercentage::Kind::Percent:
            return bl::Dimension::percent(lp.value);
        case bl::LengthPercentage::Kind::Calc:
            break;
    }
    return bl::Dimension::calculated(lp.calc);
}

bl::Dimension dimension(const css::LengthPctAuto& v) {
    // `v.value` is a member of the caller's object, so a calc reference taken from it lives as
    // long as that object does.
    return v.is_auto ? bl::Dimension::auto_() : dimension(v.value);
}

// Keyword sizes (min-content, fit-content, stretch, none ...) have no counterpart: auto.
bl::Dimension dimension(const css::Size& v) {
    if (v.kind == css::Size::Kind::LengthPercentage) {
        return dimension(v.value);
    }
    return bl::Dimension::auto_();
}

bl::LengthPercentage border_width(const css::BorderSide& side) {
    // The style is tested before the width, so a side with style none or hidden takes no space
    // even if it carries a width.
    if (side.style == css::BorderStyle::None || side.style == css::BorderStyle::Hidden) {
        return bl::LengthPercentage::length(0);
    }
    // Both operands are made float before the division, so a width that is not a whole number of
    // pixels keeps its fraction.
    return bl::LengthPercentage::length(static_cast<float>(side.width_app_units()) /
                                        static_cast<float>(css::kAppUnitsPerPx));
}

bl::LengthPercentage gap(const css::LengthPctNormal& v) {
    return v.is_normal ? bl::LengthPercentage::length(0) : convert_length_percentage(v.value);
}

bl::Display display(const css::Display& d) {
    // The outside value wins: with None there, the inside value is not looked at.
    if (d.outside == css::DisplayOutside::None) {
        return bl::Display::None;
    }
    switch (d.inside) {
        case css::DisplayInside::None:
        // Contents comes out the same as display none, so the two cannot be told apart from the
        // result.
        case css::DisplayInside::Contents:
            return bl::Display::None;
        case css::DisplayInside::Flow:
        case css::DisplayInside::FlowRoot:
        case css::DisplayInside::TableCell:
        case css::DisplayInside::TableCaption:
            return bl::Display::Block;
        case css::DisplayInside::Flex:
            return bl::Display::Flex;
        case css::DisplayInside::Grid:
        // A table is handed over as a grid. layout_style_from_computed sets is_table from the same
        // inside value, which is what separates it from a real grid.
        case css::DisplayInside::Table:
            return bl::Display::Grid;
        // Rows, columns and their groups become flex containers, while cells and captions are
        // blocks like ordinary flow content.
        case css::DisplayInside::TableRowGroup:
        case css::DisplayInside::TableColumn:
        case css::DisplayInside::TableColumnGroup:
        case css::DisplayInside::TableHeaderGroup:
        case css::DisplayInside::TableFooterGroup:
        case css::DisplayInside::TableRow:
            return bl::Display::Flex;
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets compilers
    // warn here when an enumerator is added.
    return bl::Display::Block;
}

bl::Overflow overflow(css::Overflow o) {
    switch (o) {
        case css::Overflow::Visible:
            return bl::Overflow::Visible;
        case css::Overflow::Hidden:
            return bl::Overflow::Hidden;
        case css::Overflow::Clip:
            return bl::Overflow::Clip;
        // Scroll and auto are one thing to the layout, and neither reserves room for a bar because
        // scrollbar_width is set to 0.
        case css::Overflow::Scroll:
        case css::Overflow::Auto:
            return bl::Overflow::Scroll;
    }
    return bl::Overflow::Visible;
}

// Serves align-content and justify-content. Keywords not listed, normal among them, give nullopt
// and leave the choice to the engine; item_alignment differs in turning normal into Stretch.
std::optional<bl::AlignContent> content_alignment(const css::Alignment& a) {
    using K = css::AlignKeyword;
    switch (a.keyword) {
        case K::Start:
        case K::Left:
            return bl::AlignContent::Start;
        case K::End:
        case K::Right:
            return bl::AlignContent::End;
        case K::FlexStart:
            return bl::AlignContent::FlexStart;
        case K::FlexEnd:
            return bl::AlignContent::FlexEnd;
        case K::Center:
            return bl::AlignContent::Center;
        case K::Stretch:
            return bl::AlignContent::Stretch;
        case K::SpaceBetween:
            return bl::AlignContent::SpaceBetween;
        case K::SpaceAround:
            return bl::AlignContent::SpaceAround;
        case K::SpaceEvenly:
            return bl::AlignContent::SpaceEvenly;
        default:
            return std::nullopt;
    }
}

// Serves the items and self properties alike. Left and SelfStart fold into Start, Right and
// SelfEnd into End; a keyword that is not listed leaves the field unset.
std::optional<bl::AlignItems> item_alignment(const css::Alignment& a) {
    using K = css::AlignKeyword;
    switch (a.keyword) {
        case K::Normal:
        case K::Stretch:
            return bl::AlignItems::Stretch;
        case K::Start:
        case K::Left:
        case K::SelfStart:
            return bl::AlignItems::Start;
        case K::End:
        case K::Right:
        case K::SelfEnd:
            return bl::AlignItems::End;
        case K::FlexStart:
            return bl::AlignItems::FlexStart;
        case K::FlexEnd:
            return bl::AlignItems::FlexEnd;
        case K::Center:
            return bl::AlignItems::Center;
        case K::Baseline:
            return bl::AlignItems::Baseline;
        default:
            return std::nullopt;
    }
}

// Only the legacy values, which also move block children, are passed on. Ordinary text-align acts
// on inline content and becomes Auto.
bl::TextAlign text_align(css::TextAlign a) {
    switch (a) {
        case css::TextAlign::LegacyLeft:
            return bl::TextAlign::LegacyLeft;
        case css::TextAlign::LegacyRight:
            return bl::TextAlign::LegacyRight;
        case css::TextAlign::LegacyCenter:
            return bl::TextAlign::LegacyCenter;
        default:
            return bl::TextAlign::Auto;
    }
}

bl::FlexDirection flex_direction(css::FlexDirection d) {
    switch (d) {
        case css::FlexDirection::Row:
            return bl::FlexDirection::Row;
        case css::FlexDirection::RowReverse:
            return bl::FlexDirection::RowReverse;
        case css::FlexDirection::Column:
            return bl::FlexDirection::Column;
        case css::FlexDirection::ColumnReverse:
            return bl::FlexDirection::ColumnReverse;
    }
    return bl::FlexDirection::Row;
}

bl::FlexWrap flex_wrap(css::FlexWrap w) {
    switch (w) {
        case css::FlexWrap::Nowrap:
            return bl::FlexWrap::NoWrap;
        case css::FlexWrap::Wrap:
            return bl::FlexWrap::Wrap;
        case css::FlexWrap::WrapReverse:
            return bl::FlexWrap::WrapReverse;
    }
    return bl::FlexWrap::NoWrap;
}

// The lower bound of a track. Only the Length kind fills the second member; the other kinds leave
// it at its default.
bl::MinTrackSizing min_sizing(const css::TrackBreadth& b) {
    using K = css::TrackBreadth::Kind;
    switch (b.kind) {
        case K::Length:
            return {bl::MinTrackSizing::Kind::Fixed, convert_length_percentage(b.length)};
        case K::MinContent:
            return {bl::MinTrackSizing::Kind::MinContent, {}};
        case K::MaxContent:
            return {bl::MinTrackSizing::Kind::MaxContent, {}};
        case K::Flex:  // a fraction is no minimum
        case K::Auto:
            break;
    }
    return {bl::MinTrackSizing::Kind::Auto, {}};
}

// The upper bound of a track, where a fraction does survive: minmax(100px, 2fr) gives a Fixed
// minimum of 100 from min_sizing and a Fraction maximum with factor 2 from here.
bl::MaxTrackSizing max_sizing(const css::TrackBreadth& b) {
    using K = css::TrackBreadth::Kind;
    switch (b.kind) {
        case K::Length:
            return {bl::MaxTrackSizing::Kind::Fixed, convert_length_percentage(b.length), 0};
        case K::Flex:
            return {bl::MaxTrackSizing::Kind::Fraction, {}, b.flex};
        case K::MinContent:
            return {bl::MaxTrackSizing::Kind::MinContent, {}, 0};
        case K::MaxContent:
            return {bl::MaxTrackSizing::Kind::MaxContent, {}, 0};
        case K::Auto:
            break;
    }
    return {bl::MaxTrackSizing::Kind::Auto, {}, 0};
}

// The fit-content() limit holds a length or a percentage only; a calc() argument takes the value
// it has against a zero basis, its fixed part.
bl::LengthPercentage fit_content_limit(const css::LengthPct& v) {
    bl::LengthPercentage lp = convert_length_percentage(v);
    if (lp.kind == bl::LengthPercentage::Kind::Calc) {
        // With a zero basis the percentage part vanishes: calc(20px + 10%) becomes a length of 20.
        // The result holds no pointer into the style.
        return bl::LengthPercentage::length(resolve_calc(lp.calc, 0));
    }
    return lp;
}

// One edge of a grid item. An empty name selects the purely numeric forms, and a non-empty one is
// passed along with its number.
bl::GridPlacement placement(const css::GridLine& line) {
    using K = css::GridLine::Kind;
    switch (line.kind) {
        case K::Auto:
            return bl::GridPlacement::auto_();
        case K::Span:
            if (line.name.empty()) {
                return bl::GridPlacement::spanning(narrow_u16(line.integer));
            }
            // A named span covers at least one line, so an integer of 0 or less is raised to 1
            // before narrowing.
            return bl::GridPlacement::named_span(line.name, narrow_u16(std::max(line.integer, 1)));
        case K::Line:
            if (line.name.empty()) {
                // Grid lines count from 1, or from -1 at the far end, so 0 names no line and is
                // treated as auto. Negative numbers keep their sign.
                return line.integer == 0 ? bl::GridPlacement::auto_()
                                         : bl::GridPlacement::at(narrow_i16(line.integer));
            }
            // Here a 0 is not turned into auto; it reaches the engine together with the name.
            return bl::GridPlacement::named(line.name, narrow_i16(line.integer));
    }
    return bl::GridPlacement::auto_();
}

}  // namespace

bl::LengthPercentage convert_length_percentage(const css::LengthPct& value) {
    if (value.is_pure_length()) {
        return bl::LengthPercentage::length(value.px);
    }
    if (value.is_pure_percent()) {
        return bl::LengthPercentage::percent(value.fraction);
    }
    // Stores the address of the argument, not a copy. Passing a temporary that is neither a pure
    // length nor a pure percentage would leave the reference dangling.
    return bl::LengthPercentage::calculated(bl::CalcRef{&value});
}

float resolve_calc(bl::CalcRef calc, float basis) {
    // The cast is valid only for references made by convert_length_percentage, which point at a
    // LengthPct; the pointer must not be null.
    const auto* value = static_cast<const css::LengthPct*>(calc.expression);
    float v = value->resolve(basis);
    // Only NaN is replaced. An infinite result is returned as it is.
    return std::isnan(v) ? 0.0f : v;
}

bl::TrackSizing convert_track_sizing(const css::TrackSize& size) {
    switch (size.kind) {
        case css::TrackSize::Kind::Breadth: {
            // A lone fraction is caught first and built by fr(), so the pair below sees only
            // lengths, content sizes and auto.
            if (size.min.kind == css::TrackBreadth::Kind::Flex) {
                return bl::TrackSizing::fr(size.min.flex);
            }
            // A single breadth is stored in `min` and serves as both bounds: 100px gives a Fixed
            // minimum and a Fixed maximum of 100.
            return {min_sizing(size.min), max_sizing(size.min)};
        }
        case css::TrackSize::Kind::MinMax:
            return {min_sizing(size.min), max_sizing(size.max)};
        case css::TrackSize::Kind::FitContent:
            return bl::TrackSizing::fit_content(fit_content_limit(size.fit_content));
    }
    return bl::TrackSizing::auto_();
}

// Unless the list is none, which leaves both vectors empty, line_names ends with one entry more
// than components. For [a] 100px [b] [c] 1fr there are two components and the name lists {a}, {b,
// c} and {}.
TrackList convert_track_list(const css::GridTrackList& list) {
    TrackList out;
    if (list.none) {
        return out;
    }
    // Opens the list for the line before the first track. It also makes the back() calls below
    // valid when the value begins with names.
    out.line_names.emplace_back();
    for (const css::TrackListItem& item : list.items) {
        switch (item.kind) {
            case css::TrackListItem::Kind::Names:
                // Appends rather than assigns, so neighbouring name items gather on the same line.
                out.line_names.back().insert(out.line_names.back().end(), item.names.begin(),
                                             item.names.end());
                break;
            case css::TrackListItem::Kind::Track:
                out.components.emplace_back(convert_track_sizing(item.track));
                // Each component closes the current line and opens the next, which is where names
                // that follow it will go.
                out.line_names.emplace_back();
                break;
            case css::TrackListItem::Kind::Repeat: {
                bl::GridRepetition rep;
                switch (item.repeat.kind) {
                    case css::TrackRepeat::Kind::Count:
                        rep.kind = bl::GridRepetition::Kind::Count;
                        break;
                    case css::TrackRepeat::Kind::AutoFill:
                        rep.kind = bl::GridRepetition::Kind::AutoFill;
                        break;
                    case css::TrackRepeat::Kind::AutoFit:
                        rep.kind = bl::GridRepetition::Kind::AutoFit;
                        break;
                }
                // The count is set for auto-fill and auto-fit too, and is never below 1: an input
                // of 0 gives 1, and 70000 gives 65535.
                rep.count = std::max<std::uint16_t>(narrow_u16(item.repeat.count), 1);
                for (const css::TrackSize& t : item.repeat.tracks) {
                    rep.tracks.push_back(convert_track_sizing(t));
                }
                rep.line_names = item.repeat.names;
                // Has to follow the loop above, as it sizes the names by the tracks gathered
                // there. Two tracks need three lists: missing ones are added empty and surplus
                // ones dropped.
                rep.line_names.resize(rep.tracks.size() + 1);
                // A repetition counts as one component however often it repeats, so only one new
                // outer name list follows it.
                out.components.emplace_back(std::move(rep));
                out.line_names.emplace_back();
                break;
            }
        }
    }
    return out;
}

// The box, text, margin, padding, border, flex and grid groups are dereferenced without a check,
// so all of them must be set in `style`.
bl::LayoutStyle layout_style_from_computed(const css::ComputedStyle& style) {
    bl::LayoutStyle out;
    const css::BoxGroup& box = *style.box;

    out.display = display(box.display);
    // Taken from the inside value alone, so it can be true even where display() returned None
    // because of the outside value.
    out.is_table = box.display.inside == css::DisplayInside::Table;
    // A computed style does not say whether its element is replaced, so this conversion leaves it
    // false.
    out.is_replaced = false;
    out.box_sizing =
        box.box_sizing == css::BoxSizing::BorderBox ? bl::BoxSizing::BorderBox : bl::BoxSizing::ContentBox;
    out.direction = style.text->direction == css::Direction::Rtl ? bl::Direction::Rtl : bl::Direction::Ltr;
    out.flow_root = box.display.inside == css::DisplayInside::FlowRoot;
    // Fixed is reduced to Absolute and sticky to Relative, so the result no longer tells these
    // pairs apart.
    switch (box.position) {
        case css::Position::Absolute:
        case css::Position::Fixed:
            out.position = bl::Position::Absolute;
            break;
        case css::Position::Relative:
        case css::Position::Sticky:
            out.position = bl::Position::Relative;
            break;
        case css::Position::Static:
            out.position = bl::Position::Static;
            break;
    }
    out.overflow = {overflow(box.overflow_x), overflow(box.overflow_y)};
    out.scrollbar_width = 0;
    out.text_align = text_align(style.text->text_align);

    // The order is left, right, top, bottom, not the top, right, bottom, left of CSS shorthands.
    // The members are filled by position, so a swap would compile unnoticed; margin, padding and
    // border below follow the same order.
    out.inset = {dimension(box.left), dimension(box.right), dimension(box.top), dimension(box.bottom)};
    out.size = {dimension(box.width), dimension(box.height)};
    out.min_size = {dimension(box.min_width), dimension(box.min_height)};
    out.max_size = {dimension(box.max_width), dimension(box.max_height)};
    // A degenerate ratio (a zero term) behaves as auto.
    if ((!box.aspect_ratio_auto || box.aspect_ratio_w != 0 || box.aspect_ratio_h != 0) &&
        box.aspect_ratio_w > 0 && box.aspect_ratio_h > 0) {
        // Width over height, so 16 / 9 is stored as about 1.78. Without two positive terms the
        // field keeps its default.
        out.aspect_ratio = box.aspect_ratio_w / box.aspect_ratio_h;
    }

    const css::MarginGroup& m = *style.margin;
    out.margin = {dimension(m.left), dimension(m.right), dimension(m.top), dimension(m.bottom)};
    const css::PaddingGroup& p = *style.padding;
    out.padding = {convert_length_percentage(p.left), convert_length_percentage(p.right),
                   convert_length_percentage(p.top), convert_length_percentage(p.bottom)};
    const css::BorderGroup& b = *style.border;
    out.border = {border_width(b.left), border_width(b.right), border_width(b.top), border_width(b.bottom)};

    const css::FlexGroup& flex = *style.flex;
    // Horizontal first: the gap between columns, then the one between rows, the reverse of the CSS
    // gap shorthand.
    out.gap = {gap(flex.column_gap), gap(flex.row_gap)};
    out.align_items = item_alignment(flex.align_items);
    out.align_self = item_alignment(flex.align_self);
    out.justify_items = item_alignment(flex.justify_items);
    out.justify_self = item_alignment(flex.justify_self);
    out.align_content = content_alignment(flex.align_content);
    out.justify_content = content_alignment(flex.justify_content);
    out.flex_direction = flex_direction(flex.direction);
    out.flex_wrap = flex_wrap(flex.wrap);
    out.flex_basis = dimension(flex.basis);
    out.flex_grow = flex.grow;
    out.flex_shrink = flex.shrink;

    const css::GridGroup& grid = *style.grid;
    // Calc references in these lists point into `grid`, not into the lists themselves, so moving
    // the vectors out below does not disturb them.
    TrackList rows = convert_track_list(grid.template_rows);
    TrackList columns = convert_track_list(grid.template_columns);
    out.grid_template_rows = std::move(rows.components);
    out.grid_template_row_names = std::move(rows.line_names);
    out.grid_template_columns = std::move(columns.components);
    out.grid_template_column_names = std::move(columns.line_names);
    // The loop variable must stay a reference: a calc() track size keeps the address of its
    // length, and a copy would be gone after the iteration.
    for (const css::TrackSize& t : grid.auto_rows) {
        out.grid_auto_rows.push_back(convert_track_sizing(t));
    }
    for (const css::TrackSize& t : grid.auto_columns) {
        out.grid_auto_columns.push_back(convert_track_sizing(t));
    }
    if (grid.auto_flow_column) {
        out.grid_auto_flow = grid.auto_flow_dense ? bl::GridAutoFlow::ColumnDense : bl::GridAutoFlow::Column;
    } else {
        out.grid_auto_flow = grid.auto_flow_dense ? bl::GridAutoFlow::RowDense : bl::GridAutoFlow::Row;
    }
    // Area bounds are copied as they stand, only clamped to 0 through 65535, with both row bounds
    // ahead of the column bounds.
    for (const css::GridArea& area : grid.template_areas.areas) {
        out.grid_template_areas.push_back({area.name, narrow_u16(area.row_start), narrow_u16(area.row_end),
                                           narrow_u16(area.column_start), narrow_u16(area.column_end)});
    }
    // Start and end are converted independently, so one may be auto while the other is a line or a
    // span.
    out.grid_row = {placement(grid.row_start), placement(grid.row_end)};
    out.grid_column = {placement(grid.column_start), placement(grid.column_end)};
    return out;
}

}  // namespace stylemap

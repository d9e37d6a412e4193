// Grid layout: items placed on the lines of an explicit and implicit grid, tracks sized from the
// items' contributions and the free space, then items aligned in their areas.
#include <algorithm>
#include <limits>
#include <vector>

#include "alignment.hpp"
#include "box_model.hpp"
#include "grid_placement.hpp"

namespace box_layout {

using namespace detail;

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The sizing algorithm moves base and limit upwards from their starting values and keeps limit at
// or above base. size_tracks() sets both afresh at its start, so a track can be sized again in a
// later pass; offset means nothing until place_tracks() has run for the axis.
struct Track {
    // Not constant: size_tracks() overwrites a percentage here when the axis has no definite size.
    // Code that needs the percentage again must keep its own copy, as run() does for the rows.
    TrackSizing sizing;
    float base = 0;
    float limit = 0;         // growth limit; infinity while unset
    bool collapsed = false;  // an empty auto-fit repetition
    float offset = 0;        // start position within the content box
};

// Working state of one in-flow child, carried through the passes of run(). The box and margins are
// resolved twice: first against the container's content width, then in update_used_widths()
// against the item's own columns.
struct GridItem {
    NodeId node = 0;
    std::uint32_t order = 0;
    const LayoutStyle* style = nullptr;
    GridArea area;  // track indexes into the full (implicit and explicit) track lists
    BoxMetrics box;
    Edges<float> margin;
    Edges<bool> margin_auto;
    // Contributions per axis, cached once computed (border box plus margins, without the shim).
    std::optional<float> min_content[2];
    // The cache is keyed by axis and kind alone, not by the size the item was measured at. Whoever
    // changes rows_extent, stretched_height or used_width has to reset the slots that depend on
    // them, or the tracks are sized from stale numbers.
    std::optional<float> max_content[2];
    // Baseline alignment per axis: whether the item takes part, and the space its baseline-sharing
    // group puts before its start margin so that the baselines line up.
    bool baseline[2] = {false, false};
    // Added to every contribution of the item on that axis, so the track gets room for the shift
    // as well as for the box. share_shims() writes it for all items and gives 0 to those that take
    // no part.
    float shim[2] = {0, 0};
    // The rows as far as known while the columns are sized: the height percentages resolve against
    // and the height a stretched item gets.
    std::optional<float> rows_extent;
    // Passed to the child as a known height when its width is measured. It starts from the fixed
    // rows and is replaced in column_contributions_follow_rows() once real row sizes exist.
    std::optional<float> stretched_height;
    // Unlike rows_extent this stays as first computed, so measuring a row never feeds the row's
    // own result back into the item's percentage heights.
    std::optional<float> rows_estimate;  // the rows of a fixed size the item spans, before any are sized
    float area_width = 0;                // once the columns are sized
    float used_width = 0;                // once the columns are sized: the width rows are measured at
    bool stretch_width = false;
    Point<float> location;
    Size<float> size;
};

// The values double as indexes into the two-element arrays (inner_, gap_, tracks_, and the
// per-axis arrays of GridItem), and run() casts 0 and 1 to this type in its loops, so they must
// stay 0 and 1.
enum Axis { Columns = 0, Rows = 1 };

// Holds the state of a single layout call. run() drives the other methods in a fixed order:
// templates, placement, columns, used widths, rows, then a possible second round. The methods
// communicate through tracks_, items_ and inner_, so most of them give meaningful results only at
// their point in that order.
class GridLayout {
  public:
    GridLayout(LayoutTree& tree, NodeId node, const LayoutRequest& request)
        : tree_(tree),
          node_(node),
          request_(request),
          style_(tree.style(node)),
          box_(resolve_box(tree, style_, request.parent_size, request.sizing_mode)) {}

    LayoutResult run();

  private:
    void collect_items();
    void size_tracks(Axis axis, AvailableSpace space);
    // An item's contribution with its baseline shim (`contribution`) and without (`raw_contribution`).
    float contribution(GridItem& item, Axis axis, bool max_content) {
        // The shim is kept out of the cached value, so baselines can be realigned without
        // measuring the child again.
        return raw_contribution(item, axis, max_content) + item.shim[axis];
    }
    float raw_contribution(GridItem& item, Axis axis, bool max_content);
    float minimum_contribution(GridItem& item, Axis axis);
    AlignItems row_alignment(const GridItem& item) const {
        return item.style->align_self.value_or(style_.align_items.value_or(AlignItems::Stretch));
    }
    AlignItems column_alignment(const GridItem& item) const {
        return item.style->justify_self.value_or(style_.justify_items.value_or(AlignItems::Stretch));
    }
    // The height a stretched item takes in an area of `area_height`, its heights resolved as `heights`.
    std::optional<float> stretched_height(const GridItem& item, const BoxMetrics& heights,
                                          std::optional<float> area_height) const;
    std::optional<float> definite_rows_extent(const Line<std::int32_t>& rows) const;
    Line<float> area_of(Axis axis, const Line<std::int32_t>& span) const;
    void align_column_baselines();
    void align_row_baselines();
    void share_shims(Axis axis, const std::vector<float>& ascent);
    bool update_used_widths();
    bool column_contributions_follow_rows();
    bool may_depend_on_height(const GridItem& item) const;
    float container_baseline() const;
    float span_gaps(Axis axis, const Line<std::int32_t>& span) const {
        // A span of three tracks crosses two gaps, a span of one crosses none. Collapsed tracks
        // need no exception, because run() clears the collapsed flag of any track an item covers.
        return gap_[axis] * static_cast<float>(span.end - span.start - 1);
    }
    float tracks_total(Axis axis) const;
    // Works out how `extra` spreads over `affected` tracks, raising `increase` (per track) to it.
    void distribute(Axis axis, const std::vector<std::size_t>& affected, float extra, bool to_base,
                    bool grow_beyond_limits, std::vector<float>& increase, bool by_width = false);
    void apply_increase(Axis axis, const std::vector<float>& increase, bool to_base);
    void expand_flexible(Axis axis, AvailableSpace space);
    float find_fr_size(Axis axis, float space, const std::vector<std::size_t>& flex_tracks) const;
    void place_tracks(Axis axis, float inner, std::optional<AlignContent> alignment);
    float item_width_in_area(GridItem& item, float area_width);
    float resolve_length(const LengthPercentage& v, Axis axis) const;

    LayoutTree& tree_;
    NodeId node_;
    const LayoutRequest& request_;
    // Must stay declared before box_, whose initialiser reads it.
    const LayoutStyle& style_;
    BoxMetrics box_;

    // Empty while the size is unknown, and that emptiness is what makes percentages count as
    // indefinite. run() fills a slot after sizing an axis by its content and empties it again
    // before sizing that axis a second time.
    std::optional<float> inner_[2];  // definite content-box sizes
    float gap_[2] = {0, 0};
    GridShape shape_;
    std::vector<Track> tracks_[2];
    std::vector<GridItem> items_;
    std::vector<ChildList::Child> absolutes_;
    // Runs parallel to items_: container_baseline() finds an item's result by its position in
    // items_.
    std::vector<LayoutResult> results_;  // per item, once laid out
};

float GridLayout::resolve_length(const LengthPercentage& v, Axis axis) const {
    // The answer depends on inner_ at the time of the call, so the same length may resolve
    // differently before and after the axis has a definite size.
    return resolve_or_zero(tree_, v, inner_[axis]);
}

// Needs the templates already expanded into shape_, since placement works on that shape; run()
// reads the implicit track counts from shape_ only after this call.
void GridLayout::collect_items() {
    ChildList children = collect_children(tree_, node_, request_.run_mode);
    absolutes_ = std::move(children.absolute);
    std::vector<PlacementInput> inputs;
    for (const ChildList::Child& c : children.in_flow) {
        GridItem item;
        item.node = c.node;
        item.order = c.order;
        item.style = c.style;
        items_.push_back(item);
        inputs.push_back({c.style->grid_row, c.style->grid_column});
    }
    // Inputs were pushed in step with items_, so the area at index i belongs to item i. Filtering
    // or reordering one list without the other would give items the wrong areas.
    std::vector<GridArea> areas = place_items(style_, inputs, shape_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i].area = areas[i];
}

// A collapsed track adds neither its size nor a gap. With tracks of 100, 100 and a collapsed one
// and a gap of 10, the total is 210. The sum is kept in double so that rounding does not build up
// over many tracks.
float GridLayout::tracks_total(Axis axis) const {
    double sum = 0;
    std::size_t live = 0;
    for (const Track& t : tracks_[axis]) {
        if (t.collapsed)
            continue;
        sum += t.base;
        ++live;
    }
    if (live > 1)
        sum += gap_[axis] * static_cast<double>(live - 1);
    return static_cast<float>(sum);
}

// Gives the border-box width of the item in an area of known width. A width of the item's own wins
// as resolved; otherwise a stretched item fills the area, and any other is fitted to its content.
// The item's box and margins must already be resolved against this area.
float GridLayout::item_width_in_area(GridItem& item, float area_width) {
    const LayoutStyle& s = *item.style;
    float margins = horizontal_sum(item.margin);
    if (auto w = item.box.size.width)
        return *w;
    AlignItems justify = s.justify_self.value_or(style_.justify_items.value_or(AlignItems::Stretch));
    // An auto margin takes the free space itself, so the item is not stretched and falls through
    // to the content-based width.
    bool auto_margin = item.margin_auto.left || item.margin_auto.right;
    if (justify == AlignItems::Stretch && !auto_margin) {
        item.stretch_width = true;
        // With an area of 200, margins of 20 in total and a maximum width of 150, 180 is clamped
        // to 150. Padding and border are applied last as a floor, so they win even over the
        // maximum.
        float w = clamp_size(area_width - margins, item.box.min_size.width, item.box.max_size.width);
        return std::max(w, item.box.padding_border.width);
    }
    // Not stretched: fit the content into the area.
    float min_c = raw_contribution(item, Columns, false) - margins;
    float max_c = raw_contribution(item, Columns, true) - margins;
    // Takes the available width, but no more than max-content and no less than min-content. For a
    // min-content of 80 and a max-content of 200, an area of 300 gives 200, one of 120 gives 120
    // and one of 50 gives 80, which overflows.
    float w = std::min(max_c, std::max(min_c, area_width - margins));
    return std::max(clamp_size(w, item.box.min_size.width, item.box.max_size.width),
                    item.box.padding_border.width);
}

// Measures the child on one axis and remembers the result. Columns are measured before their
// widths exist, with whatever is known of the height; rows are measured at the used width, so
// update_used_widths() must have run first.
float GridLayout::raw_contribution(GridItem& item, Axis axis, bool max_content) {
    // A reference into the item, so assigning to it below fills the cache.
    std::optional<float>& slot = max_content ? item.max_content[axis] : item.min_content[axis];
    if (slot)
        return *slot;
    LayoutRequest r = child_request(request_);
    r.run_mode = RunMode::ComputeSize;
    AvailableSpace space = max_content ? AvailableSpace::max_content() : AvailableSpace::min_content();
    float value;
    if (axis == Columns) {
        r.axis = RequestedAxis::Horizontal;
        r.parent_size = {inner_[Columns], item.rows_extent};
        // When the rows already fix a stretched height, the child is measured at that height,
        // which matters to content whose width follows from it. Left empty, the child finds its
        // own height.
        r.known_dimensions.height = item.stretched_height;
        AvailableSpace height =
            item.rows_extent ? AvailableSpace::definite(*item.rows_extent) : AvailableSpace::max_content();
        r.available_space = {space, height};
        value = tree_.compute_child_layout(item.node, r).size.width + horizontal_sum(item.margin);
    } else {
        r.axis = RequestedAxis::Vertical;
        r.parent_size = {item.area_width, item.rows_estimate};
        // The height asked for is the height at exactly this width, so wrapped text yields the
        // line count it will have in the final layout.
        r.known_dimensions.width = item.used_width;
        r.available_space = {AvailableSpace::definite(item.used_width), space};
        value = tree_.compute_child_layout(item.node, r).size.height + vertical_sum(item.margin);
    }
    slot = value;
    return value;
}

// Empty whenever the item is not stretched: the area height is unknown, the item has a height, it
// is aligned otherwise, a vertical margin is auto, or a ratio sets the height. The metrics come as
// a parameter because callers resolve them against row sizes newer than those behind item.box.
std::optional<float> GridLayout::stretched_height(const GridItem& item, const BoxMetrics& heights,
                                                  std::optional<float> area_height) const {
    if (!area_height || heights.size.height || row_alignment(item) != AlignItems::Stretch)
        return std::nullopt;
    if (item.margin_auto.top || item.margin_auto.bottom)
        return std::nullopt;
    // A box with a ratio takes its height from its width.
    if (heights.aspect_ratio)
        return std::nullopt;
    // An area of 100 with margins of 10 above and below gives 80. A maximum height of 60 lowers
    // that to 60, and padding plus border of 70 would raise it again to 70.
    return std::max(clamp_size(*area_height - vertical_sum(item.margin), heights.min_size.height,
                               heights.max_size.height),
                    heights.padding_border.height);
}

// Returns the height of the spanned rows and the gaps between them if it can be told from the
// styles alone. One row with a content-based or flexible maximum makes the whole span unknown.
// Percentages count as fixed only when the container's content height is definite.
std::optional<float> GridLayout::definite_rows_extent(const Line<std::int32_t>& rows) const {
    // Before the rows are sized, only rows of a fixed size have one.
    float sum = span_gaps(Rows, rows);
    for (std::int32_t k = rows.start; k < rows.end; ++k) {
        const Track& t = tracks_[Rows][static_cast<std::size_t>(k)];
        if (t.collapsed)
            continue;
        auto fixed = [&](const LengthPercentage& v) {
            return v.kind == LengthPercentage::Kind::Length || inner_[Rows];
        };
        if (t.sizing.max.kind != MaxTrackSizing::Kind::Fixed || !fixed(t.sizing.max.fixed))
            return std::nullopt;
        float v = max0(resolve_length(t.sizing.max.fixed, Rows));
        if (t.sizing.min.kind == MinTrackSizing::Kind::Fixed && fixed(t.sizing.min.fixed)) {
            // The minimum wins over a smaller maximum, as in size_tracks(): minmax(100px, 50px)
            // counts as 100 here. A content-based minimum is ignored and the row counts at its
            // fixed maximum.
            v = std::max(v, max0(resolve_length(t.sizing.min.fixed, Rows)));
        }
        sum += v;
    }
    return sum;
}

// Needs place_tracks() to have run for the axis. Right-to-left columns have falling offsets, so
// the first track may lie to the right of the last. With tracks of 100 and 50 and a gap of 10 in
// 300, the mirrored offsets are 200 and 140, and the area of both runs from 140 to 300.
Line<float> GridLayout::area_of(Axis axis, const Line<std::int32_t>& span) const {
    const Track& first = tracks_[axis][static_cast<std::size_t>(span.start)];
    const Track& last = tracks_[axis][static_cast<std::size_t>(span.end - 1)];
    float start = std::min(first.offset, last.offset);
    float end = std::max(first.offset + first.base, last.offset + last.base);
    return {start, end};
}

// Here `ascent` holds one entry per item, the distance from the start of its margin box to its
// baseline. Each participant is pushed by what it lacks to the largest ascent of its group:
// ascents of 12 and 20 give shims of 8 and 0.
void GridLayout::share_shims(Axis axis, const std::vector<float>& ascent) {
    // Items share a baseline with the others that start in the same track.
    std::vector<float> group_max(tracks_[axis].size(), -infinity);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].baseline[axis])
            continue;
        auto start = static_cast<std::size_t>(axis == Columns ? items_[i].area.columns.start
                                                              : items_[i].area.rows.start);
        // Starting from minus infinity lets a negative ascent, as a negative margin can produce,
        // still be the largest of its group. Starting from 0 would push such a group away from the
        // start for no reason.
        group_max[start] = std::max(group_max[start], ascent[i]);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        GridItem& item = items_[i];
        if (!item.baseline[axis]) {
            item.shim[axis] = 0;
            continue;
        }
        auto start =
            static_cast<std::size_t>(axis == Columns ? item.area.columns.start : item.area.rows.start);
        item.shim[axis] = group_max[start] - ascent[i];
    }
}

// Runs before the columns are sized, since the shims are part of what the items ask of their
// columns.
void GridLayout::align_column_baselines() {
    // A box's baseline across a row is made from its left border edge, and measured from the side
    // the columns start on.
    const bool rtl = style_.direction == Direction::Rtl;
    std::vector<float> ascent(items_.size(), 0.0f);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        GridItem& item = items_[i];
        item.baseline[Columns] = column_alignment(item) == AlignItems::Baseline && !item.margin_auto.left &&
                                 !item.margin_auto.right;
        if (!item.baseline[Columns])
            continue;
        if (!rtl) {
            ascent[i] = item.margin.left;
            continue;
        }
        // From the right-hand side the distance to the left border edge includes the box's own
        // width. That is not settled yet, so the item's width or its clamped max-content width
        // stands for it. The raw contribution carries the margins, which are taken off before
        // clamping.
        float width = item.box.size.width.value_or(
            clamp_size(raw_contribution(item, Columns, true) - horizontal_sum(item.margin),
                       item.box.min_size.width, item.box.max_size.width));
        ascent[i] = item.margin.right + width;
    }
    share_shims(Columns, ascent);
}

// Depends on the used widths, because the position of the first line follows from how the content
// wraps. Rows are sized after this, with the shims included in the contributions.
void GridLayout::align_row_baselines() {
    std::vector<float> ascent(items_.size(), 0.0f);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        GridItem& item = items_[i];
        item.baseline[Rows] =
            row_alignment(item) == AlignItems::Baseline && !item.margin_auto.top && !item.margin_auto.bottom;
        if (!item.baseline[Rows])
            continue;
        // Only a full layout reports baselines.
        LayoutRequest r = child_request(request_);
        r.known_dimensions = {item.used_width, item.box.size.height};
        r.parent_size = {item.area_width, item.rows_estimate};
        r.available_space = {AvailableSpace::definite(item.area_width), AvailableSpace::max_content()};
        LayoutResult res = tree_.compute_child_layout(item.node, r);
        // An item that reports no baseline uses its bottom border edge. A top margin of 5 with a
        // baseline 14 down the box gives an ascent of 19; without a baseline and with a height of
        // 30 it would be 35.
        ascent[i] = item.margin.top + res.first_baselines.y.value_or(res.size.height);
    }
    share_shims(Rows, ascent);
}

// Rereads the item widths from the placed columns and tells whether any area or item width differs
// from the last call. The first call compares with the initial zeros, so only the result of the
// second says whether the rows have to be sized again.
bool GridLayout::update_used_widths() {
    bool changed = false;
    for (GridItem& item : items_) {
        Line<float> cols = area_of(Columns, item.area.columns);
        float area = cols.end - cols.start;
        // Percentages of the item's width and margins refer to its area once the columns are known.
        item.box = resolve_box(tree_, *item.style, {area, item.rows_estimate}, SizingMode::InherentSize);
        item.margin = item.box.margin;
        float width = item_width_in_area(item, area);
        if (width != item.used_width || area != item.area_width)
            changed = true;
        item.area_width = area;
        item.used_width = width;
    }
    return changed;
}

// A cheap test from styles alone that may say yes too often. A yes only costs another measurement,
// while a wrong no would leave the columns sized for a height the item does not get.
bool GridLayout::may_depend_on_height(const GridItem& item) const {
    const LayoutStyle& s = *item.style;
    auto relative = [](const Dimension& d) {
        return d.kind == Dimension::Kind::Percent || d.kind == Dimension::Kind::Calc;
    };
    // With a ratio and no width of its own, the item's width is derived from its height.
    if (item.box.aspect_ratio && !item.box.size.width)
        return true;
    if (relative(s.size.height) || relative(s.min_size.height) || relative(s.max_size.height))
        return true;
    // Containers whose width follows their height: columns that wrap, and grids with rows of their own.
    bool column_wrap =
        s.display == Display::Flex && s.flex_wrap != FlexWrap::NoWrap &&
        (s.flex_direction == FlexDirection::Column || s.flex_direction == FlexDirection::ColumnReverse);
    return column_wrap || s.display == Display::Grid;
}

// Expects the rows to be placed. Besides the answer it leaves the new heights and the new
// measurements in the items, so the size_columns() call that follows reads them from the cache.
bool GridLayout::column_contributions_follow_rows() {
    // Once the rows are sized, an item whose width depends on its height is measured again at the
    // height its row gives it; the columns are sized again if that changed what any item needs.
    bool changed = false;
    for (GridItem& item : items_) {
        if (!may_depend_on_height(item))
            continue;
        Line<float> rows = area_of(Rows, item.area.rows);
        std::optional<float> extent = rows.end - rows.start;
        BoxMetrics heights =
            resolve_box(tree_, *item.style, {item.area_width, extent}, SizingMode::InherentSize);
        // The height the area now gives, stretched or the item's own, is measured as known.
        std::optional<float> stretched =
            heights.size.height ? heights.size.height : stretched_height(item, heights, extent);
        // Same inputs as at the last measurement, so the cached contributions still hold and the
        // child need not be laid out again.
        if (extent == item.rows_extent && stretched == item.stretched_height)
            continue;
        std::optional<float> old_min = item.min_content[Columns];
        std::optional<float> old_max = item.max_content[Columns];
        // The new heights have to be stored before measuring, because raw_contribution() reads
        // them from the item, and the slots have to be emptied, or it would return the old value.
        item.rows_extent = extent;
        item.stretched_height = stretched;
        item.min_content[Columns].reset();
        item.max_content[Columns].reset();
        // Only a contribution that was used before is compared. One that was never asked for
        // cannot have influenced the columns, and it stays empty until needed.
        if (old_min && raw_contribution(item, Columns, false) != *old_min)
            changed = true;
        if (old_max && raw_contribution(item, Columns, true) != *old_max)
            changed = true;
    }
    return changed;
}

// Call only with at least one item and after the results are filled in. The value is measured from
// the top of the container's border box, because item locations already include its border and
// padding.
float GridLayout::container_baseline() const {
    // From the first row that holds an item: the shared baseline of its baseline-aligned items,
    // else the item in its first column.
    const GridItem* pick = nullptr;
    for (const GridItem& item : items_) {
        if (!pick || item.area.rows.start < pick->area.rows.start) {
            pick = &item;
            continue;
        }
        // Within the same row, the first baseline-aligned item found is kept. Only an item in an
        // earlier row can still replace it.
        if (item.area.rows.start != pick->area.rows.start || pick->baseline[Rows])
            continue;
        if (item.baseline[Rows] || item.area.columns.start < pick->area.columns.start)
            pick = &item;
    }
    const LayoutResult& res = results_[static_cast<std::size_t>(pick - items_.data())];
    return pick->location.y + res.first_baselines.y.value_or(res.size.height);
}

// The contribution behind an automatic track minimum, shim and margins included. It can be smaller
// than the min-content contribution, which lets a track shrink below its content when the item
// allows it.
float GridLayout::minimum_contribution(GridItem& item, Axis axis) {
    const LayoutStyle& s = *item.style;
    const Dimension& min = axis == Columns ? s.min_size.width : s.min_size.height;
    Overflow o = axis == Columns ? s.overflow.x : s.overflow.y;
    float margins = axis == Columns ? horizontal_sum(item.margin) : vertical_sum(item.margin);
    std::optional<float> resolved_min = axis == Columns ? item.box.min_size.width : item.box.min_size.height;
    // A minimum size set in the style, or overflow that is neither visible nor clip, switches the
    // content-based minimum off and the child is not measured. With a minimum of 0, padding and
    // border of 20 and margins of 10, the item asks for 30 however wide its content is.
    if (!min.is_auto() || (o != Overflow::Visible && o != Overflow::Clip)) {
        float pb = axis == Columns ? item.box.padding_border.width : item.box.padding_border.height;
        return std::max(resolved_min.value_or(0), pb) + margins + item.shim[axis];
    }
    // The automatic minimum: the content's min-content size, or the specified size when smaller.
    float c = raw_contribution(item, axis, false);
    // Both sides of the comparison include the margins. A width of 50 with margins of 10 and a
    // min-content size of 80 compares 90 with 60 and asks for 60.
    std::optional<float> specified = axis == Columns ? item.box.size.width : item.box.size.height;
    if (specified)
        c = std::min(c, *specified + margins);
    return c + item.shim[axis];
}

// Only plans: sizes are read from the tracks and the growth is noted in `increase`, while the
// tracks stay as they are. An `extra` of zero or less skips all sharing and leaves the plan
// unchanged.
void GridLayout::distribute(Axis axis, const std::vector<std::size_t>& affected, float extra, bool to_base,
                            bool grow_beyond_limits, std::vector<float>& increase, bool by_width) {
    std::vector<Track>& tracks = tracks_[axis];
    // The size being grown. When limits grow, a limit that is still infinite counts from the
    // track's base; apply_increase() uses the same starting point, and the two must agree.
    auto current = [&](const Track& t) { return to_base || !std::isfinite(t.limit) ? t.base : t.limit; };
    std::vector<float> planned(affected.size());
    for (std::size_t j = 0; j < affected.size(); ++j)
        planned[j] = current(tracks[affected[j]]);
    // Shares are equal, or by width in proportion to the tracks' growth limits (all equal again
    // when none has a width yet).
    std::vector<float> weight(affected.size(), 1.0f);
    if (by_width) {
        for (std::size_t j = 0; j < affected.size(); ++j) {
            const Track& t = tracks[affected[j]];
            weight[j] = std::isfinite(t.limit) ? t.limit : 0.0f;
        }
    }
    auto total_of = [&](const std::vector<std::size_t>& among) {
        float total = 0;
        for (std::size_t i : among)
            total += weight[i];
        return total;
    };
    auto share_of = [&](float total, std::size_t count, std::size_t j, float amount) {
        // With weights of 100 and 300, an amount of 80 splits into 20 and 60. If the weights add
        // up to zero the split is equal, which also avoids a division by zero.
        return total > 0 ? amount * weight[j] / total : amount / static_cast<float>(count);
    };
    // Share among the tracks that can still grow, in rounds, freezing those at their limit.
    std::vector<std::size_t> open(affected.size());
    for (std::size_t j = 0; j < open.size(); ++j)
        open[j] = j;
    // Sharing 60 between a track with 10 left to its limit and one without a limit: the first
    // round offers 30 each and hands out 10 and 30, the second gives the remaining 20 to the open
    // track, ending at 10 and 50. The small threshold keeps rounding residue from causing further
    // rounds.
    while (extra > 1e-4f && !open.empty()) {
        std::vector<std::size_t> still_open;
        float given = 0;
        const float total = total_of(open);
        for (std::size_t j : open) {
            const Track& t = tracks[affected[j]];
            float share = share_of(total, open.size(), j, extra);
            // Base sizes stop at the growth limit. Limits themselves have no cap, so they take
            // their full share in the first round.
            float cap = to_base ? t.limit : infinity;
            float take = std::min(share, std::max(cap - planned[j], 0.0f));
            planned[j] += take;
            given += take;
            // The exact comparison is sound because std::min returns one of its arguments
            // unchanged: they are equal unless the cap cut the share.
            if (take == share)
                still_open.push_back(j);
        }
        extra -= given;
        // If no track could take anything, another round would offer the same amount again without
        // end.
        if (given <= 0)
            break;
        open.swap(still_open);
    }
    // What is left after all tracks hit their limits is shared among all affected tracks, not just
    // the open ones. Content has to fit even past the limits, whereas handing out free space must
    // stop there, so that caller passes false.
    if (extra > 1e-4f && grow_beyond_limits && !affected.empty()) {
        std::vector<std::size_t> all(affected.size());
        for (std::size_t j = 0; j < all.size(); ++j)
            all[j] = j;
        const float total = total_of(all);
        for (std::size_t j = 0; j < affected.size(); ++j)
            planned[j] += share_of(total, all.size(), j, extra);
    }
    for (std::size_t j = 0; j < affected.size(); ++j) {
        std::size_t k = affected[j];
        // Taking the maximum rather than the sum means two items asking the same track for 10 and
        // 15 grow it by 15, which serves both.
        increase[k] = std::max(increase[k], planned[j] - current(tracks[k]));
    }
}

void GridLayout::apply_increase(Axis axis, const std::vector<float>& increase, bool to_base) {
    for (std::size_t k = 0; k < tracks_[axis].size(); ++k) {
        Track& t = tracks_[axis][k];
        // Skipping matters for limits: an infinite limit without an increase must stay infinite,
        // and going on would turn it into the track's base size.
        if (increase[k] <= 0)
            continue;
        if (to_base) {
            t.base += increase[k];
        } else {
            t.limit = (std::isfinite(t.limit) ? t.limit : t.base) + increase[k];
        }
    }
}

bool is_flexible(const TrackSizing& s) {
    return s.max.kind == MaxTrackSizing::Kind::Fraction;
}
bool min_is_intrinsic(const TrackSizing& s) {
    return s.min.kind != MinTrackSizing::Kind::Fixed;
}
// Flexible maximums are left out, so items never raise the limit of such a track; its growth is
// decided in expand_flexible().
bool max_is_intrinsic(const TrackSizing& s) {
    return s.max.kind == MaxTrackSizing::Kind::Auto || s.max.kind == MaxTrackSizing::Kind::MinContent ||
           s.max.kind == MaxTrackSizing::Kind::MaxContent || s.max.kind == MaxTrackSizing::Kind::FitContent;
}

// Sizes one axis from scratch: starting sizes, single-track items, spanning items, growth up to
// the limits, flexible tracks, then stretching of auto tracks. Positions are not set here;
// place_tracks() has to follow. Contributions come from the items' caches, so these must match the
// item sizes currently in force.
void GridLayout::size_tracks(Axis axis, AvailableSpace space) {
    std::vector<Track>& tracks = tracks_[axis];
    std::optional<float> basis = inner_[axis];
    // Percentages of an indefinite size behave as auto.
    for (Track& t : tracks) {
        TrackSizing& s = t.sizing;
        auto percent_unknown = [&](const LengthPercentage& v) {
            return !basis && v.kind != LengthPercentage::Kind::Length;
        };
        // This changes the stored sizing itself, so all later steps see the track as content-sized
        // without having to check the basis again.
        if (s.min.kind == MinTrackSizing::Kind::Fixed && percent_unknown(s.min.fixed))
            s.min = {};
        if (s.max.kind == MaxTrackSizing::Kind::Fixed && percent_unknown(s.max.fixed))
            s.max = {};
        t.base = s.min.kind == MinTrackSizing::Kind::Fixed ? max0(resolve_length(s.min.fixed, axis)) : 0;
        t.limit =
            s.max.kind == MaxTrackSizing::Kind::Fixed ? max0(resolve_length(s.max.fixed, axis)) : infinity;
        // A minimum larger than the maximum wins: minmax(100px, 50px) starts with base 100 and
        // limit 100.
        if (t.limit < t.base)
            t.limit = t.base;
        if (t.collapsed) {
            t.base = 0;
            t.limit = 0;
        }
    }

    const bool min_content_sizing = space.is_min_content();
    // Items by the number of tracks they span; those crossing a flexible track come last.
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto span_of = [&](std::size_t i) {
        const Line<std::int32_t>& s = axis == Columns ? items_[i].area.columns : items_[i].area.rows;
        return s;
    };
    auto crosses_flex = [&](std::size_t i) {
        Line<std::int32_t> s = span_of(i);
        for (std::int32_t k = s.start; k < s.end; ++k) {
            if (is_flexible(tracks[static_cast<std::size_t>(k)].sizing))
                return true;
        }
        return false;
    };
    // Table columns see what the spanning cells before them gave: narrower spans first, then from
    // the left.
    const bool one_by_one = axis == Columns && style_.grid_column_spans_by_width;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        std::int32_t span_a = span_of(a).end - span_of(a).start;
        std::int32_t span_b = span_of(b).end - span_of(b).start;
        // Equal spans compare as equal here, and the stable sort leaves them in item order. When
        // table cells are taken one at a time the starting column decides, since each cell sees
        // the growth caused by those before it.
        if (span_a != span_b || !one_by_one)
            return span_a < span_b;
        return span_of(a).start < span_of(b).start;
    });

    // Items in a single track set its sizes directly.
    for (std::size_t idx : order) {
        Line<std::int32_t> s = span_of(idx);
        // Items in a flexible track are left for the later phase even if they span one track only,
        // as flexible tracks are filled after all the others.
        if (s.end - s.start != 1 || crosses_flex(idx))
            continue;
        GridItem& item = items_[idx];
        Track& t = tracks[static_cast<std::size_t>(s.start)];
        if (t.collapsed)
            continue;
        const TrackSizing& ts = t.sizing;
        switch (ts.min.kind) {
            case MinTrackSizing::Kind::Auto:
                // When sizing for min-content, an automatic minimum takes the full min-content
                // contribution; otherwise the smaller automatic minimum is enough.
                t.base = std::max(t.base, min_content_sizing ? contribution(item, axis, false)
                                                             : minimum_contribution(item, axis));
                break;
            case MinTrackSizing::Kind::MinContent:
                t.base = std::max(t.base, contribution(item, axis, false));
                break;
            case MinTrackSizing::Kind::MaxContent:
                t.base = std::max(t.base, contribution(item, axis, true));
                break;
            case MinTrackSizing::Kind::Fixed:
                break;
        }
        // An infinite limit means that nothing has set it yet, so the first value replaces it. A
        // plain maximum would keep it infinite for good.
        auto raise_limit = [&](float v) { t.limit = std::isfinite(t.limit) ? std::max(t.limit, v) : v; };
        switch (ts.max.kind) {
            case MaxTrackSizing::Kind::MinContent:
                raise_limit(contribution(item, axis, false));
                break;
            case MaxTrackSizing::Kind::Auto:
            case MaxTrackSizing::Kind::MaxContent:
                raise_limit(contribution(item, axis, true));
                break;
            case MaxTrackSizing::Kind::FitContent: {
                // The argument caps the max-content contribution, but never below min-content. For
                // an argument of 200: max-content 350 and min-content 90 give 200, max-content 120
                // gives 120, and min-content 250 gives 250.
                float fit_limit = resolve_length(ts.max.fixed, axis);
                raise_limit(std::max(std::min(contribution(item, axis, true), fit_limit),
                                     contribution(item, axis, false)));
                break;
            }
            case MaxTrackSizing::Kind::Fixed:
            case MaxTrackSizing::Kind::Fraction:
                break;
        }
        if (t.limit < t.base)
            t.limit = t.base;
    }

    // Items spanning several tracks hand out what the spanned tracks lack: items of one span count
    // together (each track grows by the most any of them asks), shorter spans first, and the items
    // that cross a flexible track last, into the flexible tracks only.
    std::vector<std::size_t> multi;
    for (std::size_t idx : order) {
        if (span_of(idx).end - span_of(idx).start > 1 && !crosses_flex(idx))
            multi.push_back(idx);
    }
    for (std::size_t idx : order) {
        if (crosses_flex(idx))
            multi.push_back(idx);
    }
    enum class Step { IntrinsicMin, MaxContentMin, IntrinsicMax, MaxContentMax };
    // Runs one growth step for a group. All its items are measured against the same track sizes
    // and the increases are applied once at the end, so the order within the group does not affect
    // the result.
    auto run_step = [&](const std::vector<std::size_t>& group, Step step, bool flex) {
        bool to_base = step == Step::IntrinsicMin || step == Step::MaxContentMin;
        std::vector<float> increase(tracks.size(), 0.0f);
        for (std::size_t idx : group) {
            GridItem& item = items_[idx];
            Line<std::int32_t> s = span_of(idx);
            std::vector<std::size_t> affected;
            // What the item already has: the gaps plus the current size of each track it spans,
            // fixed ones included. Only the part beyond this is handed to the affected tracks.
            float sum = span_gaps(axis, s);
            for (std::int32_t k = s.start; k < s.end; ++k) {
                const Track& t = tracks[static_cast<std::size_t>(k)];
                if (t.collapsed)
                    continue;
                sum += to_base || !std::isfinite(t.limit) ? t.base : t.limit;
                const TrackSizing& ts = t.sizing;
                bool pick = false;
                switch (step) {
                    case Step::IntrinsicMin:
                        pick = min_is_intrinsic(ts);
                        break;
                    case Step::MaxContentMin:
                        pick = ts.min.kind == MinTrackSizing::Kind::MaxContent;
                        break;
                    case Step::IntrinsicMax:
                        pick = max_is_intrinsic(ts);
                        break;
                    case Step::MaxContentMax:
                        pick = ts.max.kind == MaxTrackSizing::Kind::MaxContent ||
                               ts.max.kind == MaxTrackSizing::Kind::Auto;
                        break;
                }
                if (pick && (!flex || is_flexible(ts)))
                    affected.push_back(static_cast<std::size_t>(k));
            }
            // Leaving before the contribution is computed saves laying out a child whose size
            // could not change any track in this step.
            if (affected.empty())
                continue;
            float c;
            switch (step) {
                case Step::IntrinsicMin:
                    c = min_content_sizing ? contribution(item, axis, false)
                                           : minimum_contribution(item, axis);
                    break;
                case Step::IntrinsicMax:
                    c = contribution(item, axis, false);
                    break;
                default:
                    c = contribution(item, axis, true);
                    break;
            }
            if (flex) {
                // Flexible tracks take their shares in proportion to their fr factors.
                float factors = 0;
                for (std::size_t k : affected)
                    factors += tracks[k].sizing.max.fraction;
                float extra = max0(c - sum);
                for (std::size_t k : affected) {
                    // An item asking for 300 where its span already provides 60 leaves 240;
                    // factors of 1 and 3 receive 60 and 180. With factors that add up to zero the
                    // split is equal.
                    float share = factors > 0 ? extra * tracks[k].sizing.max.fraction / factors
                                              : extra / static_cast<float>(affected.size());
                    increase[k] = std::max(increase[k], share);
                }
                continue;
            }
            distribute(axis, affected, c - sum, to_base, true, increase, one_by_one);
        }
        apply_increase(axis, increase, to_base);
        // A raised base may have passed a finite limit. The limit follows at once, because the
        // next step and the next group measure against it.
        if (to_base) {
            for (Track& t : tracks) {
                if (std::isfinite(t.limit) && t.limit < t.base)
                    t.limit = t.base;
            }
        }
    };
    // Cuts the sorted list into groups that are sized together: equal spans form a group, and all
    // items crossing a flexible track form the last one whatever their span. Table columns make a
    // group of each single item. A group starts from the sizes the earlier groups left behind.
    for (std::size_t g = 0; g < multi.size();) {
        bool flex = crosses_flex(multi[g]);
        std::int32_t span = span_of(multi[g]).end - span_of(multi[g]).start;
        std::size_t end = g + 1;
        while (!one_by_one && end < multi.size() && crosses_flex(multi[end]) == flex &&
               (flex || span_of(multi[end]).end - span_of(multi[end]).start == span)) {
            ++end;
        }
        std::vector<std::size_t> group(multi.begin() + static_cast<std::ptrdiff_t>(g),
                                       multi.begin() + static_cast<std::ptrdiff_t>(end));
        // The bases come before the limits, and the max-content minimum after the intrinsic one,
        // because each step counts what the previous one has already given.
        run_step(group, Step::IntrinsicMin, flex);
        run_step(group, Step::MaxContentMin, flex);
        // Items crossing flexible tracks skip the limit steps: only flexible tracks could grow for
        // them, and those have no content-based maximum.
        if (!flex) {
            run_step(group, Step::IntrinsicMax, false);
            run_step(group, Step::MaxContentMax, false);
        }
        g = end;
    }
    for (Track& t : tracks) {
        // A limit still infinite means no item asked for more than the base. For flexible tracks
        // this makes base and limit equal, so the next phase gives them nothing and the free space
        // remains for expand_flexible().
        if (!std::isfinite(t.limit))
            t.limit = t.base;
        if (t.limit < t.base)
            t.limit = t.base;
    }

    // Grow every track to its limit while there is room (all the way when sizing for max-content).
    if (space.is_max_content()) {
        for (Track& t : tracks) {
            if (!is_flexible(t.sizing))
                t.base = t.limit;
        }
    } else if (space.is_definite()) {
        // When sizing for min-content neither branch runs and the tracks keep their bases, the
        // smallest sizes that fit the items.
        float free = *space.value() - tracks_total(axis);
        std::vector<std::size_t> all;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (!tracks[i].collapsed)
                all.push_back(i);
        }
        if (free > 0) {
            std::vector<float> increase(tracks.size(), 0.0f);
            distribute(axis, all, free, true, false, increase);
            apply_increase(axis, increase, true);
        }
    }
    expand_flexible(axis, space);

    // Auto tracks stretch into what is left when the content alignment is normal or stretch.
    std::optional<AlignContent> alignment = axis == Columns ? style_.justify_content : style_.align_content;
    // Done before placement, so the stretched tracks have taken the free space by the time
    // place_tracks() works out what is left to distribute. With 60 left and two auto tracks, each
    // grows by 30, past its limit if need be.
    if (space.is_definite() && (!alignment || *alignment == AlignContent::Stretch)) {
        float free = *space.value() - tracks_total(axis);
        std::size_t autos = 0;
        for (const Track& t : tracks)
            autos += (!t.collapsed && t.sizing.max.kind == MaxTrackSizing::Kind::Auto) ? 1 : 0;
        if (free > 0 && autos > 0) {
            for (Track& t : tracks) {
                if (!t.collapsed && t.sizing.max.kind == MaxTrackSizing::Kind::Auto)
                    t.base += free / static_cast<float>(autos);
            }
        }
    }
}

// Finds the size of one fr so that flexible and other tracks together fill `space`. For 300 and
// two 1fr tracks with bases 200 and 0, the first round gives 150; the first track needs more and
// is frozen at 200, and the second round returns 100.
float GridLayout::find_fr_size(Axis axis, float space, const std::vector<std::size_t>& flex_tracks) const {
    const std::vector<Track>& tracks = tracks_[axis];
    std::vector<bool> inflexible(tracks.size(), false);
    // Tracks whose base exceeds their share are treated as fixed and the share recomputed.
    for (int round = 0; round <= static_cast<int>(flex_tracks.size()); ++round) {
        float leftover = space;
        float factors = 0;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i].collapsed)
                continue;
            bool flex = is_flexible(tracks[i].sizing) && !inflexible[i];
            if (flex) {
                factors += tracks[i].sizing.max.fraction;
            } else {
                leftover -= tracks[i].base;
            }
        }
        std::size_t live = 0;
        for (const Track& t : tracks)
            live += t.collapsed ? 0 : 1;
        if (live > 1)
            leftover -= gap_[axis] * static_cast<float>(live - 1);
        // Factors adding up to less than 1 are treated as 1, so they claim only that part of the
        // space: a single 0.5fr track in 300 gets 150 and leaves the rest free.
        float fr = max0(leftover) / std::max(factors, 1.0f);
        bool changed = false;
        for (std::size_t i : flex_tracks) {
            if (!inflexible[i] && tracks[i].base > fr * tracks[i].sizing.max.fraction) {
                inflexible[i] = true;
                changed = true;
            }
        }
        if (!changed)
            return fr;
    }
    return 0;
}

// Runs after the other tracks have their sizes, because it hands out what they leave. Under
// min-content sizing flexible tracks keep the base their items gave them.
void GridLayout::expand_flexible(Axis axis, AvailableSpace space) {
    std::vector<Track>& tracks = tracks_[axis];
    std::vector<std::size_t> flex_tracks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].collapsed && is_flexible(tracks[i].sizing))
            flex_tracks.push_back(i);
    }
    if (flex_tracks.empty() || space.is_min_content())
        return;
    float fr;
    if (space.is_definite()) {
        fr = find_fr_size(axis, *space.value(), flex_tracks);
    } else {
        // Max-content: the largest fr any track or item needs.
        fr = 0;
        for (std::size_t i : flex_tracks) {
            float f = tracks[i].sizing.max.fraction;
            // A track's own base is turned into the fr that would produce it: a base of 120 at 2fr
            // needs 60. Factors up to 1 are not divided by, so a tiny factor cannot blow the fr
            // up.
            fr = std::max(fr, f > 1 ? tracks[i].base / f : tracks[i].base);
        }
        for (GridItem& item : items_) {
            const Line<std::int32_t>& s = axis == Columns ? item.area.columns : item.area.rows;
            float factors = 0;
            bool any = false;
            for (std::int32_t k = s.start; k < s.end; ++k) {
                const Track& t = tracks[static_cast<std::size_t>(k)];
                if (is_flexible(t.sizing) && !t.collapsed) {
                    any = true;
                    factors += t.sizing.max.fraction;
                }
            }
            if (!any)
                continue;
            // What the item's flexible tracks must hold together once gaps and other tracks are
            // taken off. A max-content contribution of 300 over a 100 wide fixed track and a 2fr
            // track, without a gap, leaves 200 and needs an fr of 100.
            float space_needed = contribution(item, axis, true) - span_gaps(axis, s);
            for (std::int32_t k = s.start; k < s.end; ++k) {
                const Track& t = tracks[static_cast<std::size_t>(k)];
                if (!is_flexible(t.sizing))
                    space_needed -= t.base;
            }
            fr = std::max(fr, max0(space_needed) / std::max(factors, 1.0f));
        }
    }
    for (std::size_t i : flex_tracks) {
        // The base is a floor, so a flexible track grows here but never drops below what its items
        // needed.
        tracks[i].base = std::max(tracks[i].base, fr * tracks[i].sizing.max.fraction);
    }
}

// Turns track sizes into offsets from the content box's start. Call it after every size_tracks(),
// because area_of() and the lines of absolute children read these offsets. The free space is
// negative when the tracks overflow.
void GridLayout::place_tracks(Axis axis, float inner, std::optional<AlignContent> alignment) {
    std::vector<Track>& tracks = tracks_[axis];
    std::size_t live = 0;
    for (const Track& t : tracks)
        live += t.collapsed ? 0 : 1;
    float free = inner - tracks_total(axis);
    // Right-to-left columns are placed left to right and then mirrored.
    bool rtl = axis == Columns && style_.direction == Direction::Rtl;
    ContentDistribution d =
        distribute_content(alignment.value_or(AlignContent::Start), free, live, false, false);
    double pos = d.leading;
    for (Track& t : tracks) {
        // A collapsed track also gets an offset, where the next track will start, but the position
        // does not advance, so it takes up neither size nor gap.
        t.offset = static_cast<float>(pos);
        if (t.collapsed)
            continue;
        pos += t.base + gap_[axis] + d.between;
    }
    if (rtl) {
        for (Track& t : tracks)
            t.offset = inner - t.offset - t.base;
    }
}

// Sizes the container, sizes the tracks, then lays out and places the children. Requests for a
// size alone leave through one of the early returns, before any item's position is stored.
LayoutResult GridLayout::run() {
    OptionalSize size = initial_size(box_, request_);
    // With both dimensions settled by the style or the request, the children cannot change the
    // answer, so none of them is measured.
    if (request_.run_mode == RunMode::ComputeSize && size.width && size.height) {
        return LayoutResult::from_size({*size.width, *size.height});
    }
    Size<float> inset = box_.content_box_inset();
    const Size<AvailableSpace>& avail = request_.available_space;
    fill_available_width(box_, request_, size);
    if (size.width)
        inner_[Columns] = max0(*size.width - inset.width);
    if (size.height)
        inner_[Rows] = max0(*size.height - inset.height);
    // Gaps are resolved once, with the inner sizes known at this point, and keep their value in
    // all later passes, even after a content-based size has been found.
    gap_[Columns] = max0(resolve_or_zero(tree_, style_.gap.width, inner_[Columns]));
    gap_[Rows] = max0(resolve_or_zero(tree_, style_.gap.height, inner_[Rows]));

    // Repetitions that fill the container need its size (or its maximum, or minimum).
    auto fill_space = [&](Axis axis) -> std::optional<float> {
        if (inner_[axis])
            return inner_[axis];
        float pb = axis == Columns ? inset.width : inset.height;
        std::optional<float> max = axis == Columns ? box_.max_size.width : box_.max_size.height;
        std::optional<float> min = axis == Columns ? box_.min_size.width : box_.min_size.height;
        if (max)
            return max0(*max - pb);
        if (min)
            return max0(*min - pb);
        return std::nullopt;
    };
    shape_.columns = expand_template(
        style_.grid_template_columns, style_.grid_template_column_names, fill_space(Columns), gap_[Columns],
        [&](const LengthPercentage& v, float basis) { return resolve_or_zero(tree_, v, basis); });
    shape_.rows = expand_template(
        style_.grid_template_rows, style_.grid_template_row_names, fill_space(Rows), gap_[Rows],
        [&](const LengthPercentage& v, float basis) { return resolve_or_zero(tree_, v, basis); });
    collect_items();

    for (int a = 0; a < 2; ++a) {
        Axis axis = static_cast<Axis>(a);
        const GridAxisShape& shape = axis == Columns ? shape_.columns : shape_.rows;
        const std::vector<TrackSizing>& autos =
            axis == Columns ? style_.grid_auto_columns : style_.grid_auto_rows;
        tracks_[axis] = {};
        // The track list runs from the implicit tracks before the template, through the template,
        // to the implicit ones after it. Item areas index this full list, hence the shift by
        // negative_implicit to get back to a template index.
        std::int32_t total = shape.negative_implicit + shape.explicit_count() + shape.positive_implicit;
        for (std::int32_t i = 0; i < total; ++i) {
            Track t;
            std::int32_t explicit_index = i - shape.negative_implicit;
            if (explicit_index >= 0 && explicit_index < shape.explicit_count()) {
                t.sizing = shape.tracks[static_cast<std::size_t>(explicit_index)];
                t.collapsed = shape.auto_fit_empty(explicit_index);
            } else if (!autos.empty()) {
                // Implicit tracks cycle through the auto list, backwards before the explicit grid.
                std::int32_t n = static_cast<std::int32_t>(autos.size());
                // The remainder of a negative number is negative in C++, so n is added before
                // taking it again. With two auto sizings, index -1 gives 1 and -2 gives 0: the
                // last entry sits next to the template. After the template the cycle starts at 0.
                std::int32_t k = explicit_index >= 0 ? (explicit_index - shape.explicit_count()) % n
                                                     : ((explicit_index % n) + n) % n;
                t.sizing = autos[static_cast<std::size_t>(k)];
            }
            tracks_[axis].push_back(t);
        }
    }
    // auto-fit repetitions collapse where no item landed.
    for (int a = 0; a < 2; ++a) {
        Axis axis = static_cast<Axis>(a);
        for (std::size_t i = 0; i < tracks_[axis].size(); ++i) {
            if (!tracks_[axis][i].collapsed)
                continue;
            for (const GridItem& item : items_) {
                const Line<std::int32_t>& s = axis == Columns ? item.area.columns : item.area.rows;
                if (static_cast<std::int32_t>(i) >= s.start && static_cast<std::int32_t>(i) < s.end) {
                    // From here on no item covers a collapsed track, which the gap counting of
                    // spans relies on.
                    tracks_[axis][i].collapsed = false;
                    break;
                }
            }
        }
    }

    for (GridItem& item : items_) {
        // Until the rows are sized, a percentage height has a basis only in rows of a fixed size.
        item.rows_estimate = definite_rows_extent(item.area.rows);
        item.rows_extent = item.rows_estimate;
        item.box =
            resolve_box(tree_, *item.style, {inner_[Columns], item.rows_estimate}, SizingMode::InherentSize);
        item.margin = item.box.margin;
        // Which margins are auto is read from the style, as the resolved margins are plain numbers
        // that no longer show it.
        item.margin_auto = auto_margins(item.style->margin);
        item.stretched_height = stretched_height(item, item.box, item.rows_extent);
    }

    align_column_baselines();
    const bool columns_definite = inner_[Columns].has_value();
    const bool rows_definite = inner_[Rows].has_value();
    // Without a definite width, the available width is reduced by the container's own margins,
    // padding and border, so the columns are offered only what is left for the content box.
    AvailableSpace column_space = inner_[Columns]
                                      ? AvailableSpace::definite(*inner_[Columns])
                                      : avail.width.minus(horizontal_sum(box_.margin) + inset.width);
    // Callable twice. A width that comes from the content is forgotten first, so percentages are
    // treated as indefinite again, and then found anew from the columns, limited by the
    // container's minimum and maximum and never below its padding and border.
    auto size_columns = [&] {
        if (!columns_definite)
            inner_[Columns].reset();
        size_tracks(Columns, column_space);
        if (!columns_definite) {
            float w = tracks_total(Columns) + inset.width;
            w = std::max(clamp_size(w, box_.min_size.width, box_.max_size.width), box_.padding_border.width);
            size.width = w;
            // From here the column axis is definite whichever way the width was found; the
            // placement and the alignment below dereference it without checking.
            inner_[Columns] = max0(w - inset.width);
        }
    };
    size_columns();
    // A measure of the width alone sizes the rows too only when their space is known and some item's
    // width may follow its height.
    const bool width_only =
        request_.run_mode == RunMode::ComputeSize && request_.axis == RequestedAxis::Horizontal;
    bool widths_follow_rows = false;
    for (const GridItem& item : items_)
        widths_follow_rows = widths_follow_rows || may_depend_on_height(item);
    if (width_only && !columns_definite && !(rows_definite && widths_follow_rows)) {
        return LayoutResult::from_size({*size.width, size.height.value_or(0)});
    }
    place_tracks(Columns, *inner_[Columns], style_.justify_content);
    update_used_widths();

    // Fixed before the first call of size_rows(), so a second call still sizes content-based rows
    // by their content and not by the height the first call found.
    AvailableSpace row_space =
        inner_[Rows] ? AvailableSpace::definite(*inner_[Rows]) : AvailableSpace::max_content();
    auto size_rows = [&] {
        // Row contributions belong to the used widths, which may have changed since the rows were
        // last sized.
        for (GridItem& item : items_) {
            item.min_content[Rows].reset();
            item.max_content[Rows].reset();
        }
        align_row_baselines();
        // Sizing an indefinite axis turns its percentages into auto; the second pass below needs them.
        std::vector<TrackSizing> written;
        written.reserve(tracks_[Rows].size());
        for (const Track& t : tracks_[Rows]) {
            written.push_back(t.sizing);
        }
        size_tracks(Rows, row_space);
        if (!rows_definite) {
            float h = tracks_total(Rows) + inset.height;
            h = std::max(clamp_size(h, box_.min_size.height, box_.max_size.height),
                         box_.padding_border.height);
            size.height = h;
            inner_[Rows] = max0(h - inset.height);
            // Percentage rows sized as auto to find the height; now that it is known they resolve
            // against it, and the rows are laid out within it (CSS Grid 1, 7.2.1).
            auto percent = [](const LengthPercentage& v) { return v.kind != LengthPercentage::Kind::Length; };
            bool has_percent_rows = std::any_of(written.begin(), written.end(), [&](const TrackSizing& t) {
                return (t.min.kind == MinTrackSizing::Kind::Fixed && percent(t.min.fixed)) ||
                       ((t.max.kind == MaxTrackSizing::Kind::Fixed ||
                         t.max.kind == MaxTrackSizing::Kind::FitContent) &&
                        percent(t.max.fixed));
            });
            // A row of 50% is first sized by its content. If that makes the container 100 high,
            // this pass gives the row 50, while the container keeps its 100. Putting the written
            // sizings back also lets a second call of size_rows() find the percentages again.
            if (has_percent_rows) {
                for (std::size_t i = 0; i < written.size(); ++i) {
                    tracks_[Rows][i].sizing = written[i];
                }
                for (GridItem& item : items_) {
                    item.min_content[Rows].reset();
                    item.max_content[Rows].reset();
                }
                size_tracks(Rows, AvailableSpace::definite(*inner_[Rows]));
            }
        }
        place_tracks(Rows, *inner_[Rows], style_.align_content);
    };
    size_rows();
    // Widths that follow the rows' sizes: the columns once more, then the rows if the widths moved.
    if (widths_follow_rows && column_contributions_follow_rows()) {
        size_columns();
        place_tracks(Columns, *inner_[Columns], style_.justify_content);
        // The update comes first in the condition because its effect on the items is needed in any
        // case. A measure of the width alone stops here: the new container width is known and the
        // rows no longer matter.
        if (update_used_widths() && !width_only) {
            // A content-based height is forgotten first, otherwise the rows would be sized against
            // the height found for the old widths.
            if (!rows_definite)
                inner_[Rows].reset();
            size_rows();
        }
    }
    if (width_only)
        return LayoutResult::from_size({*size.width, size.height.value_or(0)});
    Size<float> border_size{*size.width, *size.height};
    if (request_.run_mode == RunMode::ComputeSize)
        return LayoutResult::from_size(border_size);

    LayoutResult result;
    result.size = border_size;
    Point<float> content_origin{box_.border.left + box_.padding.left, box_.border.top + box_.padding.top};
    ContentExtent extent;
    bool descendants_pending = false;
    results_.reserve(items_.size());
    // Tracks are final now. Each child gets its full layout with the used width and with a height
    // resolved against its real area, which may differ from the estimate it was measured with.
    for (GridItem& item : items_) {
        Line<float> cols = area_of(Columns, item.area.columns);
        Line<float> rows = area_of(Rows, item.area.rows);
        float area_w = cols.end - cols.start;
        float area_h = rows.end - rows.start;
        const LayoutStyle& s = *item.style;

        float w = item.used_width;
        BoxMetrics heights = resolve_box(tree_, s, {area_w, area_h}, SizingMode::InherentSize);
        std::optional<float> h = heights.size.height;
        if (!h)
            h = stretched_height(item, heights, area_h);
        AlignItems align = row_alignment(item);
        LayoutRequest r = child_request(request_);
        // An empty height is passed on when the item has neither its own nor a stretched one; the
        // child then takes the height of its content and is aligned below with the size it
        // reports.
        r.known_dimensions = {w, h};
        r.parent_size = {area_w, area_h};
        r.available_space = {AvailableSpace::definite(area_w), AvailableSpace::definite(area_h)};
        LayoutResult res = tree_.compute_child_layout(item.node, r);
        descendants_pending = descendants_pending || res.absolutes_pending;
        Size<float> sz = res.size;

        // Positions the item on one axis and reports the start margin it ended up with. Auto
        // margins come before alignment: an item of 100 in an area of 200 with both margins auto
        // gets 50 on each side.
        auto align_in = [](float area_start, float area, float size, float m_start, float m_end,
                           bool auto_start, bool auto_end, AlignItems a, bool rtl, float& used_start) {
            float free = area - size - m_start - m_end;
            if (auto_start || auto_end) {
                // Auto margins absorb only positive free space, so an overflowing item stays at
                // the start of its area instead of getting a negative margin.
                float f = max0(free);
                if (auto_start && auto_end) {
                    used_start = m_start + f / 2;
                } else if (auto_start) {
                    used_start = m_start + f;
                } else {
                    used_start = m_start;
                }
                return area_start + used_start;
            }
            used_start = m_start;
            // In a grid, flex-start and the stretch and baseline fallbacks are all the start.
            return area_start + m_start + free * self_fraction(a, rtl, rtl);
        };
        AlignItems justify = column_alignment(item);
        bool rtl = style_.direction == Direction::Rtl;
        Edges<float> used_margin = item.margin;
        float x = align_in(cols.start, area_w, sz.width, item.margin.left, item.margin.right,
                           item.margin_auto.left, item.margin_auto.right, justify, rtl, used_margin.left);
        float y = align_in(rows.start, area_h, sz.height, item.margin.top, item.margin.bottom,
                           item.margin_auto.top, item.margin_auto.bottom, align, false, used_margin.top);
        // Baseline-aligned items sit at the start of their area, moved by their shims.
        if (item.baseline[Columns]) {
            // Right to left, the ascent was measured from the right edge as margin plus width.
            // Subtracting shim, margin and width from the area's end therefore puts the left
            // border edges of a group on one line.
            x = rtl ? cols.end - item.shim[Columns] - item.margin.right - sz.width
                    : cols.start + item.shim[Columns] + item.margin.left;
        }
        if (item.baseline[Rows])
            y = rows.start + item.shim[Rows] + item.margin.top;
        Point<float> loc{content_origin.x + x, content_origin.y + y};
        // The whole area counts towards the content extent, not only the box in it, so an item
        // smaller than its track still leaves the track's full size in the scrollable content.
        extent.add_flow({content_origin.x + cols.start, content_origin.y + rows.start}, {area_w, area_h}, {});
        // The relative offset is added after alignment. It moves this box alone; tracks and the
        // other items have already been settled without it.
        Point<float> off = relative_offset(tree_, s, {area_w, area_h});
        loc.x += off.x;
        loc.y += off.y;
        item.location = loc;
        item.size = sz;
        extent.add_box(s, loc, res);
        tree_.store_unrounded_layout(item.node,
                                     make_node_layout(tree_, s, res, loc, used_margin, item.order, area_w));
        results_.push_back(res);
    }
    // The last baseline stays the first (a table's is its first row's).
    if (!items_.empty())
        result.first_baselines.y = result.last_baselines.y = container_baseline();

    // Absolute children come after the tracks are placed and the border box is known, since their
    // containing block may be made of grid lines. They never influence the track sizes.
    for (const ChildList::Child& a : absolutes_) {
        const LayoutStyle& cs = *a.style;
        // The containing block is the area between the lines the child names, else the padding box.
        ContainingBlock cb = padding_box(border_size, box_.border);
        // Adjusts one axis of the containing block, each edge on its own. An edge whose line is
        // negative or beyond the tracks keeps its place on the padding box.
        auto narrow = [&](Axis axis, const Line<GridPlacement>& p, float& origin, float& extent_size) {
            std::optional<Line<std::int32_t>> lines =
                absolute_lines(p, axis == Columns ? shape_.columns : shape_.rows);
            if (!lines)
                return;
            const std::vector<Track>& tracks = tracks_[axis];
            float content_start = axis == Columns ? content_origin.x : content_origin.y;
            auto line_pos = [&](std::int32_t line) -> std::optional<float> {
                if (line < 0 || line > static_cast<std::int32_t>(tracks.size()))
                    return std::nullopt;
                // There is one line more than there are tracks. The last line has no track
                // starting at it, so its position is the end of the last track; with no tracks it
                // has none.
                if (line == static_cast<std::int32_t>(tracks.size())) {
                    if (tracks.empty())
                        return std::nullopt;
                    const Track& t = tracks.back();
                    return content_start + t.offset + t.base;
                }
                return content_start + tracks[static_cast<std::size_t>(line)].offset;
            };
            float start = origin;
            float end = origin + extent_size;
            if (lines->start >= 0) {
                if (auto p0 = line_pos(lines->start))
                    start = *p0;
            }
            if (lines->end >= 0) {
                if (auto p1 = line_pos(lines->end))
                    end = *p1;
            }
            origin = start;
            extent_size = max0(end - start);
        };
        narrow(Columns, cs.grid_column, cb.origin.x, cb.size.width);
        narrow(Rows, cs.grid_row, cb.origin.y, cb.size.height);
        // With auto insets the box is aligned in its area by its own self-alignment (or the
        // container's item alignment), as grid items are: 0 is the start, 1 the end.
        auto factor = [](std::optional<AlignItems> a, bool flip) {
            float f = 0;
            if (a == AlignItems::Center) {
                f = 0.5f;
            } else if (a == AlignItems::End || a == AlignItems::FlexEnd) {
                f = 1;
            }
            // Right to left the fractions are mirrored, so start becomes 1, the right-hand side,
            // and the centre stays at 0.5. The vertical axis is never flipped.
            return flip ? 1 - f : f;
        };
        std::optional<AlignItems> justify = cs.justify_self ? cs.justify_self : style_.justify_items;
        std::optional<AlignItems> align = cs.align_self ? cs.align_self : style_.align_items;
        StaticPosition sp{
            cb.origin, cb.size, {factor(justify, style_.direction == Direction::Rtl), factor(align, false)}};
        place_absolute_child(tree_, node_, a.node, a.order, request_, cb, sp, &extent, result);
    }
    // The flag tells whether any in-flow child reported absolute descendants it could not place
    // itself. They are handled against the padding box, which is final at this point.
    finish_absolutes(tree_, node_, request_, padding_box(border_size, box_.border), descendants_pending,
                     &extent, result);

    // Taken only after the absolute children were handled, because they add to the extent too.
    result.content_size = extent.content_size(box_.padding);

    // Track sizes for whoever draws the grid lines (tables).
    GridDetail detail;
    for (int a = 0; a < 2; ++a) {
        Axis axis = static_cast<Axis>(a);
        const GridAxisShape& shape = axis == Columns ? shape_.columns : shape_.rows;
        GridTrackDetail& d = axis == Columns ? detail.columns : detail.rows;
        d.negative_implicit_tracks = static_cast<std::uint32_t>(shape.negative_implicit);
        d.explicit_tracks = static_cast<std::uint32_t>(shape.explicit_count());
        d.positive_implicit_tracks = static_cast<std::uint32_t>(shape.positive_implicit);
        const std::vector<Track>& tracks = tracks_[axis];
        float inner = *inner_[axis];
        float prev_end = 0;
        for (const Track& t : tracks) {
            // There is one gutter more than there are tracks: before the first, between
            // neighbours, and after the last. For tracks of 100 at offsets 0 and 110 in an inner
            // size of 300 the gutters are 0, 10 and 90. Space added by the content alignment is
            // part of them.
            d.gutters.push_back(max0(t.offset - prev_end));
            d.sizes.push_back(t.base);
            prev_end = t.offset + t.base;
        }
        d.gutters.push_back(max0(inner - prev_end));
    }
    tree_.store_grid_detail(node_, detail);
    return result;
}

}  // namespace

// Entry point for grid containers. Hidden subtrees and those nested too deeply return an empty
// result without any track sizing. The GridLayout object lives for this one call, so its caches
// are never carried over to another request.
LayoutResult layout_grid(LayoutTree& tree, NodeId node, const LayoutRequest& request) {
    if (too_deep(tree, node, request))
        return {};
    if (request.run_mode == RunMode::PerformHiddenLayout) {
        layout_hidden(tree, node);
        return {};
    }
    return GridLayout(tree, node, request).run();
}

}  // namespace box_layout

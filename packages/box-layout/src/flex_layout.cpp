// Flex layout: items sized along a main axis from their flex base sizes and flex factors, broken into
// lines, then sized and aligned across each line.
#include <limits>
#include <vector>

#include "alignment.hpp"
#include "box_model.hpp"

namespace box_layout {

using namespace detail;

namespace {

struct FlexItem {
    NodeId node = 0;
    std::uint32_t order = 0;
    const LayoutStyle* style = nullptr;
    BoxMetrics box;
    Edges<float> margin;
    Edges<bool> margin_auto;
    AlignItems align = AlignItems::Stretch;

    float base = 0;  // flex base size, border box
    // The minimum main size; an automatic one is measured only when something could go below it.
    std::optional<float> min_main;
    float min_main_bound = 0;  // an upper bound of the minimum, known without measuring
    std::optional<float> max_main;
    float hypothetical_main = 0;
    float target_main = 0;
    bool frozen = false;

    float hypothetical_cross = 0;
    float cross = 0;
    // Baseline alignment: the distance from the margin edge on the line's cross-start side to the
    // item's baseline.
    bool baseline_aligned = false;
    float baseline = 0;
    Point<float> position;  // main, cross offsets of the border box within the content box
    Point<float> location;  // the border box's final place in the container
    float margin_main_start = 0, margin_main_end = 0, margin_cross_start = 0, margin_cross_end = 0;
    LayoutResult result;
};

struct FlexLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    float cross = 0;
    float offset = 0;  // cross offset within the content box
    float max_baseline = 0;
};

class FlexLayout {
  public:
    FlexLayout(LayoutTree& tree, NodeId node, const LayoutRequest& request)
        : tree_(tree),
          node_(node),
          request_(request),
          style_(tree.style(node)),
          box_(resolve_box(tree, style_, request.parent_size, request.sizing_mode)),
          row_(style_.flex_direction == FlexDirection::Row ||
               style_.flex_direction == FlexDirection::RowReverse),
          direction_reverse_(style_.flex_direction == FlexDirection::RowReverse ||
                             style_.flex_direction == FlexDirection::ColumnReverse),
          main_reverse_(direction_reverse_ != (row_ && style_.direction == Direction::Rtl)),
          cross_flipped_(!row_ && style_.direction == Direction::Rtl),
          wrap_reverse_(style_.flex_wrap == FlexWrap::WrapReverse) {}

    LayoutResult run();

  private:
    // Axis helpers: sizes and spaces as (main, cross).
    float main_of(Size<float> s) const { return row_ ? s.width : s.height; }
    float cross_of(Size<float> s) const { return row_ ? s.height : s.width; }
    std::optional<float> main_of(const OptionalSize& s) const { return row_ ? s.width : s.height; }
    std::optional<float> cross_of(const OptionalSize& s) const { return row_ ? s.height : s.width; }
    Size<float> from_axes(float main, float cross) const {
        return row_ ? Size<float>{main, cross} : Size<float>{cross, main};
    }
    OptionalSize from_axes(std::optional<float> main, std::optional<float> cross) const {
        return row_ ? OptionalSize{main, cross} : OptionalSize{cross, main};
    }
    Size<AvailableSpace> spaces(AvailableSpace main, AvailableSpace cross) const {
        return row_ ? Size<AvailableSpace>{main, cross} : Size<AvailableSpace>{cross, main};
    }

    void collect_items();
    void resolve_item(FlexItem& item);
    float measure_main(FlexItem& item, AvailableSpace space, SizingMode mode = SizingMode::InherentSize);
    float content_min_main(FlexItem& item);
    float min_main(FlexItem& item);
    // Clamps a main size by the item's min and max, measuring an automatic minimum only if needed.
    float clamp_main(FlexItem& item, float size) {
        if (item.max_main && size > *item.max_main)
            size = *item.max_main;
        if (!item.min_main && size >= item.min_main_bound)
            return size;
        return std::max(size, min_main(item));
    }
    std::optional<float> definite_item_cross(const FlexItem& item) const;
    bool cross_auto_margins(const FlexItem& item) const {
        return row_ ? (item.margin_auto.top || item.margin_auto.bottom)
                    : (item.margin_auto.left || item.margin_auto.right);
    }
    float baseline_from_cross_start(const FlexItem& item, const LayoutResult& result) const;
    float container_baseline() const;
    void break_lines();
    void resolve_flexible_lengths(FlexLine& line);
    void determine_cross_sizes();
    void align_main(FlexLine& line);
    void align_cross(FlexLine& line);
    float outer_main(const FlexItem& i, float main) const {
        return main + i.margin_main_start + i.margin_main_end;
    }
    float outer_hypothetical_cross(const FlexItem& i) const {
        return i.hypothetical_cross + i.margin_cross_start + i.margin_cross_end;
    }
    float line_main_used(const FlexLine& line, bool hypothetical) const;
    float measure_cross_width(FlexItem& item, AvailableSpace space);
    float intrinsic_main_size();
    float lines_total_cross() const {
        float sum = 0;
        for (const FlexLine& l : lines_)
            sum += l.cross;
        return sum + cross_gap_ * static_cast<float>(lines_.empty() ? 0 : lines_.size() - 1);
    }
    // In a right-to-left row the writing mode's start is the physical right.
    bool start_at_end() const { return row_ && style_.direction == Direction::Rtl; }
    LayoutResult finish();

    LayoutTree& tree_;
    NodeId node_;
    const LayoutRequest& request_;
    const LayoutStyle& style_;
    BoxMetrics box_;
    bool row_;
    bool direction_reverse_;  // row-reverse or column-reverse
    bool main_reverse_;       // main-start lies at the physical right (or bottom)
    // Cross positions are worked out from the writing mode's start on the cross axis: the top of a
    // row, the left of a column, or its right when the column runs right to left.
    bool cross_flipped_;
    bool wrap_reverse_;

    OptionalSize node_size_;            // border box, as far as known before the items
    std::optional<float> inner_main_;   // content-box main size when definite
    std::optional<float> inner_cross_;  // content-box cross size when definite
    float used_inner_cross_ = 0;        // content-box cross size once the lines are known
    AvailableSpace main_space_ = AvailableSpace::max_content();
    AvailableSpace cross_space_ = AvailableSpace::max_content();
    OptionalSize item_parent_size_;
    float main_gap_ = 0;
    float cross_gap_ = 0;

    std::vector<FlexItem> items_;
    std::vector<ChildList::Child> absolutes_;
    std::vector<FlexLine> lines_;
};

bool is_wrapping(const LayoutStyle& s) {
    return s.flex_wrap != FlexWrap::NoWrap;
}

LayoutResult FlexLayout::run() {
    node_size_ = initial_size(box_, request_);
    if (request_.run_mode == RunMode::ComputeSize && node_size_.width && node_size_.height) {
        return LayoutResult::from_size({*node_size_.width, *node_size_.height});
    }
    Size<float> inset = box_.content_box_inset();
    fill_available_width(box_, request_, node_size_);
    OptionalSize inner;
    if (node_size_.width)
        inner.width = max0(*node_size_.width - inset.width);
    if (node_size_.height)
        inner.height = max0(*node_size_.height - inset.height);
    inner_main_ = main_of(inner);
    inner_cross_ = cross_of(inner);
    Size<AvailableSpace> avail = request_.available_space;
    auto space_for = [&](std::optional<float> definite, const AvailableSpace& outer, float outer_less) {
        if (definite)
            return AvailableSpace::definite(*definite);
        return outer.minus(outer_less);
    };
    AvailableSpace w_space = space_for(inner.width, avail.width, horizontal_sum(box_.margin) + inset.width);
    AvailableSpace h_space = space_for(inner.height, avail.height, vertical_sum(box_.margin) + inset.height);
    main_space_ = row_ ? w_space : h_space;
    cross_space_ = row_ ? h_space : w_space;
    item_parent_size_ = inner;
    float gap_w = max0(resolve_or_zero(tree_, style_.gap.width, inner.width));
    float gap_h = max0(resolve_or_zero(tree_, style_.gap.height, inner.height));
    main_gap_ = row_ ? gap_w : gap_h;
    cross_gap_ = row_ ? gap_h : gap_w;

    collect_items();
    // An indefinite main size comes from the items: the sum of their hypothetical sizes on one line,
    // the widest of them when every item may take a line of its own.
    if (!inner_main_) {
        float border_main = intrinsic_main_size() + main_of(inset);
        border_main = clamp_size(border_main, main_of(box_.min_size), main_of(box_.max_size));
        border_main = std::max(border_main, main_of(box_.padding_border));
        inner_main_ = max0(border_main - main_of(inset));
        if (row_)
            node_size_.width = border_main;
        else
            node_size_.height = border_main;
        if (request_.run_mode == RunMode::ComputeSize && request_.axis == RequestedAxis::Horizontal && row_) {
            return LayoutResult::from_size({border_main, node_size_.height.value_or(0)});
        }
    }
    // Percentages inside the items resolve against the main size from here on.
    if (row_)
        item_parent_size_.width = inner_main_;
    else
        item_parent_size_.height = inner_main_;
    break_lines();
    for (FlexLine& line : lines_)
        resolve_flexible_lengths(line);
    determine_cross_sizes();
    return finish();
}

void FlexLayout::collect_items() {
    ChildList children = collect_children(tree_, node_, request_.run_mode);
    absolutes_ = std::move(children.absolute);
    items_.reserve(children.in_flow.size());
    for (const ChildList::Child& c : children.in_flow) {
        FlexItem item;
        item.node = c.node;
        item.order = c.order;
        item.style = c.style;
        resolve_item(item);
        items_.push_back(item);
    }
}

std::optional<float> FlexLayout::definite_item_cross(const FlexItem& item) const {
    // A cross size the ratio made from the specified main size follows the flexed main size instead.
    bool cross_from_ratio = row_ ? item.box.height_from_ratio : item.box.width_from_ratio;
    if (auto c = cross_of(item.box.size); c && !cross_from_ratio)
        return c;
    // A stretched item in a single line of definite cross size takes that size.
    if (item.align == AlignItems::Stretch && !cross_auto_margins(item) && inner_cross_ &&
        !is_wrapping(style_)) {
        float c = *inner_cross_ - item.margin_cross_start - item.margin_cross_end;
        return clamp_size(c, cross_of(item.box.min_size), cross_of(item.box.max_size));
    }
    return std::nullopt;
}

float FlexLayout::measure_main(FlexItem& item, AvailableSpace space, SizingMode mode) {
    LayoutRequest r = child_request(request_);
    r.sizing_mode = mode;
    r.run_mode = RunMode::ComputeSize;
    r.axis = row_ ? RequestedAxis::Horizontal : RequestedAxis::Vertical;
    r.parent_size = item_parent_size_;
    r.known_dimensions = from_axes(std::nullopt, definite_item_cross(item));
    AvailableSpace cross = cross_space_.minus(item.margin_cross_start + item.margin_cross_end);
    r.available_space = spaces(space, cross);
    return main_of(tree_.compute_child_layout(item.node, r).size);
}

float FlexLayout::intrinsic_main_size() {
    // The items' content contributions, not their flex bases: the sum on one line, the largest
    // when every item may wrap onto a line of its own.
    const bool min_content = main_space_.is_min_content();
    double total = 0;
    float largest = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        FlexItem& it = items_[i];
        float size;
        if (auto specified = main_of(it.box.size)) {
            size = *specified;
        } else if (!row_) {
            // Column heights come from laying the item out at its cross size.
            size = it.base;
            if (!it.style->flex_basis.is_auto())
                size = measure_main(it, AvailableSpace::max_content());
        } else {
            size =
                measure_main(it, min_content ? AvailableSpace::min_content() : AvailableSpace::max_content());
        }
        // An item that may not grow never asks for more than its flex base size, one that may not
        // shrink never for less.
        if (row_ && it.style->flex_grow <= 0)
            size = std::min(size, it.base);
        if (row_ && it.style->flex_shrink <= 0)
            size = std::max(size, it.base);
        float outer = outer_main(it, clamp_main(it, size));
        total += outer + (i ? main_gap_ : 0);
        largest = std::max(largest, outer);
    }
    // A block size has one intrinsic value, the laid-out one: a column does not wrap for min-content.
    return (is_wrapping(style_) && min_content && row_) ? largest : static_cast<float>(total);
}

float FlexLayout::measure_cross_width(FlexItem& item, AvailableSpace space) {
    LayoutRequest r = child_request(request_);
    r.run_mode = RunMode::ComputeSize;
    r.axis = RequestedAxis::Horizontal;
    r.parent_size = item_parent_size_;
    r.known_dimensions = {std::nullopt, item.target_main};
    r.available_space = {space, AvailableSpace::definite(item.target_main)};
    return tree_.compute_child_layout(item.node, r).size.width;
}

float FlexLayout::content_min_main(FlexItem& item) {
    // The automatic minimum: the smaller of the specified size and the min-content size, for items
    // that do not scroll.
    const LayoutStyle& s = *item.style;
    Overflow main_overflow = row_ ? s.overflow.x : s.overflow.y;
    if (main_overflow != Overflow::Visible && main_overflow != Overflow::Clip)
        return main_of(item.box.padding_border);
    // The content's own size, even when a ratio gives another (measured at the definite cross size,
    // the ratio only sets a floor the content may exceed); with a specified size, as if it were auto.
    bool specified = main_of(item.box.size).has_value();
    float content = measure_main(item, AvailableSpace::min_content(),
                                 specified ? SizingMode::ContentSize : SizingMode::InherentSize);
    if (auto mx = main_of(item.box.max_size))
        content = std::min(content, *mx);
    if (auto specified = main_of(item.box.size))
        content = std::min(content, *specified);
    return content;
}

void FlexLayout::resolve_item(FlexItem& item) {
    const LayoutStyle& s = *item.style;
    item.box = resolve_box(tree_, s, item_parent_size_, SizingMode::InherentSize);
    item.margin = item.box.margin;
    item.margin_auto = auto_margins(s.margin);
    item.margin_main_start = row_ ? item.margin.left : item.margin.top;
    item.margin_main_end = row_ ? item.margin.right : item.margin.bottom;
    item.margin_cross_start = row_ ? item.margin.top : cross_flipped_ ? item.margin.right : item.margin.left;
    item.margin_cross_end = row_ ? item.margin.bottom : cross_flipped_ ? item.margin.left : item.margin.right;
    item.align = s.align_self.value_or(style_.align_items.value_or(AlignItems::Stretch));

    std::optional<float> main_basis = inner_main_;
    std::optional<float> basis = resolve(tree_, s.flex_basis, main_basis);
    if (basis) {
        // flex-basis is measured in the box-sizing box, like width and height.
        if (s.box_sizing == BoxSizing::ContentBox)
            *basis += main_of(item.box.padding_border);
        item.base = std::max(*basis, main_of(item.box.padding_border));
    } else if (auto size = main_of(item.box.size)) {
        item.base = *size;
    } else if (auto cross = definite_item_cross(item); cross && item.box.aspect_ratio) {
        item.base = row_ ? item.box.width_from_height(*cross) : item.box.height_from_width(*cross);
    } else {
        AvailableSpace space =
            main_space_.is_min_content() ? AvailableSpace::min_content() : AvailableSpace::max_content();
        // The base size is the content's, before the item's own min and max main sizes; measuring
        // as content size (which no cache keeps) only when those are set keeps the rest cached.
        const LayoutStyle& st = *item.style;
        bool limited = row_ ? !st.min_size.width.is_auto() || !st.max_size.width.is_auto()
                            : !st.min_size.height.is_auto() || !st.max_size.height.is_auto();
        item.base = measure_main(item, space, limited ? SizingMode::ContentSize : SizingMode::InherentSize);
    }
    float pb = main_of(item.box.padding_border);
    item.max_main = main_of(item.box.max_size);
    std::optional<float> min_main = main_of(item.box.min_size);
    bool min_is_auto = (row_ ? s.min_size.width : s.min_size.height).is_auto();
    if (min_main || !min_is_auto) {
        item.min_main = std::max(min_main.value_or(0), pb);
    } else {
        // The automatic minimum never exceeds the specified size or the maximum.
        std::optional<float> bound = main_of(item.box.size);
        if (item.max_main)
            bound = std::min(bound.value_or(*item.max_main), *item.max_main);
        item.min_main_bound = std::max(bound.value_or(std::numeric_limits<float>::infinity()), pb);
    }
    item.hypothetical_main = clamp_main(item, item.base);
}

float FlexLayout::min_main(FlexItem& item) {
    if (!item.min_main)
        item.min_main = std::max(content_min_main(item), main_of(item.box.padding_border));
    return *item.min_main;
}

void FlexLayout::break_lines() {
    bool single = !is_wrapping(style_);
    float limit = *inner_main_;
    FlexLine line;
    float used = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        float outer = outer_main(items_[i], items_[i].hypothetical_main);
        if (!single && i > line.begin && used + main_gap_ + outer > limit) {
            line.end = i;
            lines_.push_back(line);
            line = FlexLine{};
            line.begin = i;
            used = 0;
        }
        used += (i > line.begin ? main_gap_ : 0) + outer;
    }
    line.end = items_.size();
    lines_.push_back(line);
}

float FlexLayout::line_main_used(const FlexLine& line, bool hypothetical) const {
    // Sums of thousands of items need more than float precision.
    double sum = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        sum += outer_main(items_[i], hypothetical ? items_[i].hypothetical_main : items_[i].target_main);
    }
    if (line.end > line.begin)
        sum += main_gap_ * static_cast<double>(line.end - line.begin - 1);
    return static_cast<float>(sum);
}

void FlexLayout::resolve_flexible_lengths(FlexLine& line) {
    const float inner = *inner_main_;
    const bool grow = line_main_used(line, true) < inner;
    std::size_t unfrozen = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        FlexItem& it = items_[i];
        float factor = grow ? it.style->flex_grow : it.style->flex_shrink;
        it.target_main = it.hypothetical_main;
        it.frozen = factor <= 0 || (grow && it.base > it.hypothetical_main) ||
                    (!grow && it.base < it.hypothetical_main);
        if (!it.frozen)
            ++unfrozen;
    }
    auto free_space = [&] {
        double used = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const FlexItem& it = items_[i];
            used += outer_main(it, it.frozen ? it.target_main : it.base);
        }
        if (line.end > line.begin)
            used += main_gap_ * static_cast<double>(line.end - line.begin - 1);
        return static_cast<float>(inner - used);
    };
    const float initial_free = free_space();
    // Each round freezes at least one item, so the loop ends; the usual case is one or two rounds.
    while (unfrozen > 0) {
        float remaining = free_space();
        double factor_sum = 0;
        double scaled_sum = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const FlexItem& it = items_[i];
            if (it.frozen)
                continue;
            factor_sum += grow ? it.style->flex_grow : it.style->flex_shrink;
            scaled_sum += it.style->flex_shrink * (it.base - main_of(it.box.padding_border));
        }
        if (factor_sum < 1) {
            auto scaled = static_cast<float>(initial_free * factor_sum);
            if (std::fabs(scaled) < std::fabs(remaining))
                remaining = scaled;
        }
        float total_violation = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            if (it.frozen)
                continue;
            float target = it.base;
            if (remaining != 0 && std::isfinite(remaining)) {
                if (grow) {
                    if (factor_sum > 0)
                        target += static_cast<float>(remaining * (it.style->flex_grow / factor_sum));
                } else if (scaled_sum > 0) {
                    float scaled = it.style->flex_shrink * (it.base - main_of(it.box.padding_border));
                    target -= static_cast<float>(std::fabs(remaining) * (scaled / scaled_sum));
                }
            }
            float clamped = clamp_main(it, target);
            total_violation += clamped - target;
            it.target_main = clamped;
        }
        std::size_t frozen_now = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            if (it.frozen)
                continue;
            float unclamped_delta = it.target_main;  // already clamped; compare with the bounds
            bool at_min = total_violation > 0 && it.min_main && unclamped_delta <= *it.min_main;
            bool at_max = it.max_main && unclamped_delta >= *it.max_main && total_violation < 0;
            if (total_violation == 0 || at_min || at_max) {
                it.frozen = true;
                ++frozen_now;
            }
        }
        if (frozen_now == 0) {
            for (std::size_t i = line.begin; i < line.end; ++i)
                items_[i].frozen = true;
            break;
        }
        unfrozen -= frozen_now;
    }
}

void FlexLayout::determine_cross_sizes() {
    for (FlexLine& line : lines_) {
        float max_outer = 0;
        float max_ascent = 0;
        float max_descent = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            std::optional<float> cross = definite_item_cross(it);
            AvailableSpace cross_space = cross_space_.minus(it.margin_cross_start + it.margin_cross_end);
            if (!cross && !row_) {
                // An auto width in a column shrinks to fit its content within the line.
                float max_c = measure_cross_width(it, AvailableSpace::max_content());
                float fit = max_c;
                if (cross_space.is_definite()) {
                    float min_c = measure_cross_width(it, AvailableSpace::min_content());
                    fit = std::min(max_c, std::max(min_c, *cross_space.value()));
                }
                cross = clamp_size(fit, cross_of(it.box.min_size), cross_of(it.box.max_size));
            }
            LayoutRequest r = child_request(request_);
            r.parent_size = item_parent_size_;
            r.known_dimensions = from_axes(it.target_main, cross);
            r.available_space = spaces(AvailableSpace::definite(it.target_main), cross_space);
            it.baseline_aligned = it.align == AlignItems::Baseline && !cross_auto_margins(it);
            // Only a full layout reports baselines; a column's items have none across it and get
            // one made from their border boxes. While the container is only measured, that layout
            // is not the one its final layout gives the item.
            const bool for_baseline = it.baseline_aligned && row_;
            r.run_mode = for_baseline ? RunMode::PerformLayout : RunMode::ComputeSize;
            LayoutResult res = for_baseline && request_.run_mode != RunMode::PerformLayout
                                   ? tree_.lay_out_while_measuring(it.node, r)
                                   : tree_.compute_child_layout(it.node, r);
            it.hypothetical_cross =
                std::max(clamp_size(cross_of(res.size), cross_of(it.box.min_size), cross_of(it.box.max_size)),
                         cross_of(it.box.padding_border));
            max_outer = std::max(max_outer, outer_hypothetical_cross(it));
            if (it.baseline_aligned) {
                it.baseline = baseline_from_cross_start(it, res);
                max_ascent = std::max(max_ascent, it.baseline);
                max_descent = std::max(max_descent, outer_hypothetical_cross(it) - it.baseline);
            }
        }
        line.cross = std::max(max_outer, max_ascent + max_descent);
        line.max_baseline = max_ascent;
    }
    const bool single_line = !is_wrapping(style_);
    if (single_line && inner_cross_)
        lines_[0].cross = *inner_cross_;
    // A single line in a container of indefinite cross size still honours the container's min and max.
    if (single_line && !inner_cross_) {
        Size<float> inset = box_.content_box_inset();
        float border_cross =
            clamp_size(lines_[0].cross + cross_of(inset), cross_of(box_.min_size), cross_of(box_.max_size));
        lines_[0].cross = max0(border_cross - cross_of(inset));
    }
    // The container's cross size: definite, or the lines' clamped by its min and max.
    float lines_cross = lines_total_cross();
    if (inner_cross_) {
        used_inner_cross_ = *inner_cross_;
    } else {
        Size<float> inset = box_.content_box_inset();
        float border_cross =
            clamp_size(lines_cross + cross_of(inset), cross_of(box_.min_size), cross_of(box_.max_size));
        border_cross = std::max(border_cross, cross_of(box_.padding_border));
        used_inner_cross_ = max0(border_cross - cross_of(inset));
    }
    // align-content: stretch (and normal) shares the spare cross space among the lines.
    AlignContent ac = style_.align_content.value_or(AlignContent::Stretch);
    if (ac == AlignContent::Stretch && is_wrapping(style_)) {
        float extra = used_inner_cross_ - lines_cross;
        if (extra > 0) {
            for (FlexLine& l : lines_)
                l.cross += extra / static_cast<float>(lines_.size());
        }
    }
    for (FlexLine& line : lines_) {
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            Dimension cross_style = row_ ? it.style->size.height : it.style->size.width;
            if (it.align == AlignItems::Stretch && cross_style.is_auto() && !cross_auto_margins(it)) {
                float c = line.cross - it.margin_cross_start - it.margin_cross_end;
                it.cross = std::max(clamp_size(c, cross_of(it.box.min_size), cross_of(it.box.max_size)),
                                    cross_of(it.box.padding_border));
            } else {
                it.cross = it.hypothetical_cross;
            }
        }
    }
}

float FlexLayout::baseline_from_cross_start(const FlexItem& item, const LayoutResult& result) const {
    float size = item.hypothetical_cross;
    // From the border box's edge at the start of the cross positions. A box's own baseline runs
    // across a row; across a column it is made from the left border edge.
    float b = row_ ? result.first_baselines.y.value_or(size) : result.first_baselines.x.value_or(0.0f);
    if (cross_flipped_)
        b = size - b;
    // Wrapping in reverse puts the line's cross-start at the far side.
    return wrap_reverse_ ? item.margin_cross_end + (size - b) : item.margin_cross_start + b;
}

float FlexLayout::container_baseline() const {
    // The line and the item nearest the writing mode's start edges; in a row, the shared baseline of
    // that line's baseline-aligned items comes first.
    const FlexLine& line = wrap_reverse_ ? lines_.back() : lines_.front();
    const FlexItem* pick = nullptr;
    for (std::size_t i = line.begin; row_ && i < line.end && !pick; ++i) {
        if (items_[i].baseline_aligned)
            pick = &items_[i];
    }
    if (!pick)
        pick = &items_[direction_reverse_ ? line.end - 1 : line.begin];
    return pick->location.y + pick->result.first_baselines.y.value_or(pick->result.size.height);
}

void FlexLayout::align_main(FlexLine& line) {
    std::size_t count = line.end - line.begin;
    float free = *inner_main_ - line_main_used(line, false);
    std::size_t auto_count = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        const FlexItem& it = items_[i];
        auto_count += (row_ ? it.margin_auto.left : it.margin_auto.top) ? 1 : 0;
        auto_count += (row_ ? it.margin_auto.right : it.margin_auto.bottom) ? 1 : 0;
    }
    float leading = 0;
    float between = 0;
    if (auto_count > 0) {
        // Auto margins take all the positive free space before justify-content sees any.
        float share = max0(free) / static_cast<float>(auto_count);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            if (row_ ? it.margin_auto.left : it.margin_auto.top)
                it.margin_main_start = share;
            if (row_ ? it.margin_auto.right : it.margin_auto.bottom)
                it.margin_main_end = share;
        }
    } else {
        AlignContent jc = style_.justify_content.value_or(AlignContent::FlexStart);
        ContentDistribution d = distribute_content(jc, free, count, main_reverse_, start_at_end());
        leading = d.leading;
        between = d.between;
    }
    double pos = leading;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t i = main_reverse_ ? line.end - 1 - k : line.begin + k;
        FlexItem& it = items_[i];
        // Margins are physical: the start margin is always on the left (or top).
        pos += it.margin_main_start;
        it.position.x = static_cast<float>(pos);
        pos += it.target_main + it.margin_main_end + main_gap_ + between;
    }
}

void FlexLayout::align_cross(FlexLine& line) {
    const bool wrap_reverse = wrap_reverse_;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        FlexItem& it = items_[i];
        float outer = it.cross + it.margin_cross_start + it.margin_cross_end;
        float free = line.cross - outer;
        bool auto_start = row_             ? it.margin_auto.top
                          : cross_flipped_ ? it.margin_auto.right
                                           : it.margin_auto.left;
        bool auto_end = row_             ? it.margin_auto.bottom
                        : cross_flipped_ ? it.margin_auto.left
                                         : it.margin_auto.right;
        float offset = 0;
        if (auto_start || auto_end) {
            float f = max0(free);
            if (auto_start && auto_end) {
                it.margin_cross_start = f / 2;
                it.margin_cross_end = f / 2;
            } else if (auto_start) {
                it.margin_cross_start = f;
            } else {
                it.margin_cross_end = f;
            }
            offset = it.margin_cross_start;
        } else {
            float start = it.margin_cross_start;
            switch (it.align) {
                case AlignItems::Start:
                    offset = start;
                    break;
                case AlignItems::End:
                    offset = start + free;
                    break;
                case AlignItems::FlexStart:
                case AlignItems::Stretch:
                    offset = wrap_reverse ? start + free : start;
                    break;
                case AlignItems::FlexEnd:
                    offset = wrap_reverse ? start : start + free;
                    break;
                case AlignItems::Center:
                    offset = start + free / 2;
                    break;
                case AlignItems::Baseline:
                    // The group sits against the line's cross-start, baselines in one line.
                    offset = wrap_reverse ? start + free - (line.max_baseline - it.baseline)
                                          : start + (line.max_baseline - it.baseline);
                    break;
            }
        }
        it.position.y = line.offset + offset;
    }
}

LayoutResult FlexLayout::finish() {
    const bool perform = request_.run_mode == RunMode::PerformLayout;
    Size<float> inset = box_.content_box_inset();
    float lines_cross = lines_total_cross();
    float inner_cross = used_inner_cross_;
    Size<float> border_size = from_axes(*inner_main_ + main_of(inset), inner_cross + cross_of(inset));
    if (request_.known_dimensions.width)
        border_size.width = *request_.known_dimensions.width;
    if (request_.known_dimensions.height)
        border_size.height = *request_.known_dimensions.height;

    // Lines across the container.
    AlignContent ac = style_.align_content.value_or(AlignContent::Stretch);
    const bool wrap_reverse = wrap_reverse_;
    float cross_free = inner_cross - lines_cross;
    ContentDistribution d = is_wrapping(style_)
                                ? distribute_content(ac, cross_free, lines_.size(), wrap_reverse, false)
                                : ContentDistribution{};
    float pos = d.leading;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        FlexLine& line = wrap_reverse ? lines_[lines_.size() - 1 - k] : lines_[k];
        line.offset = pos;
        pos += line.cross + cross_gap_ + d.between;
    }
    if (!perform && request_.run_mode == RunMode::ComputeSize) {
        LayoutResult r = LayoutResult::from_size(border_size);
        return r;
    }

    LayoutResult result;
    result.size = border_size;
    const float content_main_start =
        row_ ? box_.border.left + box_.padding.left : box_.border.top + box_.padding.top;
    const float content_cross_start =
        row_ ? box_.border.top + box_.padding.top : box_.border.left + box_.padding.left;
    const float cross_extent = max0(cross_of(border_size) - cross_of(inset));
    ContentExtent extent;
    bool descendants_pending = false;
    for (FlexLine& line : lines_) {
        align_main(line);
        align_cross(line);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            LayoutRequest r = child_request(request_);
            r.known_dimensions =
                from_axes(std::optional<float>(it.target_main), std::optional<float>(it.cross));
            r.parent_size = item_parent_size_;
            r.available_space =
                spaces(AvailableSpace::definite(it.target_main), AvailableSpace::definite(it.cross));
            r.run_mode = RunMode::PerformLayout;
            it.result = tree_.compute_child_layout(it.node, r);
            descendants_pending = descendants_pending || it.result.absolutes_pending;
            float main_pos = content_main_start + it.position.x;
            float cross_offset = cross_flipped_ ? cross_extent - it.position.y - it.cross : it.position.y;
            float cross_pos = content_cross_start + cross_offset;
            Point<float> loc = row_ ? Point<float>{main_pos, cross_pos} : Point<float>{cross_pos, main_pos};
            float margin_left = cross_flipped_ ? it.margin_cross_end : it.margin_cross_start;
            float margin_right = cross_flipped_ ? it.margin_cross_start : it.margin_cross_end;
            Edges<float> margin =
                row_ ? Edges<float>{it.margin_main_start, it.margin_main_end, it.margin_cross_start,
                                    it.margin_cross_end}
                     : Edges<float>{margin_left, margin_right, it.margin_main_start, it.margin_main_end};
            extent.add_flow(loc, it.result.size, margin);
            Point<float> off = relative_offset(tree_, *it.style, item_parent_size_);
            loc.x += off.x;
            loc.y += off.y;
            it.location = loc;
            extent.add_box(*it.style, loc, it.result);
            tree_.store_unrounded_layout(it.node, make_node_layout(tree_, *it.style, it.result, loc, margin,
                                                                   it.order, item_parent_size_.width));
        }
    }
    // The last baseline stays the first: which line and item give a container's last baseline is
    // not tracked.
    if (!items_.empty())
        result.first_baselines.y = result.last_baselines.y = container_baseline();
    // Absolutely positioned children sit where a lone item would: aligned within the content box.
    float inner_w = max0(border_size.width - inset.width);
    float inner_h = max0(border_size.height - inset.height);
    for (const ChildList::Child& a : absolutes_) {
        const LayoutStyle& cs = *a.style;
        AlignItems self = cs.align_self.value_or(style_.align_items.value_or(AlignItems::Stretch));
        AlignContent jc = style_.justify_content.value_or(AlignContent::FlexStart);
        float main_align = content_fraction(jc, main_reverse_, start_at_end());
        float cross_align = self_fraction(self, wrap_reverse, false);
        if (cross_flipped_)
            cross_align = 1 - cross_align;
        StaticPosition sp;
        sp.origin = {box_.border.left + box_.padding.left, box_.border.top + box_.padding.top};
        sp.area = {inner_w, inner_h};
        sp.align = row_ ? Point<float>{main_align, cross_align} : Point<float>{cross_align, main_align};
        place_absolute_child(tree_, node_, a.node, a.order, request_, padding_box(border_size, box_.border),
                             sp, &extent, result);
    }
    finish_absolutes(tree_, node_, request_, padding_box(border_size, box_.border), descendants_pending,
                     &extent, result);
    result.content_size = extent.content_size(box_.padding);
    return result;
}

}  // namespace

LayoutResult layout_flexbox(LayoutTree& tree, NodeId node, const LayoutRequest& request) {
    if (too_deep(tree, node, request))
        return {};
    if (request.run_mode == RunMode::PerformHiddenLayout) {
        layout_hidden(tree, node);
        return {};
    }
    return FlexLayout(tree, node, request).run();
}

}  // namespace box_layout

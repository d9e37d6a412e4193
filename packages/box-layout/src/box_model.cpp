/*
 * Turns a style's lengths into border-box numbers and uses them to size boxes, sort children and
 * place absolutely positioned ones. A container resolves its own box first, takes a starting size
 * from it and may widen that to the available space; its algorithm then lays out the in-flow
 * children. Absolutely positioned children come after that: they are either placed at once or
 * recorded with a static position and reported as pending. A container that does not defer them
 * later walks down to the recorded ones, which relies on the locations already stored for the
 * static boxes in between. Coordinates run from a container's border-box corner, and results are
 * stored only in a final layout.
 */
#include "box_model.hpp"

#include <limits>

namespace box_layout::detail {

// The shared exit for calc values: a result that is infinite or not a number becomes 0 here, so it
// cannot spread through the sums and clamps that follow.
float resolve_calc(LayoutTree& tree, CalcRef calc, float basis) {
    return finite_or_zero(tree.resolve_calc_value(calc, basis));
}

// One basis serves all four edges. Callers here pass a width, so a 0.1 fraction of a 200 wide
// parent gives 20 at the top as well as at the left.
Edges<float> resolve_edges(LayoutTree& tree, const Edges<LengthPercentage>& e, std::optional<float> basis) {
    return {resolve_or_zero(tree, e.left, basis), resolve_or_zero(tree, e.right, basis),
            resolve_or_zero(tree, e.top, basis), resolve_or_zero(tree, e.bottom, basis)};
}

// Passing 0 for an unknown basis, not an empty one, matters for calc: `resolve` would return
// nothing without a basis, while a basis of 0 still lets the calc be evaluated. Auto comes back
// empty and turns into 0.
Edges<float> resolve_margins(LayoutTree& tree, const Edges<Dimension>& e, std::optional<float> basis) {
    // Margin percentages refer to the containing block's width on both axes; an unknown width gives 0.
    auto one = [&](const Dimension& d) { return resolve(tree, d, basis.value_or(0)).value_or(0); };
    return {one(e.left), one(e.right), one(e.top), one(e.bottom)};
}

// `resolve_margins` flattens auto to 0, so these flags are what still tells an auto margin from a
// real zero when free space is shared out.
Edges<bool> auto_margins(const Edges<Dimension>& e) {
    return {e.left.is_auto(), e.right.is_auto(), e.top.is_auto(), e.bottom.is_auto()};
}

// Needs `aspect_ratio` to be set. The ratio applies to the box that box-sizing names: with width
// 120, ratio 2 and padding plus border of 20 on each axis, a content box gives (120 - 20) / 2 + 20
// = 70, a border box 120 / 2 = 60.
float BoxMetrics::height_from_width(float width) const {
    float r = *aspect_ratio;
    if (box_sizing == BoxSizing::ContentBox) {
        // A width smaller than its own padding and border counts as an empty content box, which
        // leaves just the vertical padding and border.
        return max0(width - padding_border.width) / r + padding_border.height;
    }
    return std::max(width / r, padding_border.height);
}

// The same conversion the other way, with the same precondition: the content box of height 70
// above gives (70 - 20) * 2 + 20 = 120. The two are not exact inverses once a floor has applied.
float BoxMetrics::width_from_height(float height) const {
    float r = *aspect_ratio;
    if (box_sizing == BoxSizing::ContentBox) {
        return max0(height - padding_border.height) * r + padding_border.width;
    }
    return std::max(height * r, padding_border.width);
}

// The order of steps matters: padding and border come first because the sizes are converted with
// them, then the ratio works on the style's own numbers, then box-sizing is added, and the limits
// apply last, when everything is a border-box size.
BoxMetrics resolve_box(LayoutTree& tree, const LayoutStyle& style, const OptionalSize& parent_size,
                       SizingMode mode) {
    BoxMetrics b;
    b.padding = resolve_edges(tree, style.padding, parent_size.width);
    b.border = resolve_edges(tree, style.border, parent_size.width);
    // Negative padding and border are not boxes anyone can draw.
    for (float* v : {&b.padding.left, &b.padding.right, &b.padding.top, &b.padding.bottom, &b.border.left,
                     &b.border.right, &b.border.top, &b.border.bottom}) {
        *v = max0(*v);
    }
    b.margin = resolve_margins(tree, style.margin, parent_size.width);
    // Summed after the negative values were cut to 0, so it can serve as a lower bound for sizes.
    // The scrollbar gutter is kept apart from it.
    b.padding_border = {horizontal_sum(b.padding) + horizontal_sum(b.border),
                        vertical_sum(b.padding) + vertical_sum(b.border)};
    // The axes cross over: a box scrolling vertically loses width to its bar. Only `Scroll`
    // reserves a gutter; `Hidden` does not.
    b.scrollbar = {style.overflow.y == Overflow::Scroll ? style.scrollbar_width : 0.0f,
                   style.overflow.x == Overflow::Scroll ? style.scrollbar_width : 0.0f};
    b.box_sizing = style.box_sizing;
    // A zero, negative or non-finite ratio is treated as absent, since later code divides by it
    // without checking.
    if (style.aspect_ratio && std::isfinite(*style.aspect_ratio) && *style.aspect_ratio > 0) {
        b.aspect_ratio = style.aspect_ratio;
    }
    // In this mode the box is measured as if its style had no size, minimum or maximum: all three
    // stay empty, and both ratio flags stay false.
    if (mode == SizingMode::ContentSize)
        return b;

    OptionalSize size{resolve(tree, style.size.width, parent_size.width),
                      resolve(tree, style.size.height, parent_size.height)};
    OptionalSize min{resolve(tree, style.min_size.width, parent_size.width),
                     resolve(tree, style.min_size.height, parent_size.height)};
    OptionalSize max{resolve(tree, style.max_size.width, parent_size.width),
                     resolve(tree, style.max_size.height, parent_size.height)};
    // Runs before box-sizing is added, so for a content box the ratio relates content sizes. With
    // width 100, ratio 2 and 10 of padding on each side, the height is 50 and the border box
    // becomes 120 by 70.
    if (b.aspect_ratio) {
        float r = *b.aspect_ratio;
        // At most one flag is set, and only when the style gives exactly one of the two sizes.
        // They let later code discard the derived size when the other axis ends up different.
        b.height_from_ratio = size.width && !size.height;
        b.width_from_ratio = size.height && !size.width;
        if (b.height_from_ratio)
            size.height = *size.width / r;
        if (b.width_from_ratio)
            size.width = *size.height * r;
    }
    // Minimum and maximum are converted along with the size, so all three can be compared. A
    // border box needs no change, and unset values stay unset.
    Size<float> adjust = style.box_sizing == BoxSizing::ContentBox ? b.padding_border : Size<float>{0, 0};
    auto add = [](std::optional<float>& v, float a) {
        if (v)
            v = *v + a;
    };
    for (OptionalSize* s : {&size, &min, &max}) {
        add(s->width, adjust.width);
        add(s->height, adjust.height);
    }
    // A border-box size never goes below padding plus border.
    auto floor_pb = [](std::optional<float>& v, float pb) {
        if (v && *v < pb)
            v = pb;
    };
    floor_pb(size.width, b.padding_border.width);
    floor_pb(size.height, b.padding_border.height);
    b.min_size = min;
    b.max_size = max;
    // `clamp_size` lets the minimum win over the maximum, and an unset size stays unset whatever
    // the limits are.
    b.size = {clamp_size(size.width, min.width, max.width), clamp_size(size.height, min.height, max.height)};
    return b;
}

OptionalSize initial_size(const BoxMetrics& box, const LayoutRequest& request) {
    OptionalSize s = request.known_dimensions;
    const OptionalSize& known = request.known_dimensions;
    // A style width that only came from the ratio is dropped when the request fixes the height.
    // Style height 100 and ratio 2 give width 200, but a known height of 50 must lead to 100
    // (without padding), which the ratio step below works out.
    if (!s.width && !(known.height && box.width_from_ratio))
        s.width = box.size.width;
    if (!s.height && !(known.width && box.height_from_ratio))
        s.height = box.size.height;
    // Fills one axis from the other only when exactly one is known; with neither known, both stay
    // empty for the caller to settle from content.
    if (box.aspect_ratio) {
        if (s.width && !s.height) {
            s.height = clamp_size(box.height_from_width(*s.width), box.min_size.height, box.max_size.height);
        } else if (s.height && !s.width) {
            s.width = clamp_size(box.width_from_height(*s.height), box.min_size.width, box.max_size.width);
        }
    }
    // The floor is applied again because known sizes come straight from the request, and a
    // border-box maximum can pull a style size under it: padding plus border of 30 with a maximum
    // of 10 ends at 30.
    if (s.width)
        s.width = std::max(*s.width, box.padding_border.width);
    if (s.height)
        s.height = std::max(*s.height, box.padding_border.height);
    return s;
}

// Meant to run after `initial_size`: it changes `size` in place, but never replaces a width that
// is already there. Under a min- or max-content request it does nothing, so the width still has to
// come from the content.
void fill_available_width(const BoxMetrics& box, const LayoutRequest& request, OptionalSize& size) {
    const AvailableSpace& avail = request.available_space.width;
    if (size.width || !avail.is_definite())
        return;
    // Auto margins count as 0 here. 300 available with margins of 20 on each side gives 260;
    // margins wider than the space make this negative, which the floor on the next line catches.
    float w = *avail.value() - horizontal_sum(box.margin);
    size.width = std::max(clamp_size(w, box.min_size.width, box.max_size.width), box.padding_border.width);
    if (box.aspect_ratio && !size.height) {
        size.height =
            clamp_size(box.height_from_width(*size.width), box.min_size.height, box.max_size.height);
    }
}

// Each entry points at the style the tree returned, so those references must stay valid for as
// long as the list is used. Relative boxes go with the in-flow ones, as their offset is added only
// after placement.
ChildList collect_children(LayoutTree& tree, NodeId node, RunMode mode) {
    ChildList out;
    std::size_t n = tree.child_count(node);
    out.in_flow.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        NodeId child = tree.child_id(node, i);
        const LayoutStyle& cs = tree.style(child);
        // The index counts hidden and absolute children too, so `order` keeps the position in the
        // tree after the split into two lists.
        ChildList::Child c{child, static_cast<std::uint32_t>(i), &cs};
        // A measuring run just skips hidden children, since it must not write layouts.
        if (cs.display == Display::None) {
            if (mode == RunMode::PerformLayout)
                layout_hidden(tree, child);
        } else if (cs.position == Position::Absolute) {
            out.absolute.push_back(c);
        } else {
            out.in_flow.push_back(c);
        }
    }
    return out;
}

NodeLayout make_node_layout(LayoutTree& tree, const LayoutStyle& s, const LayoutResult& result,
                            Point<float> location, Edges<float> margin, std::uint32_t order,
                            std::optional<float> containing_width) {
    NodeLayout l;
    l.border = resolve_edges(tree, s.border, containing_width);
    l.padding = resolve_edges(tree, s.padding, containing_width);
    // Taken from the caller, not resolved from the style again, because auto margins have their
    // real values by now and resolving would turn them back into 0.
    l.margin = margin;
    l.location = location;
    l.size = result.size;
    l.content_size = result.content_size;
    l.scrollbar_size = {s.overflow.y == Overflow::Scroll ? s.scrollbar_width : 0.0f,
                        s.overflow.x == Overflow::Scroll ? s.scrollbar_width : 0.0f};
    l.order = order;
    return l;
}

// Left wins over right and top over bottom. With only right set to 5 the box moves by -5. A
// percentage of an unknown height resolves to nothing, so it falls through to bottom, then to 0.
Point<float> relative_offset(LayoutTree& tree, const LayoutStyle& s, const OptionalSize& containing) {
    if (s.position != Position::Relative)
        return {0, 0};
    Point<float> off{0, 0};
    if (auto left = resolve(tree, s.inset.left, containing.width)) {
        off.x = *left;
    } else if (auto right = resolve(tree, s.inset.right, containing.width)) {
        off.x = -*right;
    }
    if (auto top = resolve(tree, s.inset.top, containing.height)) {
        off.y = *top;
    } else if (auto bottom = resolve(tree, s.inset.bottom, containing.height)) {
        off.y = -*bottom;
    }
    return off;
}

// Overflowing content counts only on an axis where it is visible. A child at x 10 that is 100 wide
// with content 150 wide reaches 160 when visible, 110 otherwise.
void ContentExtent::add_box(const LayoutStyle& s, Point<float> location, const LayoutResult& result) {
    float w = result.size.width;
    float h = result.size.height;
    if (s.overflow.x == Overflow::Visible)
        w = std::max(w, result.content_size.width);
    if (s.overflow.y == Overflow::Visible)
        h = std::max(h, result.content_size.height);
    boxes.x = std::max(boxes.x, location.x + w);
    boxes.y = std::max(boxes.y, location.y + h);
}

// Asks for a size only, with unlimited height, so the answer depends on `space` alone for its
// width constraint.
float measure_child_width(LayoutTree& tree, NodeId child, const LayoutRequest& parent, AvailableSpace space,
                          const OptionalSize& parent_size) {
    LayoutRequest r = child_request(parent);
    r.run_mode = RunMode::ComputeSize;
    r.axis = RequestedAxis::Horizontal;
    r.parent_size = parent_size;
    r.available_space = {space, AvailableSpace::max_content()};
    return tree.compute_child_layout(child, r).size.width;
}

// Works on one child in four steps: fix what the style and insets determine, shrink an
// undetermined width to its content, lay the child out, then position it by the size that came
// back. `extent` may be null.
void layout_absolute_child(LayoutTree& tree, NodeId child, std::uint32_t order, const LayoutRequest& parent,
                           const ContainingBlock& containing, const StaticPosition& static_position,
                           ContentExtent* extent) {
    const LayoutStyle& s = tree.style(child);
    Size<float> cb = containing.size;
    OptionalSize cb_opt{cb.width, cb.height};
    BoxMetrics box = resolve_box(tree, s, cb_opt, SizingMode::InherentSize);
    Edges<bool> margin_auto = auto_margins(s.margin);
    // A copy, because `place` writes the used values of auto margins into it and these are what
    // gets stored.
    Edges<float> margin = box.margin;
    std::optional<float> left = resolve(tree, s.inset.left, cb.width);
    std::optional<float> right = resolve(tree, s.inset.right, cb.width);
    std::optional<float> top = resolve(tree, s.inset.top, cb.height);
    std::optional<float> bottom = resolve(tree, s.inset.bottom, cb.height);

    OptionalSize known = box.size;
    // Two opposite insets stretch an auto width. In a block 400 wide, insets of 20 and 30 and
    // margins of 10 each leave 330; insets that overlap give 0 before the limits apply.
    if (!known.width && left && right) {
        known.width = clamp_size(max0(cb.width - *left - *right - horizontal_sum(margin)), box.min_size.width,
                                 box.max_size.width);
    }
    // Unlike the width, a height still unknown after this is left to the child's own layout.
    if (!known.height && top && bottom) {
        known.height = clamp_size(max0(cb.height - *top - *bottom - vertical_sum(margin)),
                                  box.min_size.height, box.max_size.height);
    }
    LayoutRequest r = child_request(parent);
    r.known_dimensions = known;
    r.parent_size = cb_opt;
    if (!known.width) {
        // Shrink to fit the space between the insets that are set and the containing block's edges.
        float space = cb.width - left.value_or(0) - right.value_or(0) - horizontal_sum(margin);
        // With neither inset set, the box starts at its static position. Subtracting the
        // containing block's origin turns that position into a distance from the block's left
        // edge.
        if (!left && !right)
            space = cb.width - (static_position.origin.x - containing.origin.x) - horizontal_sum(margin);
        float min_c = measure_child_width(tree, child, parent, AvailableSpace::min_content(), cb_opt);
        float max_c = measure_child_width(tree, child, parent, AvailableSpace::max_content(), cb_opt);
        // With a min-content width of 50 and a max-content width of 200, a space of 120 gives 120,
        // a space of 30 gives 50 and a space of 500 gives 200.
        float w = std::min(max_c, std::max(min_c, space));
        r.known_dimensions.width = clamp_size(w, box.min_size.width, box.max_size.width);
    }
    r.available_space = {AvailableSpace::definite(cb.width), AvailableSpace::definite(cb.height)};
    r.sizing_mode = SizingMode::InherentSize;
    LayoutResult res = tree.compute_child_layout(child, r);
    Size<float> size = res.size;

    // Positions one axis. With both insets set and no auto margin, the start inset decides and the
    // end one has no effect; with fewer than two insets, auto margins stay 0.
    auto place = [](std::optional<float> start, std::optional<float> end, bool auto_start, bool auto_end,
                    float& m_start, float& m_end, float cb_size, float size, float static_pos,
                    float border_start) {
        if (start && end) {
            // Auto margins are still 0 at this point, so only fixed ones reduce the free space.
            float free = cb_size - *start - *end - size - m_start - m_end;
            if (auto_start && auto_end) {
                float half = free / 2;
                // A box too large for its space is not centred: 500 in a block of 400 gives -100,
                // all of it on the end margin, so the start edge stays in view.
                if (half < 0) {
                    m_start = 0;
                    m_end = free;
                } else {
                    m_start = half;
                    m_end = half;
                }
            } else if (auto_start) {
                m_start = free;
            } else if (auto_end) {
                m_end = free;
            }
            return border_start + *start + m_start;
        }
        if (start)
            return border_start + *start + m_start;
        if (end)
            return border_start + cb_size - *end - m_end - size;
        // The static position is already measured from the container's corner, so the containing
        // block's origin is not added.
        return static_pos + m_start;
    };
    Point<float> loc;
    const StaticPosition& sp = static_position;
    // `align` is a fraction of the spare space: an area of 300 with a box of 100 and a fraction of
    // 0.5 shifts the box by 100.
    float static_x = sp.origin.x + sp.align.x * (sp.area.width - size.width - horizontal_sum(margin));
    float static_y = sp.origin.y + sp.align.y * (sp.area.height - size.height - vertical_sum(margin));
    loc.x = place(left, right, margin_auto.left, margin_auto.right, margin.left, margin.right, cb.width,
                  size.width, static_x, containing.origin.x);
    loc.y = place(top, bottom, margin_auto.top, margin_auto.bottom, margin.top, margin.bottom, cb.height,
                  size.height, static_y, containing.origin.y);
    if (extent)
        extent->add_box(s, loc, res);
    if (parent.run_mode == RunMode::PerformLayout) {
        tree.store_unrounded_layout(child, make_node_layout(tree, s, res, loc, margin, order, cb.width));
    }
}

// The pending flag is raised in measuring runs too, but the static position is written only in a
// final layout.
void place_absolute_child(LayoutTree& tree, NodeId container, NodeId child, std::uint32_t order,
                          const LayoutRequest& parent, const ContainingBlock& cb,
                          const StaticPosition& static_position, ContentExtent* extent,
                          LayoutResult& result) {
    const bool perform = parent.run_mode == RunMode::PerformLayout;
    if (defers_absolutes(tree, tree.style(container))) {
        if (perform)
            tree.store_static_position(child, static_position);
        result.absolutes_pending = true;
        return;
    }
    // Clears a position left by an earlier layout. `layout_pending_absolutes` takes a recorded
    // position as a sign that the box is still waiting, and would lay this one out a second time.
    if (perform && tree.keeps_static_positions())
        tree.store_static_position(child, std::nullopt);
    layout_absolute_child(tree, child, order, parent, cb, static_position, extent);
}

// Call it once the in-flow children's layouts are stored, because the walk below reads their
// locations. In a measuring run pending boxes are not laid out and so do not widen `extent`.
void finish_absolutes(LayoutTree& tree, NodeId container, const LayoutRequest& request,
                      const ContainingBlock& padding_box, bool descendants_pending, ContentExtent* extent,
                      LayoutResult& result) {
    if (!descendants_pending)
        return;
    if (defers_absolutes(tree, tree.style(container))) {
        result.absolutes_pending = true;
        return;
    }
    if (request.run_mode == RunMode::PerformLayout)
        layout_pending_absolutes(tree, container, request, padding_box, extent);
}

void layout_pending_absolutes(LayoutTree& tree, NodeId container, const LayoutRequest& request,
                              const ContainingBlock& containing, ContentExtent* extent) {
    // Parents are referred to by index, not by pointer, because the vector may move its items as
    // it grows.
    struct Item {
        NodeId node;
        Point<float> offset;     // its border box's corner from the container's
        std::size_t up;          // the item of its parent; the container's is its own
        Point<float> far{0, 0};  // of the boxes placed below it, from its own corner
    };
    // Every static box reached stays listed, so that the boxes placed below it widen its content;
    // only those whose layout left boxes pending are reached.
    std::vector<Item> items{{container, {0, 0}, 0}};
    std::vector<std::size_t> todo{0};
    while (!todo.empty()) {
        const std::size_t at = todo.back();
        todo.pop_back();
        // Node and offset are copied for the same reason: the `push_back` below can invalidate
        // references into `items`.
        const NodeId node = items[at].node;
        const Point<float> offset = items[at].offset;
        std::size_t n = tree.child_count(node);
        for (std::size_t i = 0; i < n; ++i) {
            NodeId child = tree.child_id(node, i);
            const LayoutStyle& cs = tree.style(child);
            if (cs.display == Display::None)
                continue;
            if (cs.position == Position::Static) {
                if (!tree.absolutes_pending_below(child))
                    continue;
                // Offsets add up along the way: a static box at 30 inside one at 20 has offset 50
                // from the container.
                Point<float> loc = tree.stored_layout(child).location;
                items.push_back({child, {offset.x + loc.x, offset.y + loc.y}, at});
                todo.push_back(items.size() - 1);
                continue;
            }
            // Relative boxes are not entered: they do not defer, so they have already dealt with
            // the pending boxes below them.
            if (cs.position != Position::Absolute)
                continue;
            std::optional<StaticPosition> sp = tree.static_position(child);
            if (!sp)
                continue;  // its parent laid it out
            // The containing block and the box's location both from its parent's corner.
            ContainingBlock local{{containing.origin.x - offset.x, containing.origin.y - offset.y},
                                  containing.size};
            // Starting from minus infinity keeps the true corner of a box that ends left of or
            // above its parent. One ending at -30 under an offset of 50 reaches 20; starting from
            // 0 would report 50.
            constexpr float lowest = -std::numeric_limits<float>::infinity();
            ContentExtent own{{0, 0}, {lowest, lowest}};
            layout_absolute_child(tree, child, static_cast<std::uint32_t>(i), request, local, *sp, &own);
            // Its far corner from the container's corner, then from each static box's up the chain.
            const Point<float> far{own.boxes.x + offset.x, own.boxes.y + offset.y};
            if (extent) {
                extent->boxes.x = std::max(extent->boxes.x, far.x);
                extent->boxes.y = std::max(extent->boxes.y, far.y);
            }
            // Stops before item 0, the container, whose reach goes through `extent`. A corner at
            // 180 from the container is 130 from a static box offset by 50. The loop ends because
            // a parent is listed before its children.
            for (std::size_t k = at; k != 0; k = items[k].up) {
                items[k].far.x = std::max(items[k].far.x, far.x - items[k].offset.x);
                items[k].far.y = std::max(items[k].far.y, far.y - items[k].offset.y);
            }
        }
    }
    if (request.run_mode != RunMode::PerformLayout)
        return;
    // A box that clips keeps its own content size: its scroll range covers only what it lays out,
    // not the boxes its containing block placed over it.
    for (std::size_t k = 1; k < items.size(); ++k) {
        const Point<Overflow>& overflow = tree.style(items[k].node).overflow;
        if (overflow.x == Overflow::Visible && overflow.y == Overflow::Visible)
            tree.store_absolute_extent(items[k].node, {items[k].far.x, items[k].far.y});
    }
}

}  // namespace box_layout::detail

namespace box_layout {

// Entry point for callers that supply the containing rectangle themselves, measured from the
// container's border-box corner. No extent is collected for the container, but the static boxes in
// between still get theirs in a final layout.
void layout_pending_absolutes(LayoutTree& tree, NodeId container, const LayoutRequest& request,
                              Point<float> containing_origin, Size<float> containing_size) {
    detail::layout_pending_absolutes(tree, container, request, {containing_origin, containing_size}, nullptr);
}

}  // namespace box_layout

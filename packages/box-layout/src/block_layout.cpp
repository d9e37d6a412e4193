// Block formatting: children stacked top to bottom, with vertical margins collapsing between
// siblings, between a box and its first or last child, and through empty boxes.
#include <vector>

#include "box_model.hpp"

namespace box_layout {

using namespace detail;

namespace {

// An out-of-flow child met during the flow loop. It is kept until the box's final height is known,
// because the padding box it is placed against depends on that height.
struct AbsoluteChild {
    NodeId node;
    std::uint32_t order;
    StaticPosition static_position;
};

// Works for one request on one node. It holds references to the request and the style, so an
// object must not outlive the call that made it.
class BlockLayout {
  public:
    // `box_` is initialised from `style_`, so `style_` has to stay declared before it.
    BlockLayout(LayoutTree& tree, NodeId node, const LayoutRequest& request)
        : tree_(tree),
          node_(node),
          request_(request),
          style_(tree.style(node)),
          box_(resolve_box(tree, style_, request.parent_size, request.sizing_mode)) {}

    LayoutResult run();

  private:
    // Gives a content-box width, so the caller adds padding, border and scrollbar itself.
    float intrinsic_content_width(AvailableSpace space);
    LayoutResult place_children(float width, std::optional<float> height);
    // A height the ratio gives is at least the content's, unless a minimum height is set or the box
    // scrolls, so that the ratio never makes the content overflow unasked.
    bool content_floors_ratio_height() const {
        // A height the caller has already fixed wins over the content, as does a box without a
        // ratio, so neither gets the floor.
        if (!box_.aspect_ratio || request_.known_dimensions.height)
            return false;
        if (box_.size.height && !box_.height_from_ratio)
            return false;
        bool scrolls = style_.overflow.y != Overflow::Visible && style_.overflow.y != Overflow::Clip;
        return style_.min_size.height.is_auto() && !scrolls;
    }
    // Returns the child's x from the content box's left edge and writes the share of auto margins
    // back into `margin`, which the caller then stores with the child.
    float horizontal_position(const LayoutStyle& cs, float content_width, float child_width,
                              Edges<float>& margin);

    LayoutTree& tree_;
    NodeId node_;
    const LayoutRequest& request_;
    const LayoutStyle& style_;
    BoxMetrics box_;
};

// Settles the width first, since the children's heights depend on it, then lets place_children
// find the height. A measuring request returns early as soon as the sizes it asks for are known.
LayoutResult BlockLayout::run() {
    OptionalSize size = initial_size(box_, request_);
    if (request_.run_mode == RunMode::ComputeSize) {
        bool width_only = request_.axis == RequestedAxis::Horizontal;
        // A height that the content may still raise is not final, so such a box goes on to its
        // children unless only the width was asked for. In that case the height returned may be a
        // mere 0.
        if (size.width && ((size.height && !content_floors_ratio_height()) || width_only)) {
            return LayoutResult::from_size({*size.width, size.height.value_or(0)});
        }
    }
    if (!size.width) {
        const AvailableSpace& avail = request_.available_space.width;
        float w;
        if (avail.is_definite()) {
            // Fill the containing block less the margins.
            w = *avail.value() - horizontal_sum(box_.margin);
        } else {
            // The insets are added here because both branches must yield a border-box width for
            // the clamp below.
            w = intrinsic_content_width(avail) + box_.content_box_inset().width;
        }
        w = clamp_size(w, box_.min_size.width, box_.max_size.width);
        // Padding and border come after the clamp, so they beat a smaller maximum: with a max
        // width of 10 and 16 of padding and border, the box is 16 wide. This also catches a
        // negative fill width.
        size.width = std::max(w, box_.padding_border.width);
        if (box_.aspect_ratio && !size.height) {
            size.height =
                clamp_size(box_.height_from_width(*size.width), box_.min_size.height, box_.max_size.height);
        }
        if (request_.run_mode == RunMode::ComputeSize && request_.axis == RequestedAxis::Horizontal) {
            return LayoutResult::from_size({*size.width, size.height.value_or(0)});
        }
    }
    return place_children(*size.width, size.height);
}

float BlockLayout::intrinsic_content_width(AvailableSpace space) {
    // Starting from 0 keeps the result from going negative when margins are. Two children of 100
    // with margins of 10 on each side, and 110 without margins, give 120.
    float widest = 0;
    std::size_t n = tree_.child_count(node_);
    for (std::size_t i = 0; i < n; ++i) {
        NodeId child = tree_.child_id(node_, i);
        const LayoutStyle& cs = tree_.style(child);
        if (cs.display == Display::None || cs.position == Position::Absolute)
            continue;
        // Percentages of an unknown width count as 0 in a contribution.
        Edges<float> m = resolve_margins(tree_, cs.margin, std::nullopt);
        float w = measure_child_width(tree_, child, request_, space, {std::nullopt, std::nullopt});
        widest = std::max(widest, w + horizontal_sum(m));
    }
    return widest;
}

float BlockLayout::horizontal_position(const LayoutStyle& cs, float content_width, float child_width,
                                       Edges<float>& margin) {
    Edges<bool> is_auto = auto_margins(cs.margin);
    // Negative when the child and its margins are wider than the content box.
    float free = content_width - child_width - margin.left - margin.right;
    if (is_auto.left || is_auto.right) {
        // Auto margins never turn negative: a child that is too wide gets 0 and overflows. With
        // 400 of content and a 300 wide child, two auto margins get 50 each.
        float f = max0(free);
        if (is_auto.left && is_auto.right) {
            margin.left = f / 2;
            margin.right = f / 2;
        } else if (is_auto.left) {
            margin.left = f;
        } else {
            margin.right = f;
        }
        return margin.left;
    }
    // Over-constrained: the end margin gives way, unless legacy alignment asks otherwise.
    switch (style_.text_align) {
        case TextAlign::LegacyCenter:
            return margin.left + max0(free) / 2;
        case TextAlign::LegacyRight:
            return margin.left + max0(free);
        case TextAlign::LegacyLeft:
            return margin.left;
        case TextAlign::Auto:
            break;
    }
    // Puts the child's right margin edge on the content box's right edge: 400 - 300 - 10 gives 90.
    // A child that is too wide gets a smaller or negative x and overflows to the left.
    if (style_.direction == Direction::Rtl)
        return content_width - child_width - margin.right;
    return margin.left;
}

// Runs for measuring and for final layout alike, so both arrive at the same heights. In-flow
// children are stacked first, then the height is settled, and absolutely positioned children come
// last.
LayoutResult BlockLayout::place_children(float width, std::optional<float> height) {
    const bool perform = request_.run_mode == RunMode::PerformLayout;
    const bool independent = establishes_independent_context(style_);
    const Edges<float>& pad = box_.padding;
    const Edges<float>& bor = box_.border;
    const float content_left = bor.left + pad.left;
    const float content_top = bor.top + pad.top;
    const float content_width = max0(width - box_.content_box_inset().width);
    std::optional<float> content_height;
    if (height)
        content_height = max0(*height - box_.content_box_inset().height);
    // Without a height of its own, the box passes none on, so the children's percentage heights
    // have nothing to resolve against.
    const OptionalSize child_parent_size{content_width, content_height};

    // Padding or border at the top would separate the two margins, and an independent formatting
    // context keeps its children's margins inside.
    const bool top_collapses_with_parent =
        request_.vertical_margins_are_collapsible.start && !independent && pad.top == 0 && bor.top == 0;
    const bool height_is_auto = !height;
    const bool bottom_collapses_with_parent = request_.vertical_margins_are_collapsible.end && !independent &&
                                              pad.bottom == 0 && bor.bottom == 0 && height_is_auto;

    LayoutResult result;
    MarginSet pending;   // adjoining margins below the last placed box, not yet resolved
    MarginSet top_set;   // margins that collapse through this box's top edge
    bool at_top = true;  // no box with height (or a non-collapsing edge) placed yet
    // The bottom border edge of the last child that did not collapse through. Margins below it
    // stay in `pending` and are not part of `y`.
    float y = content_top;
    ContentExtent extent;
    std::vector<AbsoluteChild> absolutes;
    bool descendants_pending = false;

    std::size_t n = tree_.child_count(node_);
    for (std::size_t i = 0; i < n; ++i) {
        NodeId child = tree_.child_id(node_, i);
        const LayoutStyle& cs = tree_.style(child);
        auto order = static_cast<std::uint32_t>(i);
        if (cs.display == Display::None) {
            if (perform)
                layout_hidden(tree_, child);
            continue;
        }
        if (cs.position == Position::Absolute) {
            // Uses the margins gathered so far without changing them, as an out-of-flow box does
            // not take part in collapsing. While they still pass through this box's top, they move
            // the box itself and must not be added here as well.
            float sy = (at_top && top_collapses_with_parent) ? y : y + pending.resolve();
            // Right to left, the static position is at the line's right end.
            StaticPosition sp{{content_left, sy}, {content_width, 0}, {0, 0}};
            if (style_.direction == Direction::Rtl)
                sp.align.x = 1;
            absolutes.push_back({child, order, sp});
            continue;
        }
        Edges<float> margin = resolve_margins(tree_, cs.margin, content_width);
        LayoutRequest r = child_request(request_);
        r.parent_size = child_parent_size;
        r.available_space = {AvailableSpace::definite(content_width),
                             content_height
                                 ? AvailableSpace::definite(*content_height)
                                 : request_.available_space.height.minus(box_.padding_border.height)};
        r.vertical_margins_are_collapsible = {true, true};
        r.run_mode = perform ? RunMode::PerformLayout : RunMode::ComputeSize;
        if (cs.is_table && cs.size.width.is_auto()) {
            // Tables shrink to fit instead of filling the line.
            float space = content_width - horizontal_sum(margin);
            // The width is max-content, cut to the space but not below min-content. With a minimum
            // of 120 and a maximum of 300, a space of 200 gives 200, 80 gives 120 and 500 gives
            // 300.
            float min_c =
                measure_child_width(tree_, child, request_, AvailableSpace::min_content(), child_parent_size);
            float max_c =
                measure_child_width(tree_, child, request_, AvailableSpace::max_content(), child_parent_size);
            r.known_dimensions.width = std::min(max_c, std::max(min_c, space));
        }
        LayoutResult cr = tree_.compute_child_layout(child, r);
        descendants_pending = descendants_pending || cr.absolutes_pending;

        // Joins the child's own margin with those of its descendants that came out through its top
        // edge.
        MarginSet child_top = MarginSet::from(margin.top).collapse_with(cr.top_margin);
        MarginSet child_bottom = cr.bottom_margin.collapse_with(margin.bottom);
        float child_y;
        // The child's top and bottom margins both join the pending set and `y` stays put, so the
        // margins of the boxes before and after it still meet. `at_top` stays true too.
        if (cr.margins_can_collapse_through) {
            MarginSet before = pending.collapse_with(child_top);
            child_y = (at_top && top_collapses_with_parent) ? y : y + before.resolve();
            pending = before.collapse_with(child_bottom);
        } else {
            pending = pending.collapse_with(child_top);
            if (at_top && top_collapses_with_parent) {
                // The margins leave through this box's top edge and are reported to the parent, so
                // the child sits right at the content top. Adding them here too would count them
                // twice.
                top_set = pending;
                child_y = y;
            } else {
                child_y = y + pending.resolve();
            }
            at_top = false;
            // The pending margins are now used up in `child_y`; only the child's bottom set
            // carries on to the next sibling.
            y = child_y + cr.size.height;
            pending = child_bottom;
        }
        float child_x = content_left + horizontal_position(cs, content_width, cr.size.width, margin);
        if (!result.first_baselines.y && cr.first_baselines.y) {
            result.first_baselines.y = child_y + *cr.first_baselines.y;
        }
        // A later child without lines of its own leaves the last line where it was. A block child
        // that scrolls keeps its lines to itself: the last baseline is its bottom margin edge (a
        // flex or grid container that scrolls still gives its baseline).
        if (cs.display == Display::Block && scrolls(cs.overflow)) {
            result.last_baselines.y = child_y + cr.size.height + margin.bottom;
        } else if (cr.last_baselines.y) {
            result.last_baselines.y = child_y + *cr.last_baselines.y;
        }
        // Relative offsets shift only the stored location. `y`, the baselines and the flow extent
        // use the unshifted position, so siblings do not move.
        Point<float> off = relative_offset(tree_, cs, child_parent_size);
        Point<float> loc{child_x + off.x, child_y + off.y};
        extent.add_flow({child_x, child_y}, cr.size, margin);
        extent.add_box(cs, loc, cr);
        if (perform) {
            tree_.store_unrounded_layout(child,
                                         make_node_layout(tree_, cs, cr, loc, margin, order, content_width));
        }
    }

    // A height that min-height or max-height decides keeps the last child's margin inside.
    auto height_limited = [&](float end) {
        // With the content ending at 80 and a minimum height of 100, the clamp changes 80 to 100,
        // so the height counts as limited.
        float natural = end + pad.bottom + bor.bottom + box_.scrollbar.height;
        return clamp_size(natural, box_.min_size.height, box_.max_size.height) != natural;
    };
    float content_end;
    bool collapses_through = false;
    if (at_top) {
        // Only empty boxes so far: their margins are adjoining with this box's top margin.
        // A zero height collapses through as an auto one does (CSS 2.1, 8.3.1).
        bool bottom_adjoins = request_.vertical_margins_are_collapsible.end && !independent &&
                              pad.bottom == 0 && bor.bottom == 0 && (!height || *height == 0);
        collapses_through =
            top_collapses_with_parent && bottom_adjoins && box_.min_size.height.value_or(0) <= 0;
        if (top_collapses_with_parent) {
            // Moving the set out and clearing it keeps the same margins from also adding to the
            // content height below.
            top_set = pending;
            pending = {};
        }
        content_end = y + (collapses_through ? 0 : pending.resolve());
    } else if (bottom_collapses_with_parent && !height_limited(y)) {
        // The margin is handed to the parent and left out of the height.
        result.bottom_margin = pending;
        content_end = y;
    } else {
        content_end = y + pending.resolve();
    }

    float h;
    if (height) {
        h = *height;
        if (content_floors_ratio_height()) {
            float natural = content_end + pad.bottom + bor.bottom + box_.scrollbar.height;
            // The minimum is not passed because the floor applies only when min-height is auto. A
            // ratio height of 100 with 140 of content and a maximum of 120 becomes 120.
            h = std::max(h, clamp_size(natural, std::nullopt, box_.max_size.height));
        }
    } else {
        h = content_end + pad.bottom + bor.bottom + box_.scrollbar.height;
        h = clamp_size(h, box_.min_size.height, box_.max_size.height);
        h = std::max(h, box_.padding_border.height);
    }
    // A box with any height keeps its top and bottom margins apart, so it cannot be collapsed
    // through.
    if (collapses_through && h > 0)
        collapses_through = false;
    if (collapses_through) {
        result.margins_can_collapse_through = true;
        // This set already holds the margins of both edges; the bottom set stays empty, and a
        // block parent joins the two.
        result.top_margin = top_set;
    } else {
        result.top_margin = top_set;
    }
    result.size = {width, h};

    // Needs the final size, so it cannot move above the height calculation.
    const ContainingBlock own_padding_box = padding_box(result.size, bor);
    for (const AbsoluteChild& a : absolutes) {
        place_absolute_child(tree_, node_, a.node, a.order, request_, own_padding_box, a.static_position,
                             &extent, result);
    }
    finish_absolutes(tree_, node_, request_, own_padding_box, descendants_pending, &extent, result);
    // Counts a last margin kept inside the box as part of the scrollable flow, even when no
    // child's edge reaches that far.
    extent.flow.y = std::max(extent.flow.y, content_end);
    result.content_size = extent.content_size(pad);
    return result;
}

}  // namespace

LayoutResult layout_block(LayoutTree& tree, NodeId node, const LayoutRequest& request, BlockContext*) {
    // The depth check comes before any work on children, so it also stops the hidden pass from
    // going further down.
    if (too_deep(tree, node, request))
        return {};
    if (request.run_mode == RunMode::PerformHiddenLayout) {
        layout_hidden(tree, node);
        return {};
    }
    return BlockLayout(tree, node, request).run();
}

}  // namespace box_layout

// Resolving a style's lengths into the numbers of one box: the sizing helpers every algorithm shares.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "box_layout/layout.hpp"

namespace box_layout::detail {

inline float max0(float v) {
    return v > 0 ? v : 0;
}
inline float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0;
}

// Limits by max first, then by min, so the minimum wins when the two disagree.
inline float clamp_size(float v, std::optional<float> min, std::optional<float> max) {
    if (max && v > *max)
        v = *max;
    if (min && v < *min)
        v = *min;
    return v;
}
inline std::optional<float> clamp_size(std::optional<float> v, std::optional<float> min,
                                       std::optional<float> max) {
    if (!v)
        return v;
    return clamp_size(*v, min, max);
}

float resolve_calc(LayoutTree& tree, CalcRef calc, float basis);

// A length-percentage against an optional basis; an unknown basis gives 0 for percentages.
inline float resolve_or_zero(LayoutTree& tree, const LengthPercentage& v, std::optional<float> basis) {
    if (v.kind == LengthPercentage::Kind::Length)
        return v.value;
    if (v.kind == LengthPercentage::Kind::Percent)
        return basis ? v.value * *basis : 0.0f;
    return resolve_calc(tree, v.calc, basis.value_or(0));
}

// A size against an optional basis; auto, and a percentage or calc of an unknown basis, stay unknown.
inline std::optional<float> resolve(LayoutTree& tree, const Dimension& v, std::optional<float> basis) {
    switch (v.kind) {
        case Dimension::Kind::Auto:
            return std::nullopt;
        case Dimension::Kind::Length:
            return v.value;
        case Dimension::Kind::Percent:
            if (!basis)
                return std::nullopt;
            return v.value * *basis;
        case Dimension::Kind::Calc:
            if (!basis)
                return std::nullopt;
            return resolve_calc(tree, v.calc, *basis);
    }
    return std::nullopt;
}
Edges<float> resolve_edges(LayoutTree& tree, const Edges<LengthPercentage>& e, std::optional<float> basis);
// Margins with auto taken as 0.
Edges<float> resolve_margins(LayoutTree& tree, const Edges<Dimension>& e, std::optional<float> basis);
Edges<bool> auto_margins(const Edges<Dimension>& e);

// The box-level numbers of one node for one request.
struct BoxMetrics {
    Edges<float> padding;
    Edges<float> border;
    Edges<float> margin;  // auto as 0
    Size<float> padding_border;
    Size<float> scrollbar;  // gutter reserved for scroll overflow: width on the right, height at the bottom
    // Border-box sizes from the style: size clamped by min and max, aspect ratio applied.
    OptionalSize size;
    OptionalSize min_size;
    OptionalSize max_size;
    std::optional<float> aspect_ratio;
    // Which size the ratio made from the other: a known size for that other axis remakes it.
    bool width_from_ratio = false;
    bool height_from_ratio = false;
    BoxSizing box_sizing = BoxSizing::ContentBox;

    // The border-box height that the aspect ratio gives for a border-box width (and back).
    float height_from_width(float width) const;
    float width_from_height(float height) const;
    Size<float> content_box_inset() const {
        return {padding_border.width + scrollbar.width, padding_border.height + scrollbar.height};
    }
};

BoxMetrics resolve_box(LayoutTree& tree, const LayoutStyle& style, const OptionalSize& parent_size,
                       SizingMode mode);

// The border-box size a node takes before its content is known: the request's known sizes, else the
// style's, with the aspect ratio filling a missing axis; never below padding plus border.
OptionalSize initial_size(const BoxMetrics& box, const LayoutRequest& request);

// Fills a missing border-box width from a definite available width, as blocks, flex and grid
// containers do (and the height from it through the aspect ratio).
void fill_available_width(const BoxMetrics& box, const LayoutRequest& request, OptionalSize& size);

// A container's children sorted by how it lays them out; display: none children get their zero
// layouts here.
struct ChildList {
    struct Child {
        NodeId node;
        std::uint32_t order;  // index among all the children
        const LayoutStyle* style;
    };
    std::vector<Child> in_flow;
    std::vector<Child> absolute;
};
ChildList collect_children(LayoutTree& tree, NodeId node, RunMode mode);

// True when the box keeps its content's margins and floats to itself.
inline bool establishes_independent_context(const LayoutStyle& s) {
    auto scrolls = [](Overflow o) { return o == Overflow::Hidden || o == Overflow::Scroll; };
    return scrolls(s.overflow.x) || scrolls(s.overflow.y) || s.position == Position::Absolute ||
           s.display != Display::Block || s.flow_root;
}

// True when the box leaves its absolutely positioned children to a containing block above it.
inline bool defers_absolutes(LayoutTree& tree, const LayoutStyle& s) {
    return s.position == Position::Static && tree.keeps_static_positions();
}

// The record stored for a child placed by its parent.
NodeLayout make_node_layout(LayoutTree& tree, const LayoutStyle& child_style, const LayoutResult& result,
                            Point<float> location, Edges<float> margin, std::uint32_t order,
                            std::optional<float> containing_width);

// The offset `position: relative` adds to a placed box.
Point<float> relative_offset(LayoutTree& tree, const LayoutStyle& style, const OptionalSize& containing);

// The scrollable extent of a container's content, from the corner of its border box: the in-flow
// children's margin boxes (where the flow put them) followed by the end padding, and every child's
// border box where it ended up, with its visible overflow.
struct ContentExtent {
    Point<float> flow{0, 0};
    Point<float> boxes{0, 0};

    void add_flow(Point<float> location, Size<float> size, const Edges<float>& margin) {
        flow.x = std::max(flow.x, location.x + size.width + margin.right);
        flow.y = std::max(flow.y, location.y + size.height + margin.bottom);
    }
    void add_box(const LayoutStyle& child_style, Point<float> location, const LayoutResult& result);
    Size<float> content_size(const Edges<float>& padding) const {
        return {std::max(flow.x + padding.right, boxes.x), std::max(flow.y + padding.bottom, boxes.y)};
    }
};

// The rectangle an absolutely positioned box is placed in, relative to its container's border box.
struct ContainingBlock {
    Point<float> origin;
    Size<float> size;
};

inline ContainingBlock padding_box(Size<float> border_box, const Edges<float>& border) {
    return {{border.left, border.top},
            {max0(border_box.width - border.left - border.right),
             max0(border_box.height - border.top - border.bottom)}};
}

// Lays out the absolutely positioned child `child` in `cb`; the static position is relative to the
// container's border box.
void layout_absolute_child(LayoutTree& tree, NodeId child, std::uint32_t order, const LayoutRequest& parent,
                           const ContainingBlock& cb, const StaticPosition& static_position,
                           ContentExtent* extent);

// The absolutely positioned children of a container in one pass: a static container records their
// static positions for the containing block above it (in a final layout) and reports them pending;
// any other lays them out in its padding box, or in `cb` where given.
void place_absolute_child(LayoutTree& tree, NodeId container, NodeId child, std::uint32_t order,
                          const LayoutRequest& parent, const ContainingBlock& cb,
                          const StaticPosition& static_position, ContentExtent* extent, LayoutResult& result);

// Ends a container's layout for the absolutely positioned boxes below it: a positioned container
// lays out those its static descendants left to it (`descendants_pending`: a child reported some),
// a static one passes the report up.
void finish_absolutes(LayoutTree& tree, NodeId container, const LayoutRequest& request,
                      const ContainingBlock& padding_box, bool descendants_pending, ContentExtent* extent,
                      LayoutResult& result);

void layout_pending_absolutes(LayoutTree& tree, NodeId container, const LayoutRequest& request,
                              const ContainingBlock& containing, ContentExtent* extent);

// True when a nested request went past the depth bound; such boxes become empty, and so do their
// subtrees, so that no stale layout stays behind below them.
inline bool too_deep(LayoutTree& tree, NodeId node, const LayoutRequest& r) {
    if (r.depth <= max_layout_depth)
        return false;
    if (r.run_mode == RunMode::PerformLayout)
        layout_hidden(tree, node);
    return true;
}

// Measures a child's border-box size on one axis for an intrinsic (min- or max-content) request.
float measure_child_width(LayoutTree& tree, NodeId child, const LayoutRequest& parent, AvailableSpace space,
                          const OptionalSize& parent_size);

}  // namespace box_layout::detail

// The tree the engine lays out: the document (or a view over part of it) answers these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "box_layout/node_layout.hpp"
#include "box_layout/request.hpp"
#include "box_layout/style.hpp"

namespace box_layout {

// Machine-word node identity; the engine never interprets it.
using NodeId = std::size_t;

// Track sizes of one grid axis after layout, with the gutters between them.
struct GridTrackDetail {
    std::uint32_t negative_implicit_tracks = 0;  // implicit tracks before the explicit grid
    std::uint32_t explicit_tracks = 0;
    std::uint32_t positive_implicit_tracks = 0;  // implicit tracks after it
    std::vector<float> gutters;  // one per grid line: before the first track, between, after the last
    std::vector<float> sizes;    // one per track
    bool operator==(const GridTrackDetail&) const = default;
};

struct GridDetail {
    GridTrackDetail rows;
    GridTrackDetail columns;
    bool operator==(const GridDetail&) const = default;
};

class LayoutTree {
  public:
    virtual ~LayoutTree() = default;

    virtual std::size_t child_count(NodeId node) = 0;
    virtual NodeId child_id(NodeId node, std::size_t index) = 0;
    virtual const LayoutStyle& style(NodeId node) = 0;
    // Lays out one child by whatever algorithm its kind needs (usually through its cache).
    virtual LayoutResult compute_child_layout(NodeId node, const LayoutRequest& request) = 0;
    // A final layout of a node whose parent is only measured, to learn what only a final layout
    // reports (its baselines). It leaves the node's subtree laid out for a request no final layout
    // above made: a tree that keeps final layouts lets go of those kept above the node, so that each
    // is laid out again when its own final layout comes.
    virtual LayoutResult lay_out_while_measuring(NodeId node, const LayoutRequest& request) {
        LayoutRequest r = request;
        r.run_mode = RunMode::PerformLayout;
        return compute_child_layout(node, r);
    }
    virtual void store_unrounded_layout(NodeId node, const NodeLayout& layout) = 0;
    // Forgets every layout result the node's cache remembers. A hidden layout zeroes the stored
    // layouts below a node, which a final layout remembered from before would no longer match: a
    // hit on it would skip laying that subtree out again and leave the zeros.
    virtual void clear_cache(NodeId node) = 0;
    // A calc() length with every percentage taken of `basis`.
    virtual float resolve_calc_value(CalcRef calc, float basis) = 0;
    // The track sizes of a grid container after its layout; only tables keep them.
    virtual void store_grid_detail(NodeId /*node*/, const GridDetail& /*detail*/) {}

    // An absolutely positioned box whose parent is static is laid out by its containing block, the
    // nearest positioned ancestor (or, above them all, the initial containing block), once that one
    // has laid out its own flow. The parent records where the box would sit with auto insets, or
    // nothing when it lays the box out itself; the containing block reads the record and the
    // stored layouts of the static boxes between the two. A tree that keeps no records has every
    // box lay out its own absolutely positioned children.
    virtual bool keeps_static_positions() { return false; }
    virtual void store_static_position(NodeId /*node*/, const std::optional<StaticPosition>& /*position*/) {}
    virtual std::optional<StaticPosition> static_position(NodeId /*node*/) { return std::nullopt; }
    // Whether the node's last final layout left absolutely positioned boxes below it to a
    // containing block above (its result's absolutes_pending). The containing block walks down only
    // through such static boxes, so one absolute box does not make it visit the whole document. A
    // tree that does not know says yes.
    virtual bool absolutes_pending_below(NodeId /*node*/) { return true; }
    // The node's last stored layout.
    virtual NodeLayout stored_layout(NodeId /*node*/) { return {}; }
    // The far corner, from the node's border box, of the absolutely positioned boxes below this
    // static node that its containing block placed (0 by 0 for none): the node's stored content
    // size becomes the larger of the one its own layout gave and this, as if it had laid them out
    // itself, so that hit tests and the painter still reach them through it. Each placing gives the
    // whole extent anew, so nothing of an earlier placing stays.
    virtual void store_absolute_extent(NodeId /*node*/, Size<float> /*extent*/) {}
};

// What the rounding pass reads and writes.
class RoundingTree {
  public:
    virtual ~RoundingTree() = default;

    virtual std::size_t child_count(NodeId node) = 0;
    virtual NodeId child_id(NodeId node, std::size_t index) = 0;
    virtual const NodeLayout& unrounded_layout(NodeId node) = 0;
    virtual void store_final_layout(NodeId node, const NodeLayout& layout) = 0;
};

}  // namespace box_layout

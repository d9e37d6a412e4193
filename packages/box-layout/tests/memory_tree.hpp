// An in-memory tree of layout styles for tests, fixtures, benchmarks and fuzzing: it dispatches each
// node to the engine's algorithm for its display, keeps a cache per node and records the layouts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "box_layout/layout.hpp"
#include "box_layout/layout_cache.hpp"

namespace box_layout::testing {

// calc(px + percent * basis), the only shape the tests need.
struct SimpleCalc {
    float px = 0;
    // A fraction, not a number out of 100: 0.5 means half of the basis.
    float percent = 0;
};

// Node ids are indexes into nodes_, and lookups use at(), so an unknown id throws
// std::out_of_range instead of reading past the end. The overrides store what the engine reports
// and give it back on request.
class MemoryTree final : public LayoutTree, public RoundingTree {
  public:
    struct Node {
        LayoutStyle style;
        std::vector<NodeId> children;
        std::optional<Size<float>> measured;  // a leaf with this content size
        // Layout writes unrounded and the rounding pass writes final_layout, so rounding again
        // starts from exact values and errors do not add up.
        NodeLayout unrounded;
        NodeLayout final_layout;
        LayoutCache cache;
        // Empty until a grid layout stores its tracks for this node.
        std::optional<GridDetail> grid_detail;
        std::optional<StaticPosition> static_position;
        // The content size from the node's own layout, kept apart so that the extent of absolute
        // boxes can be merged in again without building on an earlier merge.
        Size<float> own_content_size{0, 0};
        bool absolutes_pending_below = true;
    };

    NodeId add(LayoutStyle style, std::vector<NodeId> children = {});
    NodeId add_leaf(LayoutStyle style, Size<float> content);
    Node& node(NodeId id) { return nodes_.at(id); }
    // Returns the layout before rounding. Rounded values are in node(id).final_layout.
    const NodeLayout& layout(NodeId id) const { return nodes_.at(id).unrounded; }
    std::size_t size() const { return nodes_.size(); }
    void clear_caches();
    std::size_t layout_calls() const { return layout_calls_; }

    void run(NodeId root, float width, float height);

    std::size_t child_count(NodeId node) override { return nodes_.at(node).children.size(); }
    NodeId child_id(NodeId node, std::size_t index) override { return nodes_.at(node).children.at(index); }
    const LayoutStyle& style(NodeId node) override { return nodes_.at(node).style; }
    LayoutResult compute_child_layout(NodeId node, const LayoutRequest& request) override;
    // Replacing the layout also drops any absolute extent merged into the previous content size.
    void store_unrounded_layout(NodeId node, const NodeLayout& layout) override {
        nodes_.at(node).unrounded = layout;
        nodes_.at(node).own_content_size = layout.content_size;
    }
    void clear_cache(NodeId node) override { nodes_.at(node).cache.clear(); }
    float resolve_calc_value(CalcRef calc, float basis) override;
    void store_grid_detail(NodeId node, const GridDetail& detail) override {
        nodes_.at(node).grid_detail = detail;
    }

    bool keeps_static_positions() override { return true; }
    void store_static_position(NodeId node, const std::optional<StaticPosition>& position) override {
        nodes_.at(node).static_position = position;
    }
    std::optional<StaticPosition> static_position(NodeId node) override {
        return nodes_.at(node).static_position;
    }
    bool absolutes_pending_below(NodeId node) override { return nodes_.at(node).absolutes_pending_below; }
    // Reads through here are counted so that a test can limit them; layout() and
    // unrounded_layout() do not count.
    NodeLayout stored_layout(NodeId node) override {
        ++stored_layout_reads_;
        return nodes_.at(node).unrounded;
    }
    std::size_t stored_layout_reads() const { return stored_layout_reads_; }
    // Takes the larger value on each axis, starting from the node's own size. With an own size of
    // 100 x 50, an extent of 120 x 40 gives 120 x 50, and a later 90 x 60 gives 100 x 60, not 120
    // x 60.
    void store_absolute_extent(NodeId node, Size<float> extent) override {
        Node& n = nodes_.at(node);
        n.unrounded.content_size = {std::max(n.own_content_size.width, extent.width),
                                    std::max(n.own_content_size.height, extent.height)};
    }

    const NodeLayout& unrounded_layout(NodeId node) override { return nodes_.at(node).unrounded; }
    void store_final_layout(NodeId node, const NodeLayout& layout) override {
        nodes_.at(node).final_layout = layout;
    }

  private:
    std::deque<Node> nodes_;  // stable, so adding nodes never moves the others
    // Cache misses in compute_child_layout since the tree was made. Neither counter is ever reset,
    // so a test that lays out twice must compare differences.
    std::size_t layout_calls_ = 0;
    std::size_t stored_layout_reads_ = 0;
};

}  // namespace box_layout::testing

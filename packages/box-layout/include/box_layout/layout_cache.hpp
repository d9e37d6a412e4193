// Per-node memo of layout results: one final layout and nine size measurements.
// The tree owns one per node and clears it when the node's subtree changes. Measurements in
// content-size mode (a box measured as if its own size properties were auto, as flex items are for
// their content-based sizes) are kept apart, in two slots of their own that only answer the same
// request again. A measurement of one axis only answers requests for that axis: the other side of
// its size may be a placeholder. A result answers only requests that let vertical margins collapse
// through the box's edges as its own did, and it is kept whole (the margins that collapse through
// the box and its baselines with its size): a parent reads those as it reads a fresh result.
// Percentages resolve against the request's parent size, so a result answers only the same one.
#pragma once

#include <array>
#include <optional>

#include "box_layout/request.hpp"

namespace box_layout {

class LayoutCache {
  public:
    std::optional<LayoutResult> get(const LayoutRequest& request) const;
    void store(const LayoutRequest& request, const LayoutResult& result);
    void clear();
    bool is_empty() const { return empty_; }

  private:
    struct Entry {
        OptionalSize known;
        Size<AvailableSpace> available;
        LayoutResult result;
        RequestedAxis axis = RequestedAxis::Both;
        Line<bool> collapsible{false, false};
        OptionalSize parent;
    };
    static bool matches(const Entry& entry, const LayoutRequest& request);

    std::optional<Entry> final_;
    std::array<std::optional<Entry>, 9> measurements_;
    std::array<std::optional<Entry>, 2> content_size_;
    std::uint8_t next_content_size_ = 0;
    bool empty_ = true;
};

}  // namespace box_layout

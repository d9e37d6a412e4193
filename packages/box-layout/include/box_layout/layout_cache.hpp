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

#include <cstdint>
#include <optional>
#include <vector>

#include "box_layout/request.hpp"

namespace box_layout {

class LayoutCache {
  public:
    std::optional<LayoutResult> get(const LayoutRequest& request) const;
    void store(const LayoutRequest& request, const LayoutResult& result);
    void clear();
    bool is_empty() const { return empty_; }
    // Drops the final layout alone, once the node's subtree no longer holds what it describes.
    void forget_final();

  private:
    struct Entry {
        OptionalSize known;
        Size<AvailableSpace> available;
        LayoutResult result;
        RequestedAxis axis = RequestedAxis::Both;
        Line<bool> collapsible{false, false};
        OptionalSize parent;
        std::uint8_t slot = 0;  // see kFinalSlot and the ones after it
    };
    static bool matches(const Entry& entry, const LayoutRequest& request);
    void put(Entry entry);

    // The final layout, the nine measurements, then the two content-size measurements.
    static constexpr std::uint8_t kFinalSlot = 0;
    static constexpr std::uint8_t kFirstMeasurementSlot = 1;
    static constexpr std::uint8_t kFirstContentSizeSlot = 10;

    // Only the slots in use, in slot order: most boxes fill one or two of them, and a cache per
    // node with room for all would make every node's first layout a large allocation.
    std::vector<Entry> entries_;
    std::uint8_t next_content_size_ = 0;
    bool empty_ = true;
};

}  // namespace box_layout

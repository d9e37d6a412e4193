// The document's interaction records that the input handling and the painter share: the text
// selection, the scroll fling and what the pointer did last.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "dom_types/node_id.hpp"

namespace vantor_dom {

using dom_types::NodeId;

// One end of the text selection: the inline root holding it (or, inside an anonymous block, that
// block's parent and the number of anonymous blocks before it) and a byte offset into its text.
struct SelectionEnd {
    NodeId node_id = 0;
    std::optional<std::size_t> anonymous_block_index;
    std::size_t offset = 0;
    friend bool operator==(const SelectionEnd&, const SelectionEnd&) = default;
};

struct TextSelection {
    std::optional<SelectionEnd> anchor;
    std::optional<SelectionEnd> focus;
    void clear() {
        anchor.reset();
        focus.reset();
    }
};

// A fling that keeps scrolling a node after a drag ends.
struct ScrollAnimation {
    bool active = false;
    NodeId target = 0;
    double last_time = 0;   // milliseconds since the Unix epoch
    double velocity_x = 0;  // CSS px per millisecond, signed like scroll deltas
    double velocity_y = 0;
};

// What the pointer did last, for telling double clicks from single ones.
struct ClickHistory {
    std::optional<std::chrono::steady_clock::time_point> last_press_time;
    float last_press_x = 0;  // CSS px
    float last_press_y = 0;
    std::uint16_t click_count = 0;
};

}  // namespace vantor_dom

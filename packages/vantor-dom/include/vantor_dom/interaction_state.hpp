// The document's interaction records that the input handling and the painter share: the text
// selection, the scroll fling and what the pointer did last.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "dom_types/dom_event.hpp"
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

// One inline root's share of the text selection: bytes [start, end) of its text, start < end.
struct SelectionRange {
    NodeId node_id = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const SelectionRange&, const SelectionRange&) = default;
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

// The deepest node under a point. The point is local to the node's border box plus its scroll
// offset, or, for an inline root and for every text hit, to the inline root's content box.
struct HitResult {
    NodeId node_id = 0;
    float x = 0;
    float y = 0;
    bool is_text = false;  // found inside an inline text layout rather than by its box
    friend bool operator==(const HitResult&, const HitResult&) = default;
};

// A node's border box relative to the viewport, in CSS px.
struct ViewportRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

// Where the document's own actions hand the events they cause; the event driver queues them.
using EventSink = std::function<void(dom_types::DomEvent)>;

// One movement of a panning finger.
struct PointerSample {
    std::uint64_t time = 0;  // milliseconds since the Unix epoch
    float dx = 0;
    float dy = 0;
};

struct PanState {
    std::deque<PointerSample> samples;
    NodeId node = 0;   // the element being panned
    float last_x = 0;  // screen position of the previous sample
    float last_y = 0;
};

// What a held pointer is doing; back to idle at every press and release.
struct DragIdle {};
struct PointerDrag {};  // moved past the drag threshold: the release makes no click
struct RangeDrag {
    NodeId node = 0;
};
using DragState = std::variant<DragIdle, PointerDrag, RangeDrag, PanState>;

// What the pointer did last, for telling double clicks from single ones.
struct ClickHistory {
    std::optional<std::chrono::steady_clock::time_point> last_press_time;
    float last_press_x = 0;  // CSS px
    float last_press_y = 0;
    std::uint16_t click_count = 0;
};

}  // namespace vantor_dom

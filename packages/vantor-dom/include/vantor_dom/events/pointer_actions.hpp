// The document's own reaction to the pointer: click counting, focus moved by a press, caret and
// selection, range inputs dragged by the pointer, touch panning with its fling, and the "click"
// and "contextmenu" that a release produces.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "dom_types/ui_event.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

using PressClock = std::chrono::steady_clock;

// A press continues a click series within this time and distance of the one before.
inline constexpr auto kClickSeriesTime = std::chrono::milliseconds(500);
inline constexpr float kClickSeriesDistance = 2.0f;
// A held pointer that moves further than this from its press starts a drag.
inline constexpr float kDragThreshold = 2.0f;

void handle_pointer_down(BaseDocument& document, NodeId target, float x, float y,
                         dom_types::Modifiers modifiers, const EventSink& sink,
                         PressClock::time_point now = PressClock::now());
// True when the caller should ask for a redraw.
bool handle_pointer_move(BaseDocument& document, NodeId target, const dom_types::PointerEventData& data,
                         const EventSink& sink);
bool handle_pointer_move(BaseDocument& document, NodeId target, const dom_types::PointerEventData& data,
                         const EventSink& sink, std::uint64_t now_ms);
void handle_pointer_up(BaseDocument& document, NodeId target, const dom_types::PointerEventData& data,
                       const EventSink& sink);
void handle_pointer_up(BaseDocument& document, NodeId target, const dom_types::PointerEventData& data,
                       const EventSink& sink, std::uint64_t now_ms);

// A change of focus, run by dispatch_focus_change_events.
struct FocusChange {
    enum class Kind : std::uint8_t { SetTo, Clear, Next };
    Kind kind = Kind::Clear;
    NodeId node = 0;         // SetTo
    bool backwards = false;  // Next
    // SetTo: every default action that names its node acts for a pointer (a press, a click).
    static FocusChange set_to(NodeId id) { return {Kind::SetTo, id, false}; }
    static FocusChange clear() { return {}; }
    static FocusChange next(bool backwards) { return {Kind::Next, 0, backwards}; }
};
// Runs the change and queues "blur" and "focusout" at the old focus and "focus" and "focusin"
// at the new one, when the focus moved.
void dispatch_focus_change_events(BaseDocument& document, FocusChange change, const EventSink& sink);

// Range inputs. The value at a point `x` px from the left of a box `width` px wide.
double range_value_at_x(const Attributes& attributes, float width, float x);
// Six decimals at most, without trailing zeros ("50", "0.25", "-2.5").
std::string format_range_value(double value);
// True when the input's value changed; then "input" is queued.
bool update_range_input_from_pointer(BaseDocument& document, NodeId id, float local_x, const EventSink& sink);
// A document x as x relative to the node's border box.
float document_x_to_local(const BaseDocument& document, NodeId id, float x);

// Touch panning. Appends one movement and returns it; drops samples older than 100 ms once more
// than 50 are kept.
std::pair<double, double> record_pointer_sample(PanState& pan, std::uint64_t time_ms, float x, float y);
struct FlingStart {
    NodeId node = 0;
    double start_time = 0;  // milliseconds since the Unix epoch
    double velocity_x = 0;  // CSS px per millisecond, on the dominant axis only
    double velocity_y = 0;
};
// The fling a pan leaves when it ends at `now_ms`; nothing when the finger had come to rest.
std::optional<FlingStart> end_pointer_drag(const PanState& pan, std::uint64_t now_ms);

// The clock of pan samples and flings.
std::uint64_t unix_time_ms();

}  // namespace vantor_dom

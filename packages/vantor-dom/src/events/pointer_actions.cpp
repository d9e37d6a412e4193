/*
 * Turns raw pointer presses, moves and releases into focus changes, caret and text selection,
 * range input values, scrolling and queued DOM events. A press records its time and place in the
 * document's click history, and moves read that place to decide when a held pointer becomes a
 * drag. The drag state set by the press or a move then steers later moves, and the release takes
 * it back to idle and picks between a click, a fling and nothing. Events go out through the sink
 * after the document's own state has changed. The small range and pan helpers at the end do the
 * arithmetic for these handlers.
 */
#include "vantor_dom/events/pointer_actions.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "vantor_dom/focus.hpp"
#include "vantor_dom/forms/date_time_picker.hpp"
#include "vantor_dom/interaction/hit_test.hpp"

namespace vantor_dom {

namespace {

using dom_types::DomEvent;
using dom_types::DomEventData;
using dom_types::DomEventKind;
using dom_types::PointerEventData;

// Compares by order, not equality: kinds that sort at or after Touch pan the page, and the ones
// before it drag.
bool is_touch(const PointerEventData& data) {
    return static_cast<std::uint64_t>(data.id.kind) >=
           static_cast<std::uint64_t>(dom_types::PointerKind::Touch);
}

bool is_range_input(const Node& node) {
    const auto* type = node.is_element_named("input") ? node.attr("type") : nullptr;
    return type && *type == "range";
}

// The offset of a text input's text within its border box, and the scale of its editor's
// layout units.
struct EditorFrame {
    // Border plus padding on the left and top, in the same units as the hit position. The scale is
    // applied afterwards, by editor_point.
    float x = 0;
    float y = 0;
    double scale = 1;
};

EditorFrame editor_frame(const BaseDocument& document, const Node& node, const TextInputData& input) {
    const auto& l = node.final_layout;
    EditorFrame frame{l.border.left + l.padding.left, l.border.top + l.padding.top,
                      static_cast<double>(document.viewport().device_pixel_ratio())};
    // A single-line input has its text centred in the box, so its centring offset is added to the
    // top. A multiline one starts right at the padding edge.
    if (!input.is_multiline) {
        frame.y += static_cast<float>(node.text_input_v_centering_offset(input.editor->layout().scale()));
    }
    return frame;
}

// Takes a point in the border box to the editor's layout units. With a frame at x 6 and a scale of
// 2, a hit at x 26 becomes (26 - 6) * 2 = 40.
std::pair<float, float> editor_point(const EditorFrame& frame, float x, float y) {
    return {static_cast<float>((static_cast<double>(x) - frame.x) * frame.scale),
            static_cast<float>((static_cast<double>(y) - frame.y) * frame.scale)};
}

// Needs the click count already updated for this press, as handle_pointer_down does before calling
// it. The document's text selection is dropped first, because the input keeps its own selection in
// its editor.
void place_caret(BaseDocument& document, NodeId id, TextInputData& input, float x, float y,
                 dom_types::Modifiers modifiers) {
    auto frame = editor_frame(document, document.node(id), input);
    document.text_selection.clear();
    open_date_picker(document, input);
    {
        // The block limits the font lock to the editor's work, so it is released before the caret
        // is scrolled into view.
        auto fonts = document.font_context().lock();
        auto driver = input.editor->driver(*fonts, document.layout_context());
        auto [ex, ey] = editor_point(frame, x, y);
        // The first press places the caret, or extends the selection with Shift; the second takes
        // the word; the third and later ones take the whole hard line.
        switch (document.clicks.click_count) {
            case 1:
                if (modifiers.has(dom_types::Modifiers::kShift)) {
                    driver.extend_selection_to_point(ex, ey);
                } else {
                    driver.move_to_point(ex, ey);
                }
                break;
            case 2:
                driver.select_word_at_point(ex, ey);
                break;
            default:
                driver.select_hard_line_at_point(ex, ey);
                break;
        }
    }
    if (document.scroll_input_caret_into_view(id)) {
        document.shell_services().request_redraw();
    }
}

// Starts a collapsed selection, with anchor and focus at the same position, which later held moves
// extend. A point with no text under it clears the selection instead.
void select_text_at(BaseDocument& document, float x, float y) {
    auto position = document.text_position_at_point(x, y);
    if (!position) {
        document.text_selection.clear();
        return;
    }
    auto [node, offset] = *position;
    SelectionEnd end{node, std::nullopt, offset};
    // Where anonymous_block_index gives an index, the end is stored as that node and index in
    // place of the text position's own node.
    if (auto place = anonymous_block_index(document.nodes(), node); place && place->second) {
        end = SelectionEnd{place->first, place->second, offset};
    }
    document.text_selection.anchor = end;
    document.text_selection.focus = end;
    document.shell_services().request_redraw();
}

// The press focuses the nearest focusable element at or above the pressed node, or takes the
// focus away when there is none.
void focus_from_press(BaseDocument& document, NodeId pressed, const EventSink& sink) {
    std::optional<NodeId> current = pressed;
    while (current) {
        const Node& n = document.node(*current);
        const auto* element = n.element_data();
        if (element && element->is_focussable) {
            dispatch_focus_change_events(document, FocusChange::set_to(n.id), sink);
            return;
        }
        current = n.parent;
    }
    dispatch_focus_change_events(document, FocusChange::clear(), sink);
}

// Gives a value only when the whole string is one finite number, so that "5px", an empty string or
// a missing attribute falls back to the caller's default.
std::optional<double> parse_number(const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    std::string_view s = *text;
    // std::from_chars takes no leading plus, so it is stripped here. The check on the second
    // character keeps "+-5" from being read as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') {
        s.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // std::from_chars also accepts "inf" and "nan", which would spoil the range arithmetic, hence
    // the finite check.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void queue_pointer(const EventSink& sink, NodeId target, DomEventKind kind, const PointerEventData& data) {
    sink(DomEvent::make(target, DomEventData::pointer(kind, data)));
}

// Signed on purpose: when the clock has stepped back the result is negative, where an unsigned
// difference would wrap to a huge age.
std::int64_t age(std::uint64_t now, std::uint64_t then) {
    return static_cast<std::int64_t>(now) - static_cast<std::int64_t>(then);
}

}  // namespace

// Wall-clock time, which can be set back while a pan is running. The pan functions below allow for
// that.
std::uint64_t unix_time_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Finds out whether the focus moved by comparing the focused node before and after, so a request
// that leaves it in place queues nothing. The old node gets Blur and FocusOut before the new one
// gets Focus and FocusIn, and by then the document already holds the new focus.
void dispatch_focus_change_events(BaseDocument& document, FocusChange change, const EventSink& sink) {
    std::optional<NodeId> before = document.focus_node_id;
    switch (change.kind) {
        case FocusChange::Kind::SetTo:
            set_focus_to(document, change.node, FocusOrigin::Pointer);
            break;
        case FocusChange::Kind::Clear:
            clear_focus(document);
            break;
        case FocusChange::Kind::Next:
            focus_next_node(document, change.backwards);
            break;
    }
    std::optional<NodeId> after = document.focus_node_id;
    if (before == after) {
        return;
    }
    auto queue = [&](NodeId target, DomEventKind kind) {
        sink(DomEvent::make(target, DomEventData::focus(kind)));
    };
    // A focus whose node went away has nobody left to tell.
    if (before && document.nodes().contains(*before)) {
        queue(*before, DomEventKind::Blur);
        queue(*before, DomEventKind::FocusOut);
    }
    if (after) {
        queue(*after, DomEventKind::Focus);
        queue(*after, DomEventKind::FocusIn);
    }
}

// Updates the click history first, since place_caret reads the count and handle_pointer_move
// measures its drag threshold from the stored position. The focus moves last, after the selection
// has been dealt with.
void handle_pointer_down(BaseDocument& document, NodeId target, float x, float y,
                         dom_types::Modifiers modifiers, const EventSink& sink, PressClock::time_point now) {
    (void)target;  // the press acts on what lies under it
    auto& clicks = document.clicks;
    // A press continues the series only when it is close to the previous press in both time and
    // place. The distance is taken from the last press, not the first one, because the stored
    // position is renewed each time.
    bool series = clicks.last_press_time && now - *clicks.last_press_time < kClickSeriesTime &&
                  std::abs(x - clicks.last_press_x) <= kClickSeriesDistance &&
                  std::abs(y - clicks.last_press_y) <= kClickSeriesDistance;
    clicks.click_count = series ? static_cast<std::uint16_t>(clicks.click_count + 1) : 1;
    clicks.last_press_time = now;
    clicks.last_press_x = x;
    clicks.last_press_y = y;
    // A new press drops whatever drag was left over and stops a running scroll animation, so
    // touching a page in a fling halts it.
    document.drag_state = DragIdle{};
    document.scroll_animation.active = false;
    // A press the date picker takes ends here: neither the selection nor the focus is touched.
    if (press_date_picker(document, x, y, sink)) {
        return;
    }

    auto hit = document.hit_test(x, y);
    if (!hit) {
        document.text_selection.clear();
        return;
    }
    NodeId pressed = hit->node_id;
    Node& node = document.node(pressed);
    if (!node.is_element()) {
        select_text_at(document, x, y);
    } else if (node.attr("disabled")) {
        // A disabled control keeps the selection as it is.
    } else if (is_range_input(node)) {
        // The drag starts at the press itself, without waiting for the threshold, and the value
        // jumps to the pressed point at once.
        document.text_selection.clear();
        document.drag_state = RangeDrag{pressed};
        update_range_input_from_pointer(document, pressed, hit->x, sink);
    } else if (TextInputData* input = node.text_input_data()) {
        place_caret(document, pressed, *input, hit->x, hit->y, modifiers);
    } else {
        select_text_at(document, x, y);
    }
    focus_from_press(document, pressed, sink);
}

bool handle_pointer_move(BaseDocument& document, NodeId target, const PointerEventData& data,
                         const EventSink& sink) {
    return handle_pointer_move(document, target, data, sink, unix_time_ms());
}

// Returns true when the move changed something, such as the hover, a value or a selection. The
// branches run in order of precedence: a pan takes the move entirely, then a range drag, and only
// then text selection.
bool handle_pointer_move(BaseDocument& document, NodeId target, const PointerEventData& data,
                         const EventSink& sink, std::uint64_t now_ms) {
    bool hover_changed = document.set_hover_to(data.page_x, data.page_y);
    bool held = data.buttons != 0;
    bool mouse = data.id.kind == dom_types::PointerKind::Mouse;
    const auto& clicks = document.clicks;
    // Only an idle state can turn into a drag here, so a range drag begun by the press is never
    // replaced. Either axis going beyond the threshold is enough; until then the release still
    // counts as a click.
    if (held && std::holds_alternative<DragIdle>(document.drag_state) &&
        (std::abs(data.page_x - clicks.last_press_x) > kDragThreshold ||
         std::abs(data.page_y - clicks.last_press_y) > kDragThreshold)) {
        if (is_touch(data)) {
            document.drag_state = PanState{{}, target, data.screen_x, data.screen_y};
        } else {
            document.drag_state = PointerDrag{};
        }
    }
    // A pan started just above holds this event's own screen position, so its first sample is a
    // zero movement and scrolling begins with the next move. Screen coordinates are used because
    // page coordinates shift as the page scrolls under the finger.
    if (auto* pan = std::get_if<PanState>(&document.drag_state)) {
        auto [dx, dy] = record_pointer_sample(*pan, now_ms, data.screen_x, data.screen_y);
        return document.scroll_by(pan->node, dx, dy, sink);
    }
    // Going to PointerDrag and not back to DragIdle matters on release, which would otherwise
    // queue a click.
    if (const auto* range = std::get_if<RangeDrag>(&document.drag_state);
        range && !document.nodes().contains(range->node)) {
        document.drag_state = PointerDrag{};  // the input went while it was dragged
    }
    if (const auto* range = std::get_if<RangeDrag>(&document.drag_state)) {
        NodeId node = range->node;
        float local_x = document_x_to_local(document, node, data.page_x);
        bool changed = update_range_input_from_pointer(document, node, local_x, sink);
        return hover_changed || changed;
    }

    auto hit = document.hit_test(data.page_x, data.page_y);
    if (!hit) {
        return hover_changed;
    }
    if (hover_changed) {
        queue_pointer(sink, hit->node_id, DomEventKind::MouseEnter, data);
    }
    // Selection is extended only while the pointer is over the node the event was sent to; a hover
    // change is still reported.
    if (hit->node_id != target) {
        return hover_changed;
    }
    Node& node = document.node(hit->node_id);
    auto keep_caret_visible = [&] {
        if (document.scroll_input_caret_into_view(hit->node_id)) {
            document.shell_services().request_redraw();
        }
    };
    if (!node.is_element()) {
        if (!held) {
            return hover_changed;
        }
        bool extended = document.extend_text_selection_to(data.page_x, data.page_y);
        return hover_changed || extended;
    }
    if (node.attr("disabled")) {
        return hover_changed;
    }
    TextInputData* input = node.text_input_data();
    if (!input) {
        bool changed = hover_changed;
        if (held && mouse) {
            // The call stands to the left of the "or" so that it runs even when the hover has
            // already changed.
            changed = document.extend_text_selection_to(data.page_x, data.page_y) || changed;
        }
        if (!changed) {
            return false;
        }
        keep_caret_visible();
        return true;
    }
    if (!held) {
        return hover_changed;
    }
    {
        // Extends from the anchor left by place_caret, through the same frame and point
        // conversion, so press and drag agree on positions.
        auto frame = editor_frame(document, node, *input);
        auto [ex, ey] = editor_point(frame, hit->x, hit->y);
        auto fonts = document.font_context().lock();
        input->editor->driver(*fonts, document.layout_context()).extend_selection_to_point(ex, ey);
    }
    keep_caret_visible();
    return true;
}

void handle_pointer_up(BaseDocument& document, NodeId target, const PointerEventData& data,
                       const EventSink& sink) {
    handle_pointer_up(document, target, data, sink, unix_time_ms());
}

// Only a press that never became a drag gives a click or context menu. Range and pointer drags end
// without an event, and a pan may go on as a fling.
void handle_pointer_up(BaseDocument& document, NodeId target, const PointerEventData& data,
                       const EventSink& sink, std::uint64_t now_ms) {
    // The state is taken out and reset in one step, so the document is idle again whichever branch
    // follows.
    DragState state = std::exchange(document.drag_state, DragIdle{});
    if (std::holds_alternative<DragIdle>(state)) {
        if (data.button == 0) {
            queue_pointer(sink, target, DomEventKind::Click, data);
        } else if (data.button == 2) {
            queue_pointer(sink, target, DomEventKind::ContextMenu, data);
        }
    } else if (const auto* pan = std::get_if<PanState>(&state)) {
        if (auto fling = end_pointer_drag(*pan, now_ms)) {
            document.scroll_animation =
                ScrollAnimation{true, fling->node, fling->start_time, fling->velocity_x, fling->velocity_y};
            document.shell_services().request_redraw();
        }
    }
}

// Maps x across the width to a value between min and max, rounds it to a step counted from min,
// then clamps it. With width 200, x 50, min 0, max 10 and step 3, the fraction is 0.25 and the
// value 2.5, which rounds to one step, 3. A width of zero gives min.
double range_value_at_x(const Attributes& attributes, float width, float x) {
    double min = parse_number(attributes.get("min")).value_or(0.0);
    double max = parse_number(attributes.get("max")).value_or(100.0);
    double step = parse_number(attributes.get("step")).value_or(1.0);
    float fraction = 0;
    if (width > 0) {
        fraction = x / width;
        if (fraction < 0) {
            fraction = 0;
        } else if (fraction > 1) {
            fraction = 1;
        }
    }
    double value = (max - min) * static_cast<double>(fraction) + min;
    // A step of zero or less skips the rounding, which also avoids a division by zero.
    if (step > 0 && std::isfinite(step)) {
        value = std::round((value - min) / step) * step + min;
    }
    // The bounds are sorted because the attributes may give a max below the min.
    double lower = std::min(min, max);
    double upper = std::max(min, max);
    if (value < lower) {
        value = lower;
    } else if (value > upper) {
        value = upper;
    }
    return value;
}

// Writes up to six decimals without trailing zeros: 2.5 from "2.500000" and 3 from "3.000000". The
// point stops the stripping, so 100 keeps its own zeros.
std::string format_range_value(double value) {
    std::string text = fmt::format("{:.6f}", value);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// Returns true and queues an input event only when the value really changes. Many small moves
// within one step therefore queue nothing. The type attribute and the stored data are checked
// separately, and both must be those of a range.
bool update_range_input_from_pointer(BaseDocument& document, NodeId id, float local_x,
                                     const EventSink& sink) {
    Node& node = document.node(id);
    if (!is_range_input(node)) {
        return false;
    }
    auto& element = node.expect_element_data();
    auto* range = std::get_if<RangeData>(&element.special_data);
    if (!range) {
        return false;
    }
    double value = range_value_at_x(element.attrs, node.final_layout.size.width, local_x);
    if (std::abs(range->value - value) < std::numeric_limits<double>::epsilon()) {
        return false;
    }
    range->value = value;
    sink(DomEvent::make(id, DomEventData::input({format_range_value(value), {}})));
    document.shell_services().request_redraw();
    return true;
}

float document_x_to_local(const BaseDocument& document, NodeId id, float x) {
    // The inverse of Node::absolute_position.
    return x - document.node(id).absolute_position(0, 0).first;
}

// Returns the movement since the previous sample and keeps it for the fling speed that
// end_pointer_drag works out.
std::pair<double, double> record_pointer_sample(PanState& pan, std::uint64_t time_ms, float x, float y) {
    float dx = x - pan.last_x;
    float dy = y - pan.last_y;
    pan.last_x = x;
    pan.last_y = y;
    pan.samples.push_back(PointerSample{time_ms, dx, dy});
    // Old samples are dropped only once there are more than 50. A shorter list may hold stale
    // ones, which does no harm because end_pointer_drag skips samples older than 100 ms itself.
    if (pan.samples.size() > 50 && age(time_ms, pan.samples.front().time) > 100) {
        while (!pan.samples.empty() && age(time_ms, pan.samples.front().time) > 100) {
            pan.samples.pop_front();
        }
    }
    return {dx, dy};
}

// Gives a fling from the movement of the last 100 ms. Samples of dy 10, 20 and 20 at 1000, 1020
// and 1040 ms, released at 1050, add up to 50 over 50 ms, and doubled that is a vertical speed of
// 2 per ms.
std::optional<FlingStart> end_pointer_drag(const PanState& pan, std::uint64_t now_ms) {
    const auto& samples = pan.samples;
    // A finger that rested for 100 ms or more before lifting starts no fling. This check also
    // means the newest sample always passes the loop below, so the index stays within the list.
    if (samples.empty() || age(now_ms, samples.back().time) > 99) {
        return std::nullopt;
    }
    std::size_t first = 0;
    while (first < samples.size() && age(now_ms, samples[first].time) > 100) {
        ++first;
    }
    auto dt = static_cast<float>(age(now_ms, samples[first].time));
    // A clock that stepped back gives no speed to go by.
    if (dt <= 0) {
        return std::nullopt;
    }
    float sum_x = 0;
    float sum_y = 0;
    for (std::size_t i = first; i < samples.size(); ++i) {
        sum_x += samples[i].dx;
        sum_y += samples[i].dy;
    }
    // Only the axis with the larger total moves, so a mostly vertical swipe does not drift
    // sideways. Equal totals give zero on both.
    float vx = std::abs(sum_x) > std::abs(sum_y) ? 2.0f * (sum_x / dt) : 0.0f;
    float vy = std::abs(sum_y) > std::abs(sum_x) ? 2.0f * (sum_y / dt) : 0.0f;
    return FlingStart{pan.node, static_cast<double>(now_ms), vx, vy};
}

}  // namespace vantor_dom

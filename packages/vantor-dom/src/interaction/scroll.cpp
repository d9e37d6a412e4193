// Scrolling: a delta starts at a node, which takes what its scroll range allows; the rest climbs
// the DOM parents and ends at the viewport. Also the caret visibility of text inputs and the
// fling that keeps a scroll going after a pan.
#include "vantor_dom/interaction/scroll.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "vantor_dom/document.hpp"

namespace vantor_dom {

namespace {

float axis_max(float content, float scrollbar, float box, float end_border) {
    float room = std::isnan(scrollbar) ? box : std::min(box, scrollbar);
    float max = content + room - box + end_border;
    return std::isnan(max) ? 0.0f : std::max(max, 0.0f);
}

// Moves one axis by the delta within [0, max]; returns the part of the delta left over.
double scroll_axis(double& offset, double delta, double max) {
    double moved = offset - delta;
    if (moved < 0) {
        offset = 0;
        return -moved;
    }
    if (moved > max) {
        offset = max;
        return max - moved;
    }
    offset = moved;
    return 0;
}

bool is_scrollable(css_engine::Overflow overflow) {
    return overflow == css_engine::Overflow::Scroll || overflow == css_engine::Overflow::Auto;
}

double now_ms_since_epoch() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Keeps [caret_start, caret_end] inside a window of `size` at `offset`, up to `margin_limit` in
// from its edges, and the offset within [0, max(0, content - size)].
double follow_caret(double offset, double caret_start, double caret_end, double size, double content,
                    double margin_limit) {
    double margin = std::min(size, margin_limit);
    if (margin + offset > caret_start) {
        offset = std::max(0.0, caret_start - margin);
    } else if (caret_end > size + offset - margin) {
        offset = caret_end - size + margin;
    }
    return std::clamp(offset, 0.0, std::max(0.0, content - size));
}

}  // namespace

ScrollRange max_scroll_offset(const Node& node) {
    const auto& l = node.final_layout;
    return {axis_max(l.content_size.width, l.scrollbar_size.width, l.size.width, l.border.right),
            axis_max(l.content_size.height, l.scrollbar_size.height, l.size.height, l.border.bottom)};
}

std::int32_t saturating_i32(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

bool BaseDocument::scroll_by(std::optional<NodeId> node, double dx, double dy, const EventSink& sink) {
    return node ? scroll_node_by(*node, dx, dy, sink) : scroll_viewport_by(dx, dy);
}

bool BaseDocument::scroll_node_by(NodeId id, double dx, double dy, const EventSink& sink) {
    // A loop, not a call per level: `display: contents` adds DOM depth that no box depth bounds.
    bool changed_any = false;
    for (;;) {
        Node* n = nodes().get(id);
        if (!n) {
            return changed_any;
        }
        if (auto* element = n->element_data()) {
            if (auto* sub = std::get_if<SubDocumentData>(&element->special_data); sub && sub->document) {
                auto guard = sub->document->borrow_mut();
                bool inner = guard->hover_node_id ? guard->scroll_node_by(*guard->hover_node_id, dx, dy, sink)
                                                  : guard->scroll_viewport_by(dx, dy);
                return changed_any || inner;
            }
        }
        bool scroll_x = false;
        bool scroll_y = false;
        if (const auto* style = n->primary_styles()) {
            scroll_x = is_scrollable(style->box->overflow_x);
            // The root element and the body scroll the page even when their overflow is visible.
            scroll_y = is_scrollable(style->box->overflow_y) ||
                       (style->box->overflow_y == css_engine::Overflow::Visible &&
                        (n->is_element_named("html") || n->is_element_named("body")));
        }
        auto max = max_scroll_offset(*n);
        double old_x = n->scroll_x;
        double old_y = n->scroll_y;
        double left_x = scroll_x ? scroll_axis(n->scroll_x, dx, max.x) : dx;
        double left_y = scroll_y ? scroll_axis(n->scroll_y, dy, max.y) : dy;
        if (n->scroll_x != old_x || n->scroll_y != old_y) {
            changed_any = true;
            dom_types::ScrollEventData data{n->scroll_y,
                                            n->scroll_x,
                                            saturating_i32(max.x),
                                            saturating_i32(max.y),
                                            saturating_i32(n->final_layout.size.width),
                                            saturating_i32(n->final_layout.size.height)};
            sink(dom_types::DomEvent::make(id, dom_types::DomEventData::scroll(data)));
        }
        if (left_x == 0 && left_y == 0) {
            return changed_any;
        }
        if (!n->parent) {
            bool page = scroll_viewport_by(left_x, left_y);
            return changed_any || page;
        }
        id = *n->parent;
        dx = left_x;
        dy = left_y;
    }
}

bool BaseDocument::scroll_input_caret_into_view(NodeId id) {
    Node* n = nodes().get(id);
    const auto* element = n ? n->element_data() : nullptr;
    const auto* input = element ? std::get_if<TextInputSpecificData>(&element->special_data) : nullptr;
    if (!input || !input->data || !input->data->editor) {
        return false;
    }
    const auto& editor = *input->data->editor;
    auto caret = editor.cursor_geometry(1.5f);
    if (!caret) {
        return false;
    }
    double s = std::max(editor.layout().scale(), 1.1920929e-7f);
    const auto& l = n->final_layout;
    double width =
        std::max(0.0f, l.size.width - l.padding.left - l.padding.right - l.border.left - l.border.right);
    double new_x =
        follow_caret(n->scroll_x, caret->x0 / s, caret->x1 / s, width, editor.layout().width() / s, 8.0);
    double new_y = 0;
    if (input->data->is_multiline) {
        double height =
            std::max(0.0f, l.size.height - l.padding.top - l.padding.bottom - l.border.top - l.border.bottom);
        new_y = follow_caret(n->scroll_y, caret->y0 / s, caret->y1 / s, height, editor.layout().height() / s,
                             4.0);
    }
    bool changed = new_x != n->scroll_x || new_y != n->scroll_y;
    n->scroll_x = new_x;
    n->scroll_y = new_y;
    return changed;
}

void BaseDocument::step_scroll_animation() {
    step_scroll_animation(now_ms_since_epoch());
}

void BaseDocument::step_scroll_animation(double now_ms) {
    auto& fling = scroll_animation;
    if (!fling.active) {
        return;
    }
    // A stalled frame or a clock that steps back must neither reverse nor grow the fling.
    double dt = std::max(0.0, now_ms - fling.last_time);
    double factor = std::max(0.0, 1.0 + (-0.00300000120000048 * dt));
    fling.velocity_x *= factor;
    fling.velocity_y *= factor;
    fling.last_time = now_ms;
    // The fling's scroll events go nowhere. The sink takes the event by reference: by value, GCC 12
    // at -O3 raises a false -Wmaybe-uninitialized on the payload of the moved-from temporary.
    scroll_node_by(fling.target, dt * fling.velocity_x, dt * fling.velocity_y,
                   [](const dom_types::DomEvent&) {});
    if (std::abs(fling.velocity_x) < 0.1 && std::abs(fling.velocity_y) < 0.1) {
        fling.active = false;
    }
}

}  // namespace vantor_dom

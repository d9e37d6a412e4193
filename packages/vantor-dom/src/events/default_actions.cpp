/*
 * Performs what the document itself does in response to a DOM event once listeners have let it
 * pass. If the target hosts another document, the event is turned back into a UI event and handed
 * to that document, and the outer one does nothing else except take focus on pointer presses and
 * releases. Otherwise the event's kind selects a handler for pointers, scrolling, clicks, keys or
 * text composition. Events that result are given to the sink, and redraws are requested from the
 * shell.
 */
#include "vantor_dom/events/default_actions.hpp"

#include "vantor_dom/events/click_activation.hpp"
#include "vantor_dom/events/keyboard.hpp"
#include "vantor_dom/events/pointer_actions.hpp"
#include "vantor_dom/forms/text_editing.hpp"

namespace vantor_dom {

namespace {

using dom_types::DomEvent;
using dom_types::DomEventKind;
using dom_types::PointerEventData;
using dom_types::UiEvent;
using dom_types::UiEventKind;

// The hosted document's own driver adds its viewport scroll, so a position relative to the
// host's box is all it needs.
PointerEventData into_hosted(PointerEventData data, float host_x, float host_y) {
    // With the host's box at (100, 50), a page position of (130, 80) becomes (30, 30), and the
    // client position is set to the same point. The data is a copy, so the outer event keeps its
    // own positions.
    data.page_x -= host_x;
    data.page_y -= host_y;
    data.client_x = data.page_x;
    data.client_y = data.page_y;
    return data;
}

// Kinds with no UI counterpart, such as Click, give nullopt and are not forwarded. Each payload is
// dereferenced without a check, so an event's kind and payload type must agree.
std::optional<UiEvent> hosted_ui_event(const DomEvent& event, float host_x, float host_y) {
    const auto& data = event.data;
    auto pointer = [&](UiEventKind kind) {
        return UiEvent::pointer(kind, into_hosted(*data.get_if<PointerEventData>(), host_x, host_y));
    };
    switch (data.kind()) {
        case DomEventKind::PointerMove:
            return pointer(UiEventKind::PointerMove);
        case DomEventKind::PointerDown:
            return pointer(UiEventKind::PointerDown);
        case DomEventKind::PointerUp:
            return pointer(UiEventKind::PointerUp);
        case DomEventKind::Wheel:
            return UiEvent::wheel(*data.get_if<dom_types::WheelEventData>());
        case DomEventKind::KeyDown:
            return UiEvent::key(UiEventKind::KeyDown, *data.get_if<dom_types::KeyEventData>());
        case DomEventKind::KeyUp:
            return UiEvent::key(UiEventKind::KeyUp, *data.get_if<dom_types::KeyEventData>());
        case DomEventKind::Composition:
            return UiEvent::ime(*data.get_if<dom_types::ImeEvent>());
        case DomEventKind::AppleKeyBinding:
            return UiEvent::apple_key_binding(*data.get_if<std::string>());
        default:
            return std::nullopt;
    }
}

void forward_to_hosted(BaseDocument& document, DocumentInterface& hosted, NodeId host, const DomEvent& event,
                       const EventSink& sink) {
    auto [host_x, host_y] = document.node(host).absolute_position(0, 0);
    auto ui = hosted_ui_event(event, host_x, host_y);
    if (!ui) {
        return;
    }
    // The UI event is moved away here, so the kind tested below is read from the original DOM
    // event.
    hosted.handle_ui_event(std::move(*ui));
    auto kind = event.data.kind();
    if (kind == DomEventKind::PointerDown || kind == DomEventKind::PointerUp) {
        // The driver aims keys at the outer document's focused node. Focusing the host is
        // therefore what brings later key events back through this function to the hosted
        // document.
        dispatch_focus_change_events(document, FocusChange::set_to(host), sink);
    }
}

void scroll_on_wheel(BaseDocument& document, const dom_types::WheelEventData& wheel, const EventSink& sink) {
    double dx = wheel.delta_x;
    double dy = wheel.delta_y;
    // Deltas in lines are scaled to pixels, so a delta of 3 lines becomes 3 times
    // kWheelLinePixels; other units are used as they come.
    if (wheel.delta_unit == dom_types::WheelDeltaUnit::Lines) {
        dx *= kWheelLinePixels;
        dy *= kWheelLinePixels;
    }
    // The node under the pointer scrolls, whatever the event was aimed at.
    std::optional<NodeId> node = document.hover_node_id;
    // The hovered node may have been removed since the hover was noted. The scroll is then
    // attempted without a node instead of with a stale id.
    if (node && !document.nodes().contains(*node)) {
        node.reset();
    }
    if (document.scroll_by(node, dx, dy, sink)) {
        document.shell_services().request_redraw();
    }
}

}  // namespace

// The target must still be in the document, which the driver checks just before calling.
void apply_default_action(BaseDocument& document, const DomEvent& event, const EventSink& sink) {
    NodeId target = event.target;
    Node& node = document.node(target);
    if (auto* element = node.element_data()) {
        // A host whose document is not set falls through and is treated like an ordinary element.
        if (auto* sub = std::get_if<SubDocumentData>(&element->special_data); sub && sub->document) {
            forward_to_hosted(document, *sub->document, target, event, sink);
            return;
        }
    }
    const auto& data = event.data;
    // The kind decides which payload type is dereferenced, so each case relies on the event having
    // been made with matching data.
    switch (data.kind()) {
        case DomEventKind::PointerMove:
            if (handle_pointer_move(document, target, *data.get_if<PointerEventData>(), sink)) {
                document.shell_services().request_redraw();
            }
            break;
        case DomEventKind::PointerDown: {
            const auto& pointer = *data.get_if<PointerEventData>();
            handle_pointer_down(document, target, pointer.page_x, pointer.page_y, pointer.modifiers, sink);
            break;
        }
        case DomEventKind::PointerUp:
            handle_pointer_up(document, target, *data.get_if<PointerEventData>(), sink);
            break;
        case DomEventKind::Wheel:
            scroll_on_wheel(document, *data.get_if<dom_types::WheelEventData>(), sink);
            break;
        case DomEventKind::Click:
            handle_click(document, target, *data.get_if<PointerEventData>(), sink);
            break;
        case DomEventKind::KeyDown:
            handle_key_down(document, target, *data.get_if<dom_types::KeyEventData>(), sink);
            break;
        case DomEventKind::KeyUp:
            handle_key_up(document, target, *data.get_if<dom_types::KeyEventData>(), sink);
            break;
        case DomEventKind::Composition:
            apply_ime_event(document, *data.get_if<dom_types::ImeEvent>(), sink);
            break;
        case DomEventKind::AppleKeyBinding:
            edit_focused_text_input(document, target, *data.get_if<std::string>(), sink);
            break;
        default:
            break;
    }
}

// Works on the focused node and ignores the event's target. Nothing happens if there is no focus,
// if the focused node is gone or if it is not a text input.
void apply_ime_event(BaseDocument& document, const dom_types::ImeEvent& event, const EventSink& sink) {
    if (!document.focus_node_id) {
        return;
    }
    NodeId focused = *document.focus_node_id;
    Node* node = document.nodes().get(focused);
    TextInputData* input = node ? node->text_input_data() : nullptr;
    if (!input) {
        return;
    }
    bool caret_moves = false;
    {
        // The surrounding block limits the font lock to the edit itself; it is released before the
        // redraw request and the caret scroll.
        auto fonts = document.font_context().lock();
        auto& context = document.layout_context();
        if (const auto* preedit = std::get_if<dom_types::ImePreedit>(&event)) {
            // An empty preedit means no composing text is left, so the composition is cancelled
            // instead of being set to nothing.
            if (preedit->text.empty()) {
                input->cancel_composition(*fonts, context);
            } else {
                std::optional<rich_text::TextRange> cursor;
                if (preedit->cursor) {
                    cursor = rich_text::TextRange{preedit->cursor->first, preedit->cursor->second};
                }
                input->set_preedit(*fonts, context, preedit->text, cursor);
            }
            caret_moves = true;
        } else if (const auto* commit = std::get_if<dom_types::ImeCommit>(&event)) {
            input->commit_composition(*fonts, context, commit->text);
            // Typing arrives here: a date or time input reads its value from the text it now holds.
            input->refresh_datetime_text(*fonts, context);
            // The text is read after the commit and the refresh, so listeners get the input's
            // final content, not just the committed piece.
            sink(DomEvent::make(focused,
                                dom_types::DomEventData::input({std::string(input->editor->text()), {}})));
            caret_moves = true;
        } else if (std::holds_alternative<dom_types::ImeDisabled>(event)) {
            // caret_moves stays false here, so the input is redrawn but not scrolled to its caret.
            input->cancel_composition(*fonts, context);
        } else {
            // Other IME notices change nothing, and leaving here skips the redraw as well.
            return;
        }
    }
    document.shell_services().request_redraw();
    if (caret_moves && document.scroll_input_caret_into_view(focused)) {
        document.shell_services().request_redraw();
    }
}

}  // namespace vantor_dom

/*
 * Brings a DOM event to component listeners. Kinds without listeners and clicks on disabled
 * controls stop early; otherwise one payload is made and offered to each chain node that carries a
 * component key, in chain order, until propagation ends. What listeners decide is copied back into
 * the event state for the document to act on.
 */
#include "corrin_native_dom/event_handler.hpp"

#include "corrin_native_dom/native_events.hpp"
#include "vantor_dom/document.hpp"

namespace corrin_native_dom {

namespace {

using dom_types::DomEventKind;

// A null result means the kind is not delivered to components. The default case reads the data as
// a pointer record, so a new kind with other data needs its own case.
std::shared_ptr<std::any> make_payload(const dom_types::DomEvent& event) {
    const auto& data = event.data;
    switch (data.kind()) {
        case DomEventKind::Composition:
        case DomEventKind::AppleKeyBinding:
            return nullptr;
        case DomEventKind::Scroll:
            return std::make_shared<std::any>(*data.get_if<dom_types::ScrollEventData>());
        case DomEventKind::Wheel:
            return std::make_shared<std::any>(*data.get_if<dom_types::WheelEventData>());
        case DomEventKind::KeyPress:
        case DomEventKind::KeyDown:
        case DomEventKind::KeyUp:
            return std::make_shared<std::any>(*data.get_if<dom_types::KeyEventData>());
        case DomEventKind::Input: {
            const auto* input = data.get_if<dom_types::InputEventData>();
            return std::make_shared<std::any>(NativeFormData{input->value, {}, input->files});
        }
        case DomEventKind::Submit:
            return std::make_shared<std::any>(
                NativeFormData{{}, data.get_if<dom_types::SubmitEventData>()->entries, {}});
        case DomEventKind::Focus:
        case DomEventKind::Blur:
        case DomEventKind::FocusIn:
        case DomEventKind::FocusOut:
            return std::make_shared<std::any>(NativeFocusData{});
        default:
            return std::make_shared<std::any>(*data.get_if<dom_types::PointerEventData>());
    }
}

// The key is read from the node's attribute, and nodes without a valid one are passed over. The
// borrow ends on return, before a listener runs.
std::optional<corrin::ElementKey> component_key(vantor_dom::DocumentInterface& document, NodeId id) {
    auto guard = document.borrow();
    const auto* node = guard->nodes().get(id);
    if (!node) {
        return std::nullopt;
    }
    const auto* value = node->attr("data-corrin-id");
    if (!value) {
        return std::nullopt;
    }
    auto parsed = vantor_dom::parse_html_u64(*value);
    if (!parsed) {
        return std::nullopt;
    }
    return static_cast<corrin::ElementKey>(*parsed);
}

// A disabled form control takes no clicks: not itself, and not for the elements around it.
bool click_blocked_by_disabled_control(vantor_dom::DocumentInterface& document,
                                       std::span<const NodeId> chain) {
    auto guard = document.borrow();
    // The whole chain counts: a click on a span inside a disabled button reaches neither the span,
    // the button nor the div around them.
    for (NodeId id : chain) {
        const auto* node = guard->nodes().get(id);
        if (node && node->kind == vantor_dom::NodeKind::Element &&
            vantor_dom::is_form_control_name(node->expect_element_data().name.local) &&
            (node->element_state & vantor_dom::element_state::kDisabled) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CorrinEventHandler::handle_event(std::span<const NodeId> chain, dom_types::DomEvent& event,
                                      vantor_dom::DocumentInterface& document, EventState& event_state) {
    // Tested first, so unheard kinds cost no borrow and no payload.
    if (state_.listener_counts[static_cast<std::size_t>(event.data.kind())] == 0) {
        return;
    }
    if (event.data.kind() == DomEventKind::Click && click_blocked_by_disabled_control(document, chain)) {
        return;
    }
    auto payload = make_payload(event);
    if (!payload) {
        return;
    }
    for (NodeId id : chain) {
        auto key = component_key(document, id);
        if (!key) {
            continue;
        }
        // The payload is shared along the chain, but the flags are fresh for each node, so one
        // listener's choices do not leak into the next call.
        corrin::RuntimeEvent runtime_event{payload, std::make_shared<corrin::EventFlags>()};
        // For an event that does not bubble this starts false, so the loop ends after the first
        // node with a key unless a listener sets it.
        runtime_event.flags->propagates = event.bubbles;
        runtime_event.flags->prevent_default = false;
        runtime_.handle_event(event.name(), runtime_event, *key);
        // Sticky: later nodes cannot undo it.
        if (runtime_event.flags->prevent_default) {
            event_state.default_prevented = true;
        }
        if (!runtime_event.flags->propagates) {
            event_state.propagation_stopped = true;
            break;
        }
    }
}

}  // namespace corrin_native_dom

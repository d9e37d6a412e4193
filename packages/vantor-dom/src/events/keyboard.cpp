#include "vantor_dom/events/keyboard.hpp"

#include <utility>

#include "vantor_dom/events/click_activation.hpp"
#include "vantor_dom/events/pointer_actions.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/forms/text_editing.hpp"

namespace vantor_dom {

namespace {

enum class ActivationKey : std::uint8_t { None, Enter, Space };

ActivationKey activation_key(const dom_types::KeyEventData& key) {
    if (key.key.is_named("Enter")) {
        return ActivationKey::Enter;
    }
    if (key.key.kind == dom_types::Key::Kind::Character && key.key.value == " ") {
        return ActivationKey::Space;
    }
    return ActivationKey::None;
}

// Whether the key presses the element as HTML's buttons take it: Enter and Space for a button and
// the button-like inputs, Space only for a checkbox or a radio button (Enter there belongs to the
// form). Types compare exactly, as a click's activation compares them.
bool presses(const Node& node, ActivationKey key) {
    if (key == ActivationKey::None || !node.is_element()) {
        return false;
    }
    if (node.is_element_named("button")) {
        return true;
    }
    const std::string* type = node.is_element_named("input") ? node.attr("type") : nullptr;
    if (!type) {
        return false;
    }
    if (*type == "submit" || *type == "button" || *type == "reset") {
        return true;
    }
    return key == ActivationKey::Space && (*type == "checkbox" || *type == "radio");
}

// The click a pointer would have made at the control's centre, for its listeners and its default
// action alike, whose disabled rules are then the pointer's. It is no press of a series: the
// pointer's count starts again, and no "dblclick" follows.
void click_from_key(BaseDocument& document, NodeId target, dom_types::Modifiers modifiers,
                    const EventSink& sink) {
    document.clicks = ClickHistory{};
    sink(dom_types::DomEvent::make(
        target, dom_types::DomEventData::pointer(dom_types::DomEventKind::Click,
                                                 click_at_centre(document, target, modifiers))));
}

bool is_modifier_key(const dom_types::Key& key) {
    return key.is_named("Shift") || key.is_named("Control") || key.is_named("Alt") || key.is_named("Meta") ||
           key.is_named("CapsLock");
}

}  // namespace

void handle_key_down(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                     const EventSink& sink) {
    if (key.composing) {
        return;
    }
    if (!is_modifier_key(key.key) && show_focus_ring(document)) {
        document.shell_services().request_redraw();
    }
    if (key.key.is_named("Tab")) {
        dispatch_focus_change_events(
            document, FocusChange::next(key.modifiers.has(dom_types::Modifiers::kShift)), sink);
        return;
    }
    bool shortcut = is_shortcut(key.modifiers.bits);
    bool copy = shortcut && key.key.kind == dom_types::Key::Kind::Character &&
                (key.key.value == "c" || key.key.value == "C");
    // A focused text input copies its own selection; that belongs to text editing.
    if (copy && !focus_is_text_input(document)) {
        if (auto text = document.get_selected_text()) {
            (void)document.shell_services().set_clipboard_text(*text);
            return;
        }
    }
    const ActivationKey activation = activation_key(key);
    if (target == document.focus_node_id && presses(document.node(target), activation)) {
        if (activation == ActivationKey::Enter) {
            click_from_key(document, target, key.modifiers, sink);
        } else if (!key.repeat) {
            document.space_pressed_node = target;
        }
        return;
    }
    edit_focused_text_input(document, target, key, sink);
}

void handle_key_up(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                   const EventSink& sink) {
    if (key.composing || activation_key(key) != ActivationKey::Space) {
        return;
    }
    const std::optional<NodeId> pressed = std::exchange(document.space_pressed_node, std::nullopt);
    // The focus may have moved on, or the control gone, while the key was held.
    if (pressed == target && target == document.focus_node_id && document.nodes().contains(target) &&
        presses(document.node(target), ActivationKey::Space)) {
        click_from_key(document, target, key.modifiers, sink);
    }
}

}  // namespace vantor_dom

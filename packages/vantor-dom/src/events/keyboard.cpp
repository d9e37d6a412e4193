#include "vantor_dom/events/keyboard.hpp"

#include "vantor_dom/events/pointer_actions.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/forms/text_editing.hpp"

namespace vantor_dom {

void handle_key_down(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                     const EventSink& sink) {
    if (key.composing) {
        return;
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
    edit_focused_text_input(document, target, key, sink);
}

}  // namespace vantor_dom

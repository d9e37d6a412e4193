// The document's own reaction to a key outside text editing: Tab moves the focus, the copy
// shortcut copies the document's text selection, and Enter (on its press) or Space (on its release)
// presses the focused button as a click would.
#pragma once

#include "dom_types/ui_event.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

// Modifier groups of key handling.
inline constexpr std::uint32_t kModifierSuper = 0x2000;  // tested, never set by the window
inline constexpr std::uint32_t kShortcutModifiers =
    dom_types::Modifiers::kControl | dom_types::Modifiers::kMeta | kModifierSuper;

// Whether a character key with these modifiers is a shortcut rather than text. AltGr reaches the
// document as Control with Alt on some systems, and the letters it types must stay text.
inline constexpr bool is_shortcut(std::uint32_t bits) {
    constexpr std::uint32_t ctrl_alt = dom_types::Modifiers::kControl | dom_types::Modifiers::kAlt;
    return (bits & (dom_types::Modifiers::kMeta | kModifierSuper)) != 0 ||
           (bits & ctrl_alt) == dom_types::Modifiers::kControl;
}

void handle_key_down(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                     const EventSink& sink);
// A Space released on the control it was pressed on clicks it.
void handle_key_up(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                   const EventSink& sink);

}  // namespace vantor_dom

// The document's own reaction to a key press outside text editing: Tab moves the focus and the
// copy shortcut copies the document's text selection.
#pragma once

#include "dom_types/ui_event.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

// Modifier groups of key handling.
inline constexpr std::uint32_t kModifierSuper = 0x2000;  // tested, never set by the window
inline constexpr std::uint32_t kShortcutModifiers =
    dom_types::Modifiers::kControl | dom_types::Modifiers::kMeta | kModifierSuper;

void handle_key_down(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                     const EventSink& sink);

}  // namespace vantor_dom

// Editing a focused text input from the keyboard: which editor operation a key press or a named
// editing command ("moveWordLeft:", "deleteBackward:") runs, with clipboard, undo and redo, and
// what the document does after it (an "input" event, a redraw, the caret kept in view).
#pragma once

#include <cstdint>
#include <string_view>

#include "dom_types/shell_services.hpp"
#include "dom_types/ui_event.hpp"
#include "rich_text/font_collection.hpp"
#include "rich_text/layout_context.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/events/keyboard.hpp"
#include "vantor_dom/text_input_data.hpp"

namespace vantor_dom {

enum class EditOutcome : std::uint8_t {
    TextChanged = 0,       // the text may have changed
    SelectionChanged = 1,  // only the caret or the selection moved
    ImplicitSubmit = 2,    // Enter in a single-line input
    Unchanged = 3,         // handled, nothing to show
    NotHandled = 4,
};

// Modifier groups of text editing, beside the shortcut group of keyboard.hpp.
inline constexpr std::uint32_t kExtendModifiers = dom_types::Modifiers::kShift;
inline constexpr std::uint32_t kLineModifiers = dom_types::Modifiers::kMeta | kModifierSuper;
inline constexpr std::uint32_t kWordModifiers = dom_types::Modifiers::kAlt | dom_types::Modifiers::kControl;

// Callers hold the font context's lock.
EditOutcome key_to_editor_action(TextInputData& input, rich_text::FontContext& fonts,
                                 rich_text::LayoutContext& context, dom_types::ShellServices& shell,
                                 const dom_types::KeyEventData& key);
// A selector names one command exactly, colon included; any other text is not handled.
EditOutcome run_command_selector(TextInputData& input, rich_text::FontContext& fonts,
                                 rich_text::LayoutContext& context, dom_types::ShellServices& shell,
                                 std::string_view selector);

// The document's side: when `target` is the focused text input, runs the key or the selector on it
// and reports the outcome (an "input" event with the whole text, redraws, the caret scrolled into
// view, or implicit submission for Enter). Returns the outcome; NotHandled when the target is not the
// focused text input.
EditOutcome edit_focused_text_input(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                                    const EventSink& sink);
EditOutcome edit_focused_text_input(BaseDocument& document, NodeId target, std::string_view selector,
                                    const EventSink& sink);

}  // namespace vantor_dom

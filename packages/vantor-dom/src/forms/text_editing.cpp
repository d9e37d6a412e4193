/*
 * Turns key events and named editing selectors into changes to a text input and reports each
 * result as an EditOutcome. The two edit_focused_text_input overloads go through edit_focused,
 * which checks focus, runs the action while holding the font context, then sends the input event,
 * submits the form or asks for a redraw according to the outcome. Underneath, key_to_editor_action
 * and run_command_selector capture the state before driving the editor, and finish keeps that
 * state only when the outcome is TextChanged. Undo and redo branch off before the capture, so a
 * history step is never recorded as a new edit.
 */
#include "vantor_dom/forms/text_editing.hpp"

#include <array>
#include <optional>
#include <string>

#include "vantor_dom/forms/form_submission.hpp"

namespace vantor_dom {

namespace {

// The caret movements that keys and selectors share. No key yields the HardLine pair; only the
// paragraph selectors lead to it.
enum class Move : std::uint8_t {
    Left,
    Right,
    Up,
    Down,
    WordLeft,
    WordRight,
    LineStart,
    LineEnd,
    HardLineStart,
    HardLineEnd,
    TextStart,
    TextEnd,
};

// Lets a movement be passed around as a value, which key_movement, the selector table and
// delete_towards rely on. There is no default case, so a compiler that checks switches over enums
// can point out a new Move that is not handled here.
void move(rich_text::PlainEditorDriver& d, Move m, bool extend) {
    switch (m) {
        case Move::Left:
            return d.move_left(extend);
        case Move::Right:
            return d.move_right(extend);
        case Move::Up:
            return d.move_up(extend);
        case Move::Down:
            return d.move_down(extend);
        case Move::WordLeft:
            return d.move_word_left(extend);
        case Move::WordRight:
            return d.move_word_right(extend);
        case Move::LineStart:
            return d.move_to_line_start(extend);
        case Move::LineEnd:
            return d.move_to_line_end(extend);
        case Move::HardLineStart:
            return d.move_to_hard_line_start(extend);
        case Move::HardLineEnd:
            return d.move_to_hard_line_end(extend);
        case Move::TextStart:
            return d.move_to_text_start(extend);
        case Move::TextEnd:
            return d.move_to_text_end(extend);
    }
}

// With a collapsed caret, the selection first grows to `towards`; then the selection goes.
void delete_towards(rich_text::PlainEditor& editor, rich_text::PlainEditorDriver& d, Move towards) {
    // An existing selection is deleted as it stands and `towards` is ignored. With the caret after
    // "one " in "one two" and LineStart as the target, "one " is selected first and "two" remains.
    if (editor.selection().is_collapsed()) {
        move(d, towards, true);
    }
    d.insert_or_replace_selection("");
}

// Cut: the selection goes only once the clipboard took it.
EditOutcome cut(rich_text::PlainEditor& editor, rich_text::PlainEditorDriver& d,
                dom_types::ShellServices& shell, EditOutcome when_empty) {
    auto selected = editor.selected_text();
    // The caller picks the outcome for an empty selection: the 'x' shortcut passes Unchanged, the
    // yank selector NotHandled.
    if (!selected || selected->empty()) {
        return when_empty;
    }
    // A refused clipboard write leaves the selection in the input, since deleting it would lose
    // the only copy.
    if (!shell.set_clipboard_text(std::string(*selected))) {
        return EditOutcome::Unchanged;
    }
    d.insert_or_replace_selection("");
    return EditOutcome::TextChanged;
}

// Neither finish nor capture_state takes part here, because undo and redo walk the history that
// those two build up. With no step to take the outcome is Unchanged, so no input event follows.
EditOutcome step_history(TextInputData& input, rich_text::FontContext& fonts,
                         rich_text::LayoutContext& context, bool redo) {
    bool stepped = redo ? input.redo(fonts, context) : input.undo(fonts, context);
    return stepped ? EditOutcome::TextChanged : EditOutcome::Unchanged;
}

// Records the state before an edit that may have changed the text.
EditOutcome finish(TextInputData& input, TextEditState before, EditOutcome outcome) {
    // Caret moves, copies and unhandled keys drop `before`, so they add no entry to the history.
    // TextChanged means that an editing operation ran; the old and new text are not compared.
    if (outcome == EditOutcome::TextChanged) {
        input.record_edit(std::move(before));
    }
    return outcome;
}

// Works on ASCII alone and ignores the locale; other bytes pass through as they are.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The one lower-case letter a shortcut names, or 0.
char shortcut_letter(const std::string& text) {
    // The size counts bytes, so a letter such as "é", two bytes in UTF-8, gives 0 and matches no
    // shortcut. "Z" gives 'z', which keeps redo reachable when a held modifier makes the key
    // report a capital.
    return text.size() == 1 ? ascii_lower(text[0]) : '\0';
}

// The editor operation of a named key: a movement, or none.
std::optional<Move> key_movement(const std::string& name, std::uint32_t bits) {
    // Each test asks whether the key has at least one bit of the mask, so extra modifiers do not
    // prevent a match.
    bool line = (bits & kLineModifiers) != 0;
    bool word = (bits & kWordModifiers) != 0;
    bool shortcut = (bits & kShortcutModifiers) != 0;
    if (name == "ArrowLeft") {
        // The line modifier wins over the word modifier when both are held. The deletion keys in
        // key_action use the same precedence.
        return line ? Move::LineStart : word ? Move::WordLeft : Move::Left;
    }
    if (name == "ArrowRight") {
        return line ? Move::LineEnd : word ? Move::WordRight : Move::Right;
    }
    if (name == "ArrowUp") {
        // Vertical arrows have no word variant: the word modifier is ignored here, and the line
        // modifier jumps to the start or end of the whole text.
        return line ? Move::TextStart : Move::Up;
    }
    if (name == "ArrowDown") {
        return line ? Move::TextEnd : Move::Down;
    }
    if (name == "Home") {
        // Home and End look at the shortcut mask, not the line mask that the arrows use.
        return shortcut ? Move::TextStart : Move::LineStart;
    }
    if (name == "End") {
        return shortcut ? Move::TextEnd : Move::LineEnd;
    }
    // An empty result is not a refusal: key_action goes on to test for Backspace and Delete.
    return std::nullopt;
}

// A single-line input leaves its text alone and only reports ImplicitSubmit. The submission itself
// happens in edit_focused, after the font context has been released.
EditOutcome enter(TextInputData& input, rich_text::PlainEditorDriver& d) {
    if (!input.is_multiline) {
        return EditOutcome::ImplicitSubmit;
    }
    d.insert_or_replace_selection("\n");
    return EditOutcome::TextChanged;
}

// Handles a letter pressed with a shortcut modifier. 'z' does not get this far, since
// key_to_editor_action takes it first. Letters without a case give Unchanged rather than
// NotHandled.
EditOutcome shortcut_action(char letter, rich_text::PlainEditor& editor, rich_text::PlainEditorDriver& d,
                            dom_types::ShellServices& shell) {
    switch (letter) {
        case 'a':
            d.select_all();
            return EditOutcome::SelectionChanged;
        case 'c':
            // An empty selection leaves the clipboard's present content alone. The result of the
            // write can be dropped because, unlike in cut, nothing is deleted afterwards.
            if (auto selected = editor.selected_text(); selected && !selected->empty()) {
                (void)shell.set_clipboard_text(std::string(*selected));
            }
            return EditOutcome::Unchanged;
        case 'v': {
            auto pasted = shell.get_clipboard_text();
            // Without the empty check, pasting an empty string over a selection would delete the
            // selected text.
            if (!pasted || pasted->empty()) {
                return EditOutcome::Unchanged;
            }
            d.insert_or_replace_selection(*pasted);
            return EditOutcome::TextChanged;
        }
        case 'x':
            return cut(editor, d, shell, EditOutcome::Unchanged);
        default:
            return EditOutcome::Unchanged;
    }
}

// Checks run in a fixed order: character keys, Enter, movements, then deletions. The driver must
// belong to `input.editor`, because selection tests read the editor while the changes go through
// the driver.
EditOutcome key_action(TextInputData& input, rich_text::PlainEditorDriver& d, dom_types::ShellServices& shell,
                       const dom_types::KeyEventData& key) {
    rich_text::PlainEditor& editor = *input.editor;
    std::uint32_t bits = key.modifiers.bits;
    const std::string& value = key.key.value;
    // Both paths inside this block return, so the name comparisons further down see only keys of
    // other kinds.
    if (key.key.kind == dom_types::Key::Kind::Character) {
        if (is_shortcut(bits)) {
            return shortcut_action(shortcut_letter(value), editor, d, shell);
        }
        // Ordinary characters are not inserted here. Only a line feed delivered as a character is
        // taken, and it is treated like the Enter key.
        return value == "\n" ? enter(input, d) : EditOutcome::NotHandled;
    }
    if (value == "Enter") {
        return enter(input, d);
    }
    if (auto m = key_movement(value, bits)) {
        // The extend modifiers are not part of key_movement's decision; they only choose between
        // moving the caret and growing the selection.
        move(d, *m, (bits & kExtendModifiers) != 0);
        return EditOutcome::SelectionChanged;
    }
    bool line = (bits & kLineModifiers) != 0;
    bool word = (bits & kWordModifiers) != 0;
    if (value == "Backspace") {
        if (line) {
            // The driver calls below cover word and single steps, while deleting to a line edge is
            // put together from a movement and a replacement.
            delete_towards(editor, d, Move::LineStart);
        } else if (word) {
            d.delete_word_backward();
        } else {
            d.delete_backward();
        }
        return EditOutcome::TextChanged;
    }
    if (value == "Delete") {
        if (line) {
            delete_towards(editor, d, Move::LineEnd);
        } else if (word) {
            d.delete_word_forward();
        } else {
            d.delete_forward();
        }
        return EditOutcome::TextChanged;
    }
    return EditOutcome::NotHandled;
}

// What a selector asks for. Move and Extend take their direction from the Selector row, which
// avoids one command per direction.
enum class Command : std::uint8_t {
    Yank,
    InsertLineFeed,
    InsertQuote,
    InsertApostrophe,
    // Gives the same NotHandled as a name that is not in the table; the row only records that the
    // name is known.
    Ignored,  // known, not handled
    DeleteForward,
    DeleteBackward,
    DeleteWordForward,
    DeleteWordBackward,
    DeleteToLineStart,
    DeleteToLineEnd,
    DeleteToHardLineStart,
    DeleteToHardLineEnd,
    SelectAll,
    SelectLine,
    SelectParagraph,
    Move,
    Extend,
};

// One table row. `movement` is read only for Move and Extend, so the other rows leave it at its
// default. The names view string literals and therefore stay valid for the whole run.
struct Selector {
    std::string_view name;
    Command command;
    Move movement = Move::Left;
};

// Movement selectors come in pairs: the caret move, then the same name extending the selection.
#define MOVE_PAIR(name, movement)                                   \
    Selector{name ":", Command::Move, Move::movement}, Selector {   \
        name "AndModifySelection:", Command::Extend, Move::movement \
    }

// Several names may share one action: moveForward and moveRight both use Right, and the three
// newline variants insert the same line feed as insertNewline. Each MOVE_PAIR adds two rows.
constexpr std::array kSelectors = {
    Selector{"yank:", Command::Yank},
    Selector{"insertNewline:", Command::InsertLineFeed},
    Selector{"insertLineBreak:", Command::InsertLineFeed},
    Selector{"insertParagraphSeparator:", Command::InsertLineFeed},
    Selector{"insertNewlineIgnoringFieldEditor:", Command::InsertLineFeed},
    Selector{"insertDoubleQuoteIgnoringSubstitution:", Command::InsertQuote},
    Selector{"insertSingleQuoteIgnoringSubstitution:", Command::InsertApostrophe},
    Selector{"insertText:", Command::Ignored},
    Selector{"insertTab:", Command::Ignored},
    Selector{"insertBacktab:", Command::Ignored},
    Selector{"insertContainerBreak:", Command::Ignored},
    Selector{"insertTabIgnoringFieldEditor:", Command::Ignored},
    Selector{"deleteForward:", Command::DeleteForward},
    Selector{"deleteBackward:", Command::DeleteBackward},
    Selector{"deleteBackwardByDecomposingPreviousCharacter:", Command::DeleteBackward},
    Selector{"deleteWordForward:", Command::DeleteWordForward},
    Selector{"deleteWordBackward:", Command::DeleteWordBackward},
    Selector{"deleteToBeginningOfLine:", Command::DeleteToLineStart},
    Selector{"deleteToEndOfLine:", Command::DeleteToLineEnd},
    Selector{"deleteToBeginningOfParagraph:", Command::DeleteToHardLineStart},
    Selector{"deleteToEndOfParagraph:", Command::DeleteToHardLineEnd},
    Selector{"selectAll:", Command::SelectAll},
    Selector{"selectLine:", Command::SelectLine},
    Selector{"selectParagraph:", Command::SelectParagraph},
    Selector{"selectWord:", Command::Ignored},
    MOVE_PAIR("moveUp", Up),
    MOVE_PAIR("moveDown", Down),
    MOVE_PAIR("moveLeft", Left),
    MOVE_PAIR("moveRight", Right),
    MOVE_PAIR("moveForward", Right),
    MOVE_PAIR("moveBackward", Left),
    MOVE_PAIR("moveWordLeft", WordLeft),
    MOVE_PAIR("moveWordRight", WordRight),
    MOVE_PAIR("moveWordForward", WordRight),
    MOVE_PAIR("moveWordBackward", WordLeft),
    MOVE_PAIR("moveToBeginningOfLine", LineStart),
    MOVE_PAIR("moveToEndOfLine", LineEnd),
    MOVE_PAIR("moveToLeftEndOfLine", LineStart),
    MOVE_PAIR("moveToRightEndOfLine", LineEnd),
    MOVE_PAIR("moveToBeginningOfParagraph", HardLineStart),
    MOVE_PAIR("moveToEndOfParagraph", HardLineEnd),
    MOVE_PAIR("moveToBeginningOfDocument", TextStart),
    MOVE_PAIR("moveToEndOfDocument", TextEnd),
    Selector{"moveParagraphForwardAndModifySelection:", Command::Ignored},
    Selector{"moveParagraphBackwardAndModifySelection:", Command::Ignored},
};

#undef MOVE_PAIR

// The undo and redo selectors are matched before the table; with them the set has 65 names.
static_assert(kSelectors.size() + 2 == 65);

// Exact byte equality; string_view compares lengths before bytes and allocates nothing.
const Selector* find_selector(std::string_view name) {
    for (const Selector& s : kSelectors) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

EditOutcome command_action(const Selector& s, rich_text::PlainEditor& editor, rich_text::PlainEditorDriver& d,
                           dom_types::ShellServices& shell) {
    switch (s.command) {
        case Command::Yank:
            return cut(editor, d, shell, EditOutcome::NotHandled);
        case Command::InsertLineFeed:
            d.insert_or_replace_selection("\n");
            return EditOutcome::TextChanged;
        case Command::InsertQuote:
            d.insert_or_replace_selection("\"");
            return EditOutcome::TextChanged;
        case Command::InsertApostrophe:
            d.insert_or_replace_selection("'");
            return EditOutcome::TextChanged;
        case Command::Ignored:
            return EditOutcome::NotHandled;
        case Command::DeleteForward:
            d.delete_forward();
            return EditOutcome::TextChanged;
        case Command::DeleteBackward:
            d.delete_backward();
            return EditOutcome::TextChanged;
        case Command::DeleteWordForward:
            d.delete_word_forward();
            return EditOutcome::TextChanged;
        case Command::DeleteWordBackward:
            d.delete_word_backward();
            return EditOutcome::TextChanged;
        case Command::DeleteToLineStart:
            delete_towards(editor, d, Move::LineStart);
            return EditOutcome::TextChanged;
        case Command::DeleteToLineEnd:
            delete_towards(editor, d, Move::LineEnd);
            return EditOutcome::TextChanged;
        case Command::DeleteToHardLineStart:
            delete_towards(editor, d, Move::HardLineStart);
            return EditOutcome::TextChanged;
        case Command::DeleteToHardLineEnd:
            delete_towards(editor, d, Move::HardLineEnd);
            return EditOutcome::TextChanged;
        case Command::SelectAll:
            d.select_all();
            return EditOutcome::SelectionChanged;
        case Command::SelectLine:
            // The first move drops the old selection and puts the caret at the line start; the
            // second extends from there to the end. Were the first call to extend as well, the old
            // anchor would remain and the selection could miss part of the line.
            d.move_to_line_start(false);
            d.move_to_line_end(true);
            return EditOutcome::SelectionChanged;
        case Command::SelectParagraph:
            // The same two steps as for SelectLine, but between hard line ends.
            d.move_to_hard_line_start(false);
            d.move_to_hard_line_end(true);
            return EditOutcome::SelectionChanged;
        case Command::Move:
        case Command::Extend:
            move(d, s.movement, s.command == Command::Extend);
            return EditOutcome::SelectionChanged;
    }
    // Every enumerator returns above, so this is reached only by a value outside the enum; it also
    // gives the function a return on all paths.
    return EditOutcome::NotHandled;
}

// Null when nothing has focus or when another node has it. A focused node's own text_input_data
// result is passed on, so the caller has to check for null in either case.
TextInputData* focused_text_input(BaseDocument& document, NodeId target) {
    if (!document.focus_node_id || *document.focus_node_id != target) {
        return nullptr;
    }
    return document.node(target).text_input_data();
}

// Shared frame of both entry points. `action` receives the input, the fonts, the layout context
// and the shell, and its EditOutcome alone decides which follow-up steps run.
template <class Action>
EditOutcome edit_focused(BaseDocument& document, NodeId target, const EventSink& sink, Action action) {
    TextInputData* input = focused_text_input(document, target);
    if (!input) {
        return EditOutcome::NotHandled;
    }
    dom_types::ShellServices& shell = document.shell_services();
    EditOutcome outcome;
    std::string text;
    {
        // Held only for this block. The sink and the form submission run after its release, since
        // whatever they set off may need the font context itself.
        auto fonts = document.font_context().lock();
        outcome = action(*input, *fonts, document.layout_context(), shell);
        if (outcome == EditOutcome::TextChanged) {
            // Comes before the copy, so that the event carries the text as it stands after this
            // call.
            input->refresh_datetime_text(*fonts, document.layout_context());
            text = std::string(input->editor->text());
        }
    }
    if (outcome == EditOutcome::TextChanged) {
        // `input` is not used from here on. The event has its own copy of the text and later steps
        // go by node id, so they do not rely on the pointer outliving the handlers.
        sink(dom_types::DomEvent::make(target, dom_types::DomEventData::input({std::move(text), {}})));
    }
    if (outcome == EditOutcome::ImplicitSubmit) {
        implicit_form_submission(document, target, sink);
    }
    if (outcome == EditOutcome::TextChanged || outcome == EditOutcome::SelectionChanged) {
        // Selection changes need a redraw too, although they send no input event. Unchanged,
        // NotHandled and ImplicitSubmit ask for none here.
        shell.request_redraw();
        if (document.scroll_input_caret_into_view(target)) {
            shell.request_redraw();
        }
    }
    return outcome;
}

}  // namespace

EditOutcome key_to_editor_action(TextInputData& input, rich_text::FontContext& fonts,
                                 rich_text::LayoutContext& context, dom_types::ShellServices& shell,
                                 const dom_types::KeyEventData& key) {
    // Keys that are part of a running composition are left alone, before any state is captured.
    if (key.composing) {
        return EditOutcome::NotHandled;
    }
    // Taken before the capture and the driver. Passing through finish instead, an undo would be
    // recorded as a fresh edit. The extend modifiers turn undo into redo.
    if (key.key.kind == dom_types::Key::Kind::Character && is_shortcut(key.modifiers.bits) &&
        shortcut_letter(key.key.value) == 'z') {
        return step_history(input, fonts, context, (key.modifiers.bits & kExtendModifiers) != 0);
    }
    // Must precede key_action, which edits in place; captured later, the state would already
    // contain the change.
    TextEditState before = input.capture_state();
    auto driver = input.editor->driver(fonts, context);
    // The order in which these arguments are evaluated does not matter, because key_action never
    // touches `before`.
    return finish(input, std::move(before), key_action(input, driver, shell, key));
}

EditOutcome run_command_selector(TextInputData& input, rich_text::FontContext& fonts,
                                 rich_text::LayoutContext& context, dom_types::ShellServices& shell,
                                 std::string_view selector) {
    if (selector == "undo:" || selector == "redo:") {
        return step_history(input, fonts, context, selector == "redo:");
    }
    const Selector* s = find_selector(selector);
    // Unknown names leave before the state is captured. Ignored ones do pay for a capture, which
    // finish then drops.
    if (!s) {
        return EditOutcome::NotHandled;
    }
    TextEditState before = input.capture_state();
    auto driver = input.editor->driver(fonts, context);
    return finish(input, std::move(before), command_action(*s, *input.editor, driver, shell));
}

EditOutcome edit_focused_text_input(BaseDocument& document, NodeId target, const dom_types::KeyEventData& key,
                                    const EventSink& sink) {
    // Capturing by reference is enough because edit_focused calls the action before it returns and
    // does not store it.
    return edit_focused(document, target, sink,
                        [&](TextInputData& input, auto& fonts, auto& context, auto& shell) {
                            return key_to_editor_action(input, fonts, context, shell, key);
                        });
}

// The selector form differs from the key form only in its action; focus check, event and redraw
// are the same. `selector` has to stay valid just for the length of the call.
EditOutcome edit_focused_text_input(BaseDocument& document, NodeId target, std::string_view selector,
                                    const EventSink& sink) {
    return edit_focused(document, target, sink,
                        [&](TextInputData& input, auto& fonts, auto& context, auto& shell) {
                            return run_command_selector(input, fonts, context, shell, selector);
                        });
}

}  // namespace vantor_dom

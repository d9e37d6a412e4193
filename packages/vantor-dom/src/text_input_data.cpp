/*
 * Holds the editable text of a form field with its undo history, its input method composition and
 * an optional date and time part. An edit is recorded by capturing the state first, changing the
 * editor and then calling record_edit; undo and redo move states between two bounded stacks. A
 * composition keeps the state from before its first preedit, so that a commit becomes one undo
 * step and a cancel can go back to it.
 */
#include "vantor_dom/text_input_data.hpp"

#include <utility>

namespace vantor_dom {

namespace {

// Copies the editor itself, so two fields never share one; null stays null.
std::unique_ptr<rich_text::PlainEditor> copy_editor(const std::unique_ptr<rich_text::PlainEditor>& editor) {
    return editor ? std::make_unique<rich_text::PlainEditor>(*editor) : nullptr;
}

// Makes room before adding: a stack exactly at the limit loses one entry, the oldest, and is back
// at the limit after the push.
void push_limited(std::vector<TextEditState>& stack, TextEditState state) {
    if (stack.size() >= TextInputData::kHistoryLimit) {
        stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(
                                                       stack.size() - TextInputData::kHistoryLimit + 1));
    }
    stack.push_back(std::move(state));
}

}  // namespace

TextInputData::TextInputData(bool multiline)
    : editor(std::make_unique<rich_text::PlainEditor>(kEditorFontSize)), is_multiline(multiline) {}

TextInputData::TextInputData(const TextInputData& other)
    : editor(copy_editor(other.editor)),
      undo_stack(other.undo_stack),
      redo_stack(other.redo_stack),
      pre_composition_state(other.pre_composition_state),
      placeholder_editor(copy_editor(other.placeholder_editor)),
      is_multiline(other.is_multiline),
      date_time(other.date_time) {}

TextInputData& TextInputData::operator=(const TextInputData& other) {
    if (this != &other) {
        // The copy is finished before this object changes, so a throw while copying leaves it
        // intact. The next line must pick the move assignment; otherwise it would call this
        // operator again without end.
        TextInputData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TextEditState TextInputData::capture_state() const {
    const auto& selection = editor->selection();
    return TextEditState{std::string(editor->text()), selection.anchor, selection.focus};
}

// The caller passes the state captured before the edit. Going from "ab" to "abc" pushes "ab" and
// returns true.
bool TextInputData::record_edit(TextEditState before) {
    if (editor->text() == before.text) {
        return false;  // a caret move or a selection leaves no history
    }
    push_undo_state(std::move(before));
    // The redo states continue from a text that this edit has just left behind.
    redo_stack.clear();
    pre_composition_state.reset();
    return true;
}

void TextInputData::push_undo_state(TextEditState state) {
    push_limited(undo_stack, std::move(state));
}

// The selection comes last: set_text moves the caret, and the stored offsets count bytes of the
// restored text, which must be laid out first.
void TextInputData::reset_editor_text(const TextEditState& state, rich_text::FontContext& fonts,
                                      rich_text::LayoutContext& context) {
    editor->set_text(state.text);
    editor->mark_layout_dirty();
    editor->refresh_layout(fonts, context);
    editor->driver(fonts, context).select_byte_range(state.anchor, state.focus);
}

// Shared by undo and redo, with the stacks swapped. With "a" and "ab" to undo and "abc" in the
// editor, an undo shows "ab", leaves "a" and puts "abc" on the redo stack. Returns false and
// changes nothing when there is no step to take.
bool TextInputData::step_history(std::vector<TextEditState>& from, std::vector<TextEditState>& to,
                                 rich_text::FontContext& fonts, rich_text::LayoutContext& context) {
    if (from.empty()) {
        return false;
    }
    TextEditState restored = std::move(from.back());
    from.pop_back();
    // The current text must be captured before the reset below overwrites it.
    push_limited(to, capture_state());
    pre_composition_state.reset();
    reset_editor_text(restored, fonts, context);
    return true;
}

bool TextInputData::undo(rich_text::FontContext& fonts, rich_text::LayoutContext& context) {
    return step_history(undo_stack, redo_stack, fonts, context);
}

bool TextInputData::redo(rich_text::FontContext& fonts, rich_text::LayoutContext& context) {
    return step_history(redo_stack, undo_stack, fonts, context);
}

// Takes a value set from outside the editor. An equal value keeps the caret, the history and a
// composition in progress, whose preedit is left out of the comparison; a different one starts
// with empty history.
void TextInputData::set_text_from_value(rich_text::FontContext& fonts, rich_text::LayoutContext& context,
                                        std::string_view value) {
    if (editor->text_without_composition() == value) {
        refresh_datetime_text(fonts, context);
        return;
    }
    editor->set_text(value);  // the caret goes to the end and any composition ends
    editor->mark_layout_dirty();
    editor->refresh_layout(fonts, context);
    if (editor->is_layout_dirty()) {
        editor->refresh_layout(fonts, context);
    }
    undo_stack.clear();
    redo_stack.clear();
    pre_composition_state.reset();
    refresh_datetime_text(fonts, context);
}

// No kind removes the date and time part, the first kind creates it, and later calls update the
// one that exists, ending with the value text.
void TextInputData::relayout_datetime(std::optional<DateTimeKind> kind, rich_text::FontContext& fonts,
                                      rich_text::LayoutContext& context) {
    if (!kind) {
        date_time.reset();
        return;
    }
    if (!date_time) {
        date_time.emplace(*kind, editor->text(), *editor, fonts, context);
        return;
    }
    date_time->set_kind(*kind, fonts, context);
    date_time->relayout_text(*editor, fonts, context);
    date_time->set_value_text(editor->text(), fonts, context);
}

void TextInputData::refresh_datetime_text(rich_text::FontContext& fonts, rich_text::LayoutContext& context) {
    if (date_time) {
        date_time->set_value_text(editor->text(), fonts, context);
    }
}

void TextInputData::set_preedit(rich_text::FontContext& fonts, rich_text::LayoutContext& context,
                                std::string_view text, std::optional<rich_text::TextRange> cursor) {
    // Only the first preedit saves the state; later ones would capture text that already contains
    // the composition.
    if (!pre_composition_state) {
        pre_composition_state = capture_state();
    }
    editor->driver(fonts, context).set_compose(text, cursor);
}

// With "ab" in the field, a preedit "n", then "ni", then the commit of one final character is a
// single step: undo goes straight back to "ab". A commit without a preedit captures the state now.
// The result is false if the text ends up as it was before.
bool TextInputData::commit_composition(rich_text::FontContext& fonts, rich_text::LayoutContext& context,
                                       std::string_view text) {
    TextEditState before = pre_composition_state ? std::move(*pre_composition_state) : capture_state();
    pre_composition_state.reset();
    auto driver = editor->driver(fonts, context);
    // The preedit is removed first, or it would stay in the text beside the committed one.
    if (editor->composition()) {
        driver.clear_compose();
    }
    driver.insert_or_replace_selection(text);
    return record_edit(std::move(before));
}

// Returns to the text and selection from before the first preedit, and adds nothing to the
// history. With no saved state, only the composition is cleared.
void TextInputData::cancel_composition(rich_text::FontContext& fonts, rich_text::LayoutContext& context) {
    auto saved = std::exchange(pre_composition_state, std::nullopt);
    if (saved) {
        reset_editor_text(*saved, fonts, context);
    } else {
        editor->driver(fonts, context).clear_compose();
    }
}

}  // namespace vantor_dom

// The state of a text-like input or a textarea: its plain-text editor, an undo and a redo history
// of whole-text states, the state saved when an input-method composition began, the editor
// of its placeholder text, and for date and time inputs the model their picker works on.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rich_text/font_collection.hpp"
#include "rich_text/layout_context.hpp"
#include "rich_text/plain_editor.hpp"
#include "vantor_dom/forms/date_time_input.hpp"

namespace vantor_dom {

// The whole text of an editor and its selection ends (byte offsets).
struct TextEditState {
    std::string text;
    std::size_t anchor = 0;
    std::size_t focus = 0;
    friend bool operator==(const TextEditState&, const TextEditState&) = default;
};

struct TextInputData {
    // Each history keeps at most this many states; the oldest goes first.
    static constexpr std::size_t kHistoryLimit = 100;
    static constexpr float kEditorFontSize = 16.0f;

    explicit TextInputData(bool multiline);
    // A deep copy: editor text, selection and layout, histories and the placeholder editor.
    TextInputData(const TextInputData& other);
    TextInputData& operator=(const TextInputData& other);
    TextInputData(TextInputData&&) noexcept = default;
    TextInputData& operator=(TextInputData&&) noexcept = default;

    std::unique_ptr<rich_text::PlainEditor> editor;
    std::vector<TextEditState> undo_stack;  // oldest first
    std::vector<TextEditState> redo_stack;  // oldest first
    std::optional<TextEditState> pre_composition_state;
    std::unique_ptr<rich_text::PlainEditor> placeholder_editor;
    bool is_multiline = false;
    std::optional<DateTimeInput> date_time;

    TextEditState capture_state() const;
    // Records the state captured before an edit when the edit changed the text: true then.
    bool record_edit(TextEditState before);
    void push_undo_state(TextEditState state);
    void reset_editor_text(const TextEditState& state, rich_text::FontContext& fonts,
                           rich_text::LayoutContext& context);
    bool undo(rich_text::FontContext& fonts, rich_text::LayoutContext& context);
    bool redo(rich_text::FontContext& fonts, rich_text::LayoutContext& context);
    // A value set from outside (the "value" attribute): when it differs from the text shown (the
    // composition left out), it replaces the text, puts the caret at the end and clears both
    // histories; an equal value keeps text, caret and history.
    void set_text_from_value(rich_text::FontContext& fonts, rich_text::LayoutContext& context,
                             std::string_view value);

    // Follows the input's type (none for a type without a picker): creates the model from the text
    // shown, drops it, or takes the new kind and relays its labels out from the editor.
    void relayout_datetime(std::optional<DateTimeKind> kind, rich_text::FontContext& fonts,
                           rich_text::LayoutContext& context);
    // After the text changed: the model reads it again (nothing without a model).
    void refresh_datetime_text(rich_text::FontContext& fonts, rich_text::LayoutContext& context);

    // Input-method composition: one undo step takes the text back to before the composition.
    void set_preedit(rich_text::FontContext& fonts, rich_text::LayoutContext& context, std::string_view text,
                     std::optional<rich_text::TextRange> cursor);
    bool commit_composition(rich_text::FontContext& fonts, rich_text::LayoutContext& context,
                            std::string_view text);
    void cancel_composition(rich_text::FontContext& fonts, rich_text::LayoutContext& context);

  private:
    // Restores the newest state of `from`, keeping the current one on `to`.
    bool step_history(std::vector<TextEditState>& from, std::vector<TextEditState>& to,
                      rich_text::FontContext& fonts, rich_text::LayoutContext& context);
};

}  // namespace vantor_dom

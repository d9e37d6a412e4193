// A plain-text editor for text inputs: one text buffer in one style, a selection (anchor and
// focus byte offsets), an input-method composition range and the text's layout. Edits and moves
// run through a driver that holds the font and layout contexts, since most of them need a layout
// that is current.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rich_text/font_collection.hpp>
#include <rich_text/geometry.hpp>
#include <rich_text/layout_context.hpp>
#include <rich_text/text_layout.hpp>
#include <rich_text/text_style.hpp>

namespace rich_text {

struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool empty() const { return start == end; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct EditorSelection {
    std::size_t anchor = 0;
    std::size_t focus = 0;
    Affinity affinity = Affinity::Downstream;
    bool is_collapsed() const { return anchor == focus; }
    TextRange range() const { return anchor < focus ? TextRange{anchor, focus} : TextRange{focus, anchor}; }
};

class PlainEditorDriver;

class PlainEditor {
  public:
    explicit PlainEditor(float font_size);

    // Replaces the whole text; the caret goes to the end and any composition ends.
    void set_text(std::string_view text);
    std::string_view text() const { return text_; }
    // The text with the uncommitted composition left out.
    std::string text_without_composition() const;

    void set_scale(float scale);
    float scale() const { return scale_; }
    void set_width(std::optional<float> width);  // CSS px; none for no wrapping
    void set_style(const TextStyle& style);
    const TextStyle& style() const { return style_; }

    const EditorSelection& selection() const { return selection_; }
    std::optional<TextRange> composition() const { return composition_; }
    std::optional<std::string_view> selected_text() const;

    bool show_cursor() const { return show_cursor_; }
    void set_show_cursor(bool show) { show_cursor_ = show; }

    bool is_layout_dirty() const { return layout_dirty_; }
    void mark_layout_dirty() { mark_all_dirty(); }
    void refresh_layout(FontContext& fonts, LayoutContext& context);
    const TextLayout& layout() const { return layout_; }

    // Caret rectangle in layout units; none while the layout is out of date or the caret hidden.
    std::optional<Rect> cursor_geometry(float width) const;
    // One rectangle per line of the selection; empty when collapsed or out of date.
    std::vector<Rect> selection_geometry() const;

    PlainEditorDriver driver(FontContext& fonts, LayoutContext& context);

  private:
    friend class PlainEditorDriver;
    // A text change since the last layout, in byte offsets: [start, old_end) of the old text became
    // [start, new_end) of the new one.
    struct TextChange {
        std::size_t start = 0;
        std::size_t old_end = 0;
        std::size_t new_end = 0;
    };
    void mark_all_dirty() {
        layout_dirty_ = true;
        relayout_all_ = true;
    }
    void note_text_change(std::size_t start, std::size_t old_end, std::size_t new_end);
    // Lays out again only the hard lines the pending change touched; false where it cannot.
    bool relayout_changed_lines(FontContext& fonts, LayoutContext& context);
    // Shapes again only the words around the change inside one long hard line; false where it cannot.
    bool relayout_within_line(FontContext& fonts, LayoutContext& context, std::size_t start,
                              std::size_t old_end, std::size_t new_end);
    void realign_right_to_left_lines();

    std::string text_;
    TextStyle style_;
    float scale_ = 1.0f;
    std::optional<float> width_;
    EditorSelection selection_;
    std::optional<TextRange> composition_;
    std::optional<float> preferred_x_;  // kept across vertical moves
    bool show_cursor_ = true;
    bool layout_dirty_ = true;
    bool relayout_all_ = true;
    std::optional<TextChange> pending_change_;
    TextLayout layout_;
};

// The editing operations. Each brings the layout up to date when it needs it and after changing
// the text. Offsets are byte offsets on character boundaries.
class PlainEditorDriver {
  public:
    PlainEditorDriver(PlainEditor& editor, FontContext& fonts, LayoutContext& context)
        : editor_(editor), fonts_(fonts), context_(context) {}

    // Text changes.
    void insert_or_replace_selection(std::string_view text);
    void delete_selection();
    void delete_backward();  // one grapheme cluster (or the selection)
    void delete_forward();
    void delete_word_backward();
    void delete_word_forward();

    // Composition: the preedit replaces the selection (or the previous preedit) and stays marked;
    // `cursor` is a byte range inside the preedit (none puts the caret at its end).
    void set_compose(std::string_view preedit, std::optional<TextRange> cursor);
    // Removes the preedit text and ends the composition.
    void clear_compose();

    // Selection. Moves collapse the selection; `extend` keeps the anchor and moves the focus.
    // Left and right go by what is on screen: through mixed-direction text they follow the glyphs,
    // not the text order; a selection collapses to its end on that side. Word moves go by the
    // paragraph's direction: left is forward in right-to-left text.
    void move_left(bool extend = false);
    void move_right(bool extend = false);
    void move_up(bool extend = false);
    void move_down(bool extend = false);
    void move_word_left(bool extend = false);
    void move_word_right(bool extend = false);
    void move_to_line_start(bool extend = false);
    void move_to_line_end(bool extend = false);
    void move_to_hard_line_start(bool extend = false);
    void move_to_hard_line_end(bool extend = false);
    void move_to_text_start(bool extend = false);
    void move_to_text_end(bool extend = false);
    void select_all();
    void select_byte_range(std::size_t anchor, std::size_t focus);
    void move_to_point(float x, float y);
    void extend_selection_to_point(float x, float y);
    void select_word_at_point(float x, float y);
    void select_hard_line_at_point(float x, float y);

    void refresh_layout() { editor_.refresh_layout(fonts_, context_); }

  private:
    PlainEditor& editor_;
    FontContext& fonts_;
    LayoutContext& context_;
    void replace_range(TextRange range, std::string_view text);
    void set_focus(std::size_t offset, bool extend, bool keep_preferred_x = false);
    void set_caret(Caret caret, bool extend, bool keep_preferred_x = false);
    void move_horizontally(Side side, bool extend);
    bool right_to_left_at_focus();
};

}  // namespace rich_text

/*
 * Keeps an editable UTF-8 text with its selection, input-method composition and layout, and turns
 * editing, caret and pointer commands into changes of them. A driver edit rewrites the text,
 * places the selection, notes the changed byte range and then refreshes the layout. The refresh
 * first tries to splice new shaping into one long hard line, then to replace just the touched hard
 * lines, and otherwise builds the whole layout again. While the layout is marked dirty its offsets
 * may not match the text, so commands that ask it for lines or positions refresh it first, and the
 * geometry queries return nothing.
 */
#include <rich_text/plain_editor.hpp>

#include <algorithm>

#include "hard_line_splice.hpp"
#include "layout_data.hpp"
#include "shaper.hpp"
#include "text_boundaries.hpp"

namespace rich_text {

using namespace detail;

PlainEditor::PlainEditor(float font_size) {
    style_.font_size = font_size;
}

// The caret goes to the end of the sanitized text, whose length may differ from the argument's.
// The composition and the remembered x belong to the old text, so both are dropped.
void PlainEditor::set_text(std::string_view text) {
    text_ = sanitize_utf8(text);
    selection_ = EditorSelection{text_.size(), text_.size()};
    composition_.reset();
    preferred_x_.reset();
    mark_all_dirty();
}

// The composition's preedit sits inside text_ like any other text, so it is cut out here by
// joining what lies before and after its range.
std::string PlainEditor::text_without_composition() const {
    if (!composition_) {
        return text_;
    }
    return text_.substr(0, composition_->start) + text_.substr(composition_->end);
}

void PlainEditor::set_scale(float scale) {
    if (scale != scale_) {
        scale_ = scale;
        mark_all_dirty();
    }
}

void PlainEditor::set_width(std::optional<float> width) {
    if (width != width_) {
        width_ = width;
        mark_all_dirty();
    }
}

void PlainEditor::set_style(const TextStyle& style) {
    if (!(style == style_)) {
        style_ = style;
        mark_all_dirty();
    }
}

// The view points into text_, so it holds only until the text next changes. A bare caret gives
// nullopt, not an empty string.
std::optional<std::string_view> PlainEditor::selected_text() const {
    if (selection_.is_collapsed()) {
        return std::nullopt;
    }
    auto r = selection_.range();
    return std::string_view(text_).substr(r.start, r.end - r.start);
}

// Offsets: start is common to both texts, old_end counts in the text the layout was built from,
// and new_end in the text as it is now. Typing one character at 7 gives (7, 7, 8); deleting bytes
// 3 to 5 gives (3, 5, 3). One such record is enough to map every offset after the change from new
// to old.
void PlainEditor::note_text_change(std::size_t start, std::size_t old_end, std::size_t new_end) {
    if (layout_dirty_) {
        // Two changes on one stale layout: their offsets no longer line up.
        relayout_all_ = true;
    } else {
        pending_change_ = TextChange{start, old_end, new_end};
    }
    layout_dirty_ = true;
}

namespace {

// Below this length a hard line is shaped again whole: that is as quick, and simpler.
constexpr std::size_t kLongLine = 2048;

}  // namespace

// In one long hard line of an editor that does not wrap, only the words around the change are
// shaped again: from the space before the word ahead of the edited one to the end of the word
// after it. Those two words are unchanged, and must shape as they did. Where the line holds
// right-to-left text or the splice refuses, the hard line is laid out again whole.
bool PlainEditor::relayout_within_line(FontContext& fonts, LayoutContext& context, std::size_t start,
                                       std::size_t old_end, std::size_t new_end) {
    // A set width is refused because new advances could move later line breaks. A line feed in the
    // inserted or the removed text splits or joins hard lines, which a splice inside one line
    // cannot express. layout_ still holds the text from before the edit, so the removed bytes are
    // read from there.
    if (width_ ||
        std::string_view(text_).substr(start, new_end - start).find('\n') != std::string_view::npos ||
        layout_.text().substr(start, old_end - start).find('\n') != std::string_view::npos) {
        return false;
    }
    // A feed at start itself lies after the change, so the search begins one byte earlier; at
    // start 0 that subtraction would wrap, hence the separate case.
    const std::size_t feed_before = start == 0 ? std::string::npos : text_.rfind('\n', start - 1);
    const std::size_t line_start = feed_before == std::string::npos ? 0 : feed_before + 1;
    const std::size_t line_end = std::min(text_.find('\n', new_end), text_.size());
    if (line_end - line_start < kLongLine) {
        return false;
    }
    // Example, leaving the length floor aside: "aa bb cc dd ee" becomes "aa bb cxc dd ee", so
    // start is 7 and new_end 8. Going back, p passes the edited word to 6, the space to 5
    // (left_word_end) and "bb" to 3, and from is 2, taking in the space. Going forward, q reaches
    // 9, then 10 (right_word_start), then 12 (new_to). The piece is " bb cxc dd".
    std::size_t p = start;
    while (p > line_start && text_[p - 1] != ' ') {
        --p;  // back to the start of the edited word
    }
    while (p > line_start && text_[p - 1] == ' ') {
        --p;
    }
    const std::size_t left_word_end = p;
    while (p > line_start && text_[p - 1] != ' ') {
        --p;
    }
    const std::size_t from = p > line_start ? p - 1 : line_start;
    std::size_t q = new_end;
    while (q < line_end && text_[q] != ' ') {
        ++q;
    }
    while (q < line_end && text_[q] == ' ') {
        ++q;
    }
    const std::size_t right_word_start = q;
    while (q < line_end && text_[q] != ' ') {
        ++q;
    }
    const std::size_t new_to = q;
    // A piece that covers the whole line would save nothing. The bidi test looks at the whole
    // line, not just the piece, since right-to-left text elsewhere in it can affect the order on
    // screen.
    if ((from == line_start && new_to == line_end) ||
        needs_bidi(std::string_view(text_).substr(line_start, line_end - line_start))) {
        return false;
    }
    auto builder = context.tree_builder(fonts, scale_, style_);
    builder.set_white_space_mode(WhiteSpaceMode::Preserve);
    builder.push_text(std::string_view(text_).substr(from, new_to - from));
    TextLayout piece = builder.build();
    // Past the change, old and new offsets differ by a constant. The addition comes first, so the
    // unsigned sum cannot drop below zero even when text was inserted: in the example above, 12 +
    // 7 - 8 = 11.
    const std::size_t old_to = new_to + old_end - new_end;
    // The two lengths tell the splice how much of the piece's head and tail is unchanged context:
    // 3 bytes for " bb" and 2 for "dd" in the example. Those parts are there to be compared with
    // the old shaping.
    return splice_within_line(layout_.data(), from, old_to, left_word_end - from, new_to - right_word_start,
                              std::move(piece.data()));
}

// The text is laid out again from the start of the hard line where the change
// begins to the end of the hard line where it ends; an edit that reaches the end also takes the
// line before, whose final line break may have gained or lost the empty line after it.
bool PlainEditor::relayout_changed_lines(FontContext& fonts, LayoutContext& context) {
    // Returning false here or below is not an error: the caller then lays out the whole text.
    // layout_.text() must still be the old text at this point, as the old offsets refer to it.
    if (relayout_all_ || !pending_change_) {
        return false;
    }
    const TextChange change = *pending_change_;
    const std::size_t old_size = layout_.text().size();
    // The recorded change has to explain the whole difference in length between the old and new
    // texts. The equation is written with sums so that a shrinking text does not wrap an unsigned
    // difference.
    if (change.new_end < change.start || change.old_end < change.start ||
        text_.size() + change.old_end != old_size + change.new_end || change.new_end > text_.size()) {
        return false;
    }
    if (relayout_within_line(fonts, context, change.start, change.old_end, change.new_end)) {
        realign_right_to_left_lines();
        return true;
    }
    std::size_t from = change.start;
    // Example: "x\nab\n" gets "c" typed at its end, so start and old_end are 5. Stepping back to 4
    // makes the search below find the feed at 1, and from becomes 2. The piece is then "ab\nc",
    // which replaces both the line "ab" and the empty line that used to follow it.
    if (change.old_end == old_size && from > 0 && text_[from - 1] == '\n') {
        --from;
    }
    const std::size_t feed_before = from == 0 ? std::string::npos : text_.rfind('\n', from - 1);
    from = feed_before == std::string::npos ? 0 : feed_before + 1;
    const std::size_t feed_after = text_.find('\n', change.new_end);
    // The piece includes its closing line feed, so it consists of complete hard lines and the text
    // after it starts on a line of its own.
    const std::size_t new_to = feed_after == std::string::npos ? text_.size() : feed_after + 1;
    const std::size_t old_to = new_to + change.old_end - change.new_end;
    if (from == 0 && new_to == text_.size()) {
        return false;  // every line: nothing to keep
    }
    auto builder = context.tree_builder(fonts, scale_, style_);
    builder.set_white_space_mode(WhiteSpaceMode::Preserve);
    builder.push_text(std::string_view(text_).substr(from, new_to - from));
    TextLayout piece = builder.build();
    // Only a piece that reaches the end of the text may have an empty line after its last feed. In
    // the middle of the text that line would be an extra one, since the next hard line already
    // follows.
    piece.data().line_after_final_break = new_to == text_.size();
    std::optional<float> width;
    // width_ is kept unscaled while the layout works in scaled units, so a width of 300 at scale 2
    // breaks lines at 600. With no width, lines end at hard breaks alone.
    if (width_) {
        width = *width_ * scale_;
    }
    piece.break_all_lines(width);
    piece.align(width, Alignment::Start);
    if (!detail::splice_hard_lines(layout_.data(), from, old_to, std::move(piece.data()))) {
        return false;
    }
    realign_right_to_left_lines();
    return true;
}

// Without a set width, right-to-left lines align to the widest line of the whole text, which a
// piece laid out alone did not know.
void PlainEditor::realign_right_to_left_lines() {
    const auto lines = layout_.lines();
    // With a width set, the piece was aligned to that same width and already agrees with its
    // neighbours. Otherwise an edit may have changed which line is widest, so right-to-left lines
    // far from the edit can need to move too.
    if (!width_ && std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.right_to_left; })) {
        layout_.align(std::nullopt, Alignment::Start);
    }
}

void PlainEditor::refresh_layout(FontContext& fonts, LayoutContext& context) {
    if (!layout_dirty_) {
        return;
    }
    // This has to run before the flags are cleared, because it reads relayout_all_ and
    // pending_change_. They are cleared whether or not it succeeds, since the full build below
    // also brings the layout up to date.
    const bool spliced = relayout_changed_lines(fonts, context);
    layout_dirty_ = false;
    relayout_all_ = false;
    pending_change_.reset();
    if (spliced) {
        return;
    }
    auto builder = context.tree_builder(fonts, scale_, style_);
    builder.set_white_space_mode(WhiteSpaceMode::Preserve);
    builder.push_text(text_);
    layout_ = builder.build();
    // Set before the lines are broken, as it decides whether a text ending in a line feed gets a
    // last empty line for the caret.
    layout_.data().line_after_final_break = true;
    std::optional<float> width;
    if (width_) {
        width = *width_ * scale_;
    }
    layout_.break_all_lines(width);
    layout_.align(width, Alignment::Start);
    layout_dirty_ = false;
}

// The answer is nullopt both when the cursor is hidden and when the layout is stale. Being const,
// this cannot refresh the layout itself, so callers do that first.
std::optional<Rect> PlainEditor::cursor_geometry(float width) const {
    if (layout_dirty_ || !show_cursor_) {
        return std::nullopt;
    }
    return layout_.cursor_rect(selection_.focus, selection_.affinity, width);
}

std::vector<Rect> PlainEditor::selection_geometry() const {
    if (layout_dirty_ || selection_.is_collapsed()) {
        return {};
    }
    auto r = selection_.range();
    return layout_.selection_rects(r.start, r.end);
}

PlainEditorDriver PlainEditor::driver(FontContext& fonts, LayoutContext& context) {
    return PlainEditorDriver(*this, fonts, context);
}

// ---- driver ----

void PlainEditorDriver::replace_range(TextRange range, std::string_view text) {
    std::string clean = sanitize_utf8(text);
    auto& e = editor_;
    // Both ends are moved back to a boundary so that the replacement does not cut a multi-byte
    // character and leave text_ as invalid UTF-8.
    range.start = floor_boundary(e.text_, range.start);
    range.end = std::max(range.start, floor_boundary(e.text_, range.end));
    e.text_.replace(range.start, range.end - range.start, clean);
    std::size_t caret = range.start + clean.size();
    e.selection_ = EditorSelection{caret, caret};
    e.composition_.reset();
    e.preferred_x_.reset();
    e.note_text_change(range.start, range.end, caret);
    refresh_layout();
}

// Works on text_ alone and leaves the layout as it is. Without extend the anchor follows and the
// selection collapses; with it the anchor stays, so the focus may end up on either side of it. The
// remembered x is forgotten unless the caller is moving vertically.
void PlainEditorDriver::set_focus(std::size_t offset, bool extend, bool keep_preferred_x) {
    auto& s = editor_.selection_;
    offset = floor_boundary(editor_.text_, offset);
    s.focus = offset;
    if (!extend) {
        s.anchor = offset;
    }
    s.affinity = Affinity::Downstream;
    if (!keep_preferred_x) {
        editor_.preferred_x_.reset();
    }
}

void PlainEditorDriver::insert_or_replace_selection(std::string_view text) {
    replace_range(editor_.selection_.range(), text);
}

void PlainEditorDriver::delete_selection() {
    insert_or_replace_selection({});
}

// A selection is removed as a whole; a bare caret takes the grapheme before it, so a base letter
// and its combining mark go together.
void PlainEditorDriver::delete_backward() {
    const auto& s = editor_.selection_;
    if (!s.is_collapsed()) {
        return delete_selection();
    }
    replace_range({previous_grapheme(editor_.text_, s.focus), s.focus}, {});
}

void PlainEditorDriver::delete_forward() {
    const auto& s = editor_.selection_;
    if (!s.is_collapsed()) {
        return delete_selection();
    }
    replace_range({s.focus, next_grapheme(editor_.text_, s.focus)}, {});
}

void PlainEditorDriver::delete_word_backward() {
    const auto& s = editor_.selection_;
    if (!s.is_collapsed()) {
        return delete_selection();
    }
    replace_range({word_start_before(editor_.text_, s.focus), s.focus}, {});
}

void PlainEditorDriver::delete_word_forward() {
    const auto& s = editor_.selection_;
    if (!s.is_collapsed()) {
        return delete_selection();
    }
    replace_range({s.focus, word_end_after(editor_.text_, s.focus)}, {});
}

// The first call replaces the selection, and later ones replace the previous preedit. With bytes 3
// to 5 selected, "ab" makes the composition 3 to 5; a following "abc" replaces that and makes it 3
// to 6.
void PlainEditorDriver::set_compose(std::string_view preedit, std::optional<TextRange> cursor) {
    if (preedit.empty()) {
        return clear_compose();
    }
    auto& e = editor_;
    TextRange range = e.composition_ ? *e.composition_ : e.selection_.range();
    std::string clean = sanitize_utf8(preedit);
    e.text_.replace(range.start, range.end - range.start, clean);
    e.composition_ = TextRange{range.start, range.start + clean.size()};
    std::size_t anchor = range.start + clean.size();
    std::size_t focus = anchor;
    // The cursor offsets count from the start of the preedit, so they are limited to its sanitized
    // length, moved to a boundary and then shifted by range.start. With no cursor given, the caret
    // stands after the preedit.
    if (cursor) {
        anchor = range.start + floor_boundary(clean, std::min(cursor->start, clean.size()));
        focus = range.start + floor_boundary(clean, std::min(cursor->end, clean.size()));
    }
    e.selection_ = EditorSelection{anchor, focus};
    e.preferred_x_.reset();
    e.note_text_change(range.start, range.end, range.start + clean.size());
    refresh_layout();
}

// Removes the preedit and leaves the caret where it began. Text that was selected when composing
// started was already replaced by the first preedit and does not come back.
void PlainEditorDriver::clear_compose() {
    auto& e = editor_;
    if (!e.composition_) {
        return;
    }
    TextRange range = *e.composition_;
    e.text_.erase(range.start, range.end - range.start);
    e.composition_.reset();
    e.selection_ = EditorSelection{range.start, range.start};
    e.note_text_change(range.start, range.end, range.start);
    refresh_layout();
}

void PlainEditorDriver::set_caret(Caret caret, bool extend, bool keep_preferred_x) {
    // set_focus resets the affinity to downstream, so the caret's own affinity has to be stored
    // after it.
    set_focus(caret.offset, extend, keep_preferred_x);
    editor_.selection_.affinity = caret.affinity;
}

bool PlainEditorDriver::right_to_left_at_focus() {
    refresh_layout();
    const auto& layout = editor_.layout_;
    const auto& s = editor_.selection_;
    return !layout.lines().empty() && layout.lines()[layout.line_of(s.focus, s.affinity)].right_to_left;
}

void PlainEditorDriver::move_horizontally(Side side, bool extend) {
    refresh_layout();
    const auto& layout = editor_.layout_;
    const auto& s = editor_.selection_;
    bool left = side == Side::Left;
    // Without extend, a selection collapses to one of its ends and the caret does not step any
    // further.
    if (!extend && !s.is_collapsed()) {
        auto range = s.range();
        if (!layout.has_right_to_left()) {
            return set_focus(left ? range.start : range.end, false);
        }
        // The end on that side on screen: by x when both ends share a line, else by the
        // paragraph's direction.
        Affinity anchor_affinity = Affinity::Downstream;
        std::size_t anchor_line = layout.line_of(s.anchor, anchor_affinity);
        std::size_t focus_line = layout.line_of(s.focus, s.affinity);
        bool take_focus = false;
        if (anchor_line == focus_line) {
            // Only the left edge is compared, so the cursor width passed is 0.
            float anchor_x = layout.cursor_rect(s.anchor, anchor_affinity, 0).x0;
            float focus_x = layout.cursor_rect(s.focus, s.affinity, 0).x0;
            take_focus = left ? focus_x < anchor_x : focus_x > anchor_x;
        } else {
            // True when the wanted side holds the later text: right in a left-to-right line, left
            // in a right-to-left one. The focus is then taken if it is the later end, or the
            // earlier end when this is false.
            bool later = left == layout.lines()[focus_line].right_to_left;
            take_focus = later ? s.focus > s.anchor : s.focus < s.anchor;
        }
        if (take_focus) {
            return set_caret(Caret{s.focus, s.affinity}, false);
        }
        return set_caret(Caret{s.anchor, anchor_affinity}, false);
    }
    // With no right-to-left text, screen order is text order and stepping by graphemes is enough.
    // Otherwise the layout finds the neighbour on screen, which can lie in either direction in the
    // text.
    if (!layout.has_right_to_left()) {
        return set_focus(
            left ? previous_grapheme(editor_.text_, s.focus) : next_grapheme(editor_.text_, s.focus), extend);
    }
    set_caret(layout.caret_moved_visually(Caret{s.focus, s.affinity}, side), extend);
}

void PlainEditorDriver::move_left(bool extend) {
    move_horizontally(Side::Left, extend);
}
void PlainEditorDriver::move_right(bool extend) {
    move_horizontally(Side::Right, extend);
}

namespace {

// Aiming at the vertical middle of a line makes the hit test land in that line and not in a
// neighbour.
float line_middle(const Line& line) {
    return (line.metrics.min_coord + line.metrics.max_coord) / 2;
}

}  // namespace

void PlainEditorDriver::move_up(bool extend) {
    refresh_layout();
    const auto& layout = editor_.layout_;
    auto& s = editor_.selection_;
    std::size_t line = layout.line_of(s.focus, s.affinity);
    if (layout.lines().empty() || line == 0) {
        return set_focus(0, extend);
    }
    // The x of the first vertical move is kept through later ones. Starting at x 120 and passing a
    // short line that ends at 40, the caret stops at 40 there but returns to about 120 on the next
    // long line.
    float x = editor_.preferred_x_.value_or(layout.cursor_rect(s.focus, s.affinity, 0).x0);
    set_caret(layout.caret_at_point(x, line_middle(layout.lines()[line - 1])), extend, true);
    // Stored again because on the first move nothing was remembered yet; a horizontal move or an
    // edit through replace_range clears it.
    editor_.preferred_x_ = x;
}

void PlainEditorDriver::move_down(bool extend) {
    refresh_layout();
    const auto& layout = editor_.layout_;
    auto& s = editor_.selection_;
    std::size_t line = layout.line_of(s.focus, s.affinity);
    // From the last line, moving down goes to the end of the text, as moving up from the first
    // goes to its start. Both forget the remembered x.
    if (layout.lines().empty() || line + 1 >= layout.lines().size()) {
        return set_focus(editor_.text_.size(), extend);
    }
    float x = editor_.preferred_x_.value_or(layout.cursor_rect(s.focus, s.affinity, 0).x0);
    set_caret(layout.caret_at_point(x, line_middle(layout.lines()[line + 1])), extend, true);
    editor_.preferred_x_ = x;
}

// Words are found in text order, so in a right-to-left line going left means going forward in the
// text. The direction is that of the whole line, not of the word at the focus. Reading the focus
// before the refresh is fine, as refreshing does not move the selection.
void PlainEditorDriver::move_word_left(bool extend) {
    std::size_t focus = editor_.selection_.focus;
    set_focus(right_to_left_at_focus() ? word_end_after(editor_.text_, focus)
                                       : word_start_before(editor_.text_, focus),
              extend);
}

void PlainEditorDriver::move_word_right(bool extend) {
    std::size_t focus = editor_.selection_.focus;
    set_focus(right_to_left_at_focus() ? word_start_before(editor_.text_, focus)
                                       : word_end_after(editor_.text_, focus),
              extend);
}

void PlainEditorDriver::move_to_line_start(bool extend) {
    refresh_layout();
    const auto& layout = editor_.layout_;
    if (layout.lines().empty()) {
        return set_focus(0, extend);
    }
    const auto& s = editor_.selection_;
    set_focus(layout.lines()[layout.line_of(s.focus, s.affinity)].text_start, extend);
}

void PlainEditorDriver::move_to_line_end(bool extend) {
    refresh_layout();
    const auto& layout = editor_.layout_;
    if (layout.lines().empty()) {
        return set_focus(editor_.text_.size(), extend);
    }
    const auto& s = editor_.selection_;
    const Line& line = layout.lines()[layout.line_of(s.focus, s.affinity)];
    std::size_t end = line.text_end;
    bool hard = line.break_reason == BreakReason::Explicit;
    // For "ab\n" at offsets 0 to 3 the caret goes to 2; at 3 it would already stand on the next
    // line.
    if (hard && end > line.text_start) {
        end -= 1;  // before the line feed
    }
    set_focus(end, extend);
    // At a soft wrap, the end of this line and the start of the next are the same offset. Upstream
    // affinity keeps the caret on this line, and it is set last because set_focus resets it.
    if (!hard && line.break_reason != BreakReason::None) {
        editor_.selection_.affinity = Affinity::Upstream;
    }
}

// Hard lines are found from the text alone, so neither this nor the next three moves need a fresh
// layout, and soft wraps do not stop them.
void PlainEditorDriver::move_to_hard_line_start(bool extend) {
    set_focus(hard_line_start(editor_.text_, editor_.selection_.focus), extend);
}

void PlainEditorDriver::move_to_hard_line_end(bool extend) {
    set_focus(hard_line_end(editor_.text_, editor_.selection_.focus), extend);
}

void PlainEditorDriver::move_to_text_start(bool extend) {
    set_focus(0, extend);
}
void PlainEditorDriver::move_to_text_end(bool extend) {
    set_focus(editor_.text_.size(), extend);
}

void PlainEditorDriver::select_all() {
    select_byte_range(0, editor_.text_.size());
}

// The first call puts both ends at anchor and the second moves just the focus, so a focus before
// the anchor gives a backward selection.
void PlainEditorDriver::select_byte_range(std::size_t anchor, std::size_t focus) {
    set_focus(anchor, false);
    set_focus(focus, true);
}

void PlainEditorDriver::move_to_point(float x, float y) {
    refresh_layout();
    set_caret(editor_.layout_.caret_at_point(x, y), false);
}

void PlainEditorDriver::extend_selection_to_point(float x, float y) {
    refresh_layout();
    set_caret(editor_.layout_.caret_at_point(x, y), true);
}

void PlainEditorDriver::select_word_at_point(float x, float y) {
    refresh_layout();
    std::size_t offset = editor_.layout_.text_offset_at_point(x, y);
    auto segments = word_segments(editor_.text_);
    for (const auto& s : segments) {
        // Segments are half open, so an offset where two meet belongs to the later one.
        if (s.start <= offset && offset < s.end) {
            return select_byte_range(s.start, s.end);
        }
    }
    // A point past the last character gives an offset equal to the text's length, which no segment
    // contains. With a last segment of 3 to 5, offset 5 selects that segment. An empty text has no
    // segments and just gets a caret.
    if (!segments.empty() && offset >= segments.back().end) {
        return select_byte_range(segments.back().start, segments.back().end);
    }
    set_focus(offset, false);
}

void PlainEditorDriver::select_hard_line_at_point(float x, float y) {
    refresh_layout();
    std::size_t offset = editor_.layout_.text_offset_at_point(x, y);
    // The ends come from the text and not from the layout's lines, so a wrapped hard line is
    // selected across all its rows.
    select_byte_range(hard_line_start(editor_.text_, offset), hard_line_end(editor_.text_, offset));
}

}  // namespace rich_text

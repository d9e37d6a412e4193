// Relaying out part of an editor's text: the hard lines an edit touched are shaped and broken on
// their own, and the result takes their place in the layout of the whole text, with everything
// after them moved by the change in length and height. Nothing shapes across a line feed (it
// ends every item), so the hard lines on either side keep what a fresh layout would give them.
#pragma once

#include <cstddef>

#include "layout_data.hpp"

namespace rich_text::detail {

// Replaces what `layout` holds for its text [from, old_to) with `piece`, the layout of the new text
// of that part built, broken and aligned alone at the same style, scale and container width.
// `from` must start a hard line; `old_to` must start one too or be the end of the text, and the
// piece must reach the end of the new text exactly when `old_to` is the old text's end. False, with
// `layout` untouched, where the layout is not one a splice can keep exact (inline boxes, a text
// indent, more than one style); the caller lays the whole text out then.
bool splice_hard_lines(TextLayout::Data& layout, std::size_t from, std::size_t old_to,
                       TextLayout::Data&& piece);

// Within one long hard line, only the words around an edit are shaped again. `piece` is the new
// text of [from, old_to) shaped alone (not broken into lines). It begins with `left_kept` bytes and
// ends with `right_kept` bytes that the edit left as they were: the piece must shape them exactly as
// the whole text did, which shows that the edit's reach in shaping ends inside the piece. `from`
// and `old_to` are the hard line's ends or places where the old shaping allowed a cut. The line
// must be one unwrapped line of left-to-right text without bidi, tabs or inline boxes, and
// [from, old_to) must lie in one item that the piece continues: one item of the same font, script
// and synthesis. False, with `layout` untouched, where any of that does not hold; the caller lays
// out the hard line then.
bool splice_within_line(TextLayout::Data& layout, std::size_t from, std::size_t old_to, std::size_t left_kept,
                        std::size_t right_kept, TextLayout::Data&& piece);

}  // namespace rich_text::detail

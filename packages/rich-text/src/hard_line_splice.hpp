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

}  // namespace rich_text::detail

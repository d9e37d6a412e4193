// Building the text layout of an inline root, in the deferred-task phase of a resolve.
#pragma once

#include "rich_text/font_collection.hpp"
#include "rich_text/layout_context.hpp"
#include "rich_text/text_layout.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom::layout {

// Rebuilds `out` from the content of the inline root `root`, shaped at `scale` (device pixels per
// CSS pixel). The caller holds the font context's lock.
void build_inline_layout_into(BaseDocument& doc, rich_text::LayoutContext& context,
                              rich_text::FontContext& fonts, rich_text::TextLayout& out, float scale,
                              NodeId root);

}  // namespace vantor_dom::layout

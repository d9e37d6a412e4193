// The glyphs of a text-layout run as the vector renderer draws them.
#pragma once

#include <vector>

#include "pictorel/glyphs.hpp"
#include "rich_text/text_layout.hpp"

namespace pictorel_nimbragl {

// The run's glyphs in visual order, each at its pen position on the baseline in layout
// coordinates. An id that no font can hold (above 65,535) becomes glyph 0, the missing-glyph box.
std::vector<pictorel::PositionedGlyph> collect_run_glyphs(const rich_text::GlyphRun& run);

}  // namespace pictorel_nimbragl

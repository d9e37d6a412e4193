// Text layouts as glyph runs with their decorations, and the selection highlight under them.
#pragma once

#include <cstddef>
#include <span>

#include "geometry/affine.hpp"
#include "pictorel/scene_painter.hpp"
#include "rich_text/text_layout.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_paint {

// rgb(180, 213, 255), opaque, for document text and text inputs alike.
inline constexpr pictorel::RgbaColor kSelectionColor{0.7058824f, 0.8352942f, 1.0f, 1.0f};

// Every glyph run of the lines, coloured and decorated by the computed style of the node each
// run names.
void draw_text_runs(pictorel::ScenePainter& scene, std::span<const rich_text::Line> lines,
                    const vantor_dom::BaseDocument& document, const geometry::Affine2D& transform);
// Fills the rectangles covering the byte range of the layout's text; nothing for an empty range.
void draw_text_selection(pictorel::ScenePainter& scene, const rich_text::TextLayout& layout,
                         const geometry::Affine2D& transform, std::size_t start, std::size_t end);
// Every glyph run of the layout in one solid colour.
void draw_layout_glyph_runs(pictorel::ScenePainter& scene, const rich_text::TextLayout& layout,
                            const geometry::Affine2D& transform, pictorel::RgbaColor color);

}  // namespace vantor_paint

/*
 * Turns laid-out text into painter operations: glyph runs, their underline and line-through
 * strokes, and selection rectangles. Document text takes its colours from the computed style of
 * the node each run names, while the entry point for a bare layout takes one colour from the
 * caller and draws no decorations. Both pass their glyph runs to the same helper, so variation
 * coordinates and fake slant are treated alike. Selection rectangles are a separate call, which
 * has to come before the glyphs if the highlight is to lie beneath them.
 */
#include "vantor_paint/text_painting.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "support/stop.hpp"
#include "vantor_paint/element_paint_context.hpp"

namespace vantor_paint {
namespace {

using geometry::Affine2D;

// The skew that fakes an oblique face, worked out in single precision like the layout's angle.
std::optional<Affine2D> skew_transform(std::int8_t degrees) {
    // An upright run gets no glyph transform at all rather than an identity one.
    if (degrees == 0) {
        return std::nullopt;
    }
    // The factor is pi / 180, so 14 degrees gives t of about 0.2493.
    const float t = std::tan(static_cast<float>(degrees) * 0.017453292f);
    return Affine2D{{1.0, 0.0, static_cast<double>(t), 1.0, 0.0, 0.0}};
}

// The run's variation coordinates, from 2.14 fixed point.
std::vector<float> normalized_coords(const rich_text::GlyphRun& run) {
    std::vector<float> out;
    out.reserve(run.normalized_coords.size());
    for (const std::int16_t c : run.normalized_coords) {
        // 2.14 fixed point has 14 fraction bits, so 16384 stands for 1.0 and -8192 becomes -0.5.
        out.push_back(static_cast<float>(c) / 16384.0f);
    }
    return out;
}

void draw_glyph_run(pictorel::ScenePainter& scene, const rich_text::GlyphRun& run, const Affine2D& transform,
                    pictorel::RgbaColor color) {
    const std::vector<float> coords = normalized_coords(run);
    scene.draw_glyphs(run.font, run.font_size, true, coords, pictorel::GlyphStyle::Fill, color, 1.0f,
                      transform, skew_transform(run.synthesis.skew_degrees), run);
}

// Underline and line-through over the run's advance; overlines are not drawn.
void draw_decorations(pictorel::ScenePainter& scene, const rich_text::GlyphRun& run,
                      const Affine2D& transform, std::uint8_t lines, pictorel::RgbaColor color) {
    auto stroke_line = [&](float offset, float size) {
        const pictorel::StrokeStyle stroke{
            size, 4.0, pictorel::Join::Round, pictorel::Cap::Round, pictorel::Cap::Round, {}, 0.0};
        // The offset counts upwards from the baseline and names the line's top edge, while a
        // stroke is centred on its path, hence the added half width. Baseline 20, offset -2 and
        // size 1 give y = 22.5, covering 22 to 23.
        const double y = static_cast<double>(run.baseline) - offset + size * 0.5;
        scene.stroke(stroke, transform, color, std::nullopt,
                     geometry::Line{{run.offset, y}, {static_cast<double>(run.offset) + run.advance, y}});
    };
    if ((lines & css_engine::text_decoration::kUnderline) != 0) {
        stroke_line(run.metrics.underline_offset, run.metrics.underline_size);
    }
    if ((lines & css_engine::text_decoration::kLineThrough) != 0) {
        stroke_line(run.metrics.strikethrough_offset, run.metrics.strikethrough_size);
    }
}

}  // namespace

void draw_text_runs(pictorel::ScenePainter& scene, std::span<const rich_text::Line> lines,
                    const vantor_dom::BaseDocument& document, const Affine2D& transform) {
    for (const rich_text::Line& line : lines) {
        for (const rich_text::LineItem& item : line.items) {
            const auto* run = std::get_if<rich_text::GlyphRun>(&item);
            if (run == nullptr) {
                continue;  // inline boxes paint as the elements they stand for
            }
            // The run's brush holds the id of the node whose style colours it.
            const css_engine::ComputedStyle* style =
                document.node(static_cast<vantor_dom::NodeId>(run->brush)).primary_styles();
            if (style == nullptr) {
                support::stop("Text run styled by a node without computed style");
            }
            const css_engine::Rgba current = style->current_color();
            draw_glyph_run(scene, *run, transform, to_rgba_color(current));
            const css_engine::MiscGroup& misc = *style->misc;
            // Decorations come after the run's glyphs and so paint over them; a currentcolor
            // decoration resolves to the text colour.
            if (misc.text_decoration_line != 0) {
                draw_decorations(scene, *run, transform, misc.text_decoration_line,
                                 to_rgba_color(misc.text_decoration_color.resolve(current)));
            }
        }
    }
}

void draw_text_selection(pictorel::ScenePainter& scene, const rich_text::TextLayout& layout,
                         const Affine2D& transform, std::size_t start, std::size_t end) {
    if (start == end) {
        return;
    }
    // A selection dragged backwards arrives with start above end, so 9 and 2 are passed on as 2
    // and 9.
    for (const rich_text::Rect& r : layout.selection_rects(std::min(start, end), std::max(start, end))) {
        scene.fill(pictorel::FillRule::NonZero, transform, kSelectionColor, std::nullopt,
                   geometry::Rect{r.x0, r.y0, r.x1, r.y1});
    }
}

void draw_layout_glyph_runs(pictorel::ScenePainter& scene, const rich_text::TextLayout& layout,
                            const Affine2D& transform, pictorel::RgbaColor color) {
    for (const rich_text::Line& line : layout.lines()) {
        for (const rich_text::LineItem& item : line.items) {
            if (const auto* run = std::get_if<rich_text::GlyphRun>(&item)) {
                draw_glyph_run(scene, *run, transform, color);
            }
        }
    }
}

}  // namespace vantor_paint

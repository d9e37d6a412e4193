// The path-and-paint drawing context: a stack of drawing states, the current path, the path cache that
// turns it into triangles, and the fonts with their glyph atlas. Fills, strokes and glyph runs are
// reduced to vertices in window pixels and handed to a NimbraRenderer. UI thread only.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "nimbra/color.hpp"
#include "nimbra/fonts.hpp"
#include "nimbra/paint.hpp"
#include "nimbra/path_cache.hpp"
#include "nimbra/path_command.hpp"
#include "nimbra/positioned_glyph.hpp"
#include "nimbra/renderer.hpp"
#include "nimbra/state.hpp"
#include "nimbra/transform.hpp"

namespace nimbra {

class NimbraContext {
  public:
    // One default state, an empty path; tolerances and ratio are set by the first begin_frame.
    explicit NimbraContext(NimbraFonts fonts);

    // Takes the view size and pixel ratio from the renderer, clears when a colour is given, and
    // leaves a single default state (saved states of the last frame are dropped).
    void begin_frame(NimbraRenderer& renderer, std::optional<RgbaColor> clear_color);

    void save();
    // Pops the state unless it is the only one.
    void restore();
    const NimbraState& state() const;
    NimbraState& state_mut();

    // State transform := t followed by the state transform.
    void transform(const Transform& t);
    // The paint's transform is composed with the state transform (the paint's own first).
    void set_fill_paint(NimbraPaint paint);
    void set_stroke_paint(NimbraPaint paint);
    void set_stroke_width(float width) { state_mut().stroke_width = width; }
    void set_miter_limit(float limit) { state_mut().miter_limit = limit; }
    // Replaces the alpha; it does not multiply.
    void set_global_alpha(float alpha) { state_mut().alpha = alpha; }
    void set_font_size(float size) { state_mut().font_size = size; }
    void set_line_join(NimbraLineJoin join) { state_mut().line_join = join; }
    void set_line_cap(NimbraLineCap cap) { state_mut().line_cap = cap; }
    void set_shape_anti_alias(bool on) { state_mut().shape_anti_alias = on; }
    void set_font_face_id(FontId font) { state_mut().font = font; }

    void begin_path();
    // Takes untransformed points and stores them transformed by the state transform.
    void append_command(const PathCommand& command);
    // The same as appending each command in turn; `commands` must not lie in the context's own list.
    void append_commands(std::span<const PathCommand> commands);
    void close_path() { append_command(PathCommand::close()); }
    // The untransformed end of the last MoveTo, LineTo or BezierTo appended.
    Vec2f last_point() const { return last_point_; }

    // Intersects the scissor with the rectangle (in the current transform's space); the result is
    // the axis-aligned bounds of the intersection there.
    void intersect_scissor(float x, float y, float width, float height);

    Status fill(NimbraRenderer& renderer, FillRule rule = FillRule::NonZero);
    // Clips later drawing to the inside of the current path, non-zero, with hard edges (see
    // NimbraRenderer::push_clip); false when the renderer took no clip.
    bool clip(NimbraRenderer& renderer);
    Status stroke(NimbraRenderer& renderer);
    // Glyphs are drawn upright under the state transform, with the state's font and font size.
    Status draw_glyphs(NimbraRenderer& renderer, std::span<const PositionedGlyph> glyphs);

    NimbraFonts& fonts() { return fonts_; }
    const PathCache& cache() const { return cache_; }
    const std::vector<PathCommand>& commands() const { return commands_; }
    std::size_t state_depth() const { return states_.size(); }
    float tessellation_tolerance() const { return tessellation_tolerance_; }
    float distance_tolerance() const { return distance_tolerance_; }
    float fringe_width() const { return fringe_width_; }
    float device_pixel_ratio() const { return device_pixel_ratio_; }

  private:
    std::vector<PathCommand> commands_;
    std::vector<NimbraState> states_;
    PathCache cache_;
    NimbraFonts fonts_;
    Vec2f last_point_;
    float tessellation_tolerance_ = 0.0f;
    float distance_tolerance_ = 0.0f;
    float fringe_width_ = 0.0f;
    float device_pixel_ratio_ = 0.0f;
    std::vector<PositionedGlyph> scaled_glyphs_;
    std::vector<GlyphQuad> quads_;
};

}  // namespace nimbra

// The ScenePainter of one frame over the vector context: each operation saves the drawing state,
// applies its transform, converts its brush and shape, draws once and restores. Draws are counted and
// timed for the paint statistics line. A draw that fails is skipped and the frame goes on; the first
// failure is kept for the frame's end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "geometry/bezier_path.hpp"
#include "geometry/rect.hpp"
#include "geometry/rounded_rect.hpp"
#include "nimbra/context.hpp"
#include "nimbragl/gl_renderer.hpp"
#include "pictorel/scene_painter.hpp"
#include "pictorel_nimbragl/painter_caches.hpp"

namespace pictorel_nimbragl {

struct PaintStatistics {
    std::uint32_t fills = 0;
    std::uint32_t strokes = 0;
    std::uint32_t glyph_runs = 0;
    std::uint32_t glyphs = 0;
    std::chrono::duration<double, std::milli> fill_time{0};
    std::chrono::duration<double, std::milli> stroke_time{0};
    std::chrono::duration<double, std::milli> glyph_time{0};
};

class VectorScenePainter final : public pictorel::ScenePainter {
  public:
    VectorScenePainter(nimbra::NimbraContext& ctx, nimbragl::BoundGlRenderer& renderer, PainterCaches& caches)
        : ctx_(ctx), renderer_(renderer), caches_(caches) {
        ++caches_.frame;
    }

    void push_layer(pictorel::BlendMode blend, float alpha, const geometry::Affine2D& transform,
                    pictorel::ShapeRef clip) override;
    void push_clip_layer(const geometry::Affine2D& transform, pictorel::ShapeRef clip) override;
    void pop_layer() override;
    void fill(pictorel::FillRule rule, const geometry::Affine2D& transform, pictorel::BrushRef brush,
              const std::optional<geometry::Affine2D>& brush_transform, pictorel::ShapeRef shape) override;
    void stroke(const pictorel::StrokeStyle& style, const geometry::Affine2D& transform,
                pictorel::BrushRef brush, const std::optional<geometry::Affine2D>& brush_transform,
                pictorel::ShapeRef shape) override;
    void draw_glyphs(const pictorel::FontData& font, float font_size, bool hint,
                     std::span<const float> coords, pictorel::GlyphStyle style, pictorel::BrushRef brush,
                     float brush_alpha, const geometry::Affine2D& transform,
                     const std::optional<geometry::Affine2D>& glyph_transform,
                     pictorel::GlyphsRef glyphs) override;
    void draw_box_shadow(const geometry::Affine2D& transform, const geometry::Rect& rect,
                         pictorel::RgbaColor color, double radius, double std_dev) override;

    // Always a paint; one that cannot be made is the transparent paint.
    nimbra::NimbraPaint brush_to_paint(pictorel::BrushRef brush);
    // A custom paint's frame as a paint and the rectangle the frame covers, or none.
    std::optional<std::pair<nimbra::NimbraPaint, geometry::Rect>> custom_paint_to_paint(
        const pictorel::CustomPaint& custom);
    std::optional<nimbra::FontId> font_id_for(const pictorel::FontData& font);

    // Pops every layer still open, so that the frame leaves no clip behind.
    void close_layers();

    const PaintStatistics& statistics() const { return statistics_; }
    std::uint32_t layer_depth() const { return layer_depth_; }
    // The first draw or texture failure of this frame, if any.
    const std::optional<nimbra::NimbraError>& first_error() const { return first_error_; }

  private:
    void open_layer(std::optional<float> alpha, const geometry::Affine2D& transform, pictorel::ShapeRef clip);
    // The paint of `brush` with its own transform, then the brush transform, then the state's.
    nimbra::NimbraPaint placed_paint(pictorel::BrushRef brush,
                                     const std::optional<geometry::Affine2D>& brush_transform,
                                     std::optional<geometry::Rect>* custom_rect);
    // The shape's commands, replacing the context's current path, like append_shape_commands.
    void append_shape(pictorel::ShapeRef shape);
    void keep_first_error(const nimbra::Status& status);
    // The ramp texture of the stops, made on first use; none when it cannot be made.
    std::optional<nimbra::ImageId> gradient_ramp(std::span<const pictorel::GradientStop> stops);

    nimbra::NimbraContext& ctx_;
    nimbragl::BoundGlRenderer& renderer_;
    PainterCaches& caches_;
    std::uint32_t layer_depth_ = 0;
    struct OpenLayer {
        bool shaped = false;               // it opened a clip in the renderer besides its scissor
        std::optional<float> group_alpha;  // it draws as a group, laid down at this alpha
    };
    std::vector<OpenLayer> open_layers_;
    PaintStatistics statistics_;
    std::optional<nimbra::NimbraError> first_error_;
    // The outline of the last rounded rectangle drawn, kept for the next draw of the same one.
    std::optional<geometry::RoundedRect> outline_of_;
    geometry::BezierPath outline_;
    bool outline_fixed_ = false;                         // it has no quadratic segments
    std::vector<nimbra::PathCommand> outline_commands_;  // untransformed, when fixed
};

// The shape's commands, replacing the context's current path.
void append_shape_commands(nimbra::NimbraContext& ctx, pictorel::ShapeRef shape);
// The stops' colours at nimbra::kGradientRampWidth even steps from offset 0 to 1, as premultiplied
// RGBA bytes mixed premultiplied; before the first stop and after the last their colours hold.
std::vector<std::uint8_t> gradient_ramp_texels(std::span<const pictorel::GradientStop> stops);
// BGRA to RGBA: bytes 0 and 2 of every whole pixel swapped; trailing bytes copied as they are.
std::vector<std::uint8_t> swap_red_blue(std::span<const std::uint8_t> pixels);

}  // namespace pictorel_nimbragl

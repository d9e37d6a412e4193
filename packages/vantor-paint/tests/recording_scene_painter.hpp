// A ScenePainter that keeps a log of every operation with copies of what it was given, for checking
// the painter's output as numbers.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geometry/bezier_path.hpp"
#include "geometry/circle.hpp"
#include "geometry/line.hpp"
#include "geometry/rect.hpp"
#include "geometry/rounded_rect.hpp"
#include "pictorel/scene_painter.hpp"

namespace paint_test {

using Shape = std::variant<geometry::Rect, geometry::RoundedRect, geometry::Circle, geometry::Line,
                           geometry::BezierPath>;
using Brush =
    std::variant<pictorel::RgbaColor, pictorel::Gradient, pictorel::ImagePaint, pictorel::CustomPaint>;

// Each painter call becomes one Op appended to `ops`, so the vector holds the operations in call
// order. A call fills in just the fields its kind uses and leaves the others at their defaults, so
// a reader should look at `kind` before trusting a field. Shapes and brushes arrive as references
// and pass through copy_shape and copy_brush, which turn them into values that outlive the call.
// Tests then read the log through of_kind and fills, or compare the order of operations as the
// short string from trace.
struct Op {
    // The order matters: trace uses each value as an index into its letter string, so Fill, the
    // fourth, has value 3 and gives 'F'. A new or moved kind needs the same change there.
    enum class Kind { PushLayer, PushClipLayer, PopLayer, Fill, Stroke, Glyphs, BoxShadow };
    Kind kind = Kind::Fill;
    geometry::Affine2D transform;
    // Layers.
    float alpha = 1.0f;
    // A default variant holds its first alternative, so on a PopLayer, Glyphs or BoxShadow op this
    // is a Rect that nobody passed in, and rect_shape() returns non-null.
    Shape shape;  // the clip of a layer, the shape of a fill or stroke
    // Fills, strokes and glyphs.
    pictorel::FillRule rule = pictorel::FillRule::NonZero;
    // Defaults to an RgbaColor in the same way, so solid() is non-null even on layer operations.
    Brush brush;
    std::optional<geometry::Affine2D> brush_transform;
    pictorel::StrokeStyle stroke;
    float font_size = 0.0f;
    std::optional<geometry::Affine2D> glyph_transform;
    // An address, not a copy: it tells which run was drawn, and may be followed only while that
    // run is still alive.
    const void* glyph_run = nullptr;
    // Box shadows.
    geometry::Rect rect;
    // A shadow's colour is stored here and not in `brush`, so solid() does not find it.
    pictorel::RgbaColor color;
    double radius = 0.0;
    double std_dev = 0.0;

    // This and the three accessors below return null when the variant holds another type. The
    // pointer leads into this Op and lasts no longer than it does.
    const pictorel::RgbaColor* solid() const { return std::get_if<pictorel::RgbaColor>(&brush); }
    const geometry::BezierPath* path() const { return std::get_if<geometry::BezierPath>(&shape); }
    const geometry::Rect* rect_shape() const { return std::get_if<geometry::Rect>(&shape); }
    const pictorel::Gradient* gradient() const { return std::get_if<pictorel::Gradient>(&brush); }
};

inline Shape copy_shape(pictorel::ShapeRef shape) {
    // The generic lambda is instantiated for each concrete type the reference can hold, and
    // Shape{s} copies into the matching alternative. A type that Shape cannot hold fails to
    // compile here.
    return shape.visit([](const auto& s) { return Shape{s}; });
}

inline Brush copy_brush(pictorel::BrushRef brush) {
    // A plain colour sits in the reference by value, while the other kinds are wrapped references,
    // whose get() result is copied by the return.
    if (const auto* c = std::get_if<pictorel::RgbaColor>(&brush)) {
        return *c;
    }
    if (const auto* g = std::get_if<std::reference_wrapper<const pictorel::Gradient>>(&brush)) {
        return g->get();
    }
    if (const auto* i = std::get_if<std::reference_wrapper<const pictorel::ImagePaint>>(&brush)) {
        return i->get();
    }
    // Just the custom kind is left by now. std::get throws if the brush is something else, and the
    // any_cast below throws if the std::any holds a type other than CustomPaint.
    const std::any& custom = std::get<std::reference_wrapper<const std::any>>(brush).get();
    return std::any_cast<pictorel::CustomPaint>(custom);
}

class RecordingScenePainter final : public pictorel::ScenePainter {
  public:
    // Recording another operation may reallocate this vector, so pointers from of_kind or fills
    // should be fetched after painting is done.
    std::vector<Op> ops;

    // The blend mode is not kept: two layers that differ only in blending leave equal entries.
    void push_layer(pictorel::BlendMode, float alpha, const geometry::Affine2D& transform,
                    pictorel::ShapeRef clip) override {
        Op op;
        op.kind = Op::Kind::PushLayer;
        op.alpha = alpha;
        op.transform = transform;
        op.shape = copy_shape(clip);
        ops.push_back(std::move(op));
    }
    void push_clip_layer(const geometry::Affine2D& transform, pictorel::ShapeRef clip) override {
        Op op;
        op.kind = Op::Kind::PushClipLayer;
        op.transform = transform;
        op.shape = copy_shape(clip);
        ops.push_back(std::move(op));
    }
    // Nothing is matched against the pushes; an unbalanced pop is simply logged and shows up as an
    // extra P in the trace.
    void pop_layer() override {
        Op op;
        op.kind = Op::Kind::PopLayer;
        ops.push_back(std::move(op));
    }
    void fill(pictorel::FillRule rule, const geometry::Affine2D& transform, pictorel::BrushRef brush,
              const std::optional<geometry::Affine2D>& brush_transform, pictorel::ShapeRef shape) override {
        Op op;
        op.kind = Op::Kind::Fill;
        op.rule = rule;
        op.transform = transform;
        op.brush = copy_brush(brush);
        op.brush_transform = brush_transform;
        op.shape = copy_shape(shape);
        ops.push_back(std::move(op));
    }
    void stroke(const pictorel::StrokeStyle& style, const geometry::Affine2D& transform,
                pictorel::BrushRef brush, const std::optional<geometry::Affine2D>& brush_transform,
                pictorel::ShapeRef shape) override {
        Op op;
        op.kind = Op::Kind::Stroke;
        op.stroke = style;
        op.transform = transform;
        op.brush = copy_brush(brush);
        op.brush_transform = brush_transform;
        op.shape = copy_shape(shape);
        ops.push_back(std::move(op));
    }
    // The unnamed parameters are dropped, among them the font and the float after the brush, so
    // `brush` is logged exactly as passed, without that float applied.
    void draw_glyphs(const pictorel::FontData&, float font_size, bool, std::span<const float>,
                     pictorel::GlyphStyle, pictorel::BrushRef brush, float,
                     const geometry::Affine2D& transform,
                     const std::optional<geometry::Affine2D>& glyph_transform,
                     pictorel::GlyphsRef glyphs) override {
        Op op;
        op.kind = Op::Kind::Glyphs;
        op.font_size = font_size;
        op.brush = copy_brush(brush);
        op.transform = transform;
        op.glyph_transform = glyph_transform;
        op.glyph_run = glyphs.run();
        ops.push_back(std::move(op));
    }
    void draw_box_shadow(const geometry::Affine2D& transform, const geometry::Rect& rect,
                         pictorel::RgbaColor color, double radius, double std_dev) override {
        Op op;
        op.kind = Op::Kind::BoxShadow;
        op.transform = transform;
        op.rect = rect;
        op.color = color;
        op.radius = radius;
        op.std_dev = std_dev;
        ops.push_back(std::move(op));
    }

    // The pointers point into this recording, so a temporary one cannot hand them out.
    std::vector<const Op*> of_kind(Op::Kind kind) const& {
        // Built afresh on each call and kept in recording order; empty when no operation has that
        // kind.
        std::vector<const Op*> out;
        for (const Op& op : ops) {
            if (op.kind == kind) {
                out.push_back(&op);
            }
        }
        return out;
    }
    std::vector<const Op*> of_kind(Op::Kind kind) && = delete;
    std::vector<const Op*> fills() const& { return of_kind(Op::Kind::Fill); }
    std::vector<const Op*> fills() && = delete;
    // One letter per operation: L(ayer) C(lip) P(op) F(ill) S(troke) G(lyphs) B(ox shadow).
    std::string trace() const {
        std::string out;
        for (const Op& op : ops) {
            // A layer pushed, filled and popped reads "LFP".
            out += "LCPFSGB"[static_cast<int>(op.kind)];
        }
        return out;
    }
};

}  // namespace paint_test

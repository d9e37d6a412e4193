// The painting interface the document painter draws through. Every operation takes the transform
// that maps its shape's coordinates to device pixels; no operation reports failure to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "geometry/affine.hpp"
#include "geometry/bezier_path.hpp"
#include "geometry/circle.hpp"
#include "geometry/line.hpp"
#include "geometry/rect.hpp"
#include "geometry/rounded_rect.hpp"
#include "pictorel/brush.hpp"
#include "pictorel/glyphs.hpp"
#include "pictorel/glyphs_ref.hpp"
#include "pictorel/rgba_color.hpp"
#include "pictorel/stroke_style.hpp"

namespace pictorel {

// A shape handed over by reference for the duration of one call (a temporary lives that long).
class ShapeRef {
  public:
    ShapeRef(const geometry::Rect& shape) : shape_(&shape) {}         // NOLINT: implicit on purpose
    ShapeRef(const geometry::RoundedRect& shape) : shape_(&shape) {}  // NOLINT
    ShapeRef(const geometry::Circle& shape) : shape_(&shape) {}       // NOLINT
    ShapeRef(const geometry::Line& shape) : shape_(&shape) {}         // NOLINT
    ShapeRef(const geometry::BezierPath& shape) : shape_(&shape) {}   // NOLINT

    // Calls `f` with the shape as its own type.
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit([&](const auto* shape) -> decltype(auto) { return f(*shape); }, shape_);
    }
    // The shape when it is a T, else null.
    template <class T>
    const T* get_if() const {
        const T* const* shape = std::get_if<const T*>(&shape_);
        return shape != nullptr ? *shape : nullptr;
    }

  private:
    std::variant<const geometry::Rect*, const geometry::RoundedRect*, const geometry::Circle*,
                 const geometry::Line*, const geometry::BezierPath*>
        shape_;
};

enum class BlendMode : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};

class ScenePainter {
  public:
    virtual ~ScenePainter() = default;

    // Every push is matched by a pop_layer; a pop without an open layer does nothing.
    virtual void push_layer(BlendMode blend, float alpha, const geometry::Affine2D& transform,
                            ShapeRef clip) = 0;
    virtual void push_clip_layer(const geometry::Affine2D& transform, ShapeRef clip) = 0;
    virtual void pop_layer() = 0;
    virtual void fill(FillRule rule, const geometry::Affine2D& transform, BrushRef brush,
                      const std::optional<geometry::Affine2D>& brush_transform, ShapeRef shape) = 0;
    virtual void stroke(const StrokeStyle& style, const geometry::Affine2D& transform, BrushRef brush,
                        const std::optional<geometry::Affine2D>& brush_transform, ShapeRef shape) = 0;
    virtual void draw_glyphs(const FontData& font, float font_size, bool hint,
                             std::span<const float> normalized_coords, GlyphStyle style, BrushRef brush,
                             float brush_alpha, const geometry::Affine2D& transform,
                             const std::optional<geometry::Affine2D>& glyph_transform, GlyphsRef glyphs) = 0;
    // A blurred rounded rectangle.
    virtual void draw_box_shadow(const geometry::Affine2D& transform, const geometry::Rect& rect,
                                 RgbaColor color, double radius, double std_dev) = 0;
};

}  // namespace pictorel

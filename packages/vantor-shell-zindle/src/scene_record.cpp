/*
 * Writes painting calls down as plain values, so that two scenes can be compared without drawing
 * either. Each painting method puts a mark for its operation and then its arguments in a fixed
 * order, through the put() overloads for optional transforms, shapes and brushes. Fonts and image
 * pixels are not copied in: the id of their buffer stands for them. The order of the puts is the
 * format, so an argument left out here is a change the comparison cannot see.
 */
#include "vantor_shell_zindle/scene_record.hpp"

#include <any>
#include <type_traits>

#include "rich_text/text_layout.hpp"

namespace vantor_shell_zindle {

namespace {

// The shapes that can be recorded as one block of bytes; any other shape is walked element by
// element.
template <class T>
constexpr bool is_value_type =
    std::is_same_v<T, geometry::Rect> || std::is_same_v<T, geometry::RoundedRect> ||
    std::is_same_v<T, geometry::Circle> || std::is_same_v<T, geometry::Line>;

// The shapes and transforms are doubles only: their bytes carry no padding.
static_assert(sizeof(geometry::Rect) == 4 * sizeof(double));
// Padding bytes have no set value, so two equal shapes could compare as different. A new field
// that changes a size stops the build here and calls for another look at how the type is recorded.
static_assert(sizeof(geometry::RoundedRect) == 8 * sizeof(double));
static_assert(sizeof(geometry::Circle) == 3 * sizeof(double));
static_assert(sizeof(geometry::Line) == 4 * sizeof(double));
static_assert(sizeof(geometry::Affine2D) == 6 * sizeof(double));
static_assert(sizeof(pictorel::RgbaColor) == 4 * sizeof(float));
// An id and two floats, 12 bytes without a gap, which lets draw_glyphs() record a run's glyphs as
// one span.
static_assert(sizeof(rich_text::Glyph) == sizeof(std::uint32_t) + 2 * sizeof(float));

}  // namespace

// The flag goes first, so that a missing transform differs from a given identity and the values
// after it keep their meaning.
void SceneRecord::put(const std::optional<geometry::Affine2D>& transform) {
    put(transform.has_value());
    if (transform) {
        put(*transform);
    }
}

void SceneRecord::put(pictorel::ShapeRef shape) {
    shape.visit([&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (is_value_type<T>) {
            put(static_cast<std::uint8_t>(sizeof(T)));
            put(s);
        } else {
            // No value shape has size zero, so a zero marks a path. The element count follows,
            // which shows where the path ends and the next argument begins.
            put(std::uint8_t{0});
            put(s.elements().size());
            for (const geometry::PathElement& e : s.elements()) {
                put(e.kind);
                put(e.points);
            }
        }
    });
}

void SceneRecord::put(pictorel::BrushRef brush) {
    // The index comes first, so that a colour, a gradient and an image cannot be mistaken for one
    // another.
    put(static_cast<std::uint8_t>(brush.index()));
    if (const auto* color = std::get_if<pictorel::RgbaColor>(&brush)) {
        put(*color);
    } else if (const auto* gradient = std::get_if<std::reference_wrapper<const pictorel::Gradient>>(&brush)) {
        const pictorel::Gradient& g = gradient->get();
        // The same holds for the kinds of gradient, whose fields differ in number and meaning.
        put(static_cast<std::uint8_t>(g.kind.index()));
        std::visit(
            [&](const auto& kind) {
                using T = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<T, pictorel::LinearGradient>) {
                    put(kind.start);
                    put(kind.end);
                } else if constexpr (std::is_same_v<T, pictorel::RadialGradient>) {
                    put(kind.start_center);
                    put(kind.start_radius);
                    put(kind.end_center);
                    put(kind.end_radius);
                } else {
                    put(kind.center);
                    put(kind.start_angle);
                    put(kind.end_angle);
                }
            },
            g.kind);
        // The number of stops varies, so the count keeps the last stop apart from the extend mode
        // after it.
        put(g.stops.size());
        for (const pictorel::GradientStop& stop : g.stops) {
            put(stop.offset);
            put(stop.color);
        }
        put(g.extend);
    } else if (const auto* image = std::get_if<std::reference_wrapper<const pictorel::ImagePaint>>(&brush)) {
        const pictorel::ImagePaint& i = image->get();
        // The pixels are immutable: the buffer's identity stands for them.
        put(i.data.id());
        // These settings can change while the pixels stay the same, so each is recorded beside the
        // id.
        put(i.width);
        put(i.height);
        put(i.order);
        put(i.alpha);
        put(i.x_extend);
        put(i.y_extend);
        put(i.quality);
    } else {
        // Only the index of such a brush is recorded, not what it paints, so the record as a whole
        // is marked as not repeatable.
        repeatable_ = false;
    }
}

void SceneRecord::push_layer(pictorel::BlendMode blend, float alpha, const geometry::Affine2D& transform,
                             pictorel::ShapeRef clip) {
    put(Op::PushLayer);
    put(blend);
    put(alpha);
    put(transform);
    put(clip);
}

// Has a mark of its own and records no blend mode or alpha, as the call takes none.
void SceneRecord::push_clip_layer(const geometry::Affine2D& transform, pictorel::ShapeRef clip) {
    put(Op::PushClipLayer);
    put(transform);
    put(clip);
}

void SceneRecord::pop_layer() {
    // The mark is enough, since its place in the sequence tells which layer ends.
    put(Op::PopLayer);
}

void SceneRecord::fill(pictorel::FillRule rule, const geometry::Affine2D& transform, pictorel::BrushRef brush,
                       const std::optional<geometry::Affine2D>& brush_transform, pictorel::ShapeRef shape) {
    put(Op::Fill);
    put(rule);
    put(transform);
    put(brush);
    put(brush_transform);
    put(shape);
}

void SceneRecord::stroke(const pictorel::StrokeStyle& style, const geometry::Affine2D& transform,
                         pictorel::BrushRef brush, const std::optional<geometry::Affine2D>& brush_transform,
                         pictorel::ShapeRef shape) {
    put(Op::Stroke);
    // The style is taken field by field because its dash pattern can have any length.
    put(style.width);
    put(style.miter_limit);
    put(style.join);
    put(style.start_cap);
    put(style.end_cap);
    put_all(std::span<const double>(style.dash_pattern));
    put(style.dash_offset);
    put(transform);
    put(brush);
    put(brush_transform);
    put(shape);
}

void SceneRecord::draw_glyphs(const pictorel::FontData& font, float font_size, bool hint,
                              std::span<const float> normalized_coords, pictorel::GlyphStyle style,
                              pictorel::BrushRef brush, float brush_alpha,
                              const geometry::Affine2D& transform,
                              const std::optional<geometry::Affine2D>& glyph_transform,
                              pictorel::GlyphsRef glyphs) {
    put(Op::Glyphs);
    // The buffer's id together with the index names the font, so the font's bytes need not be
    // compared.
    put(font.data.id());
    put(font.index);
    put(font_size);
    put(hint);
    put_all(normalized_coords);
    put(style);
    put(brush);
    put(brush_alpha);
    put(transform);
    put(glyph_transform);
    if (const rich_text::GlyphRun* run = glyphs.run()) {
        put_all(std::span<const rich_text::Glyph>(run->glyphs));
    } else {
        // Field by field: a positioned glyph has padding.
        put(glyphs.list().size());
        for (const pictorel::PositionedGlyph& g : glyphs.list()) {
            put(static_cast<std::uint32_t>(g.id));
            put(g.x);
            put(g.y);
        }
    }
}

void SceneRecord::draw_box_shadow(const geometry::Affine2D& transform, const geometry::Rect& rect,
                                  pictorel::RgbaColor color, double radius, double std_dev) {
    // The inputs of the shadow are recorded, not its blurred result: equal inputs give an equal
    // shadow.
    put(Op::BoxShadow);
    put(transform);
    put(rect);
    put(color);
    put(radius);
    put(std_dev);
}

}  // namespace vantor_shell_zindle

// A scene painter that draws nothing and writes down every operation with all it depends on, so
// that two frames can be told apart by comparing their records. Equal records paint equal
// pixels; a custom paint (a canvas drawn by its source) can change while its record stays the
// same, so a record holding one never counts as equal.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "pictorel/scene_painter.hpp"

namespace vantor_shell_zindle {

class SceneRecord final : public pictorel::ScenePainter {
  public:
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
                     std::span<const float> normalized_coords, pictorel::GlyphStyle style,
                     pictorel::BrushRef brush, float brush_alpha, const geometry::Affine2D& transform,
                     const std::optional<geometry::Affine2D>& glyph_transform,
                     pictorel::GlyphsRef glyphs) override;
    void draw_box_shadow(const geometry::Affine2D& transform, const geometry::Rect& rect,
                         pictorel::RgbaColor color, double radius, double std_dev) override;

    // Whether painting `other` would give the same pixels as painting this.
    bool same_picture(const SceneRecord& other) const {
        return repeatable_ && other.repeatable_ && bytes_ == other.bytes_;
    }
    // What was written down, for telling where two records part.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    enum class Op : std::uint8_t { PushLayer, PushClipLayer, PopLayer, Fill, Stroke, Glyphs, BoxShadow };

    // Only for types without padding, whose bytes are their value.
    template <class T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
    }
    template <class T>
    void put_all(std::span<const T> values) {
        put(values.size());
        if (!values.empty()) {
            const auto at = bytes_.size();
            bytes_.resize(at + values.size_bytes());
            std::memcpy(bytes_.data() + at, values.data(), values.size_bytes());
        }
    }
    void put(const std::optional<geometry::Affine2D>& transform);
    void put(pictorel::ShapeRef shape);
    void put(pictorel::BrushRef brush);

    std::vector<std::uint8_t> bytes_;
    bool repeatable_ = true;
};

}  // namespace vantor_shell_zindle

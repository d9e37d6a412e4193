// A scene painter that keeps nothing and counts what it was asked to draw, so that a benchmark times
// only the work that builds the scene and can still tell an empty frame from a real one.
#pragma once

#include <cstddef>

#include "pictorel/scene_painter.hpp"

namespace bench_common {

class CountingScenePainter final : public pictorel::ScenePainter {
  public:
    void push_layer(pictorel::BlendMode, float, const geometry::Affine2D&, pictorel::ShapeRef) override {
        ++ops;
    }
    void push_clip_layer(const geometry::Affine2D&, pictorel::ShapeRef) override { ++ops; }
    void pop_layer() override { ++ops; }
    void fill(pictorel::FillRule, const geometry::Affine2D&, pictorel::BrushRef,
              const std::optional<geometry::Affine2D>&, pictorel::ShapeRef) override {
        ++ops;
    }
    void stroke(const pictorel::StrokeStyle&, const geometry::Affine2D&, pictorel::BrushRef,
                const std::optional<geometry::Affine2D>&, pictorel::ShapeRef) override {
        ++ops;
    }
    void draw_glyphs(const pictorel::FontData&, float, bool, std::span<const float>, pictorel::GlyphStyle,
                     pictorel::BrushRef, float, const geometry::Affine2D&,
                     const std::optional<geometry::Affine2D>&, pictorel::GlyphsRef) override {
        ++ops;
    }
    void draw_box_shadow(const geometry::Affine2D&, const geometry::Rect&, pictorel::RgbaColor, double,
                         double) override {
        ++ops;
    }

    std::size_t ops = 0;
};

}  // namespace bench_common

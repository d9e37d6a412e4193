// Paints one laid-out document for one frame through the scene-painting interface. Built right
// before its one paint_scene call and dropped after it; it reads the document and never changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "geometry/affine.hpp"
#include "geometry/rect.hpp"
#include "pictorel/scene_painter.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_paint {

class DocumentPainter {
  public:
    // Layers open only while at most this many have been opened in the frame.
    static constexpr std::uint32_t kLayerBudget = 1024;

    // `scale` is device pixels per CSS pixel; `width` and `height` the viewport in device pixels;
    // (x, y) where the document is drawn, in CSS pixels.
    DocumentPainter(const vantor_dom::BaseDocument& document, double scale, std::uint32_t width,
                    std::uint32_t height, double x, double y);

    // Paints the whole document: nothing at all while it waits for resources. Every layer it
    // opens it closes.
    void paint_scene(pictorel::ScenePainter& scene);

    // The one way the painter opens layers: a wanted layer opens while the budget lasts (a clip
    // layer for alpha exactly 1); once it is spent, `paint` runs unclipped and opaque.
    template <class F>
    void with_optional_layer(pictorel::ScenePainter& scene, bool wanted, float alpha,
                             const geometry::Affine2D& transform, pictorel::ShapeRef clip, F&& paint) {
        if (!wanted || layers_pushed_ > kLayerBudget) {
            paint();
            return;
        }
        if (alpha == 1.0f) {
            scene.push_clip_layer(transform, clip);
        } else {
            scene.push_layer(pictorel::BlendMode::Normal, alpha, transform, clip);
        }
        ++layers_pushed_;
        paint();
        scene.pop_layer();
    }

    // Paints a node and its subtree, (x, y) being the position of its containing box in CSS pixels.
    void render_node(pictorel::ScenePainter& scene, vantor_dom::NodeId id, double x, double y);

    const vantor_dom::BaseDocument& document() const { return document_; }
    double scale() const { return scale_; }
    double x() const { return x_; }
    double y() const { return y_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t layers_pushed() const { return layers_pushed_; }
    // What the transformed ancestors of the element being painted do to it, in device pixels: the
    // identity outside any transformed element.
    const geometry::Affine2D& transform() const { return transform_; }
    // The viewport in the scene's device pixels: nothing drawn outside it shows.
    geometry::Rect visible_area() const {
        return {x_ * scale_, y_ * scale_, x_ * scale_ + width_, y_ * scale_ + height_};
    }
    // The selected byte range of an inline root's text, when it has one.
    const std::pair<std::size_t, std::size_t>* selection_of(vantor_dom::NodeId id) const {
        const auto found = selection_.find(id);
        return found == selection_.end() ? nullptr : &found->second;
    }

  private:
    const vantor_dom::BaseDocument& document_;
    std::unordered_map<vantor_dom::NodeId, std::pair<std::size_t, std::size_t>> selection_;
    double scale_;
    double x_;
    double y_;
    std::uint32_t layers_pushed_ = 0;
    geometry::Affine2D transform_;
    std::uint32_t width_;
    std::uint32_t height_;
};

}  // namespace vantor_paint

// The frame: the viewport background, the root element's tree, and what lies above the tree.
#include "vantor_paint/document_painter.hpp"

#include <algorithm>

#include "paint_steps.hpp"
#include "vantor_paint/element_paint_context.hpp"

namespace vantor_paint {
namespace {

bool is_transparent_black(const css_engine::Color& c) {
    return !c.depends_on_current_color() && c.rgba.approx_equal(css_engine::Rgba{0, 0, 0, 0});
}

// The style whose background colour fills the viewport: the root's, unless it is transparent,
// then the first body child's; none when there is no such body or it has no style.
const css_engine::ComputedStyle* viewport_background_style(const vantor_dom::BaseDocument& document,
                                                           const vantor_dom::Node& root) {
    const css_engine::ComputedStyle* root_style = root.primary_styles();
    if (root_style != nullptr && !is_transparent_black(root_style->background->color)) {
        return root_style;
    }
    for (const vantor_dom::NodeId child : root.children) {
        const vantor_dom::Node& n = document.node(child);
        const vantor_dom::ElementData* element = n.element_data();
        if (element != nullptr && element->name.local == "body") {
            return n.primary_styles();
        }
    }
    return nullptr;
}

}  // namespace

DocumentPainter::DocumentPainter(const vantor_dom::BaseDocument& document, double scale, std::uint32_t width,
                                 std::uint32_t height, double x, double y)
    : document_(document), scale_(scale), x_(x), y_(y), width_(width), height_(height) {
    // A later range of the same inline root replaces an earlier one.
    for (const vantor_dom::SelectionRange& range : document.text_selection_ranges()) {
        selection_[range.node_id] = {range.start, range.end};
    }
}

void DocumentPainter::paint_scene(pictorel::ScenePainter& scene) {
    if (!document_.outstanding_requests.empty()) {
        return;  // the next frame tries again
    }
    const double scroll_x = document_.viewport_scroll_x;
    const double scroll_y = document_.viewport_scroll_y;
    const vantor_dom::Node& root = document_.root_element();

    if (const css_engine::ComputedStyle* style = viewport_background_style(document_, root)) {
        const pictorel::RgbaColor color =
            to_rgba_color(style->background->color.resolve(style->current_color()));
        // The root's size is in CSS pixels and the viewport's in device pixels: compare like with like.
        const double w =
            std::max(static_cast<double>(root.final_layout.size.width) * scale_, static_cast<double>(width_));
        const double h = std::max(static_cast<double>(root.final_layout.size.height) * scale_,
                                  static_cast<double>(height_));
        const double x0 = x_ * scale_;
        const double y0 = y_ * scale_;
        scene.fill(pictorel::FillRule::NonZero, geometry::Affine2D::identity(), color, std::nullopt,
                   geometry::Rect{x0, y0, x0 + w, y0 + h});
    }
    render_node(scene, root.id, x_ - scroll_x, y_ - scroll_y);
    paint_date_pickers(*this, scene);
    if (document_.node_inspection_enabled && document_.hover_node_id) {
        draw_debug_overlay(*this, scene, *document_.hover_node_id);
    }
}

}  // namespace vantor_paint

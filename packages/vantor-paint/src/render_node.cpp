// One element and its subtree: the skip rules, the order of its paint steps, its opacity group, its
// overflow clip and the paint order of its children.
#include <algorithm>
#include <cmath>

#include "paint_steps.hpp"
#include "vantor_paint/document_painter.hpp"

namespace vantor_paint {
namespace {

using vantor_dom::Node;

bool clips_overflow(const Node& node, const css_engine::ComputedStyle& style) {
    if (style.box->overflow_x != css_engine::Overflow::Visible ||
        style.box->overflow_y != css_engine::Overflow::Visible) {
        return true;
    }
    const vantor_dom::ElementData* element = node.element_data();
    if (element == nullptr) {
        return false;
    }
    const auto& special = element->special_data;
    if (std::holds_alternative<vantor_dom::TextInputSpecificData>(special) ||
        std::holds_alternative<vantor_dom::SubDocumentData>(special)) {
        return true;
    }
    if (const auto* image = std::get_if<vantor_dom::ImageSpecificData>(&special)) {
        return image->image && std::holds_alternative<vantor_dom::RasterImageData>(*image->image);
    }
    return false;
}

bool is_hidden_input(const Node& node) {
    if (!node.is_element_named("input")) {
        return false;
    }
    const std::string* type = node.attr("type");
    return type != nullptr && *type == "hidden";
}

struct Step {
    ElementPaintContext& ctx;
    bool text_input;
    bool clip;
    ContentOffset offset;
    // False where the node's boxes lie out of view and only a transform below may bring some of its
    // descendants into it: nothing of the node's own is drawn, its children are still visited.
    bool own;
};

void render_children(DocumentPainter& painter, const Node& node, double x, double y,
                     pictorel::ScenePainter& scene) {
    const vantor_dom::BaseDocument& document = painter.document();
    auto render_listed = [&](vantor_dom::NodeId id, double x, double y) {
        if (document.node(id).is_element()) {
            painter.render_node(scene, id, x, y);
        }
    };
    const vantor_dom::StackingContext* stacking = node.stacking_context.get();
    if (stacking != nullptr) {
        for (const vantor_dom::StackingChild& entry : stacking->negative_z_entries()) {
            render_listed(entry.id, x + entry.offset_x, y + entry.offset_y);
        }
    }
    if (node.paint_children) {
        for (const vantor_dom::NodeId child : *node.paint_children) {
            render_listed(child, x, y);
        }
    }
    if (stacking != nullptr) {
        for (const vantor_dom::StackingChild& entry : stacking->non_negative_z_entries()) {
            render_listed(entry.id, x + entry.offset_x, y + entry.offset_y);
        }
    }
}

void render_element(DocumentPainter& painter, pictorel::ScenePainter& scene, Step& step) {
    ElementPaintContext& ctx = step.ctx;
    if (!step.own) {
        render_children(painter, ctx.node, ctx.x, ctx.y, scene);
        return;
    }
    draw_background(ctx, scene);
    draw_inset_box_shadows(ctx, scene);
    draw_table_row_backgrounds(ctx, scene);
    draw_table_borders(ctx, scene);
    draw_borders(ctx, scene);
    if (ctx.layout_outlines) {
        draw_layout_outline(ctx, scene);
    }
    const geometry::BezierPath clip_path =
        step.text_input ? ctx.frame.content_box_path() : ctx.frame.padding_box_path();
    painter.with_optional_layer(scene, step.clip, 1.0f, ctx.transform, clip_path, [&] {
        // The content moves with the element's scroll offset, which is in CSS pixels: children
        // follow through the draw position, everything drawn in the element's own frame through
        // the transform, by the same device distance.
        const double sx = ctx.node.scroll_x;
        const double sy = ctx.node.scroll_y;
        if (sx != 0.0 || sy != 0.0) {
            ctx.x -= sx;
            ctx.y -= sy;
            ctx.transform = ctx.transform * geometry::Affine2D::translate(-sx * ctx.scale, -sy * ctx.scale);
        }
        draw_image_element(ctx, scene);
        draw_svg_element(ctx, scene);
        draw_canvas(ctx, scene);
        render_sub_document(ctx, scene);
        draw_form_control(ctx, scene);
        draw_text_input(ctx, scene, step.offset);
        draw_inline_root(ctx, scene, step.offset);
        draw_list_marker(ctx, scene, step.offset);
        render_children(painter, ctx.node, ctx.x, ctx.y, scene);
    });
}

}  // namespace

void DocumentPainter::render_node(pictorel::ScenePainter& scene, vantor_dom::NodeId id, double x, double y) {
    const Node& node = document_.node(id);
    if (node.display_kind.outer == vantor_dom::DisplayOuter::None) {
        return;
    }
    const css_engine::ComputedStyle* style = node.primary_styles();
    if (style == nullptr || is_hidden_input(node) ||
        style->ui->visibility != css_engine::Visibility::Visible || style->effects->opacity == 0.0f) {
        return;
    }
    const vantor_dom::NodeLayout& layout = node.final_layout;
    const double node_x = x + layout.location.x;
    const double node_y = y + layout.location.y;
    const bool clip = clips_overflow(node, *style);
    // Where a transform below may draw a descendant outside this node's boxes, and the node does
    // not clip it away, a node whose boxes lie out of view is still walked for its descendants.
    const bool culled_by_boxes = clip || !node.has_transform_below();
    // Under a transform the box is found where it is drawn; without one the cheaper test suffices.
    const bool transformed =
        !style->effects->transform.empty() || transform_ != geometry::Affine2D::identity();
    const double extent = std::max(layout.size.height, layout.content_size.height) * scale_;
    bool in_view = true;
    if (!transformed) {
        const double top = (node_y - y_) * scale_;
        in_view = !(top > height_ || top + extent < 0.0);
        if (!in_view && culled_by_boxes) {
            return;
        }
    }
    const float opacity = style->effects->opacity;
    // Nothing of its own shows, and nothing of it acts on how its children are drawn.
    if (!in_view && !transformed && opacity == 1.0f) {
        render_children(*this, node, node_x, node_y, scene);
        return;
    }
    if (clip) {
        const double content_w = (layout.size.width - layout.border.left - layout.border.right -
                                  layout.padding.left - layout.padding.right) *
                                 scale_;
        const double content_h = (layout.size.height - layout.border.top - layout.border.bottom -
                                  layout.padding.top - layout.padding.bottom) *
                                 scale_;
        if (content_w * content_h < 0.01) {
            return;
        }
    }
    ElementPaintContext ctx = ElementPaintContext::make(*this, node, layout, node_x, node_y);
    const geometry::Rect viewport = visible_area();
    if (transformed) {
        // A turn may carry what overflows to the side into view.
        const double width = std::max(layout.size.width, layout.content_size.width) * scale_;
        const geometry::Rect drawn =
            geometry::Rect{0.0, 0.0, width, extent}.transformed_bounds(ctx.transform);
        in_view = !(drawn.y0 > viewport.y1 || drawn.y1 < viewport.y0);
        if (!in_view && culled_by_boxes) {
            return;
        }
    }
    Step step{ctx, ctx.text_input != nullptr, clip,
              ContentOffset{static_cast<double>(layout.border.left) + layout.padding.left,
                            static_cast<double>(layout.border.top) + layout.padding.top},
              in_view};
    // The subtree of a transformed element is drawn through its transform: each descendant's
    // place, given from the page as before, is carried to where the element is drawn.
    const geometry::Affine2D outer = transform_;
    if (!style->effects->transform.empty()) {
        transform_ = ctx.transform * geometry::Affine2D::translate(-node_x * scale_, -node_y * scale_);
    }
    // Opacity applies to everything the element paints, its shadows and outline too, and cuts
    // nothing away: the group is bounded only by the viewport (the element's own clips stay where
    // they are). A group costs what is drawn in it, not its bounds. The outline lies above the
    // shadows, as it lies outside the border box, where nothing else of the element is drawn.
    with_optional_layer(scene, opacity < 1.0f, opacity, geometry::Affine2D::identity(), viewport, [&] {
        if (step.own) {
            draw_outset_box_shadows(ctx, scene);
            draw_outline(ctx, scene);
        }
        render_element(*this, scene, step);
    });
    transform_ = outer;
}

}  // namespace vantor_paint

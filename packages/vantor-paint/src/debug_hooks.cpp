// The layout outlines and the node-inspection overlay, drawn only while their debug flags are set
// (nothing in the launcher sets them).
#include <array>

#include "box_layout/style.hpp"
#include "paint_steps.hpp"
#include "support/stop.hpp"
#include "vantor_paint/document_painter.hpp"

namespace vantor_paint {

namespace {

// Channels are given as 0 to 255 and the alpha is fixed at about one half, so the page stays
// readable beneath the overlay.
constexpr pictorel::RgbaColor overlay_color(int r, int g, int b) {
    return pictorel::RgbaColor{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                               static_cast<float>(b) / 255.0f, 128.0f / 255.0f};
}

constexpr pictorel::RgbaColor content_color = overlay_color(66, 144, 245);
constexpr pictorel::RgbaColor padding_color = overlay_color(81, 144, 66);
constexpr pictorel::RgbaColor border_color = overlay_color(245, 66, 66);
constexpr pictorel::RgbaColor margin_color = overlay_color(249, 204, 157);

// A node without a layout style counts as None and shares its blue with Grid.
pictorel::RgbaColor layout_kind_color(const vantor_dom::Node& node) {
    const box_layout::Display kind =
        node.layout_style ? node.layout_style->display : box_layout::Display::None;
    switch (kind) {
        case box_layout::Display::Block:
            return {1, 0, 0, 1};
        case box_layout::Display::Flex:
            return {0, 1, 0, 1};
        case box_layout::Display::Grid:
        case box_layout::Display::None:
            break;
    }
    return {0, 0, 1, 1};
}

// Draws under the identity transform, so callers must pass device pixels that already include
// position and scale.
void fill_rect(pictorel::ScenePainter& scene, double x, double y, double w, double h,
               pictorel::RgbaColor color) {
    scene.fill(pictorel::FillRule::NonZero, geometry::Affine2D::identity(), color, std::nullopt,
               geometry::Rect{x, y, x + w, y + h});
}

// The ring inside the outer rectangle (x, y, w, h) with the given widths, as its four corners and four
// sides.
void fill_box_ring(pictorel::ScenePainter& scene, double x, double y, double w, double h, double l, double r,
                   double t, double b, pictorel::RgbaColor color) {
    // The eight pieces meet without overlapping, since a half-transparent colour would show darker
    // where two of them crossed. For an outer size of 100 by 50 and widths of 10, the left and
    // right sides are 30 high and the top and bottom ones 80 wide.
    fill_rect(scene, x, y, l, t, color);
    fill_rect(scene, x, y + h - b, l, b, color);
    fill_rect(scene, x + w - r, y, r, t, color);
    fill_rect(scene, x + w - r, y + h - b, r, b, color);
    fill_rect(scene, x, y + t, l, h - t - b, color);
    fill_rect(scene, x + w - r, y + t, r, h - t - b, color);
    fill_rect(scene, x + l, y, w - l - r, t, color);
    fill_rect(scene, x + l, y + h - b, w - l - r, b, color);
}

}  // namespace

// The border box sits at its own origin, as ElementPaintContext::make builds it, so the context's
// transform puts the outline in place.
void draw_layout_outline(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    pictorel::StrokeStyle style;
    style.width = ctx.scale;  // one CSS pixel
    style.join = pictorel::Join::Round;
    style.start_cap = pictorel::Cap::Round;
    style.end_cap = pictorel::Cap::Round;
    style.miter_limit = 4.0;
    scene.stroke(style, ctx.transform, layout_kind_color(ctx.node), std::nullopt, ctx.frame.border_box);
}

// Tints the hovered node's content, padding, border and margin as nested, disjoint areas. The id
// must belong to a node in the document, otherwise the program stops.
void draw_debug_overlay(DocumentPainter& painter, pictorel::ScenePainter& scene, vantor_dom::NodeId hovered) {
    const vantor_dom::BaseDocument& document = painter.document();
    const vantor_dom::Node* node = document.nodes().get(hovered);
    if (node == nullptr) {
        support::stop("invalid key");
    }
    // CSS pixels, in the float arithmetic layout works in. The node's own scroll offset moves only
    // its content, so it plays no part; transforms are not followed.
    const vantor_dom::NodeLayout& layout = node->final_layout;
    float x = layout.location.x;
    float y = layout.location.y;
    // Each location is relative to the layout parent, so the sum up the chain gives the document
    // position. An ancestor's scroll offset moves what it contains and is taken off: a node at 10
    // in a parent at 100 scrolled by 30 ends up at 80.
    for (std::optional<vantor_dom::NodeId> up = node->layout_parent; up;) {
        const vantor_dom::Node& ancestor = document.node(*up);
        x += ancestor.final_layout.location.x - static_cast<float>(ancestor.scroll_x);
        y += ancestor.final_layout.location.y - static_cast<float>(ancestor.scroll_y);
        up = ancestor.layout_parent;
    }
    // The same origin and viewport scroll that paint_scene hands to render_node, so the overlay
    // lines up with the painted tree.
    x += static_cast<float>(painter.x() - document.viewport_scroll_x);
    y += static_cast<float>(painter.y() - document.viewport_scroll_y);

    const double s = painter.scale();
    // Scaling comes last, after the sums in CSS pixels.
    const auto px = [s](float v) { return static_cast<double>(v) * s; };
    const vantor_dom::Edges& border = layout.border;
    const vantor_dom::Edges& padding = layout.padding;
    const vantor_dom::Edges& margin = layout.margin;
    const float w = layout.size.width;
    const float h = layout.size.height;

    // Border and padding are taken off both sides: a width of 100 with borders of 2 and paddings
    // of 10 leaves 76.
    fill_rect(scene, px(x + border.left + padding.left), px(y + border.top + padding.top),
              px(w - border.left - border.right - padding.left - padding.right),
              px(h - border.top - border.bottom - padding.top - padding.bottom), content_color);
    // The padding ring's outer rectangle is the border box less its borders, so its inner edge
    // meets the content fill.
    fill_box_ring(scene, px(x + border.left), px(y + border.top), px(w - border.left - border.right),
                  px(h - border.top - border.bottom), px(padding.left), px(padding.right), px(padding.top),
                  px(padding.bottom), padding_color);
    fill_box_ring(scene, px(x), px(y), px(w), px(h), px(border.left), px(border.right), px(border.top),
                  px(border.bottom), border_color);
    // Margins lie outside the border box, so the outer rectangle grows by them and the ring's
    // inner edge falls on the border box.
    fill_box_ring(scene, px(x - margin.left), px(y - margin.top), px(w + margin.left + margin.right),
                  px(h + margin.top + margin.bottom), px(margin.left), px(margin.right), px(margin.top),
                  px(margin.bottom), margin_color);
}

}  // namespace vantor_paint

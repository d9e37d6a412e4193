// What an element holds besides its box: a raster image, a canvas, a hosted document, the text
// of its inline formatting context and an outside list marker.
#include <algorithm>
#include <cmath>
#include <limits>

#include "paint_steps.hpp"
#include "support/stop.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_paint/text_painting.hpp"

namespace vantor_paint {

using geometry::Affine2D;

// Negative, zero and NaN sizes all give 0, since NaN fails the comparison too. Fractions are
// dropped, so 120.9 becomes 120, and the upper bound is applied before the cast because converting
// an out-of-range double to an integer is undefined.
std::uint32_t whole_pixels(double v) {
    if (!(v > 0.0)) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        std::min(v, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// Both sides of the intrinsic size must be non-zero, as they are divisors here; draw_image_element
// and draw_svg_element check this before calling. For a 50 x 50 image in a 200 x 100 box the
// ratios are 4 and 2: Contain gives 100 x 100, Cover 200 x 200, and None and ScaleDown 50 x 50.
// Fill, or a missing intrinsic size, takes the box as it is.
FitSize object_fit_size(float width, float height, std::optional<FitSize> intrinsic,
                        css_engine::ObjectFit fit) {
    if (fit == css_engine::ObjectFit::Fill || !intrinsic) {
        return {width, height};
    }
    const float rx = width / intrinsic->width;
    const float ry = height / intrinsic->height;
    auto scaled = [&](float s) { return FitSize{intrinsic->width * s, intrinsic->height * s}; };
    switch (fit) {
        case css_engine::ObjectFit::Contain:
            return scaled(std::min(rx, ry));
        case css_engine::ObjectFit::Cover:
            return scaled(std::max(rx, ry));
        case css_engine::ObjectFit::None:
            return *intrinsic;
        case css_engine::ObjectFit::ScaleDown: {
            const FitSize contain = scaled(std::min(rx, ry));
            // Both sides are scaled by one factor, so comparing widths is enough to tell whether
            // containing would enlarge the content.
            return contain.width > intrinsic->width ? *intrinsic : contain;
        }
        case css_engine::ObjectFit::Fill:
            break;
    }
    return {width, height};
}

// The fill rectangle is in raster pixels and the transform carries it to the screen: first scaled
// to the fitted size, then moved to its place in the content box, then through the element's own
// transform. An empty raster is turned away early because its sides are divisors below.
void draw_image_element(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const auto* special = std::get_if<vantor_dom::ImageSpecificData>(&ctx.element.special_data);
    if (special == nullptr || !special->image) {
        return;
    }
    const auto* raster = std::get_if<vantor_dom::RasterImageData>(special->image.get());
    if (raster == nullptr || raster->width == 0 || raster->height == 0) {
        return;
    }
    const geometry::Rect& content = ctx.frame.content_box;
    const auto w = static_cast<float>(whole_pixels(content.width()));
    const auto h = static_cast<float>(whole_pixels(content.height()));
    const FitSize intrinsic{static_cast<float>(raster->width), static_cast<float>(raster->height)};
    const FitSize rendered = object_fit_size(w, h, intrinsic, ctx.style.misc->object_fit);
    const double s = ctx.scale;
    // Positions resolve in CSS pixels against the space left over, so the device-pixel remainder
    // is divided by the scale here and the result multiplied back in the transform. At scale 2, a
    // 100 pixel wide image in a 200 pixel box leaves 50 CSS pixels, and 50% moves it by 25, or 50
    // device pixels. With Cover the remainder can be negative; what then sticks out is cut by the
    // padding-box clip render_element sets for raster images.
    const double px = resolve_length_percentage(ctx.style.misc->object_position_x,
                                                static_cast<float>((w - rendered.width) / s));
    const double py = resolve_length_percentage(ctx.style.misc->object_position_y,
                                                static_cast<float>((h - rendered.height) / s));
    const Affine2D transform =
        ctx.transform * Affine2D::translate(content.x0 + px * s, content.y0 + py * s) *
        Affine2D::scale(rendered.width / intrinsic.width, rendered.height / intrinsic.height);
    const pictorel::ImagePaint paint{raster->data,
                                     raster->width,
                                     raster->height,
                                     pictorel::PixelOrder::Rgba,
                                     1.0f,
                                     pictorel::Extend::Repeat,
                                     pictorel::Extend::Repeat,
                                     ctx.style.ui->image_rendering == css_engine::ImageRendering::Auto
                                         ? pictorel::ImageQuality::Smooth
                                         : pictorel::ImageQuality::Nearest};
    scene.fill(
        pictorel::FillRule::NonZero, transform, std::cref(paint), std::nullopt,
        geometry::Rect{0.0, 0.0, static_cast<double>(raster->width), static_cast<double>(raster->height)});
}

// The paint source is asked for the same whole-pixel size that is filled, so the brush needs no
// scaling, only a move to the content box's corner. A content box 100.7 pixels wide is filled 100
// wide.
void draw_canvas(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const auto* canvas = std::get_if<vantor_dom::CanvasData>(&ctx.element.special_data);
    if (canvas == nullptr) {
        return;
    }
    const geometry::Rect& content = ctx.frame.content_box;
    const std::uint32_t w = whole_pixels(content.width());
    const std::uint32_t h = whole_pixels(content.height());
    const std::any brush = pictorel::CustomPaint{canvas->source_id, w, h, ctx.scale};
    scene.fill(pictorel::FillRule::NonZero, ctx.transform * Affine2D::translate(content.x0, content.y0),
               std::cref(brush), std::nullopt,
               geometry::Rect{0.0, 0.0, static_cast<double>(w), static_cast<double>(h)});
}

void render_sub_document(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    const auto* hosted = std::get_if<vantor_dom::SubDocumentData>(&ctx.element.special_data);
    if (hosted == nullptr || !hosted->document) {
        return;
    }
    // The guard is a named local so that the read borrow lasts until paint_scene has returned; the
    // inner painter works on the document it refers to.
    const vantor_dom::DocumentReadGuard guard = hosted->document->borrow();
    const geometry::Rect& content = ctx.frame.content_box;
    // The content box is in device pixels and the hosted document's position in CSS pixels.
    DocumentPainter inner(*guard, ctx.scale, whole_pixels(content.width()), whole_pixels(content.height()),
                          ctx.x + content.x0 / ctx.scale, ctx.y + content.y0 / ctx.scale);
    inner.paint_scene(scene);
}

// Runs after render_element has put the scroll offset into ctx.transform, so only the content
// offset, in CSS pixels, is added here. An inline root without a laid-out text breaks an invariant
// between layout and painting; the code after the check dereferences the layout and relies on stop
// not returning.
void draw_inline_root(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, ContentOffset offset) {
    if (!ctx.node.is_inline_root()) {
        return;
    }
    const rich_text::TextLayout* layout = ctx.element.inline_layout_data.get();
    if (layout == nullptr) {
        support::stop("Tried to render node marked as inline root that does not have an inline layout: " +
                      ctx.node.fmt_debug());
    }
    const Affine2D transform =
        ctx.transform * Affine2D::translate(offset.x * ctx.scale, offset.y * ctx.scale);
    // The selection is drawn before the glyphs so that the text stays on top of its highlight.
    if (const auto* range = ctx.painter.selection_of(ctx.node.id)) {
        draw_text_selection(scene, *layout, transform, range->first, range->second);
    }
    draw_text_runs(scene, layout->lines(), ctx.painter.document(), transform);
}

// Concerns only markers positioned outside with a layout of their own. The marker's right edge
// ends at the content box's left edge, less the gap, so a wider marker grows to the left.
void draw_list_marker(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, ContentOffset offset) {
    if (ctx.list_marker == nullptr) {
        return;
    }
    const auto* outside = std::get_if<vantor_dom::MarkerOutside>(&ctx.list_marker->position);
    if (outside == nullptr || !outside->layout) {
        return;
    }
    const rich_text::TextLayout& marker = *outside->layout;
    const double marker_scale = marker.scale();
    const double gap = std::holds_alternative<vantor_dom::MarkerChar>(ctx.list_marker->marker) ? 8.0 : 0.0;
    // Marker measures are in the layout's scaled units and are divided back to CSS pixels. With
    // offset.x 40, a character marker 24 wide at scale 2 and a gap of 8, dx is 40 - 12 - 8 = 20.
    const double dx = offset.x - marker.width() / marker_scale - gap;
    double dy = offset.y;
    const rich_text::TextLayout* item = ctx.element.inline_layout_data.get();
    if (item != nullptr && !item->lines().empty() && !marker.lines().empty()) {
        // Puts the marker's first baseline on that of the item's first line: baselines of 30 and
        // 24 at scale 2 move it down 3 CSS pixels. One scale divides both, so the two layouts must
        // share it. When either has no lines, the marker stays at the top of the content box.
        dy +=
            (item->lines().front().metrics.baseline - marker.lines().front().metrics.baseline) / marker_scale;
    }
    draw_text_runs(scene, marker.lines(), ctx.painter.document(),
                   ctx.transform * Affine2D::translate(dx * ctx.scale, dy * ctx.scale));
}

}  // namespace vantor_paint

/*
 * Walks an SVG tree depth first and turns its nodes into calls on a ScenePainter, in the order of
 * the children. render_svg_group drives the walk: it composes transforms, brackets groups in
 * push_layer and pop_layer where needed, and hands paths to the fill and stroke functions, which
 * convert paints, strokes and segments into the painter's types. Text leaves as glyph runs or,
 * like nested SVG images, goes back into render_svg_group as another group. The font cache is the
 * one state carried along. Gradients and images are passed by reference, so they must outlive the
 * call that receives them.
 */
#include "pictorel_svg/svg_painter.hpp"

#include <algorithm>
#include <cmath>

namespace pictorel_svg {
namespace {

using geometry::Affine2D;
using geometry::Point;

// The alpha is a separate argument because opacity comes from the paint or the gradient stop,
// already reduced to a byte.
pictorel::RgbaColor to_rgba(const svg_tree::Color& c, std::uint8_t alpha) {
    return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, alpha / 255.0f};
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 0.25 gives 64.25, cut to 64. The
// clamp comes before the cast because converting a double outside the byte's range is undefined;
// 1.0 reaches 255.5 and is held at 255. NaN and infinities become fully transparent.
std::uint8_t alpha_byte(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
}

// Converts by number, not by name, so both enums must list their modes in the same order: a mode
// inserted into one has to be inserted at the same place in the other.
pictorel::BlendMode to_blend(svg_tree::BlendMode mode) {
    return static_cast<pictorel::BlendMode>(static_cast<std::uint8_t>(mode));
}

geometry::Rect to_rect(const svg_tree::Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// The node's box, half-transparent red, where something it needs cannot be drawn. It is drawn
// in the node's own place (its box is in its own coordinates).
void failure_fill(pictorel::ScenePainter& painter, const svg_tree::Node& node, const Affine2D& transform) {
    painter.fill(pictorel::FillRule::NonZero, transform, pictorel::RgbaColor{1.0f, 0.0f, 0.0f, 0.5f},
                 std::nullopt, to_rect(node.bounding_box));
}

// The outline is converted once and shared by fill and stroke. Whichever is drawn second covers
// the other where they overlap, the inner half of the stroke, which is all that paint_order
// decides here.
void paint_path(pictorel::ScenePainter& painter, const svg_tree::Node& node, const svg_tree::Path& path,
                const Affine2D& transform) {
    if (!path.visible) {
        return;
    }
    const geometry::BezierPath bezier = svg_path_to_bezier_path(path.data);
    if (path.paint_order == svg_tree::PaintOrder::StrokeAndFill) {
        stroke_svg_path(painter, path, transform, bezier, node);
        fill_svg_path(painter, path, transform, bezier, node);
    } else {
        fill_svg_path(painter, path, transform, bezier, node);
        stroke_svg_path(painter, path, transform, bezier, node);
    }
}

// Decides for the text as a whole: a single span that is hidden, stroked, decorated, unfilled or
// filled with a gradient or pattern sends every span to the outlines, because paint_text_glyphs
// draws nothing but solid fills. A zero or non-finite scale is refused too, as it would give an
// unusable font size. A text without spans passes and then draws nothing.
bool text_fast_path(const svg_tree::Text& text, double scale) {
    if (scale == 0 || !std::isfinite(scale)) {
        return false;
    }
    return std::all_of(text.spans.begin(), text.spans.end(), [](const svg_tree::TextSpan& span) {
        return span.visible && !span.stroke && !span.underline && !span.overline && !span.line_through &&
               span.fill && std::holds_alternative<svg_tree::Color>(span.fill->paint);
    });
}

// Positions and font size are brought to page space here, which is why draw_glyphs gets the
// identity transform; passing the node's transform as well would apply it twice. At scale 2, a
// span of size 10 with a glyph at (10, 50) is drawn at size 20 from (20, 100).
void paint_text_glyphs(pictorel::ScenePainter& painter, const svg_tree::Text& text, const Affine2D& transform,
                       double scale, const svg_tree::FontDatabase* fonts, SvgFontCache& cache) {
    for (const svg_tree::TextSpan& span : text.spans) {
        if (span.glyphs.empty() || !span.fill) {
            continue;
        }
        const auto* colour = std::get_if<svg_tree::Color>(&span.fill->paint);
        if (!colour) {
            continue;
        }
        // lround rounds halves away from zero, so an opacity of 0.5 (127.5) becomes 128, the same
        // byte alpha_byte gives for paths.
        const pictorel::RgbaColor brush = to_rgba(
            *colour,
            static_cast<std::uint8_t>(std::clamp(std::lround(span.fill->opacity * 255.0f), 0L, 255L)));
        const auto font_size = static_cast<float>(span.font_size * scale);
        std::size_t start = 0;
        // Splits the span into runs of neighbouring glyphs with one face, since a draw_glyphs call
        // takes a single font. Faces A A B A make three runs: [0, 2), [2, 3) and [3, 4). The inner
        // loop accepts at least the glyph at start, so each round advances.
        while (start < span.glyphs.size()) {
            const svg_tree::FaceId face = span.glyphs[start].face;
            std::size_t end = start;
            while (end < span.glyphs.size() && span.glyphs[end].face == face) {
                ++end;
            }
            auto cached = cache.find(face);
            if (cached == cache.end()) {
                std::optional<pictorel::FontData> font;
                if (fonts) {
                    if (auto data = fonts->load(face)) {
                        // A buffer of its own, so the renderer's font cache keys this paint's copy.
                        font = pictorel::FontData{support::SharedBytes::copy_of(data->data.bytes()),
                                                  data->index};
                    }
                }
                // An empty optional is stored as well, so a face that failed to load, or was asked
                // for without a database, is not tried again during this paint.
                cached = cache.emplace(face, std::move(font)).first;
            }
            // Without a font the run draws nothing, and the walk goes on with the next run.
            if (cached->second) {
                std::vector<pictorel::PositionedGlyph> glyphs;
                glyphs.reserve(end - start);
                for (std::size_t i = start; i < end; ++i) {
                    const svg_tree::PositionedGlyph& g = span.glyphs[i];
                    const Point p = transform.apply({g.transform.e, g.transform.f});
                    glyphs.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                                      static_cast<std::uint16_t>(g.glyph)});
                }
                painter.draw_glyphs(*cached->second, font_size, true, {}, pictorel::GlyphStyle::Fill, brush,
                                    1.0f, Affine2D::identity(), std::nullopt, glyphs);
            }
            start = end;
        }
    }
}

}  // namespace

// A colour is copied into the result, but a gradient is only referred to: the SvgBrush must stay
// alive and in place while the returned reference is in use. The callers below keep it in a local
// variable across the paint call.
pictorel::BrushRef SvgBrush::ref() const {
    if (const auto* colour = std::get_if<pictorel::RgbaColor>(&brush)) {
        return *colour;
    }
    return std::cref(std::get<pictorel::Gradient>(brush));
}

// The coefficients keep SVG's order, so c[0] and c[1] of the result are a and b, the image of the
// x axis that render_svg_group measures for text.
Affine2D svg_transform_to_affine(const svg_tree::Transform& t) {
    return {{t.a, t.b, t.c, t.d, t.e, t.f}};
}

// Copies segment by segment, with one addition: SVG lets drawing continue straight after a close,
// from the closed subpath's start, so a move there is written out. "M 0 0 L 10 0 Z L 10 10"
// becomes move, line, close, move to (0, 0), line.
geometry::BezierPath svg_path_to_bezier_path(const svg_tree::PathData& data) {
    using Kind = svg_tree::PathSegment::Kind;
    geometry::BezierPath out;
    out.reserve(data.segments.size());
    Point subpath_start;
    bool after_close = false;
    for (const svg_tree::PathSegment& s : data.segments) {
        // A segment after a close starts a fresh subpath at the closed one's start.
        if (after_close) {
            // Runs before the switch, hence also ahead of a MoveTo, where it only leaves a move
            // with nothing drawn from it. A close that ends the path adds nothing, because no
            // further segment comes.
            out.move_to(subpath_start);
            after_close = false;
        }
        const Point end{s.x, s.y};
        switch (s.kind) {
            case Kind::MoveTo:
                out.move_to(end);
                // Only a MoveTo changes the start, so several segments after a close, and a second
                // close, still return to the same point.
                subpath_start = end;
                break;
            case Kind::LineTo:
                out.line_to(end);
                break;
            case Kind::QuadTo:
                out.quad_to({s.x1, s.y1}, end);
                break;
            case Kind::CubicTo:
                out.curve_to({s.x1, s.y1}, {s.x2, s.y2}, end);
                break;
            case Kind::Close:
                out.close_path();
                after_close = true;
                break;
        }
    }
    return out;
}

// Folds the opacity into the colours themselves, so the painter needs no separate alpha. A solid
// colour gets the identity as its transform; a gradient carries its own, which stays apart from
// the transform of the shape.
std::optional<SvgBrush> svg_paint_to_brush(const svg_tree::Paint& paint, float opacity) {
    if (const auto* colour = std::get_if<svg_tree::Color>(&paint)) {
        return SvgBrush{to_rgba(*colour, alpha_byte(opacity)), Affine2D::identity()};
    }
    auto stops_of = [&](const std::vector<svg_tree::Stop>& stops) {
        std::vector<pictorel::GradientStop> out;
        out.reserve(stops.size());
        for (const svg_tree::Stop& s : stops) {
            // Stop opacity and paint opacity multiply before rounding: 0.5 and 0.5 give 0.25 and
            // the byte 64. Rounding each factor first could shift the result.
            const double a = std::clamp(static_cast<double>(s.opacity) * opacity, 0.0, 1.0);
            out.push_back({s.offset, to_rgba(s.color, alpha_byte(a))});
        }
        return out;
    };
    if (const auto* linear = std::get_if<std::shared_ptr<const svg_tree::LinearGradient>>(&paint)) {
        const svg_tree::LinearGradient& g = **linear;
        pictorel::Gradient gradient{pictorel::LinearGradient{{g.x1, g.y1}, {g.x2, g.y2}}, stops_of(g.stops),
                                    pictorel::Extend::Pad};
        return SvgBrush{std::move(gradient), svg_transform_to_affine(g.transform)};
    }
    if (const auto* radial = std::get_if<std::shared_ptr<const svg_tree::RadialGradient>>(&paint)) {
        const svg_tree::RadialGradient& g = **radial;
        pictorel::Gradient gradient{pictorel::RadialGradient{{g.cx, g.cy}, 0.0f, {g.fx, g.fy}, g.r},
                                    stops_of(g.stops), pictorel::Extend::Pad};
        return SvgBrush{std::move(gradient), svg_transform_to_affine(g.transform)};
    }
    // The callers answer this with failure_fill, so an undrawable paint shows up as a red box.
    return std::nullopt;
}

// SVG has one cap for both ends, so it is set twice. The width stays in the path's own units, as
// the transform is passed to the painter beside the style.
pictorel::StrokeStyle svg_stroke_to_stroke_style(const svg_tree::Stroke& stroke) {
    pictorel::StrokeStyle style;
    style.width = stroke.width;
    style.miter_limit = stroke.miter_limit;
    switch (stroke.join) {
        // The painter's joins are matched to three kinds here, so a clipped miter is drawn as a
        // plain one with the same limit.
        case svg_tree::LineJoin::Miter:
        case svg_tree::LineJoin::MiterClip:
            style.join = pictorel::Join::Miter;
            break;
        case svg_tree::LineJoin::Round:
            style.join = pictorel::Join::Round;
            break;
        case svg_tree::LineJoin::Bevel:
            style.join = pictorel::Join::Bevel;
            break;
    }
    const pictorel::Cap cap = stroke.cap == svg_tree::LineCap::Round    ? pictorel::Cap::Round
                              : stroke.cap == svg_tree::LineCap::Square ? pictorel::Cap::Square
                                                                        : pictorel::Cap::Butt;
    style.start_cap = style.end_cap = cap;
    // Without a dash array the style keeps its default pattern, and the stroke's offset is not
    // copied.
    if (stroke.dash_array) {
        style.dash_pattern.assign(stroke.dash_array->begin(), stroke.dash_array->end());
        style.dash_offset = stroke.dash_offset;
    }
    return style;
}

// A missing fill is a normal case and draws nothing, unlike a paint that cannot become a brush.
// Since stroke_svg_path makes the same distinction, a path with patterns for both gets two red
// boxes, one over the other.
void fill_svg_path(pictorel::ScenePainter& painter, const svg_tree::Path& path, const Affine2D& transform,
                   const geometry::BezierPath& bezier, const svg_tree::Node& node) {
    if (!path.fill) {
        return;
    }
    const std::optional<SvgBrush> brush = svg_paint_to_brush(path.fill->paint, path.fill->opacity);
    if (!brush) {
        failure_fill(painter, node, transform);
        return;
    }
    const pictorel::FillRule rule = path.fill->rule == svg_tree::FillRule::EvenOdd
                                        ? pictorel::FillRule::EvenOdd
                                        : pictorel::FillRule::NonZero;
    // The path's transform and the brush's are handed over separately, so a gradient's own
    // transform moves the colours without moving the shape.
    painter.fill(rule, transform, brush->ref(), brush->transform, bezier);
}

void stroke_svg_path(pictorel::ScenePainter& painter, const svg_tree::Path& path, const Affine2D& transform,
                     const geometry::BezierPath& bezier, const svg_tree::Node& node) {
    if (!path.stroke) {
        return;
    }
    const std::optional<SvgBrush> brush = svg_paint_to_brush(path.stroke->paint, path.stroke->opacity);
    if (!brush) {
        failure_fill(painter, node, transform);
        return;
    }
    painter.stroke(svg_stroke_to_stroke_style(*path.stroke), transform, brush->ref(), brush->transform,
                   bezier);
}

// The format is converted by number, so both format enums must keep the same order. The tree's
// stated format picks the decoder, and the allocation limit bounds what a file can make it
// reserve.
tl::expected<decoders::RgbaImage, std::string> decode_svg_raster_image(const svg_tree::RasterImage& image) {
    const auto format = static_cast<decoders::ImageFormat>(static_cast<std::uint8_t>(image.format));
    return decoders::decode_image_as(format, image.data.bytes(), decoders::kDefaultImageAllocationLimit);
}

// Takes the image by value and moves its pixels into the shared buffer, so a caller that passes an
// rvalue pays for no copy of them.
pictorel::ImagePaint rgba_image_to_paint(decoders::RgbaImage image) {
    pictorel::ImagePaint paint;
    paint.width = image.width;
    paint.height = image.height;
    paint.data = support::SharedBytes(std::move(image.pixels));
    paint.order = pictorel::PixelOrder::Rgba;
    paint.alpha = 1.0f;
    return paint;
}

// Recursion follows the tree's nesting, and each pushed layer is popped right after its group's
// children, with no exit in between; an unmatched push would swallow the siblings that follow.
void render_svg_group(pictorel::ScenePainter& painter, const svg_tree::Group& group, const Affine2D& inner,
                      const Affine2D& outer, const svg_tree::FontDatabase* fonts, SvgFontCache& cache) {
    for (const svg_tree::Node& node : group.children) {
        // Read right to left: a point goes through the node's transform, then the tree's
        // placement, then the page's. local is kept apart because nested content takes it as its
        // new inner mapping, while outer is applied afresh at each level.
        const Affine2D local = inner * svg_transform_to_affine(node.transform);
        const Affine2D transform = outer * local;
        if (const auto* child = std::get_if<svg_tree::Group>(&node.kind)) {
            // Node transforms are absolute within their tree, so the inner mapping (a nested
            // tree's placement) passes down unchanged.
            const svg_tree::Group* clip_group = child->clip_path ? child->clip_path->root.get() : nullptr;
            // Stays null unless the first node of the clip path is itself a path; opacity and
            // blending then decide alone whether the group gets a layer.
            const svg_tree::Path* clip = nullptr;
            if (clip_group && !clip_group->children.empty()) {
                clip = std::get_if<svg_tree::Path>(&clip_group->children.front().kind);
            }
            if (clip) {
                // One layer does all three jobs, clip, opacity and blending, so this branch has to
                // come before the one for opacity alone.
                painter.push_layer(to_blend(child->blend_mode), child->opacity, transform,
                                   svg_path_to_bezier_path(clip->data));
                render_svg_group(painter, *child, inner, outer, fonts, cache);
                painter.pop_layer();
            } else if (child->opacity < 1 || child->blend_mode != svg_tree::BlendMode::Normal) {
                // A layer is needed because opacity applies to the finished group: drawn one by
                // one, two overlapping translucent shapes would show through each other.
                painter.push_layer(to_blend(child->blend_mode), child->opacity, transform,
                                   to_rect(child->layer_bounding_box));
                render_svg_group(painter, *child, inner, outer, fonts, cache);
                painter.pop_layer();
            } else {
                render_svg_group(painter, *child, inner, outer, fonts, cache);
            }
        } else if (const auto* path = std::get_if<svg_tree::Path>(&node.kind)) {
            paint_path(painter, node, *path, transform);
        } else if (const auto* image = std::get_if<svg_tree::Image>(&node.kind)) {
            if (!image->visible) {
                continue;
            }
            if (const auto* nested = std::get_if<std::shared_ptr<const svg_tree::Tree>>(&image->kind)) {
                // The image's placement becomes the inner mapping of the nested tree, whose node
                // transforms start afresh at its own root. Its own font database goes along, since
                // its face ids refer to that one.
                render_svg_group(painter, (*nested)->root, local, outer, (*nested)->fonts.get(), cache);
                continue;
            }
            const auto& raster = std::get<svg_tree::RasterImage>(image->kind);
            auto decoded = decode_svg_raster_image(raster);
            if (!decoded) {
                failure_fill(painter, node, transform);
                continue;
            }
            // Read before the move below, which gives the decoded image away.
            const double w = decoded->width, h = decoded->height;
            const pictorel::ImagePaint paint = rgba_image_to_paint(std::move(*decoded));
            // The rectangle is in image pixels; the node's transform scales it to its place. paint
            // is passed by reference and lives until the call returns.
            painter.fill(pictorel::FillRule::NonZero, transform, std::cref(paint), std::nullopt,
                         geometry::Rect{0, 0, w, h});
        } else if (const auto* text = std::get_if<svg_tree::Text>(&node.kind)) {
            // The length of the transformed x axis: a rotation leaves it at 1, scale(2) gives 2,
            // and scale(0 1) gives 0, which sends the text to its outlines.
            const double scale = std::hypot(transform.c[0], transform.c[1]);
            if (text_fast_path(*text, scale)) {
                paint_text_glyphs(painter, *text, transform, scale, fonts, cache);
            } else if (text->flattened) {
                // The flattened group is placed like a nested tree, with local as its inner
                // mapping. Text that fails the fast path and has no flattened form draws nothing.
                render_svg_group(painter, *text->flattened, local, outer, fonts, cache);
            }
        }
    }
}

}  // namespace pictorel_svg

/*
 * Turns each scene operation into state changes, a paint, a path and one draw on the vector
 * context. fill and stroke get their paint from placed_paint, which folds in the transform already
 * applied to the context, so the transform has to be set first. Layers stay open across operations
 * and are undone in reverse order by pop_layer. Fonts, image textures, custom-paint textures and
 * gradient ramps come from the caches shared between frames, while statistics, open layers and the
 * first error belong to one painter.
 */
#include "pictorel_nimbragl/vector_scene_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "pictorel_nimbragl/custom_paint.hpp"
#include "pictorel_nimbragl/run_glyphs.hpp"

namespace pictorel_nimbragl {
namespace {

using geometry::Affine2D;
using nimbra::NimbraPaint;
using nimbra::PathCommand;
using nimbra::Transform;

// Used on shapes in their own coordinates, before any transform, which is why an outline can be
// kept and drawn again under a different transform.
constexpr double kOutlineTolerance = 0.25;
// Two thirds: a quadratic curve equals the cubic whose control points lie two thirds of the way
// from each end to the quadratic's control point.
constexpr float kQuadToCubic = 0.6666667f;

// Keeps the order of the six coefficients and narrows each from double to float.
Transform to_f32(const Affine2D& a) {
    return {static_cast<float>(a.c[0]), static_cast<float>(a.c[1]), static_cast<float>(a.c[2]),
            static_cast<float>(a.c[3]), static_cast<float>(a.c[4]), static_cast<float>(a.c[5])};
}

NimbraPaint transparent_paint() {
    return NimbraPaint::solid({0, 0, 0, 0});
}

nimbra::NimbraLineJoin to_line_join(pictorel::Join join) {
    switch (join) {
        case pictorel::Join::Bevel:
            return nimbra::NimbraLineJoin::Bevel;
        case pictorel::Join::Miter:
            return nimbra::NimbraLineJoin::Miter;
        case pictorel::Join::Round:
            return nimbra::NimbraLineJoin::Round;
    }
    // Reached just by a value outside the enum; the result matches StrokeStyle's default join.
    return nimbra::NimbraLineJoin::Miter;
}

nimbra::NimbraLineCap to_line_cap(pictorel::Cap cap) {
    switch (cap) {
        case pictorel::Cap::Butt:
            return nimbra::NimbraLineCap::Butt;
        case pictorel::Cap::Square:
            return nimbra::NimbraLineCap::Square;
        case pictorel::Cap::Round:
            return nimbra::NimbraLineCap::Round;
    }
    return nimbra::NimbraLineCap::Butt;
}

nimbra::Vec2f f32(geometry::Point p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The command of an element other than a quadratic one (which needs the path's last point).
PathCommand to_command(const geometry::PathElement& e) {
    // The result relies on the caller to keep quadratic elements out: one that came here would
    // leave the switch and turn into a close command. append_path handles them itself, and
    // append_shape converts an outline through here only after finding none in it.
    switch (e.kind) {
        case geometry::PathElement::Kind::MoveTo:
            return PathCommand::move_to(f32(e.points[0]).x, f32(e.points[0]).y);
        case geometry::PathElement::Kind::LineTo:
            return PathCommand::line_to(f32(e.points[0]).x, f32(e.points[0]).y);
        case geometry::PathElement::Kind::CurveTo:
            return PathCommand::bezier_to(f32(e.points[0]), f32(e.points[1]), f32(e.points[2]));
        case geometry::PathElement::Kind::QuadTo:
        case geometry::PathElement::Kind::ClosePath:
            break;
    }
    return PathCommand::close();
}

void append_path(nimbra::NimbraContext& ctx, const geometry::BezierPath& path) {
    for (const geometry::PathElement& e : path.elements()) {
        if (e.kind == geometry::PathElement::Kind::QuadTo) {
            // Read from the context for each element, so the elements have to be appended one by
            // one and in order. From (0,0) with control point (3,3) to (6,0), the cubic gets the
            // control points (2,2) and (4,2).
            const nimbra::Vec2f s = ctx.last_point();
            const nimbra::Vec2f c = f32(e.points[0]);
            const nimbra::Vec2f p = f32(e.points[1]);
            const nimbra::Vec2f c1{s.x + (c.x - s.x) * kQuadToCubic, s.y + (c.y - s.y) * kQuadToCubic};
            const nimbra::Vec2f c2{p.x + (c.x - p.x) * kQuadToCubic, p.y + (c.y - p.y) * kQuadToCubic};
            ctx.append_command(PathCommand::bezier_to(c1, c2, p));
        } else {
            ctx.append_command(to_command(e));
        }
    }
}

geometry::Rect shape_bounds(pictorel::ShapeRef shape) {
    return shape.visit([](const auto& s) { return s.bounding_box(); });
}

// Bit for bit, so that zeros of either sign and NaNs never share an outline they would not give.
bool same_bits(const geometry::RoundedRect& a, const geometry::RoundedRect& b) {
    // Eight doubles leave no room for padding, so every byte compared belongs to a value. A field
    // added to the type stops the build here rather than letting stray bytes into the comparison.
    static_assert(sizeof(geometry::RoundedRect) == 8 * sizeof(double));
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double elapsed_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A ramp narrower than a pixel would alias: at least one device pixel (a unit of the paint's target
// space, whatever the pixel ratio) wide, in the paint's own units. A linear paint runs along its y
// axis, a radial one alike in both.
float feather_floor(const NimbraPaint& paint) {
    // Elements 2 and 3 are where the paint's y axis lands, so their length is the device size of
    // one paint unit along a linear ramp. At a scale of 2 the floor is 0.5, which is one device
    // pixel.
    const nimbra::Transform& t = paint.transform;
    const float per_unit =
        paint.radius > 0.0f ? nimbra::transform_average_scale(t) : std::sqrt(t[2] * t[2] + t[3] * t[3]);
    // A collapsed or non-finite transform gives no usable scale, so the floor falls back to one
    // unit instead of dividing by zero.
    return per_unit > 0.0f && std::isfinite(per_unit) ? 1.0f / per_unit : 1.0f;
}

// Whether the shape under the transform covers exactly the axis-aligned rectangle of its bounds:
// a rectangle, or a path of one closed run of straight edges that are each horizontal or vertical
// through the four corners of its bounds.
bool is_upright_rectangle(pictorel::ShapeRef shape, const Affine2D& transform) {
    const auto& c = transform.c;
    // Either a scale with translation, or a quarter turn, where x and y trade places. Both keep
    // horizontal and vertical edges so, including under mirroring. The comparison with zero is
    // exact: the slightest rotation sends the shape to the real clip.
    const bool upright = (c[1] == 0.0 && c[2] == 0.0) || (c[0] == 0.0 && c[3] == 0.0);
    if (!upright) {
        return false;
    }
    if (shape.get_if<geometry::Rect>() != nullptr) {
        return true;
    }
    const geometry::BezierPath* path = shape.get_if<geometry::BezierPath>();
    if (path == nullptr) {
        return false;
    }
    const geometry::Rect box = path->bounding_box();
    std::array<geometry::Point, 6> points;  // one more than a rectangle has, to see a fifth corner
    std::size_t count = 0;
    bool closed = false;
    for (const geometry::PathElement& e : path->elements()) {
        using Kind = geometry::PathElement::Kind;
        // Curves, a second subpath and anything after the close all rule the path out, even when
        // they would not change the area covered. A wrong no costs just an extra clip, while a
        // wrong yes would clip to the wrong area.
        if (closed || (e.kind == Kind::MoveTo && count > 0) || e.kind == Kind::QuadTo ||
            e.kind == Kind::CurveTo) {
            return false;
        }
        if (e.kind == Kind::ClosePath) {
            closed = true;
            continue;
        }
        const geometry::Point p = e.points[0];
        // The bounds come from the same points, so an exact comparison is enough: a corner has one
        // of the two x values and one of the two y values. A point partway along an edge fails,
        // though the outline would be the same.
        if ((p.x != box.x0 && p.x != box.x1) || (p.y != box.y0 && p.y != box.y1)) {
            return false;
        }
        // A point repeated in a row adds no edge and is stored once.
        if (count == 0 || p != points[count - 1]) {
            if (count == points.size()) {
                return false;
            }
            points[count++] = p;
        }
    }
    // Many paths return to their first point before closing. That gives five stored points, of
    // which the last repeats the first and is dropped here.
    if (count > 1 && points[0] == points[count - 1]) {
        --count;
    }
    if (count != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const geometry::Point a = points[i], b = points[(i + 1) % 4];
        if ((a.x != b.x) == (a.y != b.y)) {
            return false;  // a diagonal, or a corner met twice
        }
    }
    return true;
}

}  // namespace

void append_shape_commands(nimbra::NimbraContext& ctx, pictorel::ShapeRef shape) {
    // Starting a new path is what makes the shape replace the current one; without it the commands
    // would join those of the previous draw.
    ctx.begin_path();
    shape.visit([&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, geometry::Rect>) {
            const auto x0 = static_cast<float>(s.x0), y0 = static_cast<float>(s.y0);
            const auto x1 = static_cast<float>(s.x1), y1 = static_cast<float>(s.y1);
            ctx.append_command(PathCommand::move_to(x0, y0));
            ctx.append_command(PathCommand::line_to(x1, y0));
            ctx.append_command(PathCommand::line_to(x1, y1));
            ctx.append_command(PathCommand::line_to(x0, y1));
            ctx.close_path();
        } else if constexpr (std::is_same_v<T, geometry::Line>) {
            // Left open: a line has two ends, which a stroke finishes with caps.
            ctx.append_command(PathCommand::move_to(f32(s.p0).x, f32(s.p0).y));
            ctx.append_command(PathCommand::line_to(f32(s.p1).x, f32(s.p1).y));
        } else if constexpr (std::is_same_v<T, geometry::BezierPath>) {
            append_path(ctx, s);
        } else {
            // Rounded rectangles and circles arrive here and are first turned into a path of their
            // own. append_shape keeps the outline of a rounded rectangle, so this branch sees one
            // only when it is called directly.
            append_path(ctx, s.to_path(kOutlineTolerance));
        }
    });
}

void VectorScenePainter::append_shape(pictorel::ShapeRef shape) {
    const geometry::RoundedRect* rounded = shape.get_if<geometry::RoundedRect>();
    if (rounded == nullptr) {
        append_shape_commands(ctx_, shape);
        return;
    }
    // A box is usually filled and then stroked along the same outline; its corner arcs are worked
    // out once for both. Without quadratic segments, which start from the last point drawn, its
    // commands are fixed too.
    if (!outline_of_ || !same_bits(*outline_of_, *rounded)) {
        // Outline, key, commands and flag describe the same rectangle and are replaced together.
        // Clearing the commands matters even when the new outline has quadratic segments, as the
        // old ones belong to another shape.
        outline_.clear();
        rounded->append_to(outline_, kOutlineTolerance);
        outline_of_ = *rounded;
        outline_commands_.clear();
        outline_fixed_ = std::none_of(
            outline_.elements().begin(), outline_.elements().end(),
            [](const geometry::PathElement& e) { return e.kind == geometry::PathElement::Kind::QuadTo; });
        if (outline_fixed_) {
            for (const geometry::PathElement& e : outline_.elements()) {
                outline_commands_.push_back(to_command(e));
            }
        }
    }
    // The context's path is rebuilt for every draw; what is saved on a repeat is working out the
    // arcs, not the recording.
    ctx_.begin_path();
    if (outline_fixed_) {
        ctx_.append_commands(outline_commands_);
    } else {
        append_path(ctx_, outline_);
    }
}

std::vector<std::uint8_t> gradient_ramp_texels(std::span<const pictorel::GradientStop> stops) {
    constexpr std::uint32_t width = nimbra::kGradientRampWidth;
    // Starts zeroed, so an empty list of stops gives a fully transparent ramp.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * 4);
    if (stops.empty()) {
        return out;
    }
    // Mixing premultiplied keeps the hidden colour of a transparent stop out of the ramp. Halfway
    // from opaque red to fully transparent blue gives (0.5, 0, 0, 0.5), still plain red, where a
    // straight mix would give purple.
    auto premultiplied = [](const pictorel::RgbaColor& c) {
        return std::array<float, 4>{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    };
    auto byte = [](float v) {
        // The negated comparison sends NaN to 0 along with negative values, before lround could
        // meet it. A value of 0.5 becomes 127.5 and rounds to 128.
        return static_cast<std::uint8_t>(!(v > 0.0f) ? 0 : v >= 1.0f ? 255 : std::lround(v * 255.0f));
    };
    std::size_t k = 0;  // the last stop at or before t, once t has reached the first
    for (std::uint32_t i = 0; i < width; ++i) {
        // Dividing by width - 1 puts the first texel exactly at offset 0 and the last exactly at
        // 1.
        const float t = static_cast<float>(i) / static_cast<float>(width - 1);
        // As t only rises, k never has to go back, and one pass over the stops serves the whole
        // ramp. This needs the stops in rising order of offset. Of several stops at the same
        // offset the last one wins, which gives a hard edge there.
        while (k + 1 < stops.size() && stops[k + 1].offset <= t) {
            ++k;
        }
        std::array<float, 4> c = premultiplied(stops[k].color);
        // Before the first stop, or at and past the last one, the colour found above holds
        // unmixed. In between, the loop has left t below the next offset, so the division below
        // has a positive divisor. With stops at 0.2 and 0.6, t = 0.3 mixes in a quarter of the
        // second colour.
        if (t >= stops[k].offset && k + 1 < stops.size()) {
            const std::array<float, 4> next = premultiplied(stops[k + 1].color);
            float f = (t - stops[k].offset) / (stops[k + 1].offset - stops[k].offset);
            f = !(f > 0.0f) ? 0.0f : std::min(f, 1.0f);
            for (std::size_t j = 0; j < 4; ++j) {
                c[j] += (next[j] - c[j]) * f;
            }
        }
        for (std::size_t j = 0; j < 4; ++j) {
            out[static_cast<std::size_t>(i) * 4 + j] = byte(c[j]);
        }
    }
    return out;
}

std::vector<std::uint8_t> swap_red_blue(std::span<const std::uint8_t> pixels) {
    std::vector<std::uint8_t> out(pixels.begin(), pixels.end());
    // Ten bytes hold two whole pixels: the swaps start at 0 and 4, and bytes 8 and 9 stay as they
    // were.
    for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
        std::swap(out[i], out[i + 2]);
    }
    return out;
}

void VectorScenePainter::open_layer(std::optional<float> alpha, const Affine2D& transform,
                                    pictorel::ShapeRef clip) {
    OpenLayer layer;
    // The alpha of the layers around this one. Inside a group it is 1, as the group applies its
    // own alpha when it ends, so nothing is counted twice: a 0.4 layer in a 0.5 group ends up at
    // 0.2.
    const float outer_alpha = ctx_.state().alpha;
    ctx_.save();
    // A group is asked for only when the layer is translucent. When the renderer gives none, the
    // branch below fades each draw by itself, and overlapping draws then show through one another.
    // A clip layer has no alpha and leaves the state's as it is.
    if (alpha && *alpha < 1.0f && renderer_.begin_group()) {
        // Drawn whole at full strength, then laid down at the layer's alpha and those around it.
        layer.group_alpha = *alpha * outer_alpha;
        ctx_.set_global_alpha(1.0f);
    } else if (alpha) {
        ctx_.set_global_alpha(*alpha * outer_alpha);
    }
    // The bounds are already transformed, so the scissor is set before the context takes the
    // layer's transform; the other order would apply it twice. A rectangle from 0 to 10 under a
    // scale of 2 gives a scissor from 0 to 20.
    const geometry::Rect box = shape_bounds(clip).transformed_bounds(transform);
    ctx_.intersect_scissor(static_cast<float>(box.x0), static_cast<float>(box.y0),
                           static_cast<float>(box.width()), static_cast<float>(box.height()));
    // The scissor is the whole clip when the shape is an upright rectangle; any other shape is
    // clipped to within it as well.
    if (!is_upright_rectangle(clip, transform)) {
        // This inner save is for the transform alone. The restore after the clip takes it off
        // again, so that later operations apply their own transforms to the outer one, while the
        // scissor set above stays until the layer is popped.
        ctx_.save();
        ctx_.transform(to_f32(transform));
        append_shape(clip);
        // The clip lives in the renderer, out of reach of the context's restore, so whether one
        // was opened is remembered for pop_layer.
        layer.shaped = ctx_.clip(renderer_);
        ctx_.restore();
    }
    // The entry and the depth change together here and in pop_layer, so the depth equals the
    // number of entries.
    open_layers_.push_back(layer);
    ++layer_depth_;
}

void VectorScenePainter::push_layer(pictorel::BlendMode, float alpha, const Affine2D& transform,
                                    pictorel::ShapeRef clip) {
    open_layer(alpha, transform, clip);
}

void VectorScenePainter::push_clip_layer(const Affine2D& transform, pictorel::ShapeRef clip) {
    open_layer(std::nullopt, transform, clip);
}

void VectorScenePainter::pop_layer() {
    if (layer_depth_ > 0) {
        const OpenLayer layer = open_layers_.back();
        open_layers_.pop_back();
        // Undone in the reverse of open_layer's order: the clip was opened inside the group, and
        // the saved state lies around both. Clip and group are ended only if this layer really
        // opened them, or an outer layer's would be closed instead.
        if (layer.shaped) {
            renderer_.pop_clip();
        }
        if (layer.group_alpha) {
            renderer_.end_group(*layer.group_alpha);
        }
        ctx_.restore();
        --layer_depth_;
    }
}

void VectorScenePainter::close_layers() {
    while (layer_depth_ > 0) {
        pop_layer();
    }
}

NimbraPaint VectorScenePainter::placed_paint(pictorel::BrushRef brush,
                                             const std::optional<Affine2D>& brush_transform,
                                             std::optional<geometry::Rect>* custom_rect) {
    NimbraPaint paint;
    const auto* custom = std::get_if<std::reference_wrapper<const std::any>>(&brush);
    // The pointer form of any_cast gives null for a payload of another type instead of throwing;
    // such a brush goes on to brush_to_paint and comes out transparent.
    const pictorel::CustomPaint* payload =
        custom ? std::any_cast<pictorel::CustomPaint>(&custom->get()) : nullptr;
    std::optional<std::pair<NimbraPaint, geometry::Rect>> made;
    if (payload) {
        made = custom_paint_to_paint(*payload);
    }
    if (made) {
        paint = made->first;
        // fill passes a place for the rectangle and draws that instead of its shape; stroke and
        // draw_glyphs pass null and keep their own geometry.
        if (custom_rect) {
            *custom_rect = made->second;
        }
    } else if (payload) {
        paint = transparent_paint();  // the source drew nothing; asking it again would not help
    } else {
        paint = brush_to_paint(brush);
    }
    // Gradients are given in their own space; the brush transform places them in the shape's.
    if (brush_transform) {
        nimbra::transform_premultiply(paint.transform, to_f32(*brush_transform));
    }
    // The last step from paint to target space, after the brush transform. It reads the state, so
    // the caller must have applied the operation's transform already.
    nimbra::transform_premultiply(paint.transform, ctx_.state().transform);
    // Done after the transforms, because the floor depends on the final scale. It also covers
    // gradients whose start and end coincide: their feather of 0 grows to one device pixel. Images
    // and sweeps have no feather to widen.
    if (!paint.image && paint.kind == nimbra::NimbraPaintKind::Box) {
        paint.feather = std::max(paint.feather, feather_floor(paint));
    }
    return paint;
}

void VectorScenePainter::fill(pictorel::FillRule rule, const Affine2D& transform, pictorel::BrushRef brush,
                              const std::optional<Affine2D>& brush_transform, pictorel::ShapeRef shape) {
    // Paint, transform and path settings of this draw end with the matching restore, so the next
    // operation starts from the layer's state.
    ctx_.save();
    ctx_.transform(to_f32(transform));
    std::optional<geometry::Rect> custom_rect;
    // Written straight into the state, since placed_paint has already included the state's
    // transform.
    ctx_.state_mut().fill_paint = placed_paint(brush, brush_transform, &custom_rect);
    if (custom_rect) {
        // The frame's rectangle takes the place of the shape, so a frame of other proportions than
        // requested leaves the rest unpainted.
        append_shape_commands(ctx_, *custom_rect);
    } else {
        append_shape(shape);
    }
    // The clock starts after the brush and path are ready, so texture uploads and custom rendering
    // stay out of the fill time.
    const auto start = std::chrono::steady_clock::now();
    keep_first_error(ctx_.fill(renderer_, rule));
    statistics_.fill_time += std::chrono::duration<double, std::milli>(elapsed_since(start));
    ++statistics_.fills;
    ctx_.restore();
}

void VectorScenePainter::stroke(const pictorel::StrokeStyle& style, const Affine2D& transform,
                                pictorel::BrushRef brush, const std::optional<Affine2D>& brush_transform,
                                pictorel::ShapeRef shape) {
    ctx_.save();
    ctx_.transform(to_f32(transform));
    ctx_.set_stroke_width(static_cast<float>(style.width));
    ctx_.set_miter_limit(static_cast<float>(style.miter_limit));
    ctx_.set_line_join(to_line_join(style.join));
    ctx_.set_line_cap(to_line_cap(style.start_cap));
    // With no place for a frame's rectangle, a custom brush colours the stroke of the given shape.
    ctx_.state_mut().stroke_paint = placed_paint(brush, brush_transform, nullptr);
    append_shape(shape);
    const auto start = std::chrono::steady_clock::now();
    keep_first_error(ctx_.stroke(renderer_));
    statistics_.stroke_time += std::chrono::duration<double, std::milli>(elapsed_since(start));
    ++statistics_.strokes;
    ctx_.restore();
}

NimbraPaint VectorScenePainter::brush_to_paint(pictorel::BrushRef brush) {
    if (const auto* color = std::get_if<pictorel::RgbaColor>(&brush)) {
        return NimbraPaint::solid(*color);
    }
    if (const auto* gradient_ref = std::get_if<std::reference_wrapper<const pictorel::Gradient>>(&brush)) {
        const pictorel::Gradient& gradient = gradient_ref->get();
        // Guards the front and back reads below, which need at least one stop. A single stop is
        // both, and gives one even colour without a ramp.
        if (gradient.stops.empty()) {
            return transparent_paint();
        }
        const std::vector<pictorel::GradientStop>& stops = gradient.stops;
        NimbraPaint paint;
        paint.inner_color = stops.front().color;
        paint.outer_color = stops.back().color;
        // Two stops at the ends are inner and outer mixed; any other set of stops needs its ramp,
        // and so does a repeating gradient, which the ramp alone can repeat.
        const bool ends_only = stops.size() == 2 && stops[0].offset == 0.0f && stops[1].offset == 1.0f;
        const bool repeat = gradient.extend == pictorel::Extend::Repeat;
        if (stops.size() >= 2 && (!ends_only || repeat)) {
            // If the ramp cannot be made, the paint keeps the first and last colours set above and
            // draws a plain mix of the two.
            if (const std::optional<nimbra::ImageId> ramp = gradient_ramp(stops)) {
                paint.ramp = *ramp;
                paint.repeat = repeat;
                // White, so that the colour comes from the ramp alone.
                paint.inner_color = paint.outer_color = {1, 1, 1, 1};
            }
        }
        if (const auto* linear = std::get_if<pictorel::LinearGradient>(&gradient.kind)) {
            const auto sx = static_cast<float>(linear->start.x), sy = static_cast<float>(linear->start.y);
            float dx = static_cast<float>(linear->end.x) - sx;
            float dy = static_cast<float>(linear->end.y) - sy;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Start and end that nearly coincide give no direction to divide out, so a fixed one
            // along y stands in.
            if (length > 0.0001f) {
                dx /= length;
                dy /= length;
            } else {
                dx = 0;
                dy = 1;
            }
            // A huge box whose one edge runs through the start: the feather is the ramp along d.
            constexpr float large = 1e5f;
            // Maps the box's y axis onto the gradient's direction and puts its centre 1e5 units
            // behind the start. The half-height reaches half the length past the start, so the
            // edge lies midway and the feather spans the whole gradient. From (0,0) to (10,0) the
            // edge is at x = 5 and a feather of 10 runs from 0 to 10.
            paint.transform = {dy, -dx, dx, dy, sx - dx * large, sy - dy * large};
            paint.extent = {large, large + length * 0.5f};
            paint.radius = 0;
            paint.feather = length;
        } else if (const auto* radial = std::get_if<pictorel::RadialGradient>(&gradient.kind)) {
            // A box whose half-size equals its corner radius is a circle. Radii 10 and 30 give a
            // circle of radius 20 with a feather of 20, so the ramp runs from 10 out to 30.
            const float mid = (radial->start_radius + radial->end_radius) * 0.5f;
            paint.transform = {1,
                               0,
                               0,
                               1,
                               static_cast<float>(radial->end_center.x),
                               static_cast<float>(radial->end_center.y)};
            paint.extent = {mid, mid};
            paint.radius = mid;
            paint.feather = radial->end_radius - radial->start_radius;
        } else {
            const auto& sweep = std::get<pictorel::SweepGradient>(gradient.kind);
            paint.kind = nimbra::NimbraPaintKind::Sweep;
            paint.transform = {
                1, 0, 0, 1, static_cast<float>(sweep.center.x), static_cast<float>(sweep.center.y)};
            paint.start_angle = sweep.start_angle;
            paint.end_angle = sweep.end_angle;
        }
        return paint;
    }
    if (const auto* image_ref = std::get_if<std::reference_wrapper<const pictorel::ImagePaint>>(&brush)) {
        const pictorel::ImagePaint& image = image_ref->get();
        const std::uint64_t key = image.data.id();
        // Repeat and nearest sampling are properties of the texture itself.
        const nimbra::ImageFlags flags =
            (image.x_extend == pictorel::Extend::Repeat ? nimbra::image_flags::RepeatX : 0) |
            (image.y_extend == pictorel::Extend::Repeat ? nimbra::image_flags::RepeatY : 0) |
            (image.quality == pictorel::ImageQuality::Nearest ? nimbra::image_flags::Nearest : 0);
        auto cached = caches_.images.find(key);
        // A hit needs the same size and flags as well as the same buffer, since those were fixed
        // when the texture was made.
        if (cached != caches_.images.end() &&
            (cached->second.width != image.width || cached->second.height != image.height ||
             cached->second.flags != flags)) {
            keep_first_error(renderer_.delete_texture(cached->second.image));
            caches_.images.erase(cached);
            cached = caches_.images.end();
        }
        if (cached == caches_.images.end()) {
            std::vector<std::uint8_t> swapped;
            std::span<const std::uint8_t> pixels = image.data.bytes();
            // Textures are uploaded as RGBA, so BGRA data is swapped in a copy, which has to
            // outlive the upload below; the shared buffer is not touched.
            if (image.order == pictorel::PixelOrder::Bgra) {
                swapped = swap_red_blue(pixels);
                pixels = swapped;
            }
            const auto created =
                renderer_.create_texture(nimbra::TextureType::Rgba, image.width, image.height, flags, pixels);
            if (!created) {
                keep_first_error(tl::make_unexpected(created.error()));
                return transparent_paint();
            }
            cached =
                caches_.images.emplace(key, ImageTexture{*created, image.width, image.height, flags}).first;
        }
        NimbraPaint paint;
        paint.image = cached->second.image;
        paint.extent = {static_cast<float>(image.width), static_cast<float>(image.height)};
        // The image's alpha goes into the paint, not the texture, so fading an image needs no new
        // upload.
        paint.inner_color = paint.outer_color = {1, 1, 1, image.alpha};
        paint.radius = 0;
        paint.feather = 0;
        return paint;
    }
    const auto& custom = std::get<std::reference_wrapper<const std::any>>(brush).get();
    if (const auto* payload = std::any_cast<pictorel::CustomPaint>(&custom)) {
        if (auto made = custom_paint_to_paint(*payload)) {
            return made->first;
        }
    }
    return transparent_paint();
}

std::optional<std::pair<NimbraPaint, geometry::Rect>> VectorScenePainter::custom_paint_to_paint(
    const pictorel::CustomPaint& custom) {
    const std::shared_ptr<CustomPaintSource> source = CustomPaintRegistry::get(custom.source_id);
    // An id without a source is not an error: the brush just paints nothing.
    if (!source) {
        return std::nullopt;
    }
    // Runs outside the registry's lock, while the handle held here keeps the source alive. It runs
    // once per draw, as just the texture is cached and not the picture.
    const CustomPaintFrame frame = source->render(custom.width, custom.height, custom.scale);
    std::uint32_t fw = 0, fh = 0;
    nimbra::ImageId image = 0;
    auto cached = caches_.custom.find(custom.source_id);
    auto forget = [&] {
        if (cached != caches_.custom.end()) {
            keep_first_error(renderer_.delete_texture(cached->second.image));
            caches_.custom.erase(cached);
            // The iterator is invalid after the erase; resetting it to the end makes a second call
            // do nothing.
            cached = caches_.custom.end();
        }
    };
    if (const auto* gl = std::get_if<GlTextureFrame>(&frame)) {
        fw = gl->width;
        fh = gl->height;
        if (fw == 0 || fh == 0) {
            return std::nullopt;
        }
        // Null also when the cached entry holds an RGBA frame, so a source that changes its kind
        // of frame gets a new entry.
        const std::uint32_t* wrapped =
            cached != caches_.custom.end() ? std::get_if<std::uint32_t>(&cached->second.frame) : nullptr;
        if (wrapped && *wrapped == gl->gl_name) {
            image = cached->second.image;
        } else {
            forget();
            image = renderer_.register_gl_texture(gl->gl_name, 0);
            caches_.custom[custom.source_id] = {image, gl->gl_name};
        }
    } else if (const auto* rgba = std::get_if<RgbaFrame>(&frame)) {
        fw = rgba->width;
        fh = rgba->height;
        if (fw == 0 || fh == 0) {
            return std::nullopt;
        }
        const RgbaFrameSize* size =
            cached != caches_.custom.end() ? std::get_if<RgbaFrameSize>(&cached->second.frame) : nullptr;
        // A frame of the same size is written into the existing texture; only a change of size or
        // kind makes a new one.
        if (size && size->width == fw && size->height == fh) {
            image = cached->second.image;
            keep_first_error(renderer_.update_texture(image, 0, 0, fw, fh, rgba->pixels.bytes()));
        } else {
            forget();
            const auto created =
                renderer_.create_texture(nimbra::TextureType::Rgba, fw, fh, 0, rgba->pixels.bytes());
            if (!created) {
                keep_first_error(tl::make_unexpected(created.error()));
                return std::nullopt;
            }
            image = *created;
            caches_.custom[custom.source_id] = {image, RgbaFrameSize{fw, fh}};
        }
    } else {
        return std::nullopt;
    }

    const double w = custom.width, h = custom.height;
    // The frame is fitted whole and centred in the requested size, keeping its proportions. Asked
    // for 200 by 100, a frame of 100 by 100 gets the smaller of the scales 2 and 1, and covers x
    // 50 to 150 and y 0 to 100.
    double s = w / fw;
    if (std::isnan(s)) {
        s = h / fh;
    }
    s = std::min(s, h / fh);
    const double dw = s * fw, dh = s * fh;
    const double x = (w - dw) * 0.5, y = (h - dh) * 0.5;
    NimbraPaint paint;
    paint.image = image;
    paint.transform = {1, 0, 0, 1, static_cast<float>(x), static_cast<float>(y)};
    paint.extent = {static_cast<float>(dw), static_cast<float>(dh)};
    paint.inner_color = paint.outer_color = {1, 1, 1, 1};
    paint.radius = 0;
    paint.feather = 0;
    return std::pair{paint, geometry::Rect{x, y, x + dw, y + dh}};
}

std::optional<nimbra::FontId> VectorScenePainter::font_id_for(const pictorel::FontData& font) {
    // Keyed by the buffer's id, which is never reused: an address could come back for another font.
    const std::uint64_t key = font.data.id();
    if (auto found = caches_.fonts.find(key); found != caches_.fonts.end()) {
        return found->second;
    }
    const auto bytes = font.data.bytes();
    auto added = ctx_.fonts().add_font("font_" + std::to_string(key), {bytes.begin(), bytes.end()});
    if (!added) {
        // Nothing is cached on failure, so the next draw with this font tries again.
        return std::nullopt;
    }
    caches_.fonts.emplace(key, *added);
    return *added;
}

void VectorScenePainter::draw_glyphs(const pictorel::FontData& font, float font_size, bool,
                                     std::span<const float>, pictorel::GlyphStyle, pictorel::BrushRef brush,
                                     float, const Affine2D& transform, const std::optional<Affine2D>&,
                                     pictorel::GlyphsRef glyphs) {
    const std::optional<nimbra::FontId> id = font_id_for(font);
    // Leaves before the save, so there is no state to restore.
    if (!id) {
        return;
    }
    ctx_.save();
    ctx_.transform(to_f32(transform));
    NimbraPaint paint = placed_paint(brush, std::nullopt, nullptr);
    if (paint.ramp) {
        // Glyphs are drawn in one colour from the atlas: a gradient's first.
        const auto& gradient = std::get<std::reference_wrapper<const pictorel::Gradient>>(brush).get();
        paint = NimbraPaint::solid(gradient.stops.front().color);
    }
    ctx_.state_mut().fill_paint = paint;
    ctx_.set_font_face_id(*id);
    ctx_.set_font_size(font_size);
    // Declared out here because the span below may view it and must not outlive it.
    std::vector<pictorel::PositionedGlyph> collected;
    if (glyphs.run() != nullptr) {
        collected = collect_run_glyphs(*glyphs.run());
    }
    const std::span<const pictorel::PositionedGlyph> list =
        glyphs.run() != nullptr ? collected : glyphs.list();
    std::vector<nimbra::PositionedGlyph> run;
    run.reserve(list.size());
    for (const pictorel::PositionedGlyph& g : list) {
        run.push_back({g.id, g.x, g.y});
    }
    // An empty run is neither drawn nor counted.
    if (!run.empty()) {
        const auto start = std::chrono::steady_clock::now();
        keep_first_error(ctx_.draw_glyphs(renderer_, run));
        statistics_.glyph_time += std::chrono::duration<double, std::milli>(elapsed_since(start));
        ++statistics_.glyph_runs;
        statistics_.glyphs += static_cast<std::uint32_t>(run.size());
    }
    ctx_.restore();
}

void VectorScenePainter::draw_box_shadow(const Affine2D& transform, const geometry::Rect& rect,
                                         pictorel::RgbaColor color, double radius, double std_dev) {
    ctx_.save();
    ctx_.transform(to_f32(transform));
    NimbraPaint paint;
    paint.transform = {
        1, 0, 0, 1, static_cast<float>((rect.x0 + rect.x1) / 2), static_cast<float>((rect.y0 + rect.y1) / 2)};
    // The paint is a box given by its centre and half-size: a rectangle from (10,20) to (110,60)
    // has its centre at (60,40) and half-size 50 by 20.
    paint.extent = {static_cast<float>((rect.x1 - rect.x0) / 2), static_cast<float>((rect.y1 - rect.y0) / 2)};
    paint.radius = static_cast<float>(radius);
    paint.feather = static_cast<float>(std::max(std_dev, 1.0));
    paint.inner_color = color;
    // The same colour at alpha 0, so that the edge fades out without shifting towards black.
    paint.outer_color = {color.r, color.g, color.b, 0.0f};
    // This paint does not pass through placed_paint, so the state's transform is folded in here.
    nimbra::transform_premultiply(paint.transform, ctx_.state().transform);
    ctx_.state_mut().fill_paint = paint;

    // The path is larger than the rectangle to leave room for the blur outside it. A deviation of
    // 4 adds 12 units on each side.
    const auto spread = static_cast<float>(3 * std_dev);
    const auto x0 = static_cast<float>(rect.x0) - spread, y0 = static_cast<float>(rect.y0) - spread;
    const auto x1 = static_cast<float>(rect.x1) + spread, y1 = static_cast<float>(rect.y1) + spread;
    ctx_.begin_path();
    ctx_.append_command(PathCommand::move_to(x0, y0));
    ctx_.append_command(PathCommand::line_to(x0, y1));
    ctx_.append_command(PathCommand::line_to(x1, y1));
    ctx_.append_command(PathCommand::line_to(x1, y0));
    ctx_.close_path();
    const auto start = std::chrono::steady_clock::now();
    keep_first_error(ctx_.fill(renderer_));
    statistics_.fill_time += std::chrono::duration<double, std::milli>(elapsed_since(start));
    ++statistics_.fills;
    ctx_.restore();
}

std::optional<nimbra::ImageId> VectorScenePainter::gradient_ramp(
    std::span<const pictorel::GradientStop> stops) {
    std::vector<GradientRamp>& ramps = caches_.ramps;
    // Stops are compared by value, so equal gradients share one ramp whichever object they come
    // from.
    for (GradientRamp& ramp : ramps) {
        if (std::equal(ramp.stops.begin(), ramp.stops.end(), stops.begin(), stops.end())) {
            // Marks the ramp as used, which protects it from being dropped for the rest of this
            // frame.
            ramp.frame = caches_.frame;
            return ramp.image;
        }
    }
    // Checked only when a new ramp is needed. If all 32 were drawn in this frame none can go, and
    // the list grows past the limit until a later frame.
    if (ramps.size() >= kKeptGradientRamps) {
        // Ramps of this frame stay: its draws are recorded, not yet drawn.
        std::erase_if(ramps, [&](const GradientRamp& ramp) {
            if (ramp.frame == caches_.frame) {
                return false;
            }
            keep_first_error(renderer_.delete_texture(ramp.image));
            return true;
        });
    }
    const std::vector<std::uint8_t> texels = gradient_ramp_texels(stops);
    // One texel high, and flagged premultiplied to match the texels made above.
    const auto created = renderer_.create_texture(nimbra::TextureType::Rgba, nimbra::kGradientRampWidth, 1,
                                                  nimbra::image_flags::Premultiplied, texels);
    if (!created) {
        keep_first_error(tl::make_unexpected(created.error()));
        return std::nullopt;
    }
    ramps.push_back({{stops.begin(), stops.end()}, *created, caches_.frame});
    return *created;
}

void VectorScenePainter::keep_first_error(const nimbra::Status& status) {
    // Later failures often follow from the first, so that one is kept and the rest are dropped.
    if (!status && !first_error_) {
        first_error_ = status.error();
    }
}

}  // namespace pictorel_nimbragl

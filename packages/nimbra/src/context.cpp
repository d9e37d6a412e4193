/*
 * Keeps a stack of drawing states and a list of path commands, and turns both into calls on a
 * renderer. begin_frame comes before the frame's drawing: it derives the tolerances from the pixel
 * ratio and resets the stack. Appended commands are transformed at once, so the list holds window
 * pixels; fill, clip and stroke flatten it in the path cache, expand it to vertices and hand those
 * on. Glyph runs bypass the commands but borrow the cache's vertex list. Renderer errors go back
 * to the caller.
 */
#include "nimbra/context.hpp"

#include <algorithm>
#include <cmath>

#include "support/stop.hpp"

namespace nimbra {
namespace {

// Changes the paint in place, so callers pass a copy and the paint stored in the state keeps its
// own alpha.
void multiply_alpha(NimbraPaint& paint, float factor) {
    paint.inner_color.a *= factor;
    paint.outer_color.a *= factor;
}

}  // namespace

// Starts with one state so that state() works even before the first begin_frame.
NimbraContext::NimbraContext(NimbraFonts fonts) : fonts_(std::move(fonts)) {
    states_.push_back(NimbraState::default_state());
}

void NimbraContext::begin_frame(NimbraRenderer& renderer, std::optional<RgbaColor> clear_color) {
    const Vec2f size = renderer.view_size();
    renderer.set_view_size(size.x, size.y);
    if (clear_color) {
        renderer.clear(*clear_color);
    }
    const float ratio = renderer.device_pixel_ratio();
    // These lengths are in window units and shrink as the pixel ratio grows: at ratio 2 they are
    // 0.125, 0.005 and 0.5.
    tessellation_tolerance_ = 0.25f / ratio;
    distance_tolerance_ = 0.01f / ratio;
    fringe_width_ = 1.0f / ratio;
    device_pixel_ratio_ = ratio;
    // Saves left open in the previous frame are dropped here. The path commands are not;
    // begin_path empties those.
    states_.clear();
    states_.push_back(NimbraState::default_state());
}

void NimbraContext::save() {
    if (states_.empty()) {
        return;
    }
    // push_back accepts a reference into its own vector, even when it has to reallocate.
    states_.push_back(states_.back());
}

void NimbraContext::restore() {
    // The bottom state stays, so a surplus restore does nothing and state() still finds an entry.
    if (states_.size() > 1) {
        states_.pop_back();
    }
}

const NimbraState& NimbraContext::state() const {
    if (states_.empty()) {
        support::stop("nimbra: the drawing state stack is empty");
    }
    return states_.back();
}

NimbraState& NimbraContext::state_mut() {
    if (states_.empty()) {
        support::stop("nimbra: the drawing state stack is empty");
    }
    return states_.back();
}

// `t` acts before the transform already set, so it works in the current local space. With a scale
// of 2 in place, a translation by 10 moves the origin to 20.
void NimbraContext::transform(const Transform& t) {
    NimbraState& s = state_mut();
    Transform composed = t;
    transform_premultiply(composed, s.transform);
    s.transform = composed;
}

// The paint is tied to window space with the transform of this moment; later calls to transform()
// do not move it.
void NimbraContext::set_fill_paint(NimbraPaint paint) {
    NimbraState& s = state_mut();
    transform_premultiply(paint.transform, s.transform);
    s.fill_paint = paint;
}

void NimbraContext::set_stroke_paint(NimbraPaint paint) {
    NimbraState& s = state_mut();
    transform_premultiply(paint.transform, s.transform);
    s.stroke_paint = paint;
}

void NimbraContext::begin_path() {
    commands_.clear();
    cache_.clear_paths();
}

void NimbraContext::append_command(const PathCommand& command) {
    append_commands({&command, 1});
}

// The transform in force now is baked in, so changing it later affects only commands appended
// afterwards. Under a scale of 2, a line to (3, 4) is stored as (6, 8) while last_point_ becomes
// (3, 4), in the caller's own coordinates. Close and Winding leave last_point_ alone.
void NimbraContext::append_commands(std::span<const PathCommand> commands) {
    const Transform& t = state().transform;
    for (const PathCommand& given : commands) {
        const PathCommand command = given;
        PathCommand& stored = commands_.emplace_back(command);
        switch (command.kind) {
            case PathCommand::Kind::MoveTo:
            case PathCommand::Kind::LineTo:
                stored.points[0] = transform_point(t, command.points[0].x, command.points[0].y);
                last_point_ = command.points[0];
                break;
            case PathCommand::Kind::BezierTo:
                for (auto& p : stored.points) {
                    p = transform_point(t, p.x, p.y);
                }
                last_point_ = command.points[2];
                break;
            case PathCommand::Kind::Close:
            case PathCommand::Kind::Winding:
                break;
        }
    }
}

// The rectangle is given in the current local space. An existing scissor is brought into that
// space and counted as its axis-aligned bounding box there; the overlap then replaces it.
void NimbraContext::intersect_scissor(float x, float y, float width, float height) {
    NimbraState& s = state_mut();
    auto set_scissor = [&s](float sx, float sy, float w, float h) {
        // Sizes are held at 0 or more because a negative extent would mean no scissor at all.
        w = std::max(0.0f, w);
        h = std::max(0.0f, h);
        // The scissor is stored by its centre and half size: x = 10 with width 40 gives centre 30
        // and half width 20.
        Transform t{1.0f, 0.0f, 0.0f, 1.0f, sx + w * 0.5f, sy + h * 0.5f};
        transform_premultiply(t, s.transform);
        s.scissor.transform = t;
        s.scissor.extent = {w * 0.5f, h * 0.5f};
    };
    if (s.scissor.extent.x < 0.0f) {
        set_scissor(x, y, width, height);
        return;
    }
    Transform p = s.scissor.transform;
    // From scissor space to the window, then back through the inverse into the current local
    // space.
    transform_premultiply(p, transform_inverse(s.transform));
    const float ex = s.scissor.extent.x;
    const float ey = s.scissor.extent.y;
    // Half sizes of the bounding box. After a quarter turn between the spaces, half sizes 20 and 5
    // come out as 5 and 20.
    const float tex = ex * std::abs(p[0]) + ey * std::abs(p[2]);
    const float tey = ex * std::abs(p[1]) + ey * std::abs(p[3]);
    const float min_x = std::max(p[4] - tex, x);
    const float min_y = std::max(p[5] - tey, y);
    const float max_x = std::min(p[4] + tex, x + width);
    const float max_y = std::min(p[5] + tey, y + height);
    // Disjoint rectangles give a negative difference, which becomes 0: an active scissor of no
    // area. Spans 0 to 40 and 30 to 80 leave 30 to 40.
    set_scissor(min_x, min_y, std::max(0.0f, max_x - min_x), std::max(0.0f, max_y - min_y));
}

Status NimbraContext::fill(NimbraRenderer& renderer, FillRule rule) {
    const NimbraState& s = state();
    NimbraPaint paint = s.fill_paint;
    cache_.flatten_paths(commands_, distance_tolerance_, tessellation_tolerance_);
    // Without anti-aliasing the first argument is 0, which leaves out the fringe. Expansion must
    // follow flattening and come right before the renderer call, as the paths' spans point into
    // the vertices it writes.
    cache_.expand_fill(s.shape_anti_alias ? fringe_width_ : 0.0f, NimbraLineJoin::Miter, 2.4f, fringe_width_);
    multiply_alpha(paint, s.alpha);
    return renderer.fill(paint, s.composite_operation, s.scissor, fringe_width_, cache_.bounds(),
                         cache_.paths(), rule);
}

// Expanded without a fringe whatever the state's anti-aliasing setting. The clip is not part of
// the state stack, so restore() does not close it.
bool NimbraContext::clip(NimbraRenderer& renderer) {
    cache_.flatten_paths(commands_, distance_tolerance_, tessellation_tolerance_);
    cache_.expand_fill(0.0f, NimbraLineJoin::Miter, 2.4f, fringe_width_);
    return renderer.push_clip(cache_.bounds(), cache_.paths());
}

Status NimbraContext::stroke(NimbraRenderer& renderer) {
    const NimbraState& s = state();
    const float scale = transform_average_scale(s.transform);
    // The width follows the transform's average scale: 3 units under an average scale of 3 make 9
    // pixels. The limit of 200 applies after scaling.
    float width = std::clamp(s.stroke_width * scale, 0.0f, 200.0f);
    NimbraPaint paint = s.stroke_paint;
    if (width < fringe_width_) {
        // A hairline is drawn one fringe wide and faded by its coverage.
        const float k = std::clamp(width / fringe_width_, 0.0f, 1.0f);
        // With a fringe of 1, a width of 0.5 gives k = 0.5 and a quarter of the alpha.
        multiply_alpha(paint, k * k);
        width = fringe_width_;
    }
    multiply_alpha(paint, s.alpha);
    cache_.flatten_paths(commands_, distance_tolerance_, tessellation_tolerance_);
    cache_.expand_stroke(width * 0.5f, s.shape_anti_alias ? fringe_width_ : 0.0f, s.line_cap, s.line_join,
                         s.miter_limit, tessellation_tolerance_);
    return renderer.stroke(paint, s.composite_operation, s.scissor, fringe_width_, width, cache_.paths());
}

// Glyphs are rasterised at their final pixel size, so positions are scaled up for render_glyphs
// and its quads are divided by the same scale before the transform applies.
Status NimbraContext::draw_glyphs(NimbraRenderer& renderer, std::span<const PositionedGlyph> glyphs) {
    const NimbraState& s = state();
    const float average = transform_average_scale(s.transform);
    // Rounding up to steps of 0.01 lets nearby zoom levels share a glyph size: 1.234 becomes 1.24,
    // and 2.48 at pixel ratio 2.
    const float scale = std::ceil(average / 0.01f) * 0.01f * device_pixel_ratio_;
    quads_.clear();
    // A transform that squeezes text to nothing leaves nothing to rasterise.
    if (scale > 0.0f && std::isfinite(scale)) {
        scaled_glyphs_.clear();
        for (const PositionedGlyph& g : glyphs) {
            scaled_glyphs_.push_back({g.id, g.x * scale, g.y * scale});
        }
        if (Status done = fonts_.render_glyphs(renderer, s.font, s.font_size * scale, scaled_glyphs_, quads_);
            !done) {
            return done;
        }
    }

    // This invalidates the vertex spans of paths expanded earlier.
    std::vector<NimbraVertex>& vertices = cache_.reset_vertices();
    const Transform& t = s.transform;
    // When the scale was rejected above, quads_ is empty and these divisions do not run.
    for (const GlyphQuad& q : quads_) {
        const float x0 = q.x0 / scale, y0 = q.y0 / scale, x1 = q.x1 / scale, y1 = q.y1 / scale;
        const Vec2f tl = transform_point(t, x0, y0);
        const Vec2f tr = transform_point(t, x1, y0);
        const Vec2f br = transform_point(t, x1, y1);
        const Vec2f bl = transform_point(t, x0, y1);
        // Two triangles share the diagonal from top left to bottom right. The split into runs
        // below relies on six vertices per quad.
        vertices.push_back({tl.x, tl.y, q.s0, q.t0});
        vertices.push_back({br.x, br.y, q.s1, q.t1});
        vertices.push_back({tr.x, tr.y, q.s1, q.t0});
        vertices.push_back({tl.x, tl.y, q.s0, q.t0});
        vertices.push_back({bl.x, bl.y, q.s0, q.t1});
        vertices.push_back({br.x, br.y, q.s1, q.t1});
    }

    NimbraPaint text_paint = s.fill_paint;
    text_paint.image = fonts_.atlas_image();
    multiply_alpha(text_paint, s.alpha);
    if (quads_.empty()) {
        return renderer.triangles(text_paint, s.composite_operation, s.scissor, {});
    }
    // Colour glyphs carry their own colours: they keep only the text's alpha, not its tint. Runs of
    // each kind go out as separate calls so the glyphs still paint in order.
    NimbraPaint color_paint = text_paint;
    // The alpha already includes the state's alpha, so this must follow multiply_alpha.
    color_paint.inner_color = color_paint.outer_color = {1.0f, 1.0f, 1.0f, text_paint.inner_color.a};
    std::size_t start = 0;
    // Quads plain, plain, colour, plain make three calls, with vertices 0-11, 12-17 and 18-23. The
    // inner loop takes at least one quad, since quads_[start] matches itself. If a call fails, the
    // runs before it have already reached the renderer.
    while (start < quads_.size()) {
        std::size_t end = start;
        while (end < quads_.size() && quads_[end].color == quads_[start].color) {
            ++end;
        }
        const std::span<const NimbraVertex> part =
            std::span<const NimbraVertex>(vertices).subspan(start * 6, (end - start) * 6);
        if (Status done = renderer.triangles(quads_[start].color ? color_paint : text_paint,
                                             s.composite_operation, s.scissor, part);
            !done) {
            return done;
        }
        start = end;
    }
    return {};
}

}  // namespace nimbra

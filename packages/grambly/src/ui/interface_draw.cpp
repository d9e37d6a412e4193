// The toolkit's drawing: commands become triangle lists (one per texture and clip rectangle, within
// 16-bit index room), which go to QuadGl with the toolkit's material.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "grambly/ui/interface_context.hpp"
#include "quad_gl_shaders.hpp"
#include "support/stop.hpp"

namespace grambly {

namespace {

// Room a list must have left before it takes another command.
constexpr std::size_t list_vertex_limit = 7999;
// Shapes drawn here add at least as many indices as vertices (a quad 4 and 6, a sprite 16 and 54),
// so this limit is reached before the vertex limit.
constexpr std::size_t list_index_limit = 4000;
// Added to a list's current counts before they are compared with the limits. A list with 3989
// indices passes, since 3989 + 10 is below 4000, and one with 3990 does not.
constexpr std::size_t command_headroom = 10;

// Two absent clips are equal, and an absent one differs from any rectangle. Comparing has_value
// first means both sides hold a value when they are dereferenced.
bool same_clip(const std::optional<FrameworkRect>& a, const std::optional<FrameworkRect>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Truncates towards zero, so 10.7 gives 10 and -1.5 gives -1. NaN and values beyond the 32-bit
// range are handled first, because casting them to an integer is undefined behaviour.
std::int32_t whole_pixels(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    // The largest int32 rounds up to 2147483648 when made a float, so >= catches the first float
    // that no longer fits.
    if (v >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

QuadVertex vertex(float x, float y, float u, float v, FrameworkColor color) {
    return QuadVertex{
        {x, y, 0},
        {u, v},
        {color_to_byte(color.r), color_to_byte(color.g), color_to_byte(color.b), color_to_byte(color.a)},
        {0, 0, 0, 0}};
}

}  // namespace

// Rasterises the commands of one frame: the root window, the visible windows from the bottom up,
// each followed by the children that overlap it.
void InterfaceContext::render_windows() {
    // Only the contents go. The list objects stay in draw_lists_ for open_list to hand out again,
    // and lists_in_use_ tells how many belong to the current frame.
    for (std::size_t i = 0; i < lists_in_use_; ++i) {
        draw_lists_[i].vertices.clear();
        draw_lists_[i].indices.clear();
    }
    lists_in_use_ = 0;
    const TextureAtlas& atlas = atlas_->atlas;
    const float w = atlas.width();
    const float h = atlas.height();
    // The entry with id 0 is dereferenced unchecked, so it has to be in the atlas before the first
    // frame is drawn.
    const FrameworkRect white = atlas.lookup(AtlasKey::of_id(0))->rect;
    // Half a pixel in from the entry's corner is the centre of its first texel. Solid shapes use
    // this one point for all their corners, which lets them share a list with glyphs and sprites.
    // It must be set before any window is rasterised.
    white_uv_ = FrameworkRect{(white.x + 0.5f) / w, (white.y + 0.5f) / h, 0, 0};
    render_window(root_, root_.position);
    // The window being dragged is left out of the loop below and drawn last. With no drag this is
    // nullopt, which compares unequal to every id.
    const std::optional<std::uint64_t> previewed =
        drag_preview_ ? std::optional(drag_preview_->window) : std::nullopt;
    // The front of window_order_ is the topmost window, so walking backwards paints it over the
    // others. Windows with a parent are skipped because render_window reaches them through that
    // parent.
    for (auto it = window_order_.rbegin(); it != window_order_.rend(); ++it) {
        const InterfaceWindow& window = window_entry(*it);
        if (window.visible && !window.parent && *it != previewed) {
            render_window(window, window.position);
        }
    }
    if (modal_ && modal_->active) {
        render_window(*modal_, modal_->position);
    }
    // Drawn after everything else, so it lies on top, and placed so that the pointer keeps its
    // offset from the window's corner. The visible flag is not consulted here.
    if (drag_preview_) {
        render_window(window_entry(drag_preview_->window),
                      Vec2{pointer_.x - drag_preview_->offset.x, pointer_.y - drag_preview_->offset.y});
    }
}

// Paints the window's own commands first, then recurses into its children, so a child covers its
// parent and a later child covers an earlier one. The origin shifts only this window's commands;
// children are drawn at their own positions, which share the parent's coordinate space.
void InterfaceContext::render_window(const InterfaceWindow& window, Vec2 origin) {
    for (const InterfaceCommand& command : window.commands) {
        rasterise(command, origin);
    }
    for (const std::uint64_t child_id : window.children) {
        const InterfaceWindow& child = window_entry(child_id);
        // The comparisons are strict, so touching edges do not count: with a parent at x 10 and
        // 100 wide, a child at x 110 is skipped.
        const bool overlaps = child.position.x < window.position.x + window.size.x &&
                              window.position.x < child.position.x + child.size.x &&
                              child.position.y < window.position.y + window.size.y &&
                              window.position.y < child.position.y + child.size.y;
        if (child.visible && overlaps) {
            render_window(child, child.position);
        }
    }
}

// Takes the next unused list, adding one when all are in use. The clip comes by value because
// list_for passes the clip of an existing list, and emplace_back may move that list.
InterfaceDrawList& InterfaceContext::open_list(std::optional<zindle::TextureId> texture,
                                               std::optional<FrameworkRect> clip) {
    if (lists_in_use_ == draw_lists_.size()) {
        draw_lists_.emplace_back();
    }
    InterfaceDrawList& list = draw_lists_[lists_in_use_++];
    list.vertices.clear();
    list.indices.clear();
    list.texture = texture;
    list.clip = clip;
    return list;
}

// Picks the list a command's triangles go to: the last one if it fits, otherwise a new one.
// Earlier lists are never reopened, even if their texture and clip match, since that would change
// the painting order.
InterfaceDrawList& InterfaceContext::list_for(const InterfaceCommand& command) {
    if (lists_in_use_ == 0) {
        open_list(std::nullopt, std::nullopt);
    }
    InterfaceDrawList& last = draw_lists_[lists_in_use_ - 1];
    // Consecutive commands with the same texture share a list. A new texture keeps the clip in
    // force.
    if (const auto* texture = std::get_if<interface_command::Texture>(&command)) {
        return last.texture == texture->texture ? last : open_list(texture->texture, last.clip);
    }
    // A changed clip starts a list without a texture, which draw() takes to mean the atlas.
    if (const auto* clip = std::get_if<interface_command::Clip>(&command)) {
        return same_clip(last.clip, clip->rect) ? last : open_list(std::nullopt, clip->rect);
    }
    const std::size_t headroom =
        std::holds_alternative<interface_command::Sprite>(command) ? 0 : command_headroom;
    // After a textured list a new one is needed even when there is room, because the coordinates
    // of the other shapes refer to the atlas.
    if (!last.texture && last.vertices.size() + headroom <= list_vertex_limit &&
        last.indices.size() + headroom < list_index_limit) {
        return last;
    }
    return open_list(std::nullopt, last.clip);
}

namespace {

// Appends a quad with corners (x0, y0) and (x1, y1) and texture coordinates (u0, v0) to (u1, v1).
void quad(InterfaceDrawList& list, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
          float v1, FrameworkColor color) {
    // Indices count from the start of the list, so the base has to be read before the four corners
    // are appended.
    const auto base = static_cast<std::uint16_t>(list.vertices.size());
    list.vertices.push_back(vertex(x0, y0, u0, v0, color));
    list.vertices.push_back(vertex(x1, y0, u1, v0, color));
    list.vertices.push_back(vertex(x1, y1, u1, v1, color));
    list.vertices.push_back(vertex(x0, y1, u0, v1, color));
    // Two triangles sharing the diagonal from corner 0 to corner 2. With a base of 8 the indices
    // are 8, 9, 10 and 8, 10, 11.
    for (const std::uint16_t i : {0, 1, 2, 0, 2, 3}) {
        list.indices.push_back(static_cast<std::uint16_t>(base + i));
    }
}

}  // namespace

// Turns one command into vertices and indices, moved by the window's offset. list_for chooses the
// target list, and draw() later submits the lists in the order they were opened.
void InterfaceContext::rasterise(const InterfaceCommand& command, Vec2 offset) {
    if (const auto* clip = std::get_if<interface_command::Clip>(&command)) {
        // Clip rectangles are in window coordinates like everything else a window draws.
        std::optional<FrameworkRect> moved = clip->rect;
        // No rectangle means no clipping, so there is nothing to move.
        if (moved) {
            moved->x += offset.x;
            moved->y += offset.y;
        }
        // Called for its effect: it makes sure the last list carries this clip, and the commands
        // that follow inherit it. The comparison is made after the move, so equal rectangles in
        // windows at different places still differ.
        list_for(interface_command::Clip{moved});
        return;
    }
    // Nothing below opens another list, so the reference stays valid until the method returns.
    InterfaceDrawList& list = list_for(command);
    const float wu = white_uv_.x;
    const float wv = white_uv_.y;
    const auto solid_quad = [&](float x, float y, float w, float h, FrameworkColor color) {
        quad(list, offset.x + x, offset.y + y, offset.x + x + w, offset.y + y + h, wu, wv, wu, wv, color);
    };
    const float atlas_w = atlas_->atlas.width();
    const float atlas_h = atlas_->atlas.height();
    if (const auto* c = std::get_if<interface_command::Character>(&command)) {
        // A glyph without an atlas entry draws nothing.
        const std::optional<AtlasEntry> entry = atlas_->atlas.lookup(c->glyph);
        if (!entry) {
            return;
        }
        const FrameworkRect& s = entry->rect;
        // Atlas entries are in pixels, so dividing by the atlas size gives texture coordinates
        // from 0 to 1. The glyph is stretched if the command's rectangle differs in size from the
        // entry.
        quad(list, offset.x + c->rect.x, offset.y + c->rect.y, offset.x + c->rect.x + c->rect.w,
             offset.y + c->rect.y + c->rect.h, s.x / atlas_w, s.y / atlas_h, (s.x + s.w) / atlas_w,
             (s.y + s.h) / atlas_h, c->color);
    } else if (const auto* r = std::get_if<interface_command::Rectangle>(&command)) {
        const FrameworkRect& b = r->rect;
        // The fill goes first so that the stroke covers its outermost pixels.
        if (r->fill) {
            solid_quad(b.x, b.y, b.w, b.h, *r->fill);
        }
        if (r->stroke) {
            // Four one-pixel strips inside the rectangle. The vertical ones leave out the top and
            // bottom rows, so no corner is painted twice, which would show with a translucent
            // colour. For 10 x 6 they are two strips of 10 x 1 and two of 1 x 4.
            solid_quad(b.x, b.y, b.w, 1, *r->stroke);
            solid_quad(b.x + b.w - 1, b.y + 1, 1, b.h - 2, *r->stroke);
            solid_quad(b.x, b.y + b.h - 1, b.w, 1, *r->stroke);
            solid_quad(b.x, b.y + 1, 1, b.h - 2, *r->stroke);
        }
    } else if (const auto* s = std::get_if<interface_command::Sprite>(&command)) {
        const std::optional<AtlasEntry> entry = atlas_->atlas.lookup(s->image);
        if (!entry) {
            return;
        }
        const FrameworkRect& src = entry->rect;
        const Margins& m = s->margins;
        // Four grid lines along each axis cut the sprite into nine cells. The margins measure the
        // same in screen pixels and atlas pixels, so the corners keep their size while the middle
        // stretches: a 16-pixel image with margins of 1, drawn 100 wide, spreads 14 texels over 98
        // pixels.
        const float xs[4] = {offset.x + s->rect.x, offset.x + s->rect.x + m.left,
                             offset.x + s->rect.x + s->rect.w - m.right, offset.x + s->rect.x + s->rect.w};
        const float ys[4] = {offset.y + s->rect.y, offset.y + s->rect.y + m.top,
                             offset.y + s->rect.y + s->rect.h - m.bottom, offset.y + s->rect.y + s->rect.h};
        const float us[4] = {src.x / atlas_w, (src.x + m.left) / atlas_w, (src.x + src.w - m.right) / atlas_w,
                             (src.x + src.w) / atlas_w};
        const float vs[4] = {src.y / atlas_h, (src.y + m.top) / atlas_h, (src.y + src.h - m.bottom) / atlas_h,
                             (src.y + src.h) / atlas_h};
        const auto base = static_cast<std::uint16_t>(list.vertices.size());
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                list.vertices.push_back(vertex(xs[column], ys[row], us[column], vs[row], s->color));
            }
        }
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Top left corner of the cell among the 16 vertices, stored four to a row. Row 1,
                // column 2 gives 6, hence the triangles 6, 7, 11 and 6, 11, 10.
                const int tl = row * 4 + column;
                for (const int i : {tl, tl + 1, tl + 5, tl, tl + 5, tl + 4}) {
                    list.indices.push_back(static_cast<std::uint16_t>(base + i));
                }
            }
        }
    } else if (const auto* t = std::get_if<interface_command::Triangle>(&command)) {
        const auto base = static_cast<std::uint16_t>(list.vertices.size());
        for (const Vec2& p : {t->a, t->b, t->c}) {
            list.vertices.push_back(vertex(offset.x + p.x, offset.y + p.y, wu, wv, t->color));
        }
        for (const std::uint16_t i : {0, 1, 2}) {
            list.indices.push_back(static_cast<std::uint16_t>(base + i));
        }
    } else if (const auto* l = std::get_if<interface_command::Line>(&command)) {
        constexpr float half_width = 0.5f;
        const float dx = l->b.x - l->a.x;
        const float dy = l->b.y - l->a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Skips lines shorter than 2^-24 pixels. A line whose ends coincide would otherwise divide
        // zero by zero below and give NaN corners.
        if (length / half_width < std::ldexp(1.0f, -23)) {
            return;
        }
        // The direction turned by a right angle and scaled to half a pixel, so the line is one
        // pixel thick. From (0, 0) to (10, 0) the corners lie at y 0.5 and -0.5.
        const float nx = -dy / length * half_width;
        const float ny = dx / length * half_width;
        const auto base = static_cast<std::uint16_t>(list.vertices.size());
        const float ax = offset.x + l->a.x, ay = offset.y + l->a.y;
        const float bx = offset.x + l->b.x, by = offset.y + l->b.y;
        list.vertices.push_back(vertex(ax + nx, ay + ny, wu, wv, l->color));
        list.vertices.push_back(vertex(bx + nx, by + ny, wu, wv, l->color));
        list.vertices.push_back(vertex(bx - nx, by - ny, wu, wv, l->color));
        list.vertices.push_back(vertex(ax - nx, ay - ny, wu, wv, l->color));
        for (const std::uint16_t i : {0, 1, 2, 0, 2, 3}) {
            list.indices.push_back(static_cast<std::uint16_t>(base + i));
        }
    } else if (const auto* x = std::get_if<interface_command::Texture>(&command)) {
        quad(list, offset.x + x->rect.x, offset.y + x->rect.y, offset.x + x->rect.x + x->rect.w,
             offset.y + x->rect.y + x->rect.h, 0, 0, 1, 1, FrameworkColor{1, 1, 1, 1});
    }
}

void InterfaceContext::draw(zindle::RenderingBackend& backend, QuadGl& quad_gl, double frame_time,
                            float screen_width, float screen_height) {
    // The material is created on the first draw and kept for later frames.
    if (!material_) {
        MaterialParams params;
        params.pipeline_params = default_pipeline_params(zindle::PrimitiveType::Triangles, false);
        auto material = quad_gl.create_material(
            backend, zindle::GlslSource{shaders::default_vertex, shaders::default_fragment}, params);
        if (!material) {
            support::stop(fmt::format("called unwrap on an error: {}", debug_string(material.error())));
        }
        material_ = std::move(*material);
    }
    {
        // Held from rasterising to submission, so the atlas cannot be changed by another holder of
        // the lock between computing texture coordinates and drawing with its texture.
        const std::lock_guard lock(atlas_->mutex);
        render_windows();
        const zindle::TextureId atlas_texture = atlas_->atlas.gpu_texture(backend);
        quad_gl.state.texture = atlas_texture;
        quad_gl.select_material(*material_);
        for (std::size_t i = 0; i < lists_in_use_; ++i) {
            const InterfaceDrawList& list = draw_lists_[i];
            if (list.vertices.empty()) {
                continue;  // a clip change with nothing drawn under it
            }
            quad_gl.state.texture = list.texture.value_or(atlas_texture);
            // Position and size are truncated separately: x 10.7 with width 20.9 becomes 10 and
            // 20.
            quad_gl.state.clip =
                list.clip ? std::optional(QuadRect{whole_pixels(list.clip->x), whole_pixels(list.clip->y),
                                                   whole_pixels(list.clip->w), whole_pixels(list.clip->h)})
                          : std::nullopt;
            quad_gl.state.primitive = QuadPrimitive::Triangles;
            quad_gl.geometry(list.vertices, list.indices);
        }
        // Puts texture and material back so that later drawing through quad_gl does not inherit
        // the toolkit's.
        quad_gl.state.texture.reset();
        quad_gl.select_default_material();
    }
    // Runs once the lists have been submitted and the atlas lock released.
    next_frame(frame_time, screen_width, screen_height);
}

}  // namespace grambly

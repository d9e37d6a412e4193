// The OpenGL back end of the vector context. During a frame it records fill, stroke and triangle
// calls into one vertex list (each vertex with its place in its call's paint, see gl_vertex.hpp),
// one list of 16-bit indices and one list of uniform blocks; a flush
// groups calls that draw alike (see draw_batches.hpp), uploads both lists once and draws through
// the rendering back end with the result of drawing call by call, filling non-convex shapes by
// stencil-then-cover and keeping shaped clips in the depth buffer. It owns the textures the vector
// renderer draws with.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "nimbra/error.hpp"
#include "nimbra/renderer.hpp"
#include "nimbragl/draw_batches.hpp"
#include "nimbragl/fragment_uniforms.hpp"
#include "nimbragl/gl_vertex.hpp"
#include "nimbragl/shader.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace nimbragl {

// A clip is pushed by raising its inside to its level in the depth buffer and popped by lowering it.
enum class DrawCallKind : std::uint8_t {
    Fill = 0,
    ConvexFill = 1,
    Stroke = 2,
    Triangles = 3,
    ClipPush = 4,
    ClipPop = 5,
    // Marks around the calls of a group, which are drawn into a target of their own that the call
    // after the end mark then draws into the group's parent.
    GroupBegin = 6,
    GroupEnd = 7
};

inline constexpr std::size_t kMaxGroupDepth = 4;

// Clips that are not axis-aligned rectangles live in the depth buffer, one value per nesting
// level: a pixel inside the first n open clips holds level n's depth, one outside some of them a
// shallower level's, so a call drawn with n clips open is drawn where the depth is level n's. A
// clip's push raises its inside by one level, its pop lowers it again. The stencil stays whole for
// counting the windings of fills, strokes and the clips' own shapes, which therefore count to 255
// under any clip as outside them.
inline constexpr std::size_t kMaxClipLevels = 255;  // DrawCall::clip_level is a byte

// The depth each pass of a call gives its fragments (clip space, -1 to 1) and how it compares
// them with what the depth buffer holds.
enum class ClipDepth : std::uint8_t {
    None,    // no clip open: no depth test
    Inside,  // drawn only inside the open clips
    Raise,   // a clip's push: the pixels its windings marked go up to its level
    Lower,   // a clip's pop: the pixels at its level go back to the level around it
};
// A fragment's depth that stands for `level`: as a clip's push or pop writes it, and as a call
// drawn at that level compares it (half a level nearer the far end, so rounding never decides).
float clip_level_depth(std::size_t level);
float clip_test_depth(std::size_t level);

// What each pipeline is for. A stroke is drawn in three passes so that each pixel is blended once,
// however often the strip overlaps itself at joins: solid part marking the stencil, fringe where
// nothing was drawn yet, then the marks are cleared.
enum class PassKind : std::uint8_t {
    FillStencil = 0,
    FillFringe = 1,
    FillCover = 2,
    ConvexFill = 3,
    StrokeFill = 4,
    Triangles = 5,
    StrokeFringe = 6,
    StrokeClear = 7,
    FillStencilEvenOdd = 8,
    // A clip: windings counted inside the enclosing clips, then its level written where they are
    // not 0 (clearing them), and at its pop the level around it written back over its own.
    ClipStencil = 9,
    ClipSet = 10,
    ClipClear = 11,
};

// A pipeline per pass, blend, shader variant and whether blending can be left off.
struct PipelineKey {
    PassKind pass = PassKind::Triangles;
    nimbra::BlendState blend;
    std::size_t shader = 0;  // ShaderVariant::index
    bool opaque = false;
    ClipDepth depth = ClipDepth::None;
    friend constexpr auto operator<=>(const PipelineKey& a, const PipelineKey& b) {
        return std::tuple(a.pass, a.blend.src_color, a.blend.dst_color, a.blend.src_alpha, a.blend.dst_alpha,
                          a.shader, a.opaque, a.depth) <=>
               std::tuple(b.pass, b.blend.src_color, b.blend.dst_color, b.blend.src_alpha, b.blend.dst_alpha,
                          b.shader, b.opaque, b.depth);
    }
    friend constexpr bool operator==(const PipelineKey&, const PipelineKey&) = default;
};

struct TextureEntry {
    zindle::TextureId texture = zindle::TextureId::managed(0);
    nimbra::ImageFlags flags = 0;
    bool external = false;  // a registered GL texture, never deleted here
    zindle::TextureFormat format = zindle::TextureFormat::RGBA8;
};

struct PathRange {
    std::size_t fill_offset = 0;
    std::size_t fill_count = 0;
    std::size_t stroke_offset = 0;
    std::size_t stroke_count = 0;
};

struct DrawCall {
    DrawCallKind kind = DrawCallKind::Triangles;
    std::optional<nimbra::ImageId> image;
    std::size_t path_offset = 0;
    std::size_t path_count = 0;
    std::size_t triangle_offset = 0;  // Fill: the cover quad; Triangles: its vertices
    std::size_t triangle_count = 0;
    std::size_t uniform_offset = 0;  // Fill, Stroke and ClipPush use two consecutive blocks
    std::size_t fill_index_offset = 0;
    std::size_t fill_index_count = 0;
    std::size_t fringe_index_offset = 0;  // Fill: fringes; Stroke: the strips
    std::size_t fringe_index_count = 0;
    std::size_t cover_index_offset = 0;
    std::size_t cover_index_count = 0;
    nimbra::FillRule fill_rule = nimbra::FillRule::NonZero;
    // A stroke without fringe in an opaque paint: blending it twice changes nothing, so one plain
    // pass serves.
    bool single_pass = false;
    // Every pixel the call covers gets alpha 1 under the default composite (an opaque paint, no
    // fringe, no scissor, no texture): the result replaces what is there, so it is drawn unblended,
    // which spares the rasteriser reading the frame buffer back.
    bool opaque = false;
    nimbra::BlendState composite;
    zindle::PipelineBlend color_blend;
    zindle::PipelineBlend alpha_blend;
    std::size_t vertex_offset = 0;  // all the call's vertices, in the vertex list
    std::size_t vertex_count = 0;
    DrawBounds bounds;  // of every vertex the call draws
    // The clips open when it is drawn; a ClipPush counts its own, a ClipPop the one it closes.
    std::uint8_t clip_level = 0;
    // GroupBegin: the depth of the group's target (1 the outermost), which its closing quad samples.
    // Groups around it may be dissolved, so it is not the number of marks open around it. Its bounds
    // are the whole pixels of the target the group draws in, which are cleared where it starts.
    std::uint8_t group_depth = 0;
};

// The window's size and scale as the window layer reports them at this moment.
struct WindowMetrics {
    std::function<std::pair<float, float>()> screen_size;
    std::function<float()> dpi_scale;
};

// The blend of a composite operation's colour and alpha factors, with the add equation.
std::pair<zindle::PipelineBlend, zindle::PipelineBlend> blend_to_backend(const nimbra::BlendState& blend);

inline constexpr std::size_t kInitialVertexCapacity = 21845;
inline constexpr std::size_t kInitialIndexCapacity = 65535;

class NimbraGlRenderer {
  public:
    // Fails with a Shader error carrying the compiler's text; nothing is created then.
    static tl::expected<NimbraGlRenderer, nimbra::NimbraError> create(zindle::RenderingBackend& backend);

    const std::vector<DrawCall>& calls() const { return calls_; }
    const std::vector<nimbra::NimbraVertex>& vertices() const { return vertices_; }
    // Per vertex, its position in the space of its call's paint.
    const std::vector<PaintPoint>& paint_points() const { return paint_points_; }
    const std::vector<std::uint16_t>& indices() const { return indices_; }
    const std::vector<FragmentUniforms>& uniforms() const { return uniforms_; }
    std::optional<TextureEntry> texture_entry(nimbra::ImageId image) const;
    std::size_t vertex_capacity() const { return vertex_capacity_; }
    std::size_t index_capacity() const { return index_capacity_; }
    // The batches the last flush drew.
    const DrawBatcher& batcher() const { return batcher_; }

    // One uniform block from a paint, scissor, stroke width, fringe and discard threshold.
    FragmentUniforms paint_to_uniforms(const nimbra::NimbraPaint& paint, const nimbra::NimbraScissor& scissor,
                                       float width, float fringe, float threshold) const;

  private:
    friend class BoundGlRenderer;
    NimbraGlRenderer() = default;

    nimbra::ImageId insert_texture(const TextureEntry& entry);
    zindle::PipelineId pipeline_for(zindle::RenderingBackend& backend, PassKind pass, const DrawCall& call,
                                    const ShaderVariant& shader);
    // Gives every recorded call's blocks the depth its passes draw at, from its clip level as it
    // stands now (a dissolved group's calls moved to their parent's levels).
    void place_clip_depths();
    void flush(zindle::RenderingBackend& backend, std::pair<float, float> screen_size);
    struct FlushTimes {
        double begin_ms = 0, upload_ms = 0, submit_ms = 0, end_ms = 0;
        std::size_t draws = 0, indices = 0;
    };
    // Plans and draws calls first … end - 1, none of them a group mark, into the current target.
    void draw_run(zindle::RenderingBackend& backend, std::size_t first, std::size_t end, FlushTimes& times);
    // The texture each recorded call is drawn with, its own or the one left bound before it.
    void resolve_call_textures();
    // Draws the planned batches of calls first … end - 1; returns the number of draws counted.
    std::size_t submit_batches(zindle::RenderingBackend& backend, std::size_t first, std::size_t end);
    void clear_recording();
    // The target of groups at `depth` (from 1), made or remade at the window's size; its image
    // stays the same when it is remade.
    struct GroupTarget;
    const GroupTarget& group_target(zindle::RenderingBackend& backend, std::size_t depth,
                                    std::pair<float, float> screen_size);
    // Whether a call recorded since the last flush draws into the target at `depth` or samples it.
    bool group_target_used(std::size_t depth) const;
    // Appends the call whose vertices are the ones recorded from `first_vertex` on, after its
    // uniform blocks, and places those vertices in its paint's space.
    void record_call(DrawCall& call, std::size_t first_vertex);
    // False when the call's vertices could not all be reached by 16-bit indices.
    bool fits_index_range(std::size_t new_vertices) const;
    void append_fan(std::size_t offset, std::size_t count);
    // The same polygon, convex, in triangles that split it in thirds and then in halves: they come
    // out about as wide as long, where a fan's are slivers meeting at one corner, which a rasteriser
    // working in blocks of pixels shades many times over.
    void append_convex(std::size_t offset, std::size_t count);
    void append_strip(std::size_t offset, std::size_t count);
    // The quad over the bounds that covers a stencilled fill or clip: its vertices, its indices.
    void append_cover_vertices(DrawCall& call, const nimbra::PathBounds& bounds);
    void append_cover_indices(DrawCall& call);
    // Room for `count` more indices at the end of the index list.
    std::uint16_t* grow_indices(std::size_t count);

    std::vector<std::optional<TextureEntry>> textures_;
    std::vector<nimbra::ImageId> free_slots_;
    zindle::Bindings bindings_;
    std::array<std::optional<zindle::ShaderId>, kShaderSlots> shaders_{};  // by ShaderVariant::index
    std::size_t vertex_capacity_ = kInitialVertexCapacity;
    std::size_t index_capacity_ = kInitialIndexCapacity;
    std::vector<DrawCall> calls_;
    std::vector<PathRange> paths_;
    std::vector<nimbra::NimbraVertex> vertices_;
    std::vector<PaintPoint> paint_points_;  // one per vertex
    std::vector<std::uint16_t> indices_;
    std::vector<FragmentUniforms> uniforms_;
    std::vector<zindle::TextureId> call_textures_;
    DrawBatcher batcher_;
    std::map<PipelineKey, zindle::PipelineId> pipelines_;
    // Per target being recorded (the window first, then each open group), the cover quads of its
    // clips open now, innermost last; they outlive a flush within a frame.
    std::vector<std::vector<nimbra::PathBounds>> clips_{1};

    // A group's target: a window-sized colour texture, with depth and stencil, kept from frame to frame and
    // made when a group at its depth is first kept (width 0 until then).
    struct GroupTarget {
        zindle::RenderPassId pass;
        nimbra::ImageId image = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::vector<GroupTarget> group_targets_;  // by depth, the outermost first
    static constexpr std::size_t kFlushedGroup = static_cast<std::size_t>(-1);
    // Per open group, its begin mark's index in calls_, or kFlushedGroup once that was drawn.
    std::vector<std::size_t> open_groups_;
    // The target depth of each group open in what has been drawn, the innermost last.
    std::vector<std::size_t> drawing_groups_;
};

// The renderer together with the rendering back end and the window, for one frame.
class BoundGlRenderer final : public nimbra::NimbraRenderer {
  public:
    BoundGlRenderer(NimbraGlRenderer& renderer, zindle::RenderingBackend& backend, WindowMetrics window)
        : renderer_(renderer), backend_(backend), window_(std::move(window)) {}

    nimbra::Vec2f view_size() override;
    float device_pixel_ratio() override;
    void set_view_size(float width, float height) override { view_size_ = {width, height}; }
    void clear(nimbra::RgbaColor color) override;
    tl::expected<nimbra::ImageId, nimbra::NimbraError> create_texture(
        nimbra::TextureType type, std::uint32_t width, std::uint32_t height, nimbra::ImageFlags flags,
        std::optional<std::span<const std::uint8_t>> pixels) override;
    nimbra::Status update_texture(nimbra::ImageId image, std::uint32_t x, std::uint32_t y,
                                  std::uint32_t width, std::uint32_t height,
                                  std::span<const std::uint8_t> pixels) override;
    nimbra::Status delete_texture(nimbra::ImageId image) override;
    nimbra::ImageId register_gl_texture(std::uint32_t gl_name, nimbra::ImageFlags flags) override;
    nimbra::Status fill(const nimbra::NimbraPaint& paint, nimbra::BlendState composite,
                        const nimbra::NimbraScissor& scissor, float fringe, const nimbra::PathBounds& bounds,
                        std::span<const nimbra::NimbraPath> paths, nimbra::FillRule rule) override;
    nimbra::Status stroke(const nimbra::NimbraPaint& paint, nimbra::BlendState composite,
                          const nimbra::NimbraScissor& scissor, float fringe, float stroke_width,
                          std::span<const nimbra::NimbraPath> paths) override;
    nimbra::Status triangles(const nimbra::NimbraPaint& paint, nimbra::BlendState composite,
                             const nimbra::NimbraScissor& scissor,
                             std::span<const nimbra::NimbraVertex> vertices) override;
    bool push_clip(const nimbra::PathBounds& bounds, std::span<const nimbra::NimbraPath> paths) override;
    void pop_clip() override;
    bool begin_group() override;
    void end_group(float alpha) override;
    nimbra::Status flush() override;

    nimbra::Vec2f recorded_view_size() const { return view_size_; }
    std::size_t open_clips() const { return renderer_.clips_.back().size(); }

  private:
    void flush_if_reaching(std::size_t new_vertices);
    // The innermost open clip's cover quad and the call's stencil-only block.
    void append_clip_cover(DrawCall& call);
    // Whether the calls of the group that begins at `mark` can be drawn straight into its parent:
    // then they are, with their colours scaled by the group's alpha, and the mark is removed.
    bool dissolve_group(std::size_t mark, float alpha);

    NimbraGlRenderer& renderer_;
    zindle::RenderingBackend& backend_;
    WindowMetrics window_;
    nimbra::Vec2f view_size_;
};

}  // namespace nimbragl

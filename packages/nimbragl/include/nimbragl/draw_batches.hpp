// Groups a frame's recorded draw calls so that calls which draw the same way (same passes, blend,
// uniform blocks and sampled texture) become one indexed draw per pass. A call may move ahead of
// earlier calls only when its bounds touch none of theirs, so every pixel still sees its fragments
// in recording order and the result is the same as drawing call by call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "nimbra/vertex.hpp"
#include "nimbragl/fragment_uniforms.hpp"
#include "nimbragl/gl_vertex.hpp"
#include "zindle/graphics/rendering_backend_handles.hpp"

namespace nimbragl {

struct DrawCall;

// The window-pixel box that holds every vertex of a call. An empty box touches nothing; a call
// with a coordinate that is not finite gets the unbounded box, so nothing moves past it.
struct DrawBounds {
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = std::numeric_limits<float>::infinity();
    float max_x = -std::numeric_limits<float>::infinity();
    float max_y = -std::numeric_limits<float>::infinity();

    static DrawBounds unbounded();
    static DrawBounds of(std::span<const nimbra::NimbraVertex> vertices);
    void add(const DrawBounds& other);
    // Boxes that merely share an edge count as touching: a pixel centre on that edge may belong to
    // either.
    bool touches(const DrawBounds& other) const {
        return min_x <= other.max_x && other.min_x <= max_x && min_y <= other.max_y && other.min_y <= max_y;
    }
};

// How a batch is drawn: which passes run over which of its index ranges.
enum class BatchShape : std::uint8_t {
    StencilFill,         // stencil marks, fringe, cover: ranges 0, 1, 2
    StencilFillEvenOdd,  // the same with marks flipped instead of counted
    StencilStroke,       // solid part, fringe, clearing of the marks: range 0 three times
    OnePassFill,         // convex fills and single-pass strokes: range 0
    OnePassTriangles,    // textured triangles: range 0
    ClipPush,            // windings, then the clip's level: ranges 0, 1
    ClipPop,             // the level around the clip written back: range 0
};

struct IndexRange {
    std::size_t offset = 0;
    std::size_t count = 0;
};

// The cells of a coarse grid over the window that a set of boxes reaches, so that a box can be
// found apart from all of them without comparing it with each. Boxes that touch always share a
// cell; boxes past the grid's edge fall into its border cells.
class CellMask {
  public:
    static constexpr int kCells = 32;       // per side
    static constexpr float kCellSize = 64;  // window pixels
    void add(const DrawBounds& box);
    bool meets(const DrawBounds& box) const;

  private:
    std::array<std::uint32_t, kCells> rows_{};
};

struct DrawBatch {
    BatchShape shape = BatchShape::OnePassFill;
    std::size_t call = 0;  // the first member, whose blend and uniform blocks stand for all
    DrawBounds bounds;     // of all members
    CellMask cells;        // of all members' boxes
    std::size_t members = 0;
    std::array<IndexRange, 3> ranges{};  // in the batched index list
};

// Whether the call's shader reads the bound texture.
bool call_samples_texture(const DrawCall& call, std::span<const FragmentUniforms> uniforms);

class DrawBatcher {
  public:
    // How many boxes a call compares with while it looks for a batch to join. Bounds the planning
    // cost on frames of many different paints; past it the call starts a batch of its own.
    static constexpr std::size_t kBoxChecks = 512;

    // Plans the batches of one flush. `textures` holds, per call, the texture bound when it is
    // drawn (its own image, or the one an earlier call left bound); only calls whose shader
    // samples compare it. The calls' ranges refer to `vertices` and `indices`; `paint_points`
    // holds each vertex's position in its paint's space. Blocks are compared as the shader reads
    // them, so calls whose paints differ only in where they lie share a batch.
    void plan(std::span<const DrawCall> calls, std::span<const FragmentUniforms> uniforms,
              std::span<const zindle::TextureId> textures, std::span<const nimbra::NimbraVertex> vertices,
              std::span<const PaintPoint> paint_points, std::span<const std::uint16_t> indices);
    void clear();

    const std::vector<DrawBatch>& batches() const { return batches_; }
    // The calls of a batch, in the order they are drawn within it.
    std::vector<std::size_t> members(std::size_t batch) const;
    // Every batch's members' vertices, back to back in drawing order: a draw's indices then span
    // only the vertices it uses, which is what a software rasteriser's vertex stage walks.
    const std::vector<GlVertex>& vertices() const { return vertices_; }
    // Every batch's ranges, back to back in drawing order, pointing into vertices().
    const std::vector<std::uint16_t>& indices() const { return indices_; }

  private:
    std::vector<DrawBatch> batches_;
    std::vector<std::size_t> first_member_;  // per batch
    std::vector<std::size_t> last_member_;   // per batch
    std::vector<std::size_t> next_member_;   // per call; npos ends a batch's list
    std::vector<std::size_t> vertex_shift_;  // per call: its vertices' new offset minus the old
    std::vector<GlVertex> vertices_;
    std::vector<std::uint16_t> indices_;
};

}  // namespace nimbragl

#include "nimbragl/draw_batches.hpp"

#include <algorithm>

#include "nimbragl/gl_renderer.hpp"

namespace nimbragl {
namespace {

constexpr std::size_t kNoMember = static_cast<std::size_t>(-1);

BatchShape shape_of(const DrawCall& call) {
    switch (call.kind) {
        case DrawCallKind::Fill:
            return call.fill_rule == nimbra::FillRule::EvenOdd ? BatchShape::StencilFillEvenOdd
                                                               : BatchShape::StencilFill;
        case DrawCallKind::Stroke:
            return call.single_pass ? BatchShape::OnePassFill : BatchShape::StencilStroke;
        case DrawCallKind::ConvexFill:
            return BatchShape::OnePassFill;
        case DrawCallKind::Triangles:
            return BatchShape::OnePassTriangles;
        case DrawCallKind::ClipPush:
            return BatchShape::ClipPush;
        case DrawCallKind::ClipPop:
            return BatchShape::ClipPop;
        case DrawCallKind::GroupBegin:
        case DrawCallKind::GroupEnd:
            break;  // drawn apart, never batched
    }
    return BatchShape::OnePassFill;
}

// Passes that run one after another over all members need members that do not touch each other:
// the stencil marks of one must not meet those of another. A single pass draws its members' triangles
// in order, so they may overlap.
bool members_may_touch(BatchShape shape) {
    return shape == BatchShape::OnePassFill || shape == BatchShape::OnePassTriangles;
}

std::size_t uniform_blocks(BatchShape shape) {
    return shape == BatchShape::StencilFill || shape == BatchShape::StencilFillEvenOdd ||
                   shape == BatchShape::StencilStroke
               ? 2
               : 1;
}

std::size_t used_ranges(BatchShape shape) {
    switch (shape) {
        case BatchShape::StencilFill:
        case BatchShape::StencilFillEvenOdd:
            return 3;
        case BatchShape::ClipPush:
            return 2;
        default:
            return 1;
    }
}

std::array<IndexRange, 3> source_ranges(const DrawCall& call) {
    switch (call.kind) {
        case DrawCallKind::Fill:
            return {IndexRange{call.fill_index_offset, call.fill_index_count},
                    IndexRange{call.fringe_index_offset, call.fringe_index_count},
                    IndexRange{call.cover_index_offset, call.cover_index_count}};
        case DrawCallKind::Stroke:
            return {IndexRange{call.fringe_index_offset, call.fringe_index_count}};
        case DrawCallKind::ConvexFill:
        case DrawCallKind::Triangles:
            return {IndexRange{call.fill_index_offset, call.fill_index_count}};
        case DrawCallKind::ClipPush:
            return {IndexRange{call.fill_index_offset, call.fill_index_count},
                    IndexRange{call.cover_index_offset, call.cover_index_count}};
        case DrawCallKind::ClipPop:
            return {IndexRange{call.cover_index_offset, call.cover_index_count}};
        case DrawCallKind::GroupBegin:
        case DrawCallKind::GroupEnd:
            break;
    }
    return {};
}

}  // namespace

bool call_samples_texture(const DrawCall& call, std::span<const FragmentUniforms> uniforms) {
    // The block whose paint decides what the shader reads.
    const FragmentUniforms& block = uniforms[call.uniform_offset + (call.kind == DrawCallKind::Fill ? 1 : 0)];
    return block.type == shader_type::Image || block.type == shader_type::Triangles ||
           shader_type::reads_ramp(block.type);
}

DrawBounds DrawBounds::unbounded() {
    const float inf = std::numeric_limits<float>::infinity();
    return {-inf, -inf, inf, inf};
}

DrawBounds DrawBounds::of(std::span<const nimbra::NimbraVertex> vertices) {
    DrawBounds b;
    float finite = 0.0f;  // stays 0 unless a coordinate is infinite or not a number
    for (const nimbra::NimbraVertex& v : vertices) {
        b.min_x = std::min(b.min_x, v.x);
        b.max_x = std::max(b.max_x, v.x);
        b.min_y = std::min(b.min_y, v.y);
        b.max_y = std::max(b.max_y, v.y);
        finite += v.x * 0.0f + v.y * 0.0f;
    }
    return finite == 0.0f ? b : unbounded();
}

namespace {

// The grid cell of a coordinate, clamped to the grid; infinities and NaN land on a border.
int cell_of(float v) {
    if (!(v >= 0.0f)) {
        return 0;
    }
    if (v >= static_cast<float>(CellMask::kCells - 1) * CellMask::kCellSize) {
        return CellMask::kCells - 1;
    }
    return static_cast<int>(v / CellMask::kCellSize);
}

// The bits of the cells from x0 to x1 in a row.
std::uint32_t row_bits(int x0, int x1) {
    const std::uint32_t up_to_x1 = x1 >= 31 ? ~0u : (2u << x1) - 1u;
    return up_to_x1 & ~((1u << x0) - 1u);
}

}  // namespace

void CellMask::add(const DrawBounds& box) {
    const int x0 = cell_of(box.min_x), x1 = cell_of(box.max_x);
    const int y0 = cell_of(box.min_y), y1 = cell_of(box.max_y);
    if (x0 > x1 || y0 > y1) {
        return;  // an empty box reaches nothing
    }
    const std::uint32_t bits = row_bits(x0, x1);
    for (int y = y0; y <= y1; ++y) {
        rows_[static_cast<std::size_t>(y)] |= bits;
    }
}

bool CellMask::meets(const DrawBounds& box) const {
    const int x0 = cell_of(box.min_x), x1 = cell_of(box.max_x);
    const int y0 = cell_of(box.min_y), y1 = cell_of(box.max_y);
    if (x0 > x1 || y0 > y1) {
        return false;
    }
    const std::uint32_t bits = row_bits(x0, x1);
    for (int y = y0; y <= y1; ++y) {
        if ((rows_[static_cast<std::size_t>(y)] & bits) != 0) {
            return true;
        }
    }
    return false;
}

void DrawBounds::add(const DrawBounds& other) {
    min_x = std::min(min_x, other.min_x);
    min_y = std::min(min_y, other.min_y);
    max_x = std::max(max_x, other.max_x);
    max_y = std::max(max_y, other.max_y);
}

std::vector<std::size_t> DrawBatcher::members(std::size_t batch) const {
    std::vector<std::size_t> out;
    for (std::size_t m = first_member_.at(batch); m != kNoMember; m = next_member_[m]) {
        out.push_back(m);
    }
    return out;
}

void DrawBatcher::clear() {
    batches_.clear();
    first_member_.clear();
    last_member_.clear();
    next_member_.clear();
    vertex_shift_.clear();
    vertices_.clear();
    indices_.clear();
}

void DrawBatcher::plan(std::span<const DrawCall> calls, std::span<const FragmentUniforms> uniforms,
                       std::span<const zindle::TextureId> textures,
                       std::span<const nimbra::NimbraVertex> vertices,
                       std::span<const PaintPoint> paint_points, std::span<const std::uint16_t> indices) {
    clear();
    next_member_.assign(calls.size(), kNoMember);

    auto same_drawing = [&](std::size_t a, std::size_t b, BatchShape shape) {
        const DrawCall& x = calls[a];
        const DrawCall& y = calls[b];
        // Each clip changes what the calls after it may draw on: it is drawn on its own.
        if (shape == BatchShape::ClipPush || shape == BatchShape::ClipPop) {
            return false;
        }
        if (x.composite != y.composite || x.opaque != y.opaque || x.clip_level != y.clip_level) {
            return false;
        }
        if (call_samples_texture(x, uniforms) && textures[a] != textures[b]) {
            return false;
        }
        for (std::size_t k = 0; k < uniform_blocks(shape); ++k) {
            if (!same_shader_uniforms(uniforms[x.uniform_offset + k], uniforms[y.uniform_offset + k])) {
                return false;
            }
        }
        return true;
    };

    for (std::size_t i = 0; i < calls.size(); ++i) {
        const DrawCall& call = calls[i];
        const BatchShape shape = shape_of(call);
        std::size_t budget = kBoxChecks;
        // Whether the call touches a member of batch j; when the checks run out, assume it does.
        auto touches_batch = [&](std::size_t j) {
            if (budget == 0) {
                return true;
            }
            --budget;
            if (!batches_[j].bounds.touches(call.bounds) || !batches_[j].cells.meets(call.bounds)) {
                return false;
            }
            for (std::size_t m = first_member_[j]; m != kNoMember; m = next_member_[m]) {
                if (budget == 0) {
                    return true;
                }
                --budget;
                if (calls[m].bounds.touches(call.bounds)) {
                    return true;
                }
            }
            return false;
        };
        // Walk back from the newest batch. Joining batch j draws this call before every batch after
        // j, so those must not touch it; the first one that does ends the search. A call that joins
        // nothing starts a batch right after that one, leaving the newer batches open to later calls.
        std::size_t joined = kNoMember;
        std::size_t insert_at = 0;
        for (std::size_t j = batches_.size(); j-- > 0;) {
            const DrawBatch& batch = batches_[j];
            if (batch.shape == shape && same_drawing(batch.call, i, shape) &&
                (members_may_touch(shape) || !touches_batch(j))) {
                joined = j;
                break;
            }
            if (touches_batch(j)) {
                // Out of checks counts as touching: then nothing is known about older batches.
                insert_at = budget == 0 ? batches_.size() : j + 1;
                break;
            }
        }
        if (joined == kNoMember) {
            DrawBatch batch;
            batch.shape = shape;
            batch.call = i;
            const auto at = static_cast<std::ptrdiff_t>(insert_at);
            batches_.insert(batches_.begin() + at, batch);
            first_member_.insert(first_member_.begin() + at, i);
            last_member_.insert(last_member_.begin() + at, i);
            joined = insert_at;
        } else {
            next_member_[last_member_[joined]] = i;
            last_member_[joined] = i;
        }
        DrawBatch& batch = batches_[joined];
        batch.bounds.add(call.bounds);
        batch.cells.add(call.bounds);
        ++batch.members;
    }

    // Lay each batch's vertices out back to back, then its ranges: all members' first range, then
    // their second, ...
    vertex_shift_.assign(calls.size(), 0);
    for (std::size_t j = 0; j < batches_.size(); ++j) {
        for (std::size_t m = first_member_[j]; m != kNoMember; m = next_member_[m]) {
            const DrawCall& call = calls[m];
            vertex_shift_[m] = vertices_.size() - call.vertex_offset;
            for (std::size_t k = call.vertex_offset; k < call.vertex_offset + call.vertex_count; ++k) {
                vertices_.push_back({vertices[k], paint_points[k]});
            }
        }
        DrawBatch& batch = batches_[j];
        for (std::size_t r = 0; r < used_ranges(batch.shape); ++r) {
            batch.ranges[r].offset = indices_.size();
            for (std::size_t m = first_member_[j]; m != kNoMember; m = next_member_[m]) {
                const IndexRange source = source_ranges(calls[m])[r];
                // Unsigned wrap-around makes the shift work in both directions.
                const auto shift = static_cast<std::uint16_t>(vertex_shift_[m]);
                for (std::size_t k = source.offset; k < source.offset + source.count; ++k) {
                    indices_.push_back(static_cast<std::uint16_t>(indices[k] + shift));
                }
            }
            batch.ranges[r].count = indices_.size() - batch.ranges[r].offset;
        }
    }
}

}  // namespace nimbragl

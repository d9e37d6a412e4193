#include "nimbragl/gl_renderer.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "nimbragl/shader.hpp"
#include "platform/process.hpp"
#include "support/stop.hpp"

namespace nimbragl {
namespace {

using nimbra::NimbraError;
using nimbra::NimbraVertex;
using zindle::BlendFactor;
using zindle::BlendValue;

constexpr std::size_t kMaxIndexedVertices = 65536;  // indices 0 … 65,535
constexpr std::array<std::uint8_t, 4> kPlaceholder{255, 0, 0, 255};

nimbra::Status ok() {
    return {};
}

NimbraError texture_not_found(nimbra::ImageId image) {
    return NimbraError::texture(fmt::format("texture '{}' not found", image));
}

BlendFactor factor_of(std::uint8_t value) {
    switch (value) {
        case 0:
            return BlendFactor::zero();
        case 1:
            return BlendFactor::one();
        case 2:
            return BlendFactor::of(BlendValue::SourceColor);
        case 3:
            return BlendFactor::one_minus(BlendValue::SourceColor);
        case 4:
            return BlendFactor::of(BlendValue::DestinationColor);
        case 5:
            return BlendFactor::one_minus(BlendValue::DestinationColor);
        case 6:
            return BlendFactor::of(BlendValue::SourceAlpha);
        case 7:
            return BlendFactor::one_minus(BlendValue::SourceAlpha);
        case 8:
            return BlendFactor::of(BlendValue::DestinationAlpha);
        case 9:
            return BlendFactor::one_minus(BlendValue::DestinationAlpha);
        case 10:
            return BlendFactor::source_alpha_saturate();
        default:
            support::stop("nimbragl: blend factor out of range");
    }
}

std::array<float, 4> premultiplied(const nimbra::RgbaColor& c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

zindle::StencilFaceState face(zindle::StencilComparison test, zindle::StencilOp pass,
                              zindle::StencilOp fail = zindle::StencilOp::Keep, std::uint8_t ref = 0,
                              std::uint8_t test_mask = 0xFF, std::uint8_t write_mask = 0xFF) {
    zindle::StencilFaceState s;
    s.fail_op = fail;
    s.depth_fail_op = fail;
    s.pass_op = pass;
    s.test_func = test;
    s.test_ref = ref;
    s.test_mask = test_mask;
    s.write_mask = write_mask;
    return s;
}

zindle::StencilState both(const zindle::StencilFaceState& s) {
    return {s, s};
}

// The stencil test of a pass. Windings use the whole stencil: the clips are kept in depth.
std::optional<zindle::StencilState> stencil_of(PassKind pass) {
    using zindle::StencilComparison;
    using zindle::StencilOp;
    switch (pass) {
        case PassKind::FillStencil:
        case PassKind::ClipStencil:
            return zindle::StencilState{face(StencilComparison::Always, StencilOp::IncrementWrap),
                                        face(StencilComparison::Always, StencilOp::DecrementWrap)};
        case PassKind::FillStencilEvenOdd:
            // Every crossing flips the marks, so only areas crossed an odd number of times stay marked.
            return both(face(StencilComparison::Always, StencilOp::Invert));
        case PassKind::FillFringe:
        case PassKind::StrokeFringe:
            return both(face(StencilComparison::Equal, StencilOp::Keep));
        case PassKind::FillCover:
        case PassKind::ClipSet:
            // A clip's push writes its level where the windings are not 0, clearing them as a cover does.
            return both(face(StencilComparison::NotEqual, StencilOp::Zero, StencilOp::Zero));
        case PassKind::StrokeFill:
            return both(face(StencilComparison::Equal, StencilOp::IncrementClamp));
        case PassKind::StrokeClear:
            return both(face(StencilComparison::Always, StencilOp::Zero, StencilOp::Zero));
        case PassKind::ConvexFill:
        case PassKind::Triangles:
        case PassKind::ClipClear:
            break;
    }
    return std::nullopt;
}

// How a pass of a call drawn with `level` clips open (for the clip passes: the level of the clip
// they push or pop) meets the depth buffer. Passes that only clear what their own call marked
// need no test: marks are only ever made inside the open clips.
ClipDepth depth_of(PassKind pass, std::uint8_t level) {
    switch (pass) {
        case PassKind::FillCover:
        case PassKind::StrokeClear:
            return ClipDepth::None;
        case PassKind::ClipStencil:
            return level > 1 ? ClipDepth::Inside : ClipDepth::None;
        case PassKind::ClipSet:
            return ClipDepth::Raise;
        case PassKind::ClipClear:
            return ClipDepth::Lower;
        default:
            return level > 0 ? ClipDepth::Inside : ClipDepth::None;
    }
}

void apply_depth(ClipDepth depth, zindle::PipelineParams& params) {
    switch (depth) {
        case ClipDepth::None:
            params.depth_test = zindle::DepthComparison::Always;
            params.depth_write = false;
            return;
        case ClipDepth::Inside:
            // Inside every open clip the buffer holds the level's depth, elsewhere a larger one.
            params.depth_test = zindle::DepthComparison::GreaterOrEqual;
            params.depth_write = false;
            return;
        case ClipDepth::Raise:
            params.depth_test = zindle::DepthComparison::Always;  // the stencil picks the pixels
            params.depth_write = true;
            return;
        case ClipDepth::Lower:
            // Only the pixels deeper than the level around the clip, which are those at its level.
            params.depth_test = zindle::DepthComparison::Greater;
            params.depth_write = true;
            return;
    }
}

bool writes_colour(PassKind pass) {
    return pass != PassKind::FillStencil && pass != PassKind::FillStencilEvenOdd &&
           pass != PassKind::StrokeClear && pass != PassKind::ClipStencil && pass != PassKind::ClipSet &&
           pass != PassKind::ClipClear;
}

// One pass of a batch: its pipeline, the call's uniform block it applies (−1 keeps the one
// applied), the batch's index range it draws, and the block whose paint type picks the shader.
struct PassStep {
    PassKind pass;
    int block;
    std::size_t range;
    std::size_t shader_block;
};

std::span<const PassStep> passes_of(BatchShape shape) {
    // Stencilled fills: marks, then the fringe where nothing is marked, then the cover clearing the
    // marks. Stencilled strokes: the solid part marking each pixel it covers, then the fringe only
    // where nothing was drawn, then the marks removed, so no pixel is blended twice.
    static constexpr PassStep fill[] = {
        {PassKind::FillStencil, 0, 0, 0}, {PassKind::FillFringe, 1, 1, 1}, {PassKind::FillCover, -1, 2, 1}};
    static constexpr PassStep even_odd[] = {{PassKind::FillStencilEvenOdd, 0, 0, 0},
                                            {PassKind::FillFringe, 1, 1, 1},
                                            {PassKind::FillCover, -1, 2, 1}};
    static constexpr PassStep stroke[] = {{PassKind::StrokeFill, 1, 0, 1},
                                          {PassKind::StrokeFringe, 0, 0, 0},
                                          {PassKind::StrokeClear, -1, 0, 0}};
    static constexpr PassStep convex[] = {{PassKind::ConvexFill, 0, 0, 0}};
    static constexpr PassStep triangles[] = {{PassKind::Triangles, 0, 0, 0}};
    static constexpr PassStep clip_push[] = {{PassKind::ClipStencil, 0, 0, 0}, {PassKind::ClipSet, 1, 1, 1}};
    static constexpr PassStep clip_pop[] = {{PassKind::ClipClear, 0, 0, 0}};
    switch (shape) {
        case BatchShape::StencilFill:
            return fill;
        case BatchShape::StencilFillEvenOdd:
            return even_odd;
        case BatchShape::StencilStroke:
            return stroke;
        case BatchShape::OnePassFill:
            return convex;
        case BatchShape::OnePassTriangles:
            return triangles;
        case BatchShape::ClipPush:
            return clip_push;
        case BatchShape::ClipPop:
            return clip_pop;
    }
    return convex;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Levels are 1/256 of the depth range apart, downwards from just below its far end, where the
// frame's clear leaves the buffer: any depth above level 1's counts as outside every clip. A
// 16-bit depth buffer still holds them 256 steps apart.
float clip_level_depth(std::size_t level) {
    const float window_depth = level == 0 ? 1.0f - 1.0f / 1024.0f : 1.0f - static_cast<float>(level) / 256.0f;
    return 2.0f * window_depth - 1.0f;
}

float clip_test_depth(std::size_t level) {
    // Without a clip nothing compares depth; the middle of the range keeps the vertices within it.
    return level == 0 ? 0.0f : clip_level_depth(level) + 1.0f / 256.0f;  // half a level, in clip space
}

std::array<float, 16> transform_to_mat4(const nimbra::Transform& t) {
    return {t[0], t[1], 0, 0, t[2], t[3], 0, 0, t[4], t[5], 1, 0, 0, 0, 0, 0};
}

std::pair<zindle::PipelineBlend, zindle::PipelineBlend> blend_to_backend(const nimbra::BlendState& blend) {
    return {{zindle::BlendEquation::Add, factor_of(blend.src_color), factor_of(blend.dst_color)},
            {zindle::BlendEquation::Add, factor_of(blend.src_alpha), factor_of(blend.dst_alpha)}};
}

namespace {

// What every recorded call starts with: its kind, the image it samples and its blending.
DrawCall new_call(DrawCallKind kind, const nimbra::NimbraPaint& paint, nimbra::BlendState composite) {
    DrawCall call;
    call.kind = kind;
    call.image = paint.image ? paint.image : paint.ramp;
    call.composite = composite;
    std::tie(call.color_blend, call.alpha_blend) = blend_to_backend(composite);
    return call;
}

// Whether the paint alone gives alpha 1 everywhere under the default composite: a solid colour, a
// gradient or a sweep between opaque colours, without a texture. A scissor's soft edge is judged
// when the call is recorded.
bool paint_is_opaque(const nimbra::NimbraPaint& paint, nimbra::BlendState composite) {
    return !paint.image && !paint.ramp && paint.inner_color.a >= 1.0f && paint.outer_color.a >= 1.0f &&
           composite == nimbra::BlendState{};
}

// The block of passes that only mark the stencil.
FragmentUniforms stencil_only_block() {
    FragmentUniforms stencil;
    stencil.scissor_mat = transform_to_mat4(nimbra::identity_transform);
    stencil.paint_mat = transform_to_mat4(nimbra::identity_transform);
    stencil.stroke_thr = -1.0f;
    stencil.type = shader_type::StencilOnly;
    return stencil;
}

// The block's scissor as when none is set: the mask is 1 everywhere.
void clear_scissor(FragmentUniforms& u) {
    u.scissor_mat = {};
    u.scissor_ext = {1.0f, 1.0f};
    u.scissor_scale = {1.0f, 1.0f};
}

// Whether the block's scissor lets every pixel of the box through whole. The mask's distance to
// the scissor's edge is convex in the position, so the box's corners decide; a margin of half a
// fringe keeps rounding from ever meeting the edge.
bool scissor_passes_everywhere(const FragmentUniforms& u, const DrawBounds& box) {
    const std::array<float, 16>& m = u.scissor_mat;
    for (const float x : {box.min_x, box.max_x}) {
        for (const float y : {box.min_y, box.max_y}) {
            const float sx = std::abs(m[0] * x + m[4] * y + m[8]) - u.scissor_ext[0];
            const float sy = std::abs(m[1] * x + m[5] * y + m[9]) - u.scissor_ext[1];
            // Written so that a coordinate that is not a number fails.
            if (!(sx * u.scissor_scale[0] <= -1.0f && sy * u.scissor_scale[1] <= -1.0f)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void NimbraGlRenderer::record_call(DrawCall& call, std::size_t first_vertex) {
    if (call.kind != DrawCallKind::ClipPush && call.kind != DrawCallKind::ClipPop) {
        call.clip_level = static_cast<std::uint8_t>(clips_.back().size());
    }
    call.vertex_offset = first_vertex;
    call.vertex_count = vertices_.size() - first_vertex;
    call.bounds = DrawBounds::of(std::span(vertices_).subspan(first_vertex));
    // A call that lies wholly inside its scissor's solid part draws as if unscissored: the shader
    // without the scissor's arithmetic then serves it, and it may share draws with unscissored calls.
    for (std::size_t k = call.uniform_offset; k < uniforms_.size(); ++k) {
        FragmentUniforms& block = uniforms_[k];
        if (block.type != shader_type::StencilOnly && ShaderVariant::of(block).scissored &&
            scissor_passes_everywhere(block, call.bounds)) {
            clear_scissor(block);
        }
    }
    // A scissor that stays may fade the call's edge pixels.
    if (call.opaque && ShaderVariant::of(uniforms_[call.uniform_offset]).scissored) {
        call.opaque = false;
    }
    // Only gradients, images and sweeps read the paint position; solid colours, stencil marks and
    // textured triangles get zeros.
    const FragmentUniforms& paint =
        uniforms_[call.uniform_offset + (call.kind == DrawCallKind::Fill ? 1 : 0)];
    const bool placed = (paint.type == shader_type::Gradient && !ShaderVariant::of(paint).solid) ||
                        paint.type == shader_type::Image || paint.type == shader_type::Sweep ||
                        shader_type::reads_ramp(paint.type);
    paint_points_.resize(first_vertex);
    if (placed) {
        const std::array<float, 16>& m = paint.paint_mat;
        for (std::size_t i = first_vertex; i < vertices_.size(); ++i) {
            const NimbraVertex& v = vertices_[i];
            paint_points_.push_back({m[0] * v.x + m[4] * v.y + m[8], m[1] * v.x + m[5] * v.y + m[9]});
        }
    } else {
        paint_points_.resize(vertices_.size());
    }
    calls_.push_back(call);
}

tl::expected<NimbraGlRenderer, NimbraError> NimbraGlRenderer::create(zindle::RenderingBackend& backend) {
    NimbraGlRenderer renderer;
    // Only the variant nearly every scene draws with is compiled here, so that a driver that cannot
    // compile the shaders fails now; the others are compiled when a draw first asks for them. A
    // software driver keeps a few megabytes per compiled program, and most scenes use a handful.
    const ShaderVariant first{shader_type::Gradient, true, false};
    auto shader = backend.new_shader(nimbra_shader_source_for(first), nimbra_shader_meta());
    if (!shader) {
        return tl::make_unexpected(NimbraError::shader(zindle::to_string(shader.error())));
    }
    renderer.shaders_[first.index()] = *shader;
    const zindle::BufferId vertex_buffer =
        backend.new_buffer(zindle::BufferType::VertexBuffer, zindle::BufferUsage::Stream,
                           zindle::BufferSource::empty<GlVertex>(kInitialVertexCapacity));
    const zindle::BufferId index_buffer =
        backend.new_buffer(zindle::BufferType::IndexBuffer, zindle::BufferUsage::Stream,
                           zindle::BufferSource::empty<std::uint16_t>(kInitialIndexCapacity));
    // A red and white checkerboard shows where a draw samples a texture it was never given.
    std::vector<std::uint8_t> checker(4 * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool red = (x + y) % 2 == 0;
            std::uint8_t* p = &checker[static_cast<std::size_t>((y * 4 + x) * 4)];
            std::copy(kPlaceholder.begin(), kPlaceholder.end(), p);
            if (!red) {
                p[1] = p[2] = 255;
            }
        }
    }
    const zindle::TextureId placeholder = backend.new_texture_from_rgba8(4, 4, checker);
    renderer.bindings_.vertex_buffers = {vertex_buffer};
    renderer.bindings_.index_buffer = index_buffer;
    renderer.bindings_.images = {placeholder};
    return renderer;
}

std::optional<TextureEntry> NimbraGlRenderer::texture_entry(nimbra::ImageId image) const {
    if (image >= textures_.size()) {
        return std::nullopt;
    }
    return textures_[image];
}

nimbra::ImageId NimbraGlRenderer::insert_texture(const TextureEntry& entry) {
    if (!free_slots_.empty()) {
        const nimbra::ImageId slot = free_slots_.back();
        free_slots_.pop_back();
        textures_[slot] = entry;
        return slot;
    }
    textures_.push_back(entry);
    return static_cast<nimbra::ImageId>(textures_.size() - 1);
}

FragmentUniforms NimbraGlRenderer::paint_to_uniforms(const nimbra::NimbraPaint& paint,
                                                     const nimbra::NimbraScissor& scissor, float width,
                                                     float fringe, float threshold) const {
    FragmentUniforms u;
    u.paint_mat = transform_to_mat4(nimbra::identity_transform);
    u.inner_col = premultiplied(paint.inner_color);
    u.outer_col = premultiplied(paint.outer_color);
    if (scissor.extent.x < -0.5f || scissor.extent.y < -0.5f) {
        clear_scissor(u);
    } else {
        const nimbra::Transform& t = scissor.transform;
        u.scissor_mat = transform_to_mat4(nimbra::transform_inverse(t));
        u.scissor_ext = {scissor.extent.x, scissor.extent.y};
        u.scissor_scale = {std::sqrt(t[0] * t[0] + t[2] * t[2]) / fringe,
                           std::sqrt(t[1] * t[1] + t[3] * t[3]) / fringe};
    }
    u.extent = {paint.extent.x, paint.extent.y};
    u.stroke_mult = (width * 0.5f + fringe * 0.5f) / fringe;
    u.stroke_thr = threshold;

    const std::optional<TextureEntry> entry = paint.image ? texture_entry(*paint.image) : std::nullopt;
    if (entry) {
        u.type = shader_type::Image;
        nimbra::Transform t = paint.transform;
        if (entry->flags & nimbra::image_flags::FlipY) {
            nimbra::Transform flipped{1, 0, 0, -1, 0, paint.extent.y};
            nimbra::transform_premultiply(flipped, t);
            t = flipped;
        }
        u.paint_mat = transform_to_mat4(nimbra::transform_inverse(t));
        if (entry->format == zindle::TextureFormat::Alpha) {
            u.tex_type = 2;
        } else {
            u.tex_type = (entry->flags & nimbra::image_flags::Premultiplied) ? 0 : 1;
        }
    } else if (const std::optional<TextureEntry> ramp =
                   paint.ramp ? texture_entry(*paint.ramp) : std::nullopt) {
        const bool sweep = paint.kind == nimbra::NimbraPaintKind::Sweep;
        if (paint.repeat) {
            u.type = sweep ? shader_type::SweepRampRepeat : shader_type::GradientRampRepeat;
        } else {
            u.type = sweep ? shader_type::SweepRamp : shader_type::GradientRamp;
        }
        u.tex_type = (ramp->flags & nimbra::image_flags::Premultiplied) ? 0 : 1;
        u.radius = sweep ? paint.start_angle : paint.radius;
        u.feather = sweep ? paint.end_angle : paint.feather;
        u.paint_mat = transform_to_mat4(nimbra::transform_inverse(paint.transform));
    } else if (paint.kind == nimbra::NimbraPaintKind::Sweep) {
        u.type = shader_type::Sweep;
        u.radius = paint.start_angle;
        u.feather = paint.end_angle;
        u.paint_mat = transform_to_mat4(nimbra::transform_inverse(paint.transform));
    } else {
        u.type = shader_type::Gradient;
        u.radius = paint.radius;
        u.feather = paint.feather;
        u.paint_mat = transform_to_mat4(nimbra::transform_inverse(paint.transform));
    }
    return u;
}

bool NimbraGlRenderer::fits_index_range(std::size_t new_vertices) const {
    return vertices_.size() + new_vertices <= kMaxIndexedVertices;
}

void NimbraGlRenderer::append_fan(std::size_t offset, std::size_t count) {
    if (count < 3) {
        return;
    }
    std::uint16_t* out = grow_indices((count - 2) * 3);
    for (std::size_t k = 0; k + 2 < count; ++k) {
        *out++ = static_cast<std::uint16_t>(offset);
        *out++ = static_cast<std::uint16_t>(offset + k + 1);
        *out++ = static_cast<std::uint16_t>(offset + k + 2);
    }
}

void NimbraGlRenderer::append_convex(std::size_t offset, std::size_t count) {
    if (count < 3) {
        return;
    }
    std::uint16_t* out = grow_indices((count - 2) * 3);
    auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
        *out++ = static_cast<std::uint16_t>(offset + a);
        *out++ = static_cast<std::uint16_t>(offset + b);
        *out++ = static_cast<std::uint16_t>(offset + c);
    };
    // Splits the chain from a to b (its ends already joined by an edge) at its middle point.
    auto split = [&](auto&& self, std::size_t a, std::size_t b) -> void {
        if (b - a < 2) {
            return;
        }
        const std::size_t m = a + (b - a) / 2;
        triangle(a, m, b % count);
        self(self, a, m);
        self(self, m, b);
    };
    const std::size_t third = count / 3, two_thirds = count - (count - third) / 2;
    const std::uint16_t* const end = out + (count - 2) * 3;
    triangle(0, third, two_thirds);
    split(split, 0, third);
    split(split, third, two_thirds);
    split(split, two_thirds, count);
    if (out != end) {
        support::stop("nimbragl: convex triangulation miscounted");
    }
}

void NimbraGlRenderer::append_cover_vertices(DrawCall& call, const nimbra::PathBounds& b) {
    call.triangle_offset = vertices_.size();
    call.triangle_count = 4;
    vertices_.insert(vertices_.end(), {{b.max_x, b.max_y, 0.5f, 1.0f},
                                       {b.max_x, b.min_y, 0.5f, 1.0f},
                                       {b.min_x, b.max_y, 0.5f, 1.0f},
                                       {b.min_x, b.min_y, 0.5f, 1.0f}});
}

void NimbraGlRenderer::append_cover_indices(DrawCall& call) {
    call.cover_index_offset = indices_.size();
    const auto q = static_cast<std::uint16_t>(call.triangle_offset);
    indices_.insert(indices_.end(), {q, static_cast<std::uint16_t>(q + 1), static_cast<std::uint16_t>(q + 2),
                                     static_cast<std::uint16_t>(q + 2), static_cast<std::uint16_t>(q + 1),
                                     static_cast<std::uint16_t>(q + 3)});
    call.cover_index_count = 6;
}

void NimbraGlRenderer::append_strip(std::size_t offset, std::size_t count) {
    if (count < 3) {
        return;
    }
    std::uint16_t* out = grow_indices((count - 2) * 3);
    for (std::size_t k = 0; k + 2 < count; ++k) {
        const auto a = static_cast<std::uint16_t>(offset + k);
        // Every other triangle of a strip is turned round, so that all keep one orientation.
        *out++ = k % 2 == 0 ? a : static_cast<std::uint16_t>(a + 1);
        *out++ = k % 2 == 0 ? static_cast<std::uint16_t>(a + 1) : a;
        *out++ = static_cast<std::uint16_t>(a + 2);
    }
}

std::uint16_t* NimbraGlRenderer::grow_indices(std::size_t count) {
    const std::size_t start = indices_.size();
    indices_.resize(start + count);
    return indices_.data() + start;
}

zindle::PipelineId NimbraGlRenderer::pipeline_for(zindle::RenderingBackend& backend, PassKind pass,
                                                  const DrawCall& call, const ShaderVariant& shader) {
    if (shader.paint_type < 0 || shader.paint_type >= kPaintTypes) {
        support::stop("nimbragl: no shader for the paint type");
    }
    const std::size_t slot = shader.index();
    if (!shaders_[slot]) {
        // The same source as the variant compiled at creation, with other definitions: a failure
        // here is a fault of the source, not of the driver.
        auto made = backend.new_shader(nimbra_shader_source_for(shader), nimbra_shader_meta());
        if (!made) {
            support::stop("nimbragl: shader variant failed: " + zindle::to_string(made.error()));
        }
        shaders_[slot] = *made;
    }
    // Only one-pass calls are ever opaque; stencil passes keep their blending as it is.
    const bool opaque = call.opaque && (pass == PassKind::ConvexFill || pass == PassKind::Triangles);
    const ClipDepth depth = depth_of(pass, call.clip_level);
    const PipelineKey key{pass, call.composite, slot, opaque, depth};
    if (auto found = pipelines_.find(key); found != pipelines_.end()) {
        return found->second;
    }
    using zindle::StencilComparison;
    using zindle::StencilOp;
    zindle::PipelineParams params;
    apply_depth(depth, params);
    params.front_face_order = zindle::FrontFaceOrder::CounterClockwise;
    params.primitive_type = zindle::PrimitiveType::Triangles;
    params.color_blend = call.color_blend;
    params.alpha_blend = call.alpha_blend;
    if (opaque) {
        params.color_blend.reset();
        params.alpha_blend.reset();
    }
    params.cull_face = zindle::CullFace::Back;
    // Windings are counted on both faces; the other passes draw front faces only.
    if (pass == PassKind::FillStencil || pass == PassKind::FillStencilEvenOdd ||
        pass == PassKind::ClipStencil) {
        params.cull_face = zindle::CullFace::Nothing;
    }
    if (!writes_colour(pass)) {
        params.color_write = {false, false, false, false};
    }
    params.stencil_test = stencil_of(pass);
    const zindle::BufferLayout layout{0, zindle::VertexStep::PerVertex, 1};
    std::vector<zindle::VertexAttribute> attributes{
        {"vertex", zindle::VertexFormat::Float2, 0, true},
        {"tcoord", zindle::VertexFormat::Float2, 0, true},
        {"ppos", zindle::VertexFormat::Float2, 0, true},
    };
    const zindle::PipelineId pipeline =
        backend.new_pipeline(std::span(&layout, 1), attributes, *shaders_[slot], params);
    pipelines_.emplace(key, pipeline);
    return pipeline;
}

void NimbraGlRenderer::place_clip_depths() {
    for (const DrawCall& call : calls_) {
        const std::size_t level = call.clip_level;
        auto place = [&](std::size_t block, float depth) {
            uniforms_.at(call.uniform_offset + block).clip_depth = depth;
        };
        switch (call.kind) {
            case DrawCallKind::Fill:
            case DrawCallKind::Stroke:
                place(0, clip_test_depth(level));
                place(1, clip_test_depth(level));
                break;
            case DrawCallKind::ConvexFill:
            case DrawCallKind::Triangles:
                place(0, clip_test_depth(level));
                break;
            case DrawCallKind::ClipPush:
                // Windings counted inside the clips around it, then its own level written.
                place(0, clip_test_depth(level - 1));
                place(1, clip_level_depth(level));
                break;
            case DrawCallKind::ClipPop:
                place(0, clip_level_depth(level - 1));
                break;
            case DrawCallKind::GroupBegin:
            case DrawCallKind::GroupEnd:
                break;
        }
    }
}

void NimbraGlRenderer::clear_recording() {
    calls_.clear();
    paths_.clear();
    vertices_.clear();
    paint_points_.clear();
    indices_.clear();
    uniforms_.clear();
    call_textures_.clear();
    batcher_.clear();
}

void NimbraGlRenderer::resolve_call_textures() {
    zindle::TextureId bound = bindings_.images[0];
    call_textures_.clear();
    for (const DrawCall& call : calls_) {
        if (call.image) {
            const std::optional<TextureEntry> entry = texture_entry(*call.image);
            if (!entry) {
                support::stop("invalid key");
            }
            bound = entry->texture;
        }
        call_textures_.push_back(bound);
    }
}

std::size_t NimbraGlRenderer::submit_batches(zindle::RenderingBackend& backend, std::size_t first,
                                             std::size_t end) {
    // Only this renderer uses its shader programs, and a program keeps its uniforms across pipeline
    // changes: a block equal to the one a program was given last need not be sent again. Bindings
    // are another matter: which vertex attributes and samplers they set up depends on the program
    // (the paint position and the texture are only there in shaders that read them), so they are
    // applied again after every change of pipeline, and otherwise only when the texture changes.
    std::optional<zindle::PipelineId> current_pipeline;
    std::size_t current_shader = 0;
    std::array<const FragmentUniforms*, kShaderSlots> applied{};  // by shader
    std::optional<zindle::TextureId> current_texture;
    bool bindings_stale = true;
    std::size_t draws = 0;

    ShaderVariant current_variant;
    auto pipeline = [&](PassKind pass, const DrawCall& call, const ShaderVariant& variant) {
        const zindle::PipelineId id = pipeline_for(backend, pass, call, variant);
        if (current_pipeline != id) {
            backend.apply_pipeline(id);
            current_pipeline = id;
            current_shader = variant.index();
            current_variant = variant;
            bindings_stale = true;
        }
    };
    auto uniforms = [&](std::size_t index) {
        const FragmentUniforms& block = uniforms_[index];
        const FragmentUniforms*& last = applied[current_shader];
        if (last == nullptr || !same_shader_uniforms(*last, block)) {
            backend.apply_uniforms(zindle::UniformsSource::table(block));
            last = &block;
        }
    };
    auto bind = [&](zindle::TextureId texture) {
        if (bindings_stale || current_texture != texture) {
            bindings_.images[0] = texture;
            backend.apply_bindings(bindings_);
            current_texture = texture;
            bindings_stale = false;
        }
    };
    auto draw = [&](const IndexRange& range) {
        ++draws;
        if (range.count > 0) {
            backend.draw(static_cast<std::int32_t>(range.offset), static_cast<std::int32_t>(range.count), 1);
        }
    };

    const PassStep* last_step = nullptr;
    for (const DrawBatch& batch : batcher_.batches()) {
        const DrawCall& call = calls_[first + batch.call];
        const std::span<const PassStep> steps = passes_of(batch.shape);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            pipeline(steps[i].pass, call,
                     ShaderVariant::of(uniforms_[call.uniform_offset + steps[i].shader_block]));
            // The bindings need a pipeline applied first. Calls that do not sample draw with
            // whatever texture is bound; keep it.
            if (call_samples_texture(call, uniforms_) || !current_texture) {
                bind(call_textures_[first + batch.call]);
            } else {
                bind(*current_texture);
            }
            if (steps[i].block >= 0) {
                uniforms(call.uniform_offset + static_cast<std::size_t>(steps[i].block));
            }
            draw(batch.ranges[steps[i].range]);
            last_step = &steps[i];
        }
    }
    // The next flush starts from what the last call left bound, as if every call had been drawn in turn.
    bindings_.images[0] = call_textures_[end - 1];
    // A stroke's or a clip's last pass writes no colour, and a clear after this flush obeys the
    // colour mask that pipeline left: leave a colour-writing pipeline in place.
    if (last_step != nullptr && !writes_colour(last_step->pass)) {
        DrawCall plain = calls_[first + batcher_.batches().back().call];
        plain.clip_level = 0;
        pipeline(PassKind::ConvexFill, plain, current_variant);
    }
    return draws;
}

void NimbraGlRenderer::flush(zindle::RenderingBackend& backend, std::pair<float, float> screen_size) {
    if (calls_.empty()) {
        clear_recording();
        return;
    }
    const bool log = platform::environment_variable("KORVANE_NIMBRA_FLUSH_LOG").has_value();
    const auto total_start = std::chrono::steady_clock::now();

    // The window's size now, not a stored one, goes to every block before calls are compared.
    for (FragmentUniforms& block : uniforms_) {
        block.view_size = {screen_size.first, screen_size.second};
    }
    place_clip_depths();
    resolve_call_textures();

    // Groups still open go on in the next flush: they need their targets now, and what they will
    // draw is not known yet, so the whole target is cleared.
    for (std::size_t depth = 1; depth <= open_groups_.size(); ++depth) {
        if (const std::size_t mark = open_groups_[depth - 1]; mark != kFlushedGroup) {
            const GroupTarget& target = group_target(backend, depth, screen_size);
            calls_[mark].bounds = {0, 0, static_cast<float>(target.width), static_cast<float>(target.height)};
        }
    }

    // The calls between group marks go to the target of their group, each run in passes of its own;
    // a group's target is cleared where the group starts, over what the group draws.
    FlushTimes times;
    std::size_t start = 0;
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        const DrawCallKind kind = calls_[i].kind;
        if (kind != DrawCallKind::GroupBegin && kind != DrawCallKind::GroupEnd) {
            continue;
        }
        draw_run(backend, start, i, times);
        start = i + 1;
        if (kind == DrawCallKind::GroupBegin) {
            drawing_groups_.push_back(calls_[i].group_depth);
            const DrawBounds& drawn = calls_[i].bounds;
            if (drawn.max_x > drawn.min_x && drawn.max_y > drawn.min_y) {
                const zindle::PassRect area{static_cast<std::int32_t>(drawn.min_x),
                                            static_cast<std::int32_t>(drawn.min_y),
                                            static_cast<std::int32_t>(drawn.max_x - drawn.min_x),
                                            static_cast<std::int32_t>(drawn.max_y - drawn.min_y)};
                backend.begin_pass(group_targets_.at(drawing_groups_.back() - 1).pass, std::nullopt, area,
                                   zindle::PassAction::clear(zindle::ClearColor{0, 0, 0, 0}, 1.0f, 0));
                backend.end_render_pass();
            }
        } else {
            drawing_groups_.pop_back();
        }
    }
    draw_run(backend, start, calls_.size(), times);
    // Groups still open go on in the next flush: their marks are drawn.
    std::fill(open_groups_.begin(), open_groups_.end(), kFlushedGroup);

    if (log) {
        std::fputs(
            fmt::format("[nimbra-flush] begin={:.2f}ms buffer_upload={:.2f}ms submit={:.2f}ms end={:.2f}ms "
                        "total={:.2f}ms calls={} draws={} vertices={} indices={} indices_cap={}\n",
                        times.begin_ms, times.upload_ms, times.submit_ms, times.end_ms,
                        milliseconds_since(total_start), calls_.size(), times.draws, vertices_.size(),
                        times.indices, index_capacity_)
                .c_str(),
            stderr);
    }
    clear_recording();
}

void NimbraGlRenderer::draw_run(zindle::RenderingBackend& backend, std::size_t first, std::size_t end,
                                FlushTimes& times) {
    if (end <= first) {
        return;
    }
    auto phase_start = std::chrono::steady_clock::now();
    if (drawing_groups_.empty()) {
        backend.begin_default_pass(zindle::PassAction::nothing());
    } else {
        backend.begin_pass(group_targets_.at(drawing_groups_.back() - 1).pass, std::nullopt, std::nullopt,
                           zindle::PassAction::nothing());
    }
    times.begin_ms += milliseconds_since(phase_start);

    const std::size_t count = end - first;
    batcher_.plan(std::span(calls_).subspan(first, count), uniforms_,
                  std::span(call_textures_).subspan(first, count), vertices_, paint_points_, indices_);

    phase_start = std::chrono::steady_clock::now();
    auto grown = [](std::size_t needed, std::size_t floor) { return std::max(std::bit_ceil(needed), floor); };
    if (batcher_.vertices().size() > vertex_capacity_) {
        const zindle::BufferId old = bindings_.vertex_buffers[0];
        vertex_capacity_ = grown(batcher_.vertices().size(), kInitialVertexCapacity);
        bindings_.vertex_buffers[0] =
            backend.new_buffer(zindle::BufferType::VertexBuffer, zindle::BufferUsage::Stream,
                               zindle::BufferSource::empty<GlVertex>(vertex_capacity_));
        backend.delete_buffer(old);
    }
    const std::vector<std::uint16_t>& indices = batcher_.indices();
    if (indices.size() > index_capacity_) {
        const zindle::BufferId old = bindings_.index_buffer;
        index_capacity_ = grown(indices.size(), kInitialIndexCapacity);
        bindings_.index_buffer =
            backend.new_buffer(zindle::BufferType::IndexBuffer, zindle::BufferUsage::Stream,
                               zindle::BufferSource::empty<std::uint16_t>(index_capacity_));
        backend.delete_buffer(old);
    }
    backend.buffer_update(bindings_.vertex_buffers[0],
                          zindle::BufferSource::slice(std::span<const GlVertex>(batcher_.vertices())));
    backend.buffer_update(bindings_.index_buffer,
                          zindle::BufferSource::slice(std::span<const std::uint16_t>(indices)));
    times.upload_ms += milliseconds_since(phase_start);
    times.indices += indices.size();

    phase_start = std::chrono::steady_clock::now();
    times.draws += submit_batches(backend, first, end);
    times.submit_ms += milliseconds_since(phase_start);

    phase_start = std::chrono::steady_clock::now();
    backend.end_render_pass();
    times.end_ms += milliseconds_since(phase_start);
}

nimbra::Vec2f BoundGlRenderer::view_size() {
    const auto [w, h] = window_.screen_size();
    return {w, h};
}

float BoundGlRenderer::device_pixel_ratio() {
    return window_.dpi_scale();
}

void BoundGlRenderer::clear(nimbra::RgbaColor color) {
    backend_.clear(zindle::ClearColor{color.r, color.g, color.b, color.a}, std::nullopt, std::nullopt);
}

tl::expected<nimbra::ImageId, NimbraError> BoundGlRenderer::create_texture(
    nimbra::TextureType type, std::uint32_t width, std::uint32_t height, nimbra::ImageFlags flags,
    std::optional<std::span<const std::uint8_t>> pixels) {
    const bool alpha = type == nimbra::TextureType::Alpha;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * (alpha ? 1 : 4);
    if (pixels && pixels->size() != bytes) {
        return tl::make_unexpected(NimbraError::texture(
            fmt::format("texture data of {} bytes for {}x{}", pixels->size(), width, height)));
    }
    zindle::TextureParams params;
    params.width = width;
    params.height = height;
    params.sample_count = 1;
    params.format = alpha ? zindle::TextureFormat::Alpha : zindle::TextureFormat::RGBA8;
    const bool repeat_x = flags & nimbra::image_flags::RepeatX;
    const bool repeat_y = flags & nimbra::image_flags::RepeatY;
    params.wrap = repeat_x && repeat_y ? zindle::TextureWrap::Repeat : zindle::TextureWrap::Clamp;
    params.mipmap_filter = zindle::MipmapFilterMode::None;
    params.kind = zindle::TextureKind::Texture2D;
    const bool nearest = flags & nimbra::image_flags::Nearest;
    params.min_filter = params.mag_filter =
        nearest ? zindle::FilterMode::Nearest : zindle::FilterMode::Linear;
    std::vector<std::uint8_t> zeros;
    if (!pixels) {
        zeros.assign(bytes, 0);
    }
    const zindle::TextureId texture = backend_.new_texture(
        zindle::TextureAccess::Static,
        zindle::TextureBytes{pixels ? *pixels : std::span<const std::uint8_t>(zeros)}, params);
    if (repeat_x != repeat_y) {
        backend_.texture_set_wrap(texture,
                                  repeat_x ? zindle::TextureWrap::Repeat : zindle::TextureWrap::Clamp,
                                  repeat_y ? zindle::TextureWrap::Repeat : zindle::TextureWrap::Clamp);
    }
    return renderer_.insert_texture({texture, flags, false, params.format});
}

nimbra::Status BoundGlRenderer::update_texture(nimbra::ImageId image, std::uint32_t x, std::uint32_t y,
                                               std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> pixels) {
    const std::optional<TextureEntry> entry = renderer_.texture_entry(image);
    if (!entry) {
        return tl::make_unexpected(texture_not_found(image));
    }
    backend_.update_texture_part(entry->texture, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), pixels);
    return ok();
}

nimbra::Status BoundGlRenderer::delete_texture(nimbra::ImageId image) {
    const std::optional<TextureEntry> entry = renderer_.texture_entry(image);
    if (!entry) {
        return tl::make_unexpected(texture_not_found(image));
    }
    if (!entry->external) {
        backend_.delete_texture(entry->texture);
    }
    renderer_.textures_[image].reset();
    renderer_.free_slots_.push_back(image);
    return ok();
}

nimbra::ImageId BoundGlRenderer::register_gl_texture(std::uint32_t gl_name, nimbra::ImageFlags flags) {
    return renderer_.insert_texture(
        {zindle::TextureId::raw(gl_name), flags, true, zindle::TextureFormat::RGBA8});
}

void BoundGlRenderer::flush_if_reaching(std::size_t new_vertices) {
    if (renderer_.vertices_.size() + new_vertices >= kInitialVertexCapacity) {
        renderer_.flush(backend_, window_.screen_size());
        // The frame goes on: let the driver draw this part while the next one is recorded, rather
        // than leaving all of the frame's drawing to its end.
        backend_.flush_commands();
    }
}

nimbra::Status BoundGlRenderer::fill(const nimbra::NimbraPaint& paint, nimbra::BlendState composite,
                                     const nimbra::NimbraScissor& scissor, float fringe,
                                     const nimbra::PathBounds& bounds,
                                     std::span<const nimbra::NimbraPath> paths, nimbra::FillRule rule) {
    NimbraGlRenderer& r = renderer_;
    const bool convex = paths.size() == 1 && paths[0].convex;
    std::size_t count = 0;
    for (const nimbra::NimbraPath& path : paths) {
        count += path.fill.size() + path.stroke.size();
    }
    if (!convex) {
        count += 4;
    }
    flush_if_reaching(count);
    // A call that cannot be indexed whole is left out whole: a fill whose cover quad went missing
    // would leave its stencil marks behind for every later fill.
    if (!r.fits_index_range(count)) {
        return ok();
    }

    const std::size_t first_vertex = r.vertices_.size();
    DrawCall call = new_call(convex ? DrawCallKind::ConvexFill : DrawCallKind::Fill, paint, composite);
    call.fill_rule = rule;
    call.path_offset = r.paths_.size();
    call.path_count = paths.size();
    for (const nimbra::NimbraPath& path : paths) {
        PathRange range;
        if (!path.fill.empty()) {
            range.fill_offset = r.vertices_.size();
            range.fill_count = path.fill.size();
            r.vertices_.insert(r.vertices_.end(), path.fill.begin(), path.fill.end());
        }
        if (!path.stroke.empty()) {
            range.stroke_offset = r.vertices_.size();
            range.stroke_count = path.stroke.size();
            r.vertices_.insert(r.vertices_.end(), path.stroke.begin(), path.stroke.end());
        }
        r.paths_.push_back(range);
    }
    const std::span<const PathRange> ranges = std::span(r.paths_).subspan(call.path_offset, call.path_count);

    call.uniform_offset = r.uniforms_.size();
    if (call.kind == DrawCallKind::Fill) {
        r.append_cover_vertices(call, bounds);
        r.uniforms_.push_back(stencil_only_block());
        r.uniforms_.push_back(r.paint_to_uniforms(paint, scissor, fringe, fringe, -1.0f));

        call.fill_index_offset = r.indices_.size();
        for (const PathRange& range : ranges) {
            r.append_fan(range.fill_offset, range.fill_count);
        }
        call.fill_index_count = r.indices_.size() - call.fill_index_offset;
        call.fringe_index_offset = r.indices_.size();
        for (const PathRange& range : ranges) {
            r.append_strip(range.stroke_offset, range.stroke_count);
        }
        call.fringe_index_count = r.indices_.size() - call.fringe_index_offset;
        r.append_cover_indices(call);
    } else {
        r.uniforms_.push_back(r.paint_to_uniforms(paint, scissor, fringe, fringe, -1.0f));
        // Without a fringe every fill vertex has full coverage.
        call.opaque = ranges[0].stroke_count == 0 && paint_is_opaque(paint, composite);
        call.fill_index_offset = r.indices_.size();
        r.append_convex(ranges[0].fill_offset, ranges[0].fill_count);
        r.append_strip(ranges[0].stroke_offset, ranges[0].stroke_count);
        call.fill_index_count = r.indices_.size() - call.fill_index_offset;
    }
    r.record_call(call, first_vertex);
    return ok();
}

nimbra::Status BoundGlRenderer::stroke(const nimbra::NimbraPaint& paint, nimbra::BlendState composite,
                                       const nimbra::NimbraScissor& scissor, float fringe, float stroke_width,
                                       std::span<const nimbra::NimbraPath> paths) {
    NimbraGlRenderer& r = renderer_;
    std::size_t count = 0;
    for (const nimbra::NimbraPath& path : paths) {
        count += path.stroke.size();
    }
    flush_if_reaching(count);
    if (!r.fits_index_range(count)) {
        return ok();
    }
    const std::size_t first_vertex = r.vertices_.size();
    DrawCall call = new_call(DrawCallKind::Stroke, paint, composite);
    call.path_offset = r.paths_.size();
    for (const nimbra::NimbraPath& path : paths) {
        if (path.stroke.empty()) {
            continue;
        }
        PathRange range;
        range.stroke_offset = r.vertices_.size();
        range.stroke_count = path.stroke.size();
        r.vertices_.insert(r.vertices_.end(), path.stroke.begin(), path.stroke.end());
        r.paths_.push_back(range);
    }
    call.path_count = r.paths_.size() - call.path_offset;
    bool has_fringe = false;
    for (const nimbra::NimbraPath& path : paths) {
        for (const NimbraVertex& v : path.stroke) {
            has_fringe = has_fringe || v.u != 0.5f;
        }
    }
    call.single_pass = !has_fringe && paint_is_opaque(paint, composite);
    // A stroke at least a fringe wide has full coverage across its strip.
    call.opaque = call.single_pass && stroke_width >= fringe;
    call.uniform_offset = r.uniforms_.size();
    r.uniforms_.push_back(r.paint_to_uniforms(paint, scissor, stroke_width, fringe, -1.0f));
    r.uniforms_.push_back(r.paint_to_uniforms(paint, scissor, stroke_width, fringe, 1.0f - 0.5f / 255.0f));
    call.fringe_index_offset = r.indices_.size();
    for (const PathRange& range : std::span(r.paths_).subspan(call.path_offset, call.path_count)) {
        r.append_strip(range.stroke_offset, range.stroke_count);
    }
    call.fringe_index_count = r.indices_.size() - call.fringe_index_offset;
    r.record_call(call, first_vertex);
    return ok();
}

nimbra::Status BoundGlRenderer::triangles(const nimbra::NimbraPaint& paint, nimbra::BlendState composite,
                                          const nimbra::NimbraScissor& scissor,
                                          std::span<const nimbra::NimbraVertex> vertices) {
    NimbraGlRenderer& r = renderer_;
    flush_if_reaching(vertices.size());
    if (!r.fits_index_range(vertices.size())) {
        return ok();
    }
    const std::size_t first_vertex = r.vertices_.size();
    DrawCall call = new_call(DrawCallKind::Triangles, paint, composite);
    call.triangle_offset = first_vertex;
    call.triangle_count = vertices.size();
    r.vertices_.insert(r.vertices_.end(), vertices.begin(), vertices.end());
    call.fill_index_offset = r.indices_.size();
    call.fill_index_count = vertices.size() / 3 * 3;
    for (std::size_t i = 0; i < call.fill_index_count; ++i) {
        r.indices_.push_back(static_cast<std::uint16_t>(call.triangle_offset + i));
    }
    call.uniform_offset = r.uniforms_.size();
    FragmentUniforms u = r.paint_to_uniforms(paint, scissor, 1.0f, 1.0f, -1.0f);
    u.type = shader_type::Triangles;
    r.uniforms_.push_back(u);
    r.record_call(call, first_vertex);
    return ok();
}

bool BoundGlRenderer::push_clip(const nimbra::PathBounds& bounds, std::span<const nimbra::NimbraPath> paths) {
    NimbraGlRenderer& r = renderer_;
    std::vector<nimbra::PathBounds>& clips = r.clips_.back();
    if (clips.size() >= kMaxClipLevels) {
        return false;
    }
    std::size_t count = 4;
    for (const nimbra::NimbraPath& path : paths) {
        count += path.fill.size();
    }
    flush_if_reaching(count);
    if (!r.fits_index_range(count)) {
        return false;
    }
    const std::size_t first_vertex = r.vertices_.size();
    DrawCall call = new_call(DrawCallKind::ClipPush, nimbra::NimbraPaint{}, nimbra::BlendState{});
    call.clip_level = static_cast<std::uint8_t>(clips.size() + 1);
    call.fill_index_offset = r.indices_.size();
    for (const nimbra::NimbraPath& path : paths) {
        const std::size_t offset = r.vertices_.size();
        r.vertices_.insert(r.vertices_.end(), path.fill.begin(), path.fill.end());
        r.append_fan(offset, path.fill.size());
    }
    call.fill_index_count = r.indices_.size() - call.fill_index_offset;
    clips.push_back(bounds);
    append_clip_cover(call);
    r.uniforms_.push_back(stencil_only_block());  // the pass that writes its level
    r.record_call(call, first_vertex);
    return true;
}

void BoundGlRenderer::pop_clip() {
    NimbraGlRenderer& r = renderer_;
    if (r.clips_.back().empty()) {
        return;
    }
    // Lowering a clip's level cannot be left out: flush first rather than drop it.
    flush_if_reaching(4);
    if (!r.fits_index_range(4)) {
        r.flush(backend_, window_.screen_size());
    }
    const std::size_t first_vertex = r.vertices_.size();
    DrawCall call = new_call(DrawCallKind::ClipPop, nimbra::NimbraPaint{}, nimbra::BlendState{});
    call.clip_level = static_cast<std::uint8_t>(r.clips_.back().size());
    append_clip_cover(call);
    r.clips_.back().pop_back();
    r.record_call(call, first_vertex);
}

void BoundGlRenderer::append_clip_cover(DrawCall& call) {
    NimbraGlRenderer& r = renderer_;
    r.append_cover_vertices(call, r.clips_.back().back());
    r.append_cover_indices(call);
    call.uniform_offset = r.uniforms_.size();
    r.uniforms_.push_back(stencil_only_block());
}

const NimbraGlRenderer::GroupTarget& NimbraGlRenderer::group_target(zindle::RenderingBackend& backend,
                                                                    std::size_t depth,
                                                                    std::pair<float, float> screen_size) {
    const auto width = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(screen_size.first)));
    const auto height = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(screen_size.second)));
    if (group_targets_.size() < depth) {
        group_targets_.resize(depth);
    }
    GroupTarget& target = group_targets_[depth - 1];
    if (target.width == width && target.height == height) {
        return target;
    }
    if (target.width != 0) {
        backend.delete_render_pass(target.pass);  // with both its textures
    }
    zindle::TextureParams params;
    params.width = width;
    params.height = height;
    params.format = zindle::TextureFormat::RGBA8;
    params.wrap = zindle::TextureWrap::Clamp;
    params.min_filter = params.mag_filter = zindle::FilterMode::Nearest;
    params.mipmap_filter = zindle::MipmapFilterMode::None;
    params.sample_count = 1;
    const zindle::TextureId color = backend.new_render_texture(params);
    params.format = zindle::TextureFormat::DepthStencil;
    const zindle::TextureId depth_stencil = backend.new_render_texture(params);
    target.pass = backend.new_render_pass(color, depth_stencil);
    // The pass owns the texture; the entry only lends it to the draws that lay the group down.
    const TextureEntry entry{color, nimbra::image_flags::Premultiplied, true, zindle::TextureFormat::RGBA8};
    if (target.width == 0) {
        target.image = insert_texture(entry);
    } else {
        textures_[target.image] = entry;
    }
    target.width = width;
    target.height = height;
    return target;
}

bool NimbraGlRenderer::group_target_used(std::size_t depth) const {
    if (group_targets_.size() < depth || group_targets_[depth - 1].width == 0) {
        return false;
    }
    const nimbra::ImageId image = group_targets_[depth - 1].image;
    return std::any_of(calls_.begin(), calls_.end(), [&](const DrawCall& call) {
        return (call.kind == DrawCallKind::GroupBegin && call.group_depth == depth) || call.image == image;
    });
}

bool BoundGlRenderer::begin_group() {
    NimbraGlRenderer& r = renderer_;
    if (r.open_groups_.size() >= kMaxGroupDepth) {
        return false;
    }
    const std::size_t depth = r.open_groups_.size() + 1;
    // The window's size changed within the frame while calls of it still use the target at this
    // depth: draw them before a group kept here remakes it.
    if (r.group_targets_.size() >= depth && r.group_target_used(depth)) {
        const auto [w, h] = window_.screen_size();
        const NimbraGlRenderer::GroupTarget& target = r.group_targets_[depth - 1];
        if (target.width != static_cast<std::uint32_t>(std::max(1.0f, std::ceil(w))) ||
            target.height != static_cast<std::uint32_t>(std::max(1.0f, std::ceil(h)))) {
            r.flush(backend_, window_.screen_size());
        }
    }
    DrawCall mark;
    mark.kind = DrawCallKind::GroupBegin;
    mark.group_depth = static_cast<std::uint8_t>(depth);
    mark.uniform_offset = r.uniforms_.size();
    mark.vertex_offset = r.vertices_.size();
    mark.fill_index_offset = r.indices_.size();
    r.open_groups_.push_back(r.calls_.size());
    r.calls_.push_back(mark);
    r.clips_.emplace_back();
    return true;
}

bool BoundGlRenderer::dissolve_group(std::size_t mark, float alpha) {
    NimbraGlRenderer& r = renderer_;
    if (mark == NimbraGlRenderer::kFlushedGroup) {
        return false;
    }
    // Only the calls of the group itself count, not those of groups within it.
    std::size_t drawing = NimbraGlRenderer::kFlushedGroup;
    std::size_t deepest_clip = 0;
    int nested = 0;
    for (std::size_t i = mark + 1; i < r.calls_.size(); ++i) {
        const DrawCall& call = r.calls_[i];
        if (call.kind == DrawCallKind::GroupBegin || call.kind == DrawCallKind::GroupEnd) {
            nested += call.kind == DrawCallKind::GroupBegin ? 1 : -1;
            continue;
        }
        if (nested > 0) {
            continue;
        }
        deepest_clip = std::max<std::size_t>(deepest_clip, call.clip_level);
        if (call.kind == DrawCallKind::ClipPush || call.kind == DrawCallKind::ClipPop) {
            continue;
        }
        if (drawing != NimbraGlRenderer::kFlushedGroup) {
            return false;  // two drawings: they must be laid down together
        }
        drawing = i;
    }
    const std::size_t parent_clips = r.clips_.back().size();
    if (parent_clips + deepest_clip > kMaxClipLevels) {
        return false;
    }
    nested = 0;
    for (std::size_t i = mark + 1; i < r.calls_.size(); ++i) {
        DrawCall& call = r.calls_[i];
        if (call.kind == DrawCallKind::GroupBegin || call.kind == DrawCallKind::GroupEnd) {
            nested += call.kind == DrawCallKind::GroupBegin ? 1 : -1;
        } else if (nested == 0) {
            call.clip_level = static_cast<std::uint8_t>(call.clip_level + parent_clips);
        }
    }
    if (drawing != NimbraGlRenderer::kFlushedGroup) {
        DrawCall& call = r.calls_[drawing];
        const std::size_t first = call.uniform_offset + (call.kind == DrawCallKind::Fill ? 1 : 0);
        const std::size_t blocks = call.kind == DrawCallKind::Stroke ? 2 : 1;
        for (std::size_t k = first; k < first + blocks; ++k) {
            for (std::size_t c = 0; c < 4; ++c) {
                r.uniforms_[k].inner_col[c] *= alpha;
                r.uniforms_[k].outer_col[c] *= alpha;
            }
        }
        if (alpha < 1.0f) {
            call.opaque = false;
            call.single_pass = false;  // a stroke's overlaps would be blended twice
        }
    }
    r.calls_.erase(r.calls_.begin() + static_cast<std::ptrdiff_t>(mark));
    return true;
}

void BoundGlRenderer::end_group(float alpha) {
    NimbraGlRenderer& r = renderer_;
    if (r.open_groups_.empty()) {
        return;
    }
    // Clips left open within the group end with it. Their pops may flush, which draws the mark.
    while (!r.clips_.back().empty()) {
        pop_clip();
    }
    const std::size_t mark = r.open_groups_.back();
    r.open_groups_.pop_back();
    const std::size_t depth = r.open_groups_.size() + 1;
    r.clips_.pop_back();
    if (dissolve_group(mark, alpha)) {
        return;
    }
    // Only a group that is kept needs a target. One whose start was drawn has it, as it was then.
    const NimbraGlRenderer::GroupTarget& target =
        mark == NimbraGlRenderer::kFlushedGroup ? r.group_targets_[depth - 1]
                                                : r.group_target(backend_, depth, window_.screen_size());
    // What the group drew lies within its calls' bounds; once part of it was drawn, anywhere.
    DrawBounds drawn;
    if (mark == NimbraGlRenderer::kFlushedGroup) {
        drawn = {0, 0, static_cast<float>(target.width), static_cast<float>(target.height)};
    } else {
        for (std::size_t i = mark + 1; i < r.calls_.size(); ++i) {
            drawn.add(r.calls_[i].bounds);
        }
    }
    DrawCall mark_end;
    mark_end.kind = DrawCallKind::GroupEnd;
    mark_end.uniform_offset = r.uniforms_.size();
    mark_end.vertex_offset = r.vertices_.size();
    mark_end.fill_index_offset = r.indices_.size();
    r.calls_.push_back(mark_end);
    const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
    const float x0 = std::clamp(std::floor(drawn.min_x), 0.0f, w),
                x1 = std::clamp(std::ceil(drawn.max_x), 0.0f, w);
    const float y0 = std::clamp(std::floor(drawn.min_y), 0.0f, h),
                y1 = std::clamp(std::ceil(drawn.max_y), 0.0f, h);
    if (mark != NimbraGlRenderer::kFlushedGroup) {
        r.calls_[mark].bounds = {x0, y0, x1, y1};
    }
    if (!(x1 > x0 && y1 > y0)) {
        return;
    }
    // The target's rows run from the bottom up.
    auto corner = [&](float x, float y) { return NimbraVertex{x, y, x / w, 1.0f - y / h}; };
    const NimbraVertex quad[] = {corner(x0, y0), corner(x1, y1), corner(x1, y0),
                                 corner(x0, y0), corner(x0, y1), corner(x1, y1)};
    nimbra::NimbraPaint paint = nimbra::NimbraPaint::solid({1, 1, 1, alpha});
    paint.image = target.image;
    static_cast<void>(triangles(paint, nimbra::BlendState{}, nimbra::NimbraScissor{}, quad));
}

nimbra::Status BoundGlRenderer::flush() {
    renderer_.flush(backend_, window_.screen_size());
    return ok();
}

}  // namespace nimbragl

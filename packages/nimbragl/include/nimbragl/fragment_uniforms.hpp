// The uniform block of the vector shader: 39 four-byte values in the shader's uniform order, then
// the paint transform, which the vertices carry instead (see gl_vertex.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nimbra/transform.hpp"

namespace nimbragl {

struct FragmentUniforms {
    std::array<float, 2> view_size{};
    std::array<float, 16> scissor_mat{};
    std::array<float, 4> inner_col{};
    std::array<float, 4> outer_col{};
    std::array<float, 2> scissor_ext{};
    std::array<float, 2> scissor_scale{};
    std::array<float, 2> extent{};
    float radius = 0.0f;   // a sweep's start angle
    float feather = 0.0f;  // a sweep's end angle
    float stroke_mult = 0.0f;
    float stroke_thr = 0.0f;
    std::int32_t tex_type = 0;  // 0 premultiplied RGBA, 1 straight RGBA, 2 alpha
    std::int32_t type = 0;      // see shader_type
    // The depth every vertex gets, in clip space: what the clips open around the call compare or
    // write (see ClipDepth).
    float clip_depth = 0.0f;
    // From window pixels to the paint's space. The shader never reads it: each vertex carries its
    // position in paint space, computed with this matrix when the call is recorded.
    std::array<float, 16> paint_mat{};
};
static_assert(sizeof(FragmentUniforms) == 220, "55 packed values");

// The bytes of a block that the shader reads, from its start.
inline constexpr std::size_t kShaderUniformBytes = offsetof(FragmentUniforms, paint_mat);
static_assert(kShaderUniformBytes == 39 * 4, "the shader reads 39 packed values");

// Whether two blocks make the shader draw alike.
inline bool same_shader_uniforms(const FragmentUniforms& a, const FragmentUniforms& b) {
    return std::memcmp(&a, &b, kShaderUniformBytes) == 0;
}

namespace shader_type {
inline constexpr std::int32_t Gradient = 0;
inline constexpr std::int32_t Image = 1;
inline constexpr std::int32_t StencilOnly = 2;
inline constexpr std::int32_t Triangles = 3;
inline constexpr std::int32_t Sweep = 4;
// A gradient or a sweep whose colours are read from a ramp texture, padded past its ends or
// repeated.
inline constexpr std::int32_t GradientRamp = 5;
inline constexpr std::int32_t SweepRamp = 6;
inline constexpr std::int32_t GradientRampRepeat = 7;
inline constexpr std::int32_t SweepRampRepeat = 8;

inline constexpr bool reads_ramp(std::int32_t type) {
    return type == GradientRamp || type == SweepRamp || type == GradientRampRepeat || type == SweepRampRepeat;
}
}  // namespace shader_type

// An affine transform as the upper-left 3 × 3 of a column-major 4 × 4 matrix.
std::array<float, 16> transform_to_mat4(const nimbra::Transform& t);

}  // namespace nimbragl

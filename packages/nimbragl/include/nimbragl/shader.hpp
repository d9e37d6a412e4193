// The vector renderer's shader pair and its description for the rendering back end.
#pragma once

#include <cstdint>

#include "zindle/graphics/shader_desc.hpp"

namespace nimbragl {

// The paint types of the `type` uniform: gradient, image, stencil only, textured triangles, sweep.
inline constexpr std::int32_t kPaintTypes = 5;

// The shader pair that reads the paint type from its `type` uniform.
zindle::GlslSource nimbra_shader_source();
// The same pair with the paint type fixed, so that its other branches are compiled out: a software
// rasteriser runs every branch of a condition it cannot see through, texture samples included.
// Both read the same uniforms; `type` goes unused.
zindle::GlslSource nimbra_shader_source_for(std::int32_t paint_type);
// The fourteen uniforms of FragmentUniforms in order, and the single image "tex".
zindle::ShaderMeta nimbra_shader_meta();

}  // namespace nimbragl

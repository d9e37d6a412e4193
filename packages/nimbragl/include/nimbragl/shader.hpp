// The vector renderer's shader pair and its description for the rendering back end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nimbragl/fragment_uniforms.hpp"
#include "zindle/graphics/shader_desc.hpp"

namespace nimbragl {

// The paint types of the `type` uniform: gradient, image, stencil only, textured triangles, sweep,
// and gradient and sweep read from a ramp, padded and repeating.
inline constexpr std::int32_t kPaintTypes = 9;

// The shader pair that reads the paint type from its `type` uniform.
zindle::GlslSource nimbra_shader_source();

// What a uniform block asks of the shader, fixed at compile time so that the rest is compiled
// out: a software rasteriser runs every branch of a condition it cannot see through, texture
// samples and all. Every variant reads the same uniforms and draws the same pixels.
struct ShaderVariant {
    std::int32_t paint_type = 0;
    bool solid = false;      // a gradient whose two colours are one
    bool scissored = false;  // a scissor is set

    static ShaderVariant of(const FragmentUniforms& block);
    // Every variant a block can ask for, and a slot number for each below kShaderSlots.
    static std::vector<ShaderVariant> all();
    std::size_t index() const;
};
inline constexpr std::size_t kShaderSlots = static_cast<std::size_t>(kPaintTypes) * 4;

zindle::GlslSource nimbra_shader_source_for(const ShaderVariant& variant);
// The fourteen uniforms the shader reads of FragmentUniforms, in order, and the single image "tex".
zindle::ShaderMeta nimbra_shader_meta();

}  // namespace nimbragl

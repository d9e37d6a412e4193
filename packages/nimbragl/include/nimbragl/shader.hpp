// The vector renderer's one shader pair and its description for the rendering back end.
#pragma once

#include "zindle/graphics/shader_desc.hpp"

namespace nimbragl {

zindle::GlslSource nimbra_shader_source();
// The fourteen uniforms of FragmentUniforms in order, and the single image "tex".
zindle::ShaderMeta nimbra_shader_meta();

}  // namespace nimbragl

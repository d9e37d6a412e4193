// The batching renderer's built-in shaders (GLSL ES 1.00).
#pragma once

namespace grambly::shaders {

// Holds two shader pairs: one transforms batched vertices and tints a texture with their colour,
// the other copies a texture unchanged. Attribute, uniform and sampler names must match those the
// renderer declares for its pipelines.
inline constexpr const char* default_vertex = R"(#version 100
attribute vec3 position;
attribute vec2 texcoord;
attribute vec4 color0;

varying lowp vec2 uv;
varying lowp vec4 color;

uniform mat4 Model;
uniform mat4 Projection;

void main() {
    gl_Position = Projection * Model * vec4(position, 1);
    color = color0 / 255.0;
    uv = texcoord;
}
)";

inline constexpr const char* default_fragment = R"(#version 100
varying lowp vec4 color;
varying lowp vec2 uv;

uniform sampler2D Texture;

void main() {
    gl_FragColor = color * texture2D(Texture, uv);
}
)";

// Positions arrive in clip space already, so no matrix is applied and the pair needs no uniforms
// besides its texture.
inline constexpr const char* copy_vertex = R"(#version 100
attribute vec2 position;
attribute vec2 texcoord;

varying lowp vec2 uv;

void main() {
    gl_Position = vec4(position, 0, 1);
    uv = texcoord;
}
)";

inline constexpr const char* copy_fragment = R"(#version 100
varying lowp vec2 uv;

uniform sampler2D Texture;

void main() {
    gl_FragColor = texture2D(Texture, uv);
}
)";

}  // namespace grambly::shaders

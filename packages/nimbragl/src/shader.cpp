#include "nimbragl/shader.hpp"

#include <string>

namespace nimbragl {

zindle::GlslSource nimbra_shader_source_for(std::int32_t paint_type) {
    zindle::GlslSource source = nimbra_shader_source();
    const std::string version = "#version 100\n";
    source.fragment.insert(version.size(), "#define PAINT_TYPE " + std::to_string(paint_type) + "\n");
    return source;
}

zindle::GlslSource nimbra_shader_source() {
    zindle::GlslSource source;
    source.vertex = R"(#version 100
uniform vec2 viewSize;
attribute vec2 vertex;
attribute vec2 tcoord;
varying vec2 ftcoord;
varying vec2 fpos;
void main(void) {
    ftcoord = tcoord;
    fpos = vertex;
    gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, 1.0 - 2.0 * vertex.y / viewSize.y, 0.0, 1.0);
}
)";
    source.fragment = R"(#version 100
precision highp float;
uniform mat4 scissorMat;
uniform mat4 paintMat;
uniform vec4 innerCol;
uniform vec4 outerCol;
uniform vec2 scissorExt;
uniform vec2 scissorScale;
uniform vec2 extent;
uniform float radius;
uniform float feather;
uniform float strokeMult;
uniform float strokeThr;
uniform int texType;
uniform int type;
uniform sampler2D tex;
varying vec2 ftcoord;
varying vec2 fpos;

float sdroundrect(vec2 pt, vec2 ext, float rad) {
    vec2 ext2 = ext - vec2(rad, rad);
    vec2 d = abs(pt) - ext2;
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;
}

float scissorMask(vec2 p) {
    vec2 sc = abs((scissorMat * vec4(p, 1.0, 0.0)).xy) - scissorExt;
    sc = vec2(0.5, 0.5) - sc * scissorScale;
    return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

float strokeMask() {
    return min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
}

// Alpha textures keep their value in the red channel.
vec4 convertTexel(vec4 color) {
    if (texType == 1) {
        return vec4(color.xyz * color.w, color.w);
    }
    if (texType == 2) {
        return vec4(color.x);
    }
    return color;
}

void main(void) {
#ifdef PAINT_TYPE
    const int paintType = PAINT_TYPE;
#else
    int paintType = type;
#endif
    vec4 result;
    // Without a scissor the whole matrix is zero and the mask is 1 everywhere; a software rasteriser
    // skips the work when every pixel of a block agrees.
    float scissor = scissorMat[2][2] == 0.0 ? 1.0 : scissorMask(fpos);
    float strokeAlpha = strokeMask();
    if (strokeAlpha < strokeThr) {
        discard;
    }
    if (paintType == 0 && innerCol == outerCol) {
        // A solid colour: the gradient would mix it with itself.
        result = innerCol * strokeAlpha * scissor;
    } else if (paintType == 0) {
        vec2 pt = (paintMat * vec4(fpos, 1.0, 0.0)).xy;
        float d = clamp((sdroundrect(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        result = mix(innerCol, outerCol, d) * strokeAlpha * scissor;
    } else if (paintType == 1) {
        vec2 pt = (paintMat * vec4(fpos, 1.0, 0.0)).xy / extent;
        result = convertTexel(texture2D(tex, pt)) * innerCol * strokeAlpha * scissor;
    } else if (paintType == 2) {
        result = vec4(1.0, 1.0, 1.0, 1.0);
    } else if (paintType == 4) {
        // Sweep: the angle round the paint's origin, from radius (start) to feather (end).
        vec2 pt = (paintMat * vec4(fpos, 1.0, 0.0)).xy;
        float turn = 6.2831853;
        float a = mod(atan(pt.y, pt.x) - radius, turn);
        float span = feather - radius;
        float d = span > 0.0 ? clamp(a / span, 0.0, 1.0) : 0.0;
        result = mix(innerCol, outerCol, d) * strokeAlpha * scissor;
    } else {
        result = convertTexel(texture2D(tex, ftcoord)) * scissor * innerCol;
    }
    gl_FragColor = result;
}
)";
    return source;
}

zindle::ShaderMeta nimbra_shader_meta() {
    using zindle::UniformDesc;
    using zindle::UniformType;
    zindle::ShaderMeta meta;
    meta.uniforms = {
        UniformDesc::make("viewSize", UniformType::Float2),     UniformDesc::make("scissorMat", UniformType::Mat4),
        UniformDesc::make("paintMat", UniformType::Mat4),       UniformDesc::make("innerCol", UniformType::Float4),
        UniformDesc::make("outerCol", UniformType::Float4),     UniformDesc::make("scissorExt", UniformType::Float2),
        UniformDesc::make("scissorScale", UniformType::Float2), UniformDesc::make("extent", UniformType::Float2),
        UniformDesc::make("radius", UniformType::Float1),       UniformDesc::make("feather", UniformType::Float1),
        UniformDesc::make("strokeMult", UniformType::Float1),   UniformDesc::make("strokeThr", UniformType::Float1),
        UniformDesc::make("texType", UniformType::Int1),        UniformDesc::make("type", UniformType::Int1),
    };
    meta.images = {"tex"};
    return meta;
}

}  // namespace nimbragl

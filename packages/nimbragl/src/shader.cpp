/*
 * Holds the GLSL program that paints fills, strokes, clips and textured triangles, and cuts it
 * into variants with the paint type, solid colour and scissor fixed by preprocessor lines. A
 * uniform block is reduced to a variant, the variant gives a slot number and a source text, and
 * that text is the shared source with the defines put in. Without defines the same fragment shader
 * picks its paint from the `type` uniform at run time. The uniform list at the end has to name
 * what the GLSL declares.
 */
#include "nimbragl/shader.hpp"

#include <string>
#include <string_view>

#include "nimbra/paint.hpp"

namespace nimbragl {

ShaderVariant ShaderVariant::of(const FragmentUniforms& block) {
    ShaderVariant variant;
    variant.paint_type = block.type;
    // The comparison is exact, channel by channel. Other paint types with equal colours stay
    // unsolid, because the SOLID_COLOR branch in the GLSL handles paint type 0 alone.
    variant.solid = block.type == shader_type::Gradient && block.inner_col == block.outer_col;
    // A scissor's matrix keeps the 1 of its affine part; without one the matrix is all zero.
    variant.scissored = block.scissor_mat[10] != 0.0f;
    return variant;
}

std::size_t ShaderVariant::index() const {
    // The two flags fill the two low bits, so no two variants collide: {0, solid, unscissored}
    // gives 2, and {4, not solid, scissored} gives 4 * 4 + 1 = 17. The slots for a solid colour of
    // another type than Gradient stay empty.
    return static_cast<std::size_t>(paint_type) * 4 + (solid ? 2 : 0) + (scissored ? 1 : 0);
}

std::vector<ShaderVariant> ShaderVariant::all() {
    std::vector<ShaderVariant> out;
    for (std::int32_t type = 0; type < kPaintTypes; ++type) {
        for (bool solid : {false, true}) {
            for (bool scissored : {false, true}) {
                // With nine paint types this keeps 9 * 2 plain variants and 2 solid ones, 20 in
                // all.
                if (!solid || type == shader_type::Gradient) {
                    out.push_back({type, solid, scissored});
                }
            }
        }
    }
    return out;
}

zindle::GlslSource nimbra_shader_source_for(const ShaderVariant& variant) {
    zindle::GlslSource source = nimbra_shader_source();
    std::string defines = "#define PAINT_TYPE " + std::to_string(variant.paint_type) + "\n";
    if (variant.solid) {
        defines += "#define SOLID_COLOR\n";
    }
    // The define is the negative one, so the source without any defines keeps the scissor test and
    // works for every block.
    if (!variant.scissored) {
        defines += "#define NO_SCISSOR\n";
    }
    // GLSL wants #version ahead of everything but comments and white space, so the defines go
    // right behind it. The length is that of the fragment source's first line, which must stay
    // exactly this text or the insertion splits a line.
    source.fragment.insert(std::string_view("#version 100\n").size(), defines);
    return source;
}

zindle::GlslSource nimbra_shader_source() {
    zindle::GlslSource source;
    // Window y runs downwards and clip space y upwards. In a view of 620 by 330, (0, 0) becomes
    // (-1, 1) and (620, 330) becomes (1, -1). The depth comes from a uniform, so a whole draw lies
    // at one clip level.
    source.vertex = R"(#version 100
uniform vec2 viewSize;
uniform float clipDepth;
attribute vec2 vertex;
attribute vec2 tcoord;
attribute vec2 ppos;
varying vec2 ftcoord;
varying vec2 fpos;
varying vec2 fpaint;
void main(void) {
    ftcoord = tcoord;
    fpos = vertex;
    fpaint = ppos;
    gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, 1.0 - 2.0 * vertex.y / viewSize.y, clipDepth, 1.0);
}
)";
    source.fragment = R"(#version 100
precision highp float;
#define RAMP_WIDTH RAMP_TEXELS
uniform mat4 scissorMat;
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
varying vec2 fpaint;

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

// How far from inner (0) to outer (1) a point is: across the feather around the rounded box,
// running on past both.
float boxPosition(vec2 pt) {
    return (sdroundrect(pt, extent, radius) + feather * 0.5) / feather;
}

float boxRamp(vec2 pt) {
    return clamp(boxPosition(pt), 0.0, 1.0);
}

// A sweep's: the angle round the paint's origin, from radius (start) to feather (end).
float sweepRamp(vec2 pt) {
    float turn = 6.2831853;
    float a = mod(atan(pt.y, pt.x) - radius, turn);
    float span = feather - radius;
    return span > 0.0 ? clamp(a / span, 0.0, 1.0) : 0.0;
}

// A repeating sweep counts its repeats from the start angle within one turn from the origin's x
// axis, so that the pattern's seam lies on that axis.
float sweepRepeat(vec2 pt) {
    float turn = 6.2831853;
    float span = feather - radius;
    return span > 0.0 ? fract((mod(atan(pt.y, pt.x), turn) - radius) / span) : 0.0;
}

// The ramp's texels sit at even steps from inner to outer: 0 and 1 land on the first and last centres.
vec4 rampColor(float d) {
    return texture2D(tex, vec2((d * (RAMP_WIDTH - 1.0) + 0.5) / RAMP_WIDTH, 0.5));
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
#ifdef NO_SCISSOR
    // Without a scissor the mask is 1 everywhere.
    float scissor = 1.0;
#else
    float scissor = scissorMask(fpos);
#endif
    float strokeAlpha = strokeMask();
    if (strokeAlpha < strokeThr) {
        discard;
    }
#ifdef SOLID_COLOR
    // The gradient would mix the colour with itself.
    if (paintType == 0) {
        result = innerCol * strokeAlpha * scissor;
    } else
#endif
    if (paintType == 0) {
        result = mix(innerCol, outerCol, boxRamp(fpaint)) * strokeAlpha * scissor;
    } else if (paintType == 5) {
        result = rampColor(boxRamp(fpaint)) * innerCol * strokeAlpha * scissor;
    } else if (paintType == 6) {
        result = rampColor(sweepRamp(fpaint)) * innerCol * strokeAlpha * scissor;
    } else if (paintType == 7) {
        result = rampColor(fract(boxPosition(fpaint))) * innerCol * strokeAlpha * scissor;
    } else if (paintType == 8) {
        result = rampColor(sweepRepeat(fpaint)) * innerCol * strokeAlpha * scissor;
    } else if (paintType == 1) {
        vec2 pt = fpaint / extent;
        result = convertTexel(texture2D(tex, pt)) * innerCol * strokeAlpha * scissor;
    } else if (paintType == 2) {
        result = vec4(1.0, 1.0, 1.0, 1.0);
    } else if (paintType == 4) {
        result = mix(innerCol, outerCol, sweepRamp(fpaint)) * strokeAlpha * scissor;
    } else {
        result = convertTexel(texture2D(tex, ftcoord)) * scissor * innerCol;
    }
    gl_FragColor = result;
}
)";
    const std::string_view texels = "RAMP_TEXELS";
    // GLSL ES 1.00 doesn't convert int to float implicitly, hence the ".0": a width of 256 would
    // read 256.0. Just the first occurrence is replaced, the one in the RAMP_WIDTH define, and
    // replace would throw if the name were gone.
    source.fragment.replace(source.fragment.find(texels), texels.size(),
                            std::to_string(nimbra::kGradientRampWidth) + ".0");
    return source;
}

zindle::ShaderMeta nimbra_shader_meta() {
    using zindle::UniformDesc;
    using zindle::UniformType;
    zindle::ShaderMeta meta;
    // The entries take 39 words, 156 bytes. The tests compare that sum with kShaderUniformBytes
    // and check some entries by position, so a uniform added here has to fit the block as well as
    // the GLSL.
    meta.uniforms = {
        UniformDesc::make("viewSize", UniformType::Float2),
        UniformDesc::make("scissorMat", UniformType::Mat4),
        UniformDesc::make("innerCol", UniformType::Float4),
        UniformDesc::make("outerCol", UniformType::Float4),
        UniformDesc::make("scissorExt", UniformType::Float2),
        UniformDesc::make("scissorScale", UniformType::Float2),
        UniformDesc::make("extent", UniformType::Float2),
        UniformDesc::make("radius", UniformType::Float1),
        UniformDesc::make("feather", UniformType::Float1),
        UniformDesc::make("strokeMult", UniformType::Float1),
        UniformDesc::make("strokeThr", UniformType::Float1),
        UniformDesc::make("texType", UniformType::Int1),
        UniformDesc::make("type", UniformType::Int1),
        UniformDesc::make("clipDepth", UniformType::Float1),
    };
    meta.images = {"tex"};
    return meta;
}

}  // namespace nimbragl

// How the back end's descriptor values translate into OpenGL enumerations.
#pragma once

#include <GL/glcorearb.h>

#include "support/enum_table.hpp"
#include "zindle/graphics/buffer_desc.hpp"
#include "zindle/graphics/pipeline_desc.hpp"
#include "zindle/graphics/texture_desc.hpp"

namespace zindle::gl_enums {

// The first three fields are the usual triple for a texture image, and multisample_storage is the
// sized format. swizzle_a names the channel that holds alpha, which is GL_RED just for Alpha,
// whose single channel is stored as red.
struct TextureFormatGl {
    GLint internal_format;
    GLenum format;
    GLenum type;
    GLenum multisample_storage;
    GLint swizzle_a;
};

constexpr TextureFormatGl texture_format(TextureFormat format) {
    switch (format) {
        case TextureFormat::RGB8:
            return {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_RGB8, GL_ALPHA};
        case TextureFormat::RGBA8:
            return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_ALPHA};
        case TextureFormat::RGBA16F:
            return {GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_RGBA16F, GL_ALPHA};
        case TextureFormat::Depth:
            return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT16,
                    GL_ALPHA};
        case TextureFormat::Depth32:
            return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_COMPONENT32, GL_ALPHA};
        case TextureFormat::Alpha:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_R8, GL_RED};
        case TextureFormat::DepthStencil:
            return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH24_STENCIL8,
                    GL_ALPHA};
    }
    // Reached only by a value outside the enumerators, which is treated as RGBA8. The switch has
    // no default, so a compiler can warn when a new format lacks a case.
    return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_ALPHA};
}

// Kinds other than CubeMap fall to GL_TEXTURE_2D, so a new kind needs its own branch here.
constexpr GLenum texture_target(TextureKind kind) {
    return kind == TextureKind::CubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

constexpr GLint wrap(TextureWrap wrap) {
    switch (wrap) {
        case TextureWrap::Repeat:
            return GL_REPEAT;
        case TextureWrap::Mirror:
            return GL_MIRRORED_REPEAT;
        case TextureWrap::Clamp:
            return GL_CLAMP_TO_EDGE;
    }
    return GL_CLAMP_TO_EDGE;
}

// Magnification has no mipmap variants in GL, hence no mipmap parameter as in min_filter().
constexpr GLint mag_filter(FilterMode filter) {
    return filter == FilterMode::Nearest ? GL_NEAREST : GL_LINEAR;
}

// GL packs two choices into one value: how texels are filtered within a level, from `filter`, and
// how levels are picked or mixed, from `mipmap`. Linear with Nearest gives
// GL_LINEAR_MIPMAP_NEAREST. With None the mipmap chain is not sampled, so a texture with just its
// base level works.
constexpr GLint min_filter(FilterMode filter, MipmapFilterMode mipmap) {
    const bool linear = filter == FilterMode::Linear;
    switch (mipmap) {
        case MipmapFilterMode::None:
            return linear ? GL_LINEAR : GL_NEAREST;
        case MipmapFilterMode::Linear:
            return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        case MipmapFilterMode::Nearest:
            return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    }
    return GL_LINEAR;
}

// Types other than IndexBuffer go to GL_ARRAY_BUFFER.
constexpr GLenum buffer_target(BufferType type) {
    return type == BufferType::IndexBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

constexpr GLenum buffer_usage(BufferUsage usage) {
    switch (usage) {
        case BufferUsage::Immutable:
            return GL_STATIC_DRAW;
        case BufferUsage::Dynamic:
            return GL_DYNAMIC_DRAW;
        case BufferUsage::Stream:
            return GL_STREAM_DRAW;
    }
    return GL_STATIC_DRAW;
}

struct VertexFormatGl {
    GLint components;
    GLenum type;
    std::size_t bytes;
};

// Computes the layout from the enumerator's number, so the order in VertexFormat matters: groups
// of four, each running from 1 to 4 components, for float, byte, short and int. Number 6 gives 6 %
// 4 + 1 = 3 components and group 6 / 4 = 1, so three unsigned bytes.
constexpr VertexFormatGl vertex_format(VertexFormat format) {
    const auto n = static_cast<int>(format);
    // Mat4 does not fit the groups of four and is taken out first. new_pipeline() later splits its
    // 64 bytes into four columns of 16.
    if (format == VertexFormat::Mat4) {
        return {16, GL_FLOAT, 64};
    }
    const GLint components = n % 4 + 1;
    switch (n / 4) {
        case 0:
            return {components, GL_FLOAT, 4u * components};
        case 1:
            return {components, GL_UNSIGNED_BYTE, 1u * components};
        case 2:
            return {components, GL_UNSIGNED_SHORT, 2u * components};
        default:
            return {components, GL_UNSIGNED_INT, 4u * components};
    }
}

constexpr GLenum depth_comparison(DepthComparison c) {
    // Entries stand in enumerator order, from the first up to the one named as the table's
    // parameter. Reordering the enum without the table would silently change the comparisons.
    constexpr support::EnumTable<DepthComparison::Always, GLenum> table{
        {GL_NEVER, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS}};
    return table[c];
}

constexpr GLenum stencil_comparison(StencilComparison c) {
    // The order differs from the depth table, as GL_ALWAYS comes first here and last there, so the
    // two cannot share one table.
    constexpr support::EnumTable<StencilComparison::GreaterOrEqual, GLenum> table{
        {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL}};
    return table[c];
}

constexpr GLenum stencil_op(StencilOp op) {
    // GL_INCR and GL_DECR clamp at the ends of the range, while the WRAP forms go round: in 8
    // bits, 255 incremented becomes 0.
    constexpr support::EnumTable<StencilOp::DecrementWrap, GLenum> table{
        {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP}};
    return table[op];
}

constexpr GLenum blend_equation(BlendEquation e) {
    // Subtract is source minus destination, and ReverseSubtract is destination minus source.
    constexpr support::EnumTable<BlendEquation::ReverseSubtract, GLenum> table{
        {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT}};
    return table[e];
}

// The kind picks the branch, and f.value is read just for Value and OneMinusValue. OneMinusValue
// with DestinationAlpha gives GL_ONE_MINUS_DST_ALPHA. Both tables must keep the same order, that
// of BlendValue.
constexpr GLenum blend_factor(BlendFactor f) {
    constexpr support::EnumTable<BlendValue::DestinationAlpha, GLenum> values{
        {GL_SRC_COLOR, GL_SRC_ALPHA, GL_DST_COLOR, GL_DST_ALPHA}};
    constexpr support::EnumTable<BlendValue::DestinationAlpha, GLenum> one_minus{
        {GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_DST_ALPHA}};
    switch (f.kind) {
        case BlendFactor::Kind::Zero:
            return GL_ZERO;
        case BlendFactor::Kind::One:
            return GL_ONE;
        case BlendFactor::Kind::Value:
            return values[f.value];
        case BlendFactor::Kind::OneMinusValue:
            return one_minus[f.value];
        case BlendFactor::Kind::SourceAlphaSaturate:
            return GL_SRC_ALPHA_SATURATE;
    }
    return GL_ONE;
}

constexpr GLenum primitive(PrimitiveType p) {
    // Triangles and lines are separate lists, not strips, so each triangle takes three indices and
    // each line two.
    constexpr support::EnumTable<PrimitiveType::Points, GLenum> table{{GL_TRIANGLES, GL_LINES, GL_POINTS}};
    return table[p];
}

}  // namespace zindle::gl_enums

// Fixed-function state of a pipeline, and what a draw binds and clears.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zindle/graphics/rendering_backend_handles.hpp"

namespace zindle {

enum class CullFace : std::uint8_t { Nothing, Front, Back };
enum class FrontFaceOrder : std::uint8_t { Clockwise, CounterClockwise };

enum class DepthComparison : std::uint8_t {
    Never,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Equal,
    NotEqual,
    Always
};

// Same names as DepthComparison, in another order: the numbering is part of the type.
enum class StencilComparison : std::uint8_t {
    Always,
    Never,
    Less,
    Equal,
    LessOrEqual,
    Greater,
    NotEqual,
    GreaterOrEqual
};

enum class StencilOp : std::uint8_t {
    Keep,
    Zero,
    Replace,
    IncrementClamp,
    DecrementClamp,
    Invert,
    IncrementWrap,
    DecrementWrap
};

enum class BlendEquation : std::uint8_t { Add, Subtract, ReverseSubtract };
enum class BlendValue : std::uint8_t { SourceColor, SourceAlpha, DestinationColor, DestinationAlpha };

struct BlendFactor {
    enum class Kind : std::uint8_t { Zero, One, Value, OneMinusValue, SourceAlphaSaturate };
    Kind kind = Kind::One;
    BlendValue value = BlendValue::SourceColor;  // meaningful for Value and OneMinusValue only

    static constexpr BlendFactor zero() { return {Kind::Zero, BlendValue::SourceColor}; }
    static constexpr BlendFactor one() { return {Kind::One, BlendValue::SourceColor}; }
    static constexpr BlendFactor of(BlendValue v) { return {Kind::Value, v}; }
    static constexpr BlendFactor one_minus(BlendValue v) { return {Kind::OneMinusValue, v}; }
    static constexpr BlendFactor source_alpha_saturate() {
        return {Kind::SourceAlphaSaturate, BlendValue::SourceColor};
    }

    constexpr bool operator==(const BlendFactor& other) const {
        if (kind != other.kind) {
            return false;
        }
        return (kind != Kind::Value && kind != Kind::OneMinusValue) || value == other.value;
    }
};

struct PipelineBlend {
    BlendEquation equation = BlendEquation::Add;
    BlendFactor source_factor;
    BlendFactor destination_factor;
    constexpr bool operator==(const PipelineBlend&) const = default;
};

struct StencilFaceState {
    StencilOp fail_op = StencilOp::Keep;
    StencilOp depth_fail_op = StencilOp::Keep;
    StencilOp pass_op = StencilOp::Keep;
    StencilComparison test_func = StencilComparison::Always;
    std::int32_t test_ref = 0;
    std::uint32_t test_mask = 0xFFFFFFFF;
    std::uint32_t write_mask = 0xFFFFFFFF;
    constexpr bool operator==(const StencilFaceState&) const = default;
};

struct StencilState {
    StencilFaceState front;
    StencilFaceState back;
    constexpr bool operator==(const StencilState&) const = default;
};

struct ColorMask {
    bool r = true;
    bool g = true;
    bool b = true;
    bool a = true;
    constexpr bool operator==(const ColorMask&) const = default;
};

enum class PrimitiveType : std::uint8_t { Triangles, Lines, Points };

struct PipelineParams {
    CullFace cull_face = CullFace::Nothing;
    FrontFaceOrder front_face_order = FrontFaceOrder::CounterClockwise;
    // The depth test runs when either asks for it: a comparison other than Always tests without
    // writing unless depth_write is on.
    DepthComparison depth_test = DepthComparison::Always;
    bool depth_write = false;
    std::optional<std::pair<float, float>> depth_write_offset;  // kept with the pipeline, not applied
    std::optional<PipelineBlend> color_blend;
    std::optional<PipelineBlend> alpha_blend;  // only together with color_blend
    std::optional<StencilState> stencil_test;
    ColorMask color_write;
    PrimitiveType primitive_type = PrimitiveType::Triangles;
};

struct Bindings {
    std::vector<BufferId> vertex_buffers;  // indexed by VertexAttribute::buffer_index
    BufferId index_buffer;
    std::vector<TextureId> images;  // one per shader image, in order
};

// A view of one packed uniform block: the shader's uniforms back to back in 4-byte words, no padding.
struct UniformsSource {
    const void* data = nullptr;
    std::size_t size = 0;

    template <class T>
    static UniformsSource table(const T& block) {
        return {&block, sizeof(T)};
    }
    static UniformsSource bytes(std::span<const std::uint8_t> block) { return {block.data(), block.size()}; }
};

struct ClearColor {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const ClearColor&) const = default;
};

struct PassAction {
    enum class Kind : std::uint8_t { Nothing, Clear };
    Kind kind = Kind::Nothing;
    std::optional<ClearColor> color;
    std::optional<float> depth;
    std::optional<std::int32_t> stencil;

    static PassAction nothing() { return {}; }
    static PassAction clear(std::optional<ClearColor> color, std::optional<float> depth = std::nullopt,
                            std::optional<std::int32_t> stencil = std::nullopt) {
        return {Kind::Clear, color, depth, stencil};
    }
};

// x, y, width, height in pixels.
struct PassRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PassRect&) const = default;
};

}  // namespace zindle

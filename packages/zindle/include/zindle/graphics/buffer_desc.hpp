// What a caller gives to create buffers and to describe the vertex layout of a pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace zindle {

enum class BufferType : std::uint8_t { VertexBuffer, IndexBuffer };
enum class BufferUsage : std::uint8_t { Immutable, Dynamic, Stream };

// For an index buffer, element_size is the index width in bytes.
struct BufferSource {
    enum class Kind : std::uint8_t { Slice, Empty };
    Kind kind = Kind::Empty;
    const void* data = nullptr;  // the bytes of a Slice
    std::size_t element_size = 0;
    std::size_t size = 0;  // in bytes

    bool is_slice() const { return kind == Kind::Slice; }

    template <class T>
    static BufferSource slice(std::span<const T> items) {
        return {Kind::Slice, items.data(), sizeof(T), items.size_bytes()};
    }
    template <class T>
    static BufferSource empty(std::size_t count) {
        return {Kind::Empty, nullptr, sizeof(T), count * sizeof(T)};
    }
};

enum class VertexStep : std::uint8_t { PerVertex, PerInstance };

struct BufferLayout {
    std::int32_t stride = 0;  // 0: the sum of the attributes' sizes
    VertexStep step_func = VertexStep::PerVertex;
    std::int32_t step_rate = 1;
};

enum class VertexFormat : std::uint8_t {
    Float1,
    Float2,
    Float3,
    Float4,
    Byte1,
    Byte2,
    Byte3,
    Byte4,
    Short1,
    Short2,
    Short3,
    Short4,
    Int1,
    Int2,
    Int3,
    Int4,
    Mat4,
};

struct VertexAttribute {
    std::string name;  // as declared in the vertex shader
    VertexFormat format = VertexFormat::Float1;
    std::size_t buffer_index = 0;
    // Integer formats reach the shader as floats, not normalised, instead of as integers.
    bool pass_as_float = false;

    static VertexAttribute make(std::string name, VertexFormat format, std::size_t buffer_index = 0) {
        return {std::move(name), format, buffer_index, false};
    }
};

}  // namespace zindle

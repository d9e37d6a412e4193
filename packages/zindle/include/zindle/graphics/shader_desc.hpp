// What a caller gives to create a shader, and how creation can fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zindle {

// Sizes are in 4-byte words, the unit of the packed uniform block.
enum class UniformType : std::uint8_t { Float1, Float2, Float3, Float4, Int1, Int2, Int3, Int4, Mat4 };

constexpr std::size_t uniform_type_words(UniformType type) {
    switch (type) {
        case UniformType::Float1:
        case UniformType::Int1:
            return 1;
        case UniformType::Float2:
        case UniformType::Int2:
            return 2;
        case UniformType::Float3:
        case UniformType::Int3:
            return 3;
        case UniformType::Float4:
        case UniformType::Int4:
            return 4;
        case UniformType::Mat4:
            return 16;
    }
    return 0;
}

struct UniformDesc {
    std::string name;
    std::size_t array_count = 1;
    UniformType uniform_type = UniformType::Float1;

    static UniformDesc make(std::string name, UniformType type) { return {std::move(name), 1, type}; }
};

struct ShaderMeta {
    std::vector<UniformDesc> uniforms;  // in the order of the packed uniform block
    std::vector<std::string> images;    // sampler names; their order gives texture units 0, 1, ...
};

struct GlslSource {
    std::string vertex;
    std::string fragment;
};

struct MetalSource {
    std::string program;
};

using ShaderSource = std::variant<GlslSource, MetalSource>;

enum class ShaderType : std::uint8_t { Vertex, Fragment };

struct ShaderCompilationError {
    ShaderType shader_type;
    std::string error_message;
};

struct ShaderLinkError {
    std::string message;
};

// The source text held a NUL byte, which a C string cannot carry.
struct ShaderNulError {
    std::size_t position;
};

using ShaderError = std::variant<ShaderCompilationError, ShaderLinkError, ShaderNulError>;

// "Vertex shader error:\n..." and friends; callers show this text to people.
std::string to_string(const ShaderError& error);

}  // namespace zindle

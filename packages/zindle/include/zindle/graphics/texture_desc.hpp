// What a caller gives to create and change textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace zindle {

// DepthStencil: 24 bits of depth and 8 of stencil, for a render pass that also needs a stencil.
enum class TextureFormat : std::uint8_t { RGB8, RGBA8, RGBA16F, Depth, Depth32, Alpha, DepthStencil };

constexpr std::size_t texture_format_bytes(TextureFormat format) {
    switch (format) {
        case TextureFormat::RGB8:
            return 3;
        case TextureFormat::RGBA8:
            return 4;
        case TextureFormat::RGBA16F:
            return 8;
        case TextureFormat::Depth:
            return 2;
        case TextureFormat::Depth32:
            return 4;
        case TextureFormat::Alpha:
            return 1;
        case TextureFormat::DepthStencil:
            return 4;
    }
    return 0;
}

enum class TextureWrap : std::uint8_t { Repeat, Mirror, Clamp };
enum class FilterMode : std::uint8_t { Linear, Nearest };
enum class MipmapFilterMode : std::uint8_t { None, Linear, Nearest };
enum class TextureKind : std::uint8_t { Texture2D, CubeMap };
enum class TextureAccess : std::uint8_t { Static, RenderTarget };

struct TextureParams {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t sample_count = 1;  // 2 or more: multisampled
    TextureFormat format = TextureFormat::RGBA8;
    TextureWrap wrap = TextureWrap::Clamp;
    MipmapFilterMode mipmap_filter = MipmapFilterMode::None;
    TextureKind kind = TextureKind::Texture2D;
    FilterMode min_filter = FilterMode::Linear;
    FilterMode mag_filter = FilterMode::Linear;

    bool operator==(const TextureParams&) const = default;
};

struct TextureEmpty {};

// One byte list for the whole texture.
struct TextureBytes {
    std::span<const std::uint8_t> bytes;
};

// Faces, each a list of mipmap levels.
struct TextureArray {
    std::vector<std::vector<std::span<const std::uint8_t>>> faces;
};

using TextureSource = std::variant<TextureEmpty, TextureBytes, TextureArray>;

}  // namespace zindle

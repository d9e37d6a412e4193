// Handles that name GPU objects owned by a RenderingBackend.
//
// Shaders, pipelines, buffers and render passes are 64-bit keys with one counter per kind, so a key is
// never reused and a stale key always finds nothing. A texture is either an index into the back end's
// texture table or a raw GL texture name the caller owns.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace zindle {

struct ShaderId {
    std::uint64_t key = 0;
    auto operator<=>(const ShaderId&) const = default;
};

struct PipelineId {
    std::uint64_t key = 0;
    auto operator<=>(const PipelineId&) const = default;
};

struct BufferId {
    std::uint64_t key = 0;
    auto operator<=>(const BufferId&) const = default;
};

struct RenderPassId {
    std::uint64_t key = 0;
    auto operator<=>(const RenderPassId&) const = default;
};

class TextureId {
  public:
    static constexpr TextureId managed(std::size_t index) { return TextureId(false, index); }
    static constexpr TextureId raw(std::uint32_t gl_name) { return TextureId(true, gl_name); }

    constexpr bool is_raw() const { return raw_; }
    // The table index of a managed texture.
    constexpr std::size_t index() const { return static_cast<std::size_t>(value_); }
    // The GL name of a raw texture.
    constexpr std::uint32_t raw_name() const { return static_cast<std::uint32_t>(value_); }

    constexpr bool operator==(const TextureId&) const = default;

  private:
    constexpr TextureId(bool raw, std::uint64_t value) : raw_(raw), value_(value) {}
    bool raw_;
    std::uint64_t value_;
};

}  // namespace zindle

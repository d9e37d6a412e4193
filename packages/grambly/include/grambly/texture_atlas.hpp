// Many small images packed into one GPU texture, so that glyphs and interface images can be drawn
// from a single texture and batched together. Images go in rows; when one does not fit, the atlas
// doubles both sides and places everything again, so remembered rectangles do not survive an
// insert: callers look an entry up each time they draw it. The GPU copy is made and brought up to
// date lazily, by gpu_texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "grambly/image.hpp"
#include "support/zeroed_bytes.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace grambly {

// What an atlas entry is filed under: an image that stands for a GPU texture, or a number handed
// out by the atlas itself.
struct AtlasKey {
    enum class Kind : std::uint8_t { Texture, Id };
    Kind kind = Kind::Id;
    std::uint64_t id = 0;                                   // Id
    zindle::TextureId texture = zindle::TextureId::raw(0);  // Texture

    static AtlasKey of_id(std::uint64_t id) { return AtlasKey{Kind::Id, id, zindle::TextureId::raw(0)}; }
    static AtlasKey of_texture(zindle::TextureId texture) { return AtlasKey{Kind::Texture, 0, texture}; }
    bool operator==(const AtlasKey&) const = default;
};

struct AtlasKeyHash {
    std::size_t operator()(const AtlasKey& key) const noexcept;
};

struct AtlasEntry {
    FrameworkRect rect;  // atlas pixels: top-left corner and the image's size
};

class TextureAtlas {
  public:
    static constexpr std::uint16_t initial_side = 512;
    // Sides are 16-bit quantities: no atlas grows past this, whatever the back end allows.
    static constexpr std::uint32_t largest_side = 32768;
    // The cap where the back end does not say how large a texture it can hold.
    static constexpr std::uint32_t unknown_backend_side = 8192;

    // The atlas never grows past the back end's largest texture side (nor below its first 512).
    TextureAtlas(zindle::RenderingBackend& backend, zindle::FilterMode filter);
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    AtlasKey next_id();
    // Places the image and files it under the key (an equal key's entry is replaced; its old pixels
    // stay). False, with the atlas unchanged and nothing allocated, for an image that does not fit
    // even the largest atlas.
    bool insert(AtlasKey key, const FrameworkImage& image);
    std::optional<AtlasEntry> lookup(AtlasKey key) const;
    // Uploads the image when it changed since the last upload, making the texture at the first call
    // and again after growth.
    zindle::TextureId gpu_texture(zindle::RenderingBackend& backend);
    // Deletes the GPU texture; the atlas is not used afterwards.
    void release(zindle::RenderingBackend& backend);

    std::uint16_t width() const { return side_; }
    std::uint16_t height() const { return side_; }
    std::uint32_t max_side() const { return max_side_; }
    // A copy of the atlas's pixels.
    FrameworkImage image() const;
    bool dirty() const { return dirty_; }
    std::size_t entry_count() const { return entries_.size(); }
    void for_each_entry(const std::function<void(const AtlasKey&, const AtlasEntry&)>& visit) const;

  private:
    struct Cursor {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint16_t row_height = 0;
    };
    static std::optional<FrameworkRect> next_place(Cursor& cursor, std::uint32_t side, std::uint32_t w,
                                                   std::uint32_t h);
    void copy_in(const FrameworkImage& image, const FrameworkRect& rect);
    bool grow_and_place(AtlasKey key, const FrameworkImage& image);

    // RGBA rows of side_ pixels, zero where nothing was placed; unwritten rows take no memory.
    support::ZeroedBytes pixels_;
    std::uint16_t side_;
    std::optional<zindle::TextureId> texture_;  // made at the first upload
    std::unordered_map<AtlasKey, AtlasEntry, AtlasKeyHash> entries_;
    std::uint64_t next_unique_ = 100000;
    Cursor cursor_;
    bool dirty_ = false;
    zindle::FilterMode filter_;
    std::uint32_t max_side_;
};

}  // namespace grambly

// Many small images packed into one GPU texture, so that glyphs and interface images can be drawn
// from a single texture and batched together. Images go in rows; when one does not fit, the atlas
// doubles both sides and places everything again, so remembered rectangles do not survive an
// insert: callers look an entry up each time they draw it. The GPU copy is brought up to date
// lazily, by gpu_texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "grambly/image.hpp"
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
    // Sides are 16-bit quantities; an image that cannot be placed in an atlas of this side is refused.
    static constexpr std::uint32_t max_side = 32768;

    TextureAtlas(zindle::RenderingBackend& backend, zindle::FilterMode filter);
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    AtlasKey next_id();
    // Places the image and files it under the key (an equal key's entry is replaced; its old pixels
    // stay). False, with the atlas unchanged, for an image that does not fit even the largest atlas.
    bool insert(AtlasKey key, const FrameworkImage& image);
    std::optional<AtlasEntry> lookup(AtlasKey key) const;
    // Uploads the image when it changed since the last upload, recreating the texture after growth.
    zindle::TextureId gpu_texture(zindle::RenderingBackend& backend);
    // Deletes the GPU texture; the atlas is not used afterwards.
    void release(zindle::RenderingBackend& backend);

    std::uint16_t width() const { return image_.width; }
    std::uint16_t height() const { return image_.height; }
    const FrameworkImage& image() const { return image_; }
    bool dirty() const { return dirty_; }
    std::size_t entry_count() const { return entries_.size(); }
    void for_each_entry(const std::function<void(const AtlasKey&, const AtlasEntry&)>& visit) const;

  private:
    bool place(AtlasKey key, const FrameworkImage& image);
    bool grow_and_place(AtlasKey key, const FrameworkImage& image);

    FrameworkImage image_;
    zindle::TextureId texture_;
    std::unordered_map<AtlasKey, AtlasEntry, AtlasKeyHash> entries_;
    std::uint64_t next_unique_ = 100000;
    std::uint16_t cursor_x_ = 0;
    std::uint16_t cursor_y_ = 0;
    std::uint16_t row_height_ = 0;
    bool dirty_ = false;
    zindle::FilterMode filter_;
};

}  // namespace grambly

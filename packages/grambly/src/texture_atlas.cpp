#include "grambly/texture_atlas.hpp"

#include <cstring>
#include <utility>

namespace grambly {

namespace {

// Every image keeps this much free space to its left; neighbours and rows are twice this apart.
constexpr std::uint32_t gap = 2;

}  // namespace

std::size_t AtlasKeyHash::operator()(const AtlasKey& key) const noexcept {
    const std::uint64_t value =
        key.kind == AtlasKey::Kind::Id
            ? key.id
            : (static_cast<std::uint64_t>(key.texture.is_raw()) << 63) ^
                  (key.texture.is_raw() ? key.texture.raw_name() : key.texture.index());
    return std::hash<std::uint64_t>{}(value ^ (static_cast<std::uint64_t>(key.kind) << 62));
}

TextureAtlas::TextureAtlas(zindle::RenderingBackend& backend, zindle::FilterMode filter)
    : image_(FrameworkImage::filled(initial_side, initial_side, FrameworkColor{})),
      texture_(backend.new_texture_from_rgba8(initial_side, initial_side, image_.bytes)),
      filter_(filter) {
    // Until the first growth the texture filters nearest, whatever the atlas's own filter.
    backend.texture_set_filter(texture_, zindle::FilterMode::Nearest, zindle::MipmapFilterMode::None);
}

AtlasKey TextureAtlas::next_id() {
    return AtlasKey::of_id(++next_unique_);
}

std::optional<AtlasEntry> TextureAtlas::lookup(AtlasKey key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void TextureAtlas::for_each_entry(
    const std::function<void(const AtlasKey&, const AtlasEntry&)>& visit) const {
    for (const auto& [key, entry] : entries_) {
        visit(key, entry);
    }
}

bool TextureAtlas::insert(AtlasKey key, const FrameworkImage& image) {
    if (image.width + gap > max_side || image.height > max_side) {
        return false;  // no atlas can hold it: refuse before growing for nothing
    }
    return place(key, image) || grow_and_place(key, image);
}

// One step of the row packer; false when the image does not fit the current size (the cursors may
// have moved then, which growth resets).
bool TextureAtlas::place(AtlasKey key, const FrameworkImage& image) {
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    std::uint32_t x = 0;
    // The image stays in the row only when its right edge fits: an image that would end a pixel or
    // two past the edge starts a new row rather than doubling an atlas that still has room.
    if (cursor_x_ + gap + w <= image_.width) {
        row_height_ = static_cast<std::uint16_t>(std::max<std::uint32_t>(row_height_, h));
        x = cursor_x_ + gap;
        cursor_x_ = static_cast<std::uint16_t>(cursor_x_ + w + 2 * gap);
    } else {
        const std::uint32_t next_row = std::uint32_t{cursor_y_} + row_height_ + 2 * gap;
        if (next_row > max_side) {
            return false;
        }
        cursor_y_ = static_cast<std::uint16_t>(next_row);
        cursor_x_ = static_cast<std::uint16_t>(w + gap);
        row_height_ = static_cast<std::uint16_t>(h);
        x = gap;
    }
    const std::uint32_t y = cursor_y_;
    if (x + w > image_.width || y + h > image_.height) {
        return false;
    }
    dirty_ = true;
    // An image with no width has no bytes, and memcpy takes no null source even for none.
    for (std::uint32_t row = 0; w > 0 && row < h; ++row) {
        std::memcpy(image_.bytes.data() + ((y + row) * image_.width + x) * 4,
                    image.bytes.data() + row * w * 4, std::size_t{w} * 4);
    }
    entries_.insert_or_assign(key, AtlasEntry{FrameworkRect{static_cast<float>(x), static_cast<float>(y),
                                                            static_cast<float>(w), static_cast<float>(h)}});
    return true;
}

// Doubles both sides and places every earlier image again, then the new one, as often as needed.
// When even the largest atlas cannot hold them all, everything stays as it was and the image is
// refused: nothing already placed is ever lost.
bool TextureAtlas::grow_and_place(AtlasKey key, const FrameworkImage& image) {
    FrameworkImage old_image = std::move(image_);
    auto old_entries = std::move(entries_);
    const std::uint16_t old_cursor_x = cursor_x_;
    const std::uint16_t old_cursor_y = cursor_y_;
    const std::uint16_t old_row_height = row_height_;
    const bool old_dirty = dirty_;

    for (std::uint32_t side = std::uint32_t{old_image.width} * 2; side <= max_side; side *= 2) {
        // The atlas is square from its creation on.
        image_ = FrameworkImage::filled(static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side),
                                        FrameworkColor{});
        entries_.clear();
        cursor_x_ = cursor_y_ = row_height_ = 0;
        bool all_placed = true;
        for (const auto& [old_key, entry] : old_entries) {
            if (!place(old_key, old_image.copy_rect(entry.rect))) {
                all_placed = false;
                break;
            }
        }
        if (all_placed && place(key, image)) {
            return true;
        }
    }
    image_ = std::move(old_image);
    entries_ = std::move(old_entries);
    cursor_x_ = old_cursor_x;
    cursor_y_ = old_cursor_y;
    row_height_ = old_row_height;
    dirty_ = old_dirty;
    return false;
}

zindle::TextureId TextureAtlas::gpu_texture(zindle::RenderingBackend& backend) {
    if (!dirty_) {
        return texture_;
    }
    dirty_ = false;
    const auto [w, h] = backend.texture_size(texture_);
    if (w != image_.width || h != image_.height) {
        backend.delete_texture(texture_);
        texture_ = backend.new_texture_from_rgba8(image_.width, image_.height, image_.bytes);
        backend.texture_set_filter(texture_, filter_, zindle::MipmapFilterMode::None);
    }
    backend.texture_update(texture_, image_.bytes);
    return texture_;
}

void TextureAtlas::release(zindle::RenderingBackend& backend) {
    backend.delete_texture(texture_);
}

}  // namespace grambly

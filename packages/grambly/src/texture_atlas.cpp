#include "grambly/texture_atlas.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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

namespace {

std::uint32_t side_cap(zindle::RenderingBackend& backend) {
    const std::uint32_t reported = backend.info().max_texture_size;
    const std::uint32_t cap = reported == 0 ? TextureAtlas::unknown_backend_side : reported;
    return std::clamp<std::uint32_t>(cap, TextureAtlas::initial_side, TextureAtlas::largest_side);
}

}  // namespace

TextureAtlas::TextureAtlas(zindle::RenderingBackend& backend, zindle::FilterMode filter)
    : image_(FrameworkImage::filled(initial_side, initial_side, FrameworkColor{})),
      texture_(backend.new_texture_from_rgba8(initial_side, initial_side, image_.bytes)),
      filter_(filter),
      max_side_(side_cap(backend)) {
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
    if (image.width + gap > max_side_ || image.height > max_side_) {
        return false;  // no atlas can hold it: refuse before growing for nothing
    }
    // The cursor moves only once the image is known to fit, so a refusal leaves the next insert
    // exactly where it was.
    Cursor cursor = cursor_;
    if (const auto rect = next_place(cursor, image_.width, image.width, image.height)) {
        cursor_ = cursor;
        copy_in(image, *rect);
        entries_.insert_or_assign(key, AtlasEntry{*rect});
        return true;
    }
    return grow_and_place(key, image);
}

// One step of the row packer for an atlas of the given side: where the image goes, with the cursor
// moved past it, or nothing when it does not fit (the cursor is then of no use).
std::optional<FrameworkRect> TextureAtlas::next_place(Cursor& cursor, std::uint32_t side, std::uint32_t w,
                                                      std::uint32_t h) {
    std::uint32_t x = 0;
    // The image stays in the row only when its right edge fits: an image that would end a pixel or
    // two past the edge starts a new row rather than doubling an atlas that still has room.
    if (cursor.x + gap + w <= side) {
        cursor.row_height = static_cast<std::uint16_t>(std::max<std::uint32_t>(cursor.row_height, h));
        x = cursor.x + gap;
        cursor.x = static_cast<std::uint16_t>(cursor.x + w + 2 * gap);
    } else {
        const std::uint32_t next_row = std::uint32_t{cursor.y} + cursor.row_height + 2 * gap;
        if (next_row > side) {
            return std::nullopt;
        }
        cursor.y = static_cast<std::uint16_t>(next_row);
        cursor.x = static_cast<std::uint16_t>(w + gap);
        cursor.row_height = static_cast<std::uint16_t>(h);
        x = gap;
    }
    const std::uint32_t y = cursor.y;
    if (x + w > side || y + h > side) {
        return std::nullopt;
    }
    return FrameworkRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                         static_cast<float>(h)};
}

void TextureAtlas::copy_in(const FrameworkImage& image, const FrameworkRect& rect) {
    dirty_ = true;
    const auto x = static_cast<std::size_t>(rect.x);
    const auto y = static_cast<std::size_t>(rect.y);
    const std::size_t w = image.width;
    // An image with no width has no bytes, and memcpy takes no null source even for none.
    for (std::size_t row = 0; w > 0 && row < image.height; ++row) {
        std::memcpy(image_.bytes.data() + ((y + row) * image_.width + x) * 4,
                    image.bytes.data() + row * w * 4, w * 4);
    }
}

// Doubles both sides and places every earlier image again, then the new one, as often as needed.
// Each side is tried on the rectangles alone; pixels are allocated and copied only for the side
// that holds them all. When even the largest atlas cannot, nothing changes and the image is
// refused: nothing already placed is ever lost.
bool TextureAtlas::grow_and_place(AtlasKey key, const FrameworkImage& image) {
    struct Move {
        const AtlasKey* key;
        FrameworkRect from;
        FrameworkRect to;
    };
    std::vector<Move> moves;
    moves.reserve(entries_.size());
    for (std::uint32_t side = std::uint32_t{image_.width} * 2; side <= max_side_; side *= 2) {
        moves.clear();
        Cursor cursor;
        bool all_placed = true;
        for (const auto& [old_key, entry] : entries_) {
            const auto to = next_place(cursor, side, static_cast<std::uint32_t>(entry.rect.w),
                                       static_cast<std::uint32_t>(entry.rect.h));
            if (!to) {
                all_placed = false;
                break;
            }
            moves.push_back(Move{&old_key, entry.rect, *to});
        }
        const auto to = all_placed ? next_place(cursor, side, image.width, image.height) : std::nullopt;
        if (!to) {
            continue;
        }
        // The atlas is square from its creation on.
        FrameworkImage old_image =
            std::exchange(image_, FrameworkImage::filled(static_cast<std::uint16_t>(side),
                                                         static_cast<std::uint16_t>(side), FrameworkColor{}));
        std::unordered_map<AtlasKey, AtlasEntry, AtlasKeyHash> placed;
        placed.reserve(entries_.size() + 1);
        for (const Move& move : moves) {
            copy_in(old_image.copy_rect(move.from), move.to);
            placed.insert_or_assign(*move.key, AtlasEntry{move.to});
        }
        copy_in(image, *to);
        placed.insert_or_assign(key, AtlasEntry{*to});
        entries_ = std::move(placed);
        cursor_ = cursor;
        return true;
    }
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

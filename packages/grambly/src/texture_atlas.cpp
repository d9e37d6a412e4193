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

support::ZeroedBytes pixel_bytes(std::uint32_t side) {
    return support::ZeroedBytes(std::size_t{side} * side * 4);
}

// Copies a w by h block of RGBA pixels between images of the given widths.
void copy_pixels(const std::uint8_t* from, std::size_t from_width, std::size_t from_x, std::size_t from_y,
                 std::uint8_t* to, std::size_t to_width, std::size_t to_x, std::size_t to_y, std::size_t w,
                 std::size_t h) {
    // A block with no width has no bytes, and memcpy takes no null source even for none.
    for (std::size_t row = 0; w > 0 && row < h; ++row) {
        std::memcpy(to + ((to_y + row) * to_width + to_x) * 4,
                    from + ((from_y + row) * from_width + from_x) * 4, w * 4);
    }
}

std::uint32_t side_cap(zindle::RenderingBackend& backend) {
    const std::uint32_t reported = backend.info().max_texture_size;
    const std::uint32_t cap = reported == 0 ? TextureAtlas::unknown_backend_side : reported;
    return std::clamp<std::uint32_t>(cap, TextureAtlas::initial_side, TextureAtlas::largest_side);
}

}  // namespace

// The GPU copy is made at the first upload, not here: an atlas nothing is drawn from (a program
// that never shows the interface toolkit has three) then holds no texture memory in the driver,
// and its zero pixels are never read.
TextureAtlas::TextureAtlas(zindle::RenderingBackend& backend, zindle::FilterMode filter)
    : pixels_(pixel_bytes(initial_side)),
      side_(initial_side),
      filter_(filter),
      max_side_(side_cap(backend)) {}

FrameworkImage TextureAtlas::image() const {
    FrameworkImage image;
    image.width = side_;
    image.height = side_;
    image.bytes.assign(pixels_.data(), pixels_.data() + pixels_.size());
    return image;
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
    if (const auto rect = next_place(cursor, side_, image.width, image.height)) {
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
    copy_pixels(image.bytes.data(), image.width, 0, 0, pixels_.data(), side_,
                static_cast<std::size_t>(rect.x), static_cast<std::size_t>(rect.y), image.width,
                image.height);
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
    for (std::uint32_t side = std::uint32_t{side_} * 2; side <= max_side_; side *= 2) {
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
        const support::ZeroedBytes old_pixels = std::exchange(pixels_, pixel_bytes(side));
        const std::size_t old_side = std::exchange(side_, static_cast<std::uint16_t>(side));
        std::unordered_map<AtlasKey, AtlasEntry, AtlasKeyHash> placed;
        placed.reserve(entries_.size() + 1);
        for (const Move& move : moves) {
            copy_pixels(old_pixels.data(), old_side, static_cast<std::size_t>(move.from.x),
                        static_cast<std::size_t>(move.from.y), pixels_.data(), side_,
                        static_cast<std::size_t>(move.to.x), static_cast<std::size_t>(move.to.y),
                        static_cast<std::size_t>(move.to.w), static_cast<std::size_t>(move.to.h));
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
    if (texture_ && !dirty_) {
        return *texture_;
    }
    dirty_ = false;
    if (texture_) {
        const auto [w, h] = backend.texture_size(*texture_);
        if (w != side_ || h != side_) {
            backend.delete_texture(*texture_);
            texture_.reset();
        }
    }
    if (!texture_) {
        texture_ = backend.new_texture_from_rgba8(side_, side_, pixels_.span());
        // Until the first growth the texture filters nearest, whatever the atlas's own filter.
        backend.texture_set_filter(*texture_, side_ == initial_side ? zindle::FilterMode::Nearest : filter_,
                                   zindle::MipmapFilterMode::None);
    }
    backend.texture_update(*texture_, pixels_.span());
    return *texture_;
}

void TextureAtlas::release(zindle::RenderingBackend& backend) {
    if (texture_) {
        backend.delete_texture(*texture_);
        texture_.reset();
    }
}

}  // namespace grambly

/*
 * Hands out versioned keys for textures and recycles slots through a free list linked by their
 * next_free fields. Lookup and free both refuse index 0. When the last copy of a TextureHandle
 * goes, its key is queued for removal and the slot is not freed on the spot.
 */
#include "grambly/texture_slots.hpp"

#include "grambly/framework_context.hpp"

namespace grambly {

TextureSlots::TextureSlots() {
    slots_.push_back(Slot{});
    removal_queue.reserve(200);
}

TextureKey TextureSlots::insert(std::optional<zindle::TextureId> texture) {
    // A head at the table's size means no free slot. With one slot present, the new one gets index
    // 1 and links to 2, again the end.
    if (free_head_ >= slots_.size()) {
        slots_.push_back(Slot{});
        free_head_ = static_cast<std::uint32_t>(slots_.size() - 1);
        slots_.back().next_free = static_cast<std::uint32_t>(slots_.size());
    }
    const std::uint32_t index = free_head_;
    Slot& slot = slots_[index];
    free_head_ = slot.next_free;
    slot.texture = texture;
    slot.in_use = true;
    ++live_;
    return TextureKey{index, slot.version};
}

std::optional<zindle::TextureId> TextureSlots::get(TextureKey key) const {
    if (key.index >= slots_.size() || key.index == 0) {
        return std::nullopt;
    }
    const Slot& slot = slots_[key.index];
    if (!slot.in_use || slot.version != key.version) {
        return std::nullopt;
    }
    return slot.texture;
}

std::optional<TextureSlots::Freed> TextureSlots::free(TextureKey key) {
    if (key.index >= slots_.size() || key.index == 0) {
        return std::nullopt;
    }
    Slot& slot = slots_[key.index];
    if (!slot.in_use || slot.version != key.version) {
        return std::nullopt;
    }
    Freed freed{slot.texture};
    slot.texture.reset();
    slot.in_use = false;
    slot.next_free = free_head_;
    free_head_ = key.index;
    --live_;
    // Keys given out earlier now fail the version check, even after the slot is reused.
    ++slot.version;
    return freed;
}

TextureHandle::TextureHandle(TextureKey key) : owner_(std::make_shared<Owner>(Owner{key})) {}

TextureHandle::Owner::~Owner() {
    queue_texture_for_removal(key);
}

}  // namespace grambly

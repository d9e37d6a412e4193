// The versioned slot table that names the framework's managed textures. A key stays valid while its
// slot's version equals the key's; freeing a slot bumps the version, so stale keys find nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "zindle/graphics/rendering_backend_handles.hpp"

namespace grambly {

struct TextureKey {
    std::uint32_t index = 0;
    std::uint32_t version = 0;
    bool operator==(const TextureKey&) const = default;
};

class TextureSlots {
  public:
    TextureSlots();

    TextureKey insert(std::optional<zindle::TextureId> texture);
    // The texture of a valid key; none for a stale key, a slot out of range or an empty slot.
    std::optional<zindle::TextureId> get(TextureKey key) const;
    // Frees the slot of a valid key and gives back its texture (if any); none for a stale key.
    struct Freed {
        std::optional<zindle::TextureId> texture;
    };
    std::optional<Freed> free(TextureKey key);
    std::uint32_t live_count() const { return live_; }

    std::vector<TextureKey> removal_queue;

  private:
    struct Slot {
        std::optional<zindle::TextureId> texture;
        std::uint32_t next_free = 0;  // while free
        std::uint32_t version = 0;
        bool in_use = false;
    };
    std::vector<Slot> slots_;
    std::uint32_t free_head_ = 1;  // slot 0 is a reserved sentinel
    std::uint32_t live_ = 0;
};

// A managed texture's shared handle: when the last holder lets go, its key is queued and the GPU
// texture is deleted at the end of that frame, never in the middle of drawing.
class TextureHandle {
  public:
    explicit TextureHandle(TextureKey key);
    TextureKey key() const { return owner_->key; }

  private:
    struct Owner {
        TextureKey key;
        ~Owner();
    };
    std::shared_ptr<Owner> owner_;
};

// How the framework names a texture: a back-end texture as it is, a shared managed handle, or a
// bare key that owns nothing.
using FrameworkTexture = std::variant<zindle::TextureId, TextureHandle, TextureKey>;

}  // namespace grambly

// The back-end interface through which the vector context draws. A back end records fill, stroke and
// triangle calls and draws them, in order, when flushed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tl/expected.hpp>

#include "nimbra/color.hpp"
#include "nimbra/error.hpp"
#include "nimbra/paint.hpp"
#include "nimbra/path_cache.hpp"
#include "nimbra/state.hpp"
#include "nimbra/transform.hpp"
#include "nimbra/vertex.hpp"
#include "pictorel/stroke_style.hpp"

namespace nimbra {

enum class TextureType : std::uint8_t { Rgba = 0, Alpha = 1 };

using ImageFlags = std::uint32_t;
namespace image_flags {
// Image patterns repeat along an axis instead of stretching their edge pixels.
inline constexpr ImageFlags RepeatX = 2;
inline constexpr ImageFlags RepeatY = 4;
inline constexpr ImageFlags FlipY = 8;
inline constexpr ImageFlags Premultiplied = 16;
inline constexpr ImageFlags Nearest = 32;
}  // namespace image_flags

using Status = tl::expected<void, NimbraError>;
using FillRule = pictorel::FillRule;

class NimbraRenderer {
  public:
    virtual ~NimbraRenderer() = default;

    // Width and height of the window's drawable area in physical pixels.
    virtual Vec2f view_size() = 0;
    // The window's DPI scale; greater than 0.
    virtual float device_pixel_ratio() = 0;
    virtual void set_view_size(float width, float height) = 0;
    // Clears the window's colour buffer at once.
    virtual void clear(RgbaColor color) = 0;

    // Without pixels the texture starts zero-filled. The id stays valid until deleted.
    virtual tl::expected<ImageId, NimbraError> create_texture(
        TextureType type, std::uint32_t width, std::uint32_t height, ImageFlags flags,
        std::optional<std::span<const std::uint8_t>> pixels) = 0;
    // Takes effect at once, also for calls already recorded in this frame. Rows are tightly packed.
    virtual Status update_texture(ImageId image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                  std::uint32_t height, std::span<const std::uint8_t> pixels) = 0;
    virtual Status delete_texture(ImageId image) = 0;
    // Wraps a texture the caller keeps owning; the back end never deletes it.
    virtual ImageId register_gl_texture(std::uint32_t gl_name, ImageFlags flags) = 0;

    // The calls below copy the paths' vertices, the paint and the scissor before they return.
    // `rule` decides which areas where contours overlap are inside.
    virtual Status fill(const NimbraPaint& paint, BlendState composite, const NimbraScissor& scissor,
                        float fringe, const PathBounds& bounds, std::span<const NimbraPath> paths,
                        FillRule rule) = 0;
    virtual Status stroke(const NimbraPaint& paint, BlendState composite, const NimbraScissor& scissor,
                          float fringe, float stroke_width, std::span<const NimbraPath> paths) = 0;
    // `vertices` form whole triangles.
    virtual Status triangles(const NimbraPaint& paint, BlendState composite, const NimbraScissor& scissor,
                             std::span<const NimbraVertex> vertices) = 0;
    // Narrows every call recorded after it to the inside of `paths` (non-zero winding), within the
    // clips open already, until the matching pop_clip. False when the back end takes no further clip:
    // nothing is recorded then, and no pop_clip is owed.
    virtual bool push_clip(const PathBounds& bounds, std::span<const NimbraPath> paths) {
        static_cast<void>(bounds);
        static_cast<void>(paths);
        return false;
    }
    // Closes the clip pushed last.
    virtual void pop_clip() {}
    // Draws every call recorded until the matching end_group as one group: together into a layer
    // of their own that is then laid over what lies below at `alpha`. False when the back end
    // makes no further group: nothing is recorded then, and no end_group is owed.
    virtual bool begin_group() { return false; }
    virtual void end_group(float alpha) { static_cast<void>(alpha); }
    // Draws every call recorded so far, with the textures as they are now, and empties the recording.
    virtual Status flush() = 0;
};

}  // namespace nimbra

// Loaded fonts and the glyph atlas: glyphs are rasterised on demand at a quantised pixel size and a
// quarter-pixel offset, packed into one 1024 × 1024 RGBA texture, and handed out as quads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "nimbra/error.hpp"
#include "nimbra/glyph_atlas.hpp"
#include "nimbra/paint.hpp"
#include "nimbra/positioned_glyph.hpp"
#include "nimbra/renderer.hpp"
#include "nimbra/state.hpp"
#include "support/zeroed_bytes.hpp"

namespace nimbra {

class FontFile;

struct GlyphKey {
    FontId font = 0;
    std::uint32_t size = 0;  // in 1/64 pixel
    std::uint16_t glyph = 0;
    std::uint8_t subpixel_x = 0;  // quarter pixels, 0 to 3
    std::uint8_t subpixel_y = 0;
    friend constexpr auto operator<=>(const GlyphKey&, const GlyphKey&) = default;
};

class NimbraFonts {
  public:
    // `atlas_image` is a 1024 × 1024 premultiplied RGBA texture of the back end.
    explicit NimbraFonts(ImageId atlas_image);
    ~NimbraFonts();
    NimbraFonts(NimbraFonts&&) noexcept;
    NimbraFonts& operator=(NimbraFonts&&) noexcept;

    // Stores one font file (a collection is refused); ids are handed out in loading order from 0.
    // A later font of the same name takes the name over; the earlier one stays usable by its id.
    tl::expected<FontId, NimbraError> add_font(std::string name, std::vector<std::uint8_t> bytes);

    // One quad per drawn glyph of `glyphs` (positions in pixels at the text scale) into `quads`.
    // When the atlas fills up, the renderer is flushed, the atlas is emptied and the run starts again;
    // a run that still does not fit into the emptied atlas fails with a Font error.
    Status render_glyphs(NimbraRenderer& renderer, FontId font, float pixel_size,
                         std::span<const PositionedGlyph> glyphs, std::vector<GlyphQuad>& quads);

    ImageId atlas_image() const { return atlas_image_; }
    std::uint64_t atlas_generation() const { return atlas_generation_; }
    const GlyphAtlas& packer() const { return packer_; }
    std::size_t cached_glyph_count() const { return glyph_cache_.size(); }

  private:
    // Rasterises and places one glyph; none when the glyph draws nothing.
    tl::expected<std::optional<AtlasGlyph>, NimbraError> place_glyph(NimbraRenderer& renderer,
                                                                     const GlyphKey& key);
    Status empty_atlas(NimbraRenderer& renderer);

    std::vector<std::unique_ptr<FontFile>> font_store_;
    // All zero until glyphs are written into it; the rows no glyph has reached take no memory.
    support::ZeroedBytes atlas_pixels_;
    std::map<std::string, FontId> font_names_;
    std::map<GlyphKey, AtlasGlyph> glyph_cache_;
    ImageId atlas_image_;
    std::uint64_t atlas_generation_ = 0;
    GlyphAtlas packer_;
};

}  // namespace nimbra

// Text in TrueType fonts: glyphs are rasterised on demand at whole pixel sizes and kept once each,
// white with their coverage in alpha, in a texture atlas that several fonts may share. Copies of a
// font share its parsed face, its atlas and its glyph map.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include <tl/expected.hpp>

#include "grambly/framework_error.hpp"
#include "grambly/texture_atlas.hpp"

namespace grambly {

// One cached glyph. The offsets place the bitmap's left and bottom edges relative to the pen on the
// baseline, y pointing up.
struct GlyphInfo {
    AtlasKey atlas_key;
    float advance = 0;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    // The bitmap's size, as its atlas entry has it.
    float width = 0;
    float height = 0;
};

// An atlas behind a lock, for the fonts and the UI toolkit that draw from it.
struct SharedAtlas {
    SharedAtlas(zindle::RenderingBackend& backend, zindle::FilterMode filter) : atlas(backend, filter) {}
    std::mutex mutex;
    TextureAtlas atlas;
};

class FrameworkFont {
  public:
    // The first face of the font file; UnknownError with the reader's message for bytes that are no
    // font. The bytes are copied.
    static tl::expected<FrameworkFont, FrameworkError> from_bytes(std::shared_ptr<SharedAtlas> atlas,
                                                                  std::span<const std::uint8_t> bytes);

    bool has_glyph(char32_t character, std::uint16_t size) const;
    // Rasterises the pair once; a character the font does not map is drawn with its missing glyph.
    void cache_glyph(char32_t character, std::uint16_t size);
    std::optional<GlyphInfo> glyph(char32_t character, std::uint16_t size) const;
    // The glyph, rasterised first when it is not cached yet.
    GlyphInfo cached_glyph(char32_t character, std::uint16_t size);
    // Distance from the top of a line to its baseline, in pixels at that size.
    float ascent(std::uint16_t size) const;
    const std::shared_ptr<SharedAtlas>& atlas() const { return atlas_; }
    std::size_t glyph_count() const;

  private:
    struct Face;
    struct GlyphMap;
    FrameworkFont(std::shared_ptr<Face> face, std::shared_ptr<SharedAtlas> atlas);
    std::shared_ptr<Face> face_;
    std::shared_ptr<SharedAtlas> atlas_;
    std::shared_ptr<GlyphMap> glyphs_;
};

// The font file the framework carries inside the program.
std::span<const std::uint8_t> builtin_font_bytes();

// The framework's font store: the built-in font over an atlas of its own.
class FontStorage {
  public:
    explicit FontStorage(zindle::RenderingBackend& backend);
    FrameworkFont default_font;
};

}  // namespace grambly

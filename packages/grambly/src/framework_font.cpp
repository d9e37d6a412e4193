/*
 * Loads fonts through FreeType and rasterises glyphs on demand into a shared texture atlas.
 * from_bytes parses the data into a Face; cached_glyph then looks a character and size up in the
 * glyph map and, on a miss, has cache_glyph render it, store the image in the atlas and record its
 * metrics. Face, atlas and glyph map each have their own mutex, held one at a time and released
 * before the next is taken. FontStorage loads the built-in font as the default.
 */
#include "grambly/framework_font.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "glyph_bitmap.hpp"
#include "support/stop.hpp"

namespace grambly {

namespace {

const std::uint8_t builtin_font_data[] = {
#include "builtin_font.inc"
};

std::string freetype_message(FT_Error error) {
    // FT_Error_String returns null when FreeType was built without its message table, so the
    // number is printed instead: error 2 reads 0x02.
    if (const char* text = FT_Error_String(error)) {
        return fmt::format("The font could not be read: {}", text);
    }
    return fmt::format("The font could not be read (FreeType error {:#04x})", error);
}

struct GlyphKey {
    char32_t character;
    std::uint16_t size;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& key) const noexcept {
        // The size fills the low 16 bits and the character the bits above, so distinct keys give
        // distinct packed values. 'A' (65) at size 16 packs to 65 * 65536 + 16 = 4259856.
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(key.character) << 16) | key.size);
    }
};

}  // namespace

// The parsed face with its own library instance: the face keeps pointing into `bytes`.
struct FrameworkFont::Face {
    std::vector<std::uint8_t> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::mutex mutex;  // FreeType faces hold their current size: one glyph load at a time

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    // The face goes before its library, because FT_Done_FreeType also destroys the faces that
    // belong to it. The byte buffer is a member and so outlives this body. Null checks cover a
    // load that failed halfway; copying is deleted since two owners would release the same
    // handles.
    ~Face() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

struct FrameworkFont::GlyphMap {
    mutable std::mutex mutex;
    std::unordered_map<GlyphKey, GlyphInfo, GlyphKeyHash> glyphs;
};

FrameworkFont::FrameworkFont(std::shared_ptr<Face> face, std::shared_ptr<SharedAtlas> atlas)
    : face_(std::move(face)), atlas_(std::move(atlas)), glyphs_(std::make_shared<GlyphMap>()) {}

tl::expected<FrameworkFont, FrameworkError> FrameworkFont::from_bytes(std::shared_ptr<SharedAtlas> atlas,
                                                                      std::span<const std::uint8_t> bytes) {
    auto face = std::make_shared<Face>();
    // FreeType reads a memory face from the given buffer for as long as the face lives, so the
    // font keeps its own copy and the caller's span may end after this call. Early returns below
    // drop the Face, whose destructor releases what was already created.
    face->bytes.assign(bytes.begin(), bytes.end());
    if (const FT_Error error = FT_Init_FreeType(&face->library)) {
        return tl::unexpected(FrameworkError(framework_error::UnknownError{freetype_message(error)}));
    }
    if (const FT_Error error = FT_New_Memory_Face(face->library, face->bytes.data(),
                                                  static_cast<FT_Long>(face->bytes.size()), 0, &face->face)) {
        face->face = nullptr;
        return tl::unexpected(FrameworkError(framework_error::UnknownError{freetype_message(error)}));
    }
    // Glyphs are requested at arbitrary pixel sizes, which needs outlines; a font with only
    // fixed-size bitmaps is refused.
    if (!FT_IS_SCALABLE(face->face)) {
        return tl::unexpected(
            FrameworkError(framework_error::UnknownError{"The font could not be read: it has no outlines"}));
    }
    return FrameworkFont(std::move(face), std::move(atlas));
}

bool FrameworkFont::has_glyph(char32_t character, std::uint16_t size) const {
    const std::lock_guard lock(glyphs_->mutex);
    return glyphs_->glyphs.contains(GlyphKey{character, size});
}

std::optional<GlyphInfo> FrameworkFont::glyph(char32_t character, std::uint16_t size) const {
    const std::lock_guard lock(glyphs_->mutex);
    const auto found = glyphs_->glyphs.find(GlyphKey{character, size});
    if (found == glyphs_->glyphs.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The lookup releases the glyph mutex before cache_glyph takes it, as std::mutex cannot be locked
// twice by one thread. The final dereference relies on cache_glyph leaving an entry for every key,
// even for a glyph that could not be drawn.
GlyphInfo FrameworkFont::cached_glyph(char32_t character, std::uint16_t size) {
    if (std::optional<GlyphInfo> info = glyph(character, size)) {
        return *info;
    }
    cache_glyph(character, size);
    return *glyph(character, size);
}

std::size_t FrameworkFont::glyph_count() const {
    const std::lock_guard lock(glyphs_->mutex);
    return glyphs_->glyphs.size();
}

float FrameworkFont::ascent(std::uint16_t size) const {
    // Setting the size changes the face itself, so this must not interleave with a glyph load.
    const std::lock_guard lock(face_->mutex);
    FT_Set_Pixel_Sizes(face_->face, 0, size);
    // FreeType metrics count 64ths of a pixel: 832 becomes 13.0.
    return static_cast<float>(face_->face->size->metrics.ascender) / 64.0f;
}

void FrameworkFont::cache_glyph(char32_t character, std::uint16_t size) {
    if (has_glyph(character, size)) {
        return;
    }
    FrameworkImage image;
    GlyphInfo info;
    {
        const std::lock_guard lock(face_->mutex);
        FT_Face face = face_->face;
        FT_Set_Pixel_Sizes(face, 0, size);
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(character));  // 0: missing glyph
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
            // A glyph the rasteriser cannot draw still advances the pen like the missing glyph.
            FT_Load_Glyph(face, 0, FT_LOAD_RENDER);
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The face has one glyph slot that the next load overwrites, so pixels and metrics are
        // copied out while the lock is held.
        image = glyph_image(bitmap).value_or(FrameworkImage{});
        info.advance = static_cast<float>(slot->advance.x) / 64.0f;
        info.offset_x = slot->bitmap_left;
        // Distance from the baseline to the bitmap's bottom edge, positive upwards: a top of 10
        // with 13 rows gives -3, a glyph reaching 3 pixels below the baseline.
        info.offset_y = slot->bitmap_top - static_cast<std::int32_t>(bitmap.rows);
    }
    {
        // The key is obtained and used under one lock, so another font sharing the atlas cannot
        // insert in between.
        const std::lock_guard lock(atlas_->mutex);
        info.atlas_key = atlas_->atlas.next_id();
        if (!atlas_->atlas.insert(info.atlas_key, image)) {
            // Larger than any atlas the back end can hold: the glyph draws nothing but still moves
            // the pen, like a glyph with an empty bitmap.
            image = FrameworkImage{};
            atlas_->atlas.insert(info.atlas_key, image);
        }
    }
    // Read after the atlas insertion, so a glyph replaced by an empty image records a size of 0 by
    // 0.
    info.width = static_cast<float>(image.width);
    info.height = static_cast<float>(image.height);
    const std::lock_guard lock(glyphs_->mutex);
    glyphs_->glyphs.insert_or_assign(GlyphKey{character, size}, info);
}

std::optional<FrameworkImage> glyph_image(const FT_Bitmap& bitmap) {
    if (bitmap.width > 0xFFFF || bitmap.rows > 0xFFFF) {
        return std::nullopt;
    }
    FrameworkImage image =
        FrameworkImage::filled(static_cast<std::uint16_t>(bitmap.width),
                               static_cast<std::uint16_t>(bitmap.rows), FrameworkColor{1, 1, 1, 0});
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // Source rows are pitch bytes apart while image rows are packed. With width 5 and pitch 8,
        // row 1 is read from byte 8, and its first alpha value is written to byte (5 + 0) * 4 + 3
        // = 23.
        const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            image.bytes[(std::size_t{row} * bitmap.width + column) * 4 + 3] = line[column];
        }
    }
    return image;
}

std::span<const std::uint8_t> builtin_font_bytes() {
    return builtin_font_data;
}

namespace {

// A failure here stops the program, since the framework has no other font to fall back on.
FrameworkFont load_builtin_font(std::shared_ptr<SharedAtlas> atlas) {
    auto font = FrameworkFont::from_bytes(std::move(atlas), builtin_font_bytes());
    if (!font) {
        support::stop(fmt::format("called unwrap on an error: {}", debug_string(font.error())));
    }
    return std::move(*font);
}

}  // namespace

FontStorage::FontStorage(zindle::RenderingBackend& backend)
    : default_font(load_builtin_font(std::make_shared<SharedAtlas>(backend, zindle::FilterMode::Linear))) {}

}  // namespace grambly

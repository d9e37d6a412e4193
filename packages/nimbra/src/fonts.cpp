/*
 * Keeps rasterised glyphs packed in one square atlas and turns runs of positioned glyphs into
 * textured quads. render_glyphs() looks up each glyph by font, size, id and quarter-pixel offset;
 * on a miss place_glyph() rasterises it, gets a spot from GlyphAtlas, writes it to the CPU copy
 * and uploads that region. When no spot is left, empty_atlas() flushes the renderer, clears the
 * cache, packer and pixels together and raises a generation counter. render_glyphs() watches that
 * counter, because quads made before the change point at old contents.
 */
#include "nimbra/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "color_glyph.hpp"
#include "coverage_rasterizer.hpp"
#include "font_file.hpp"
#include "support/stop.hpp"

namespace nimbra {
namespace {

// Sizes are keyed in 1/64 pixel, rounded down: 12.3 gives 787, which place_glyph() turns back into
// 12.296875.
std::uint32_t size_key(float pixel_size) {
    const double scaled = static_cast<double>(pixel_size) * 64.0;
    // Written as a negation so that NaN gives key 0, like zero and negative sizes.
    if (!(scaled > 0.0)) {
        return 0;
    }
    // A cast from beyond the integer's range is undefined, so huge and infinite sizes stop at the
    // maximum.
    if (scaled >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(scaled);
}

// The position's fraction (also for negative positions) in quarter pixels.
std::uint8_t subpixel(float v) {
    // Adding 1 before the second cut makes negative fractions positive: -0.25 becomes 0.75 and
    // gives 3, while 2.5 gives 2. This agrees with floor_saturating(), which puts -0.25 in pixel
    // -1.
    float f = v - std::trunc(v) + 1.0f;
    f = f - std::trunc(f);
    const float k = std::min(std::max(f * 4.0f, 0.0f), 255.0f);
    // An infinite or NaN position arrives here as NaN, which std::max and std::min hand on when it
    // is their first argument.
    return std::isfinite(k) ? static_cast<std::uint8_t>(k) : 0;
}

std::int32_t floor_saturating(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    // A double holds both 32-bit limits exactly, which a float does not, so the clamped value fits
    // the cast.
    const double f = std::floor(static_cast<double>(v));
    return static_cast<std::int32_t>(
        std::clamp(f, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

// Packs in rows from left to right; a row is as tall as its tallest glyph, and earlier rows are
// not revisited. Each glyph takes one extra column and row as a gap. With a width of 100 and the
// cursor at 90, a glyph 10 wide needs 11 columns and so starts a new row.
std::optional<std::pair<std::uint32_t, std::uint32_t>> GlyphAtlas::alloc(std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) {
        return std::pair<std::uint32_t, std::uint32_t>{0, 0};
    }
    const std::uint64_t w1 = static_cast<std::uint64_t>(w) + 1;
    const std::uint64_t h1 = static_cast<std::uint64_t>(h) + 1;
    // A taller glyph may raise the current row, since nothing lies below it yet.
    if (cursor_x + w1 <= width && cursor_y + std::max<std::uint64_t>(row_height, h1) <= height) {
        const std::pair<std::uint32_t, std::uint32_t> place{cursor_x, cursor_y};
        cursor_x += static_cast<std::uint32_t>(w1);
        row_height = static_cast<std::uint32_t>(std::max<std::uint64_t>(row_height, h1));
        return place;
    }
    // A refusal changes nothing, so the packer's state stays usable.
    if (w1 > width || static_cast<std::uint64_t>(cursor_y) + row_height + h1 > height) {
        return std::nullopt;
    }
    cursor_y += row_height;
    cursor_x = static_cast<std::uint32_t>(w1);
    row_height = static_cast<std::uint32_t>(h1);
    return std::pair<std::uint32_t, std::uint32_t>{0, cursor_y};
}

std::vector<std::uint8_t> GlyphAtlas::copy_region(std::span<const std::uint8_t> pixels, std::uint32_t x,
                                                  std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    // The 64-bit sums cannot wrap, so an x near the 32-bit maximum is caught instead of passing as
    // a small one.
    if (static_cast<std::uint64_t>(x) + w > kAtlasSize || static_cast<std::uint64_t>(y) + h > kAtlasSize ||
        pixels.size() < static_cast<std::size_t>(kAtlasStride) * kAtlasSize) {
        support::stop("glyph atlas: region outside the atlas");
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t row = 0; row < h; ++row) {
        const auto from = pixels.begin() + static_cast<std::ptrdiff_t>((y + row) * kAtlasStride + x * 4);
        std::copy(from, from + static_cast<std::ptrdiff_t>(w) * 4,
                  out.begin() + static_cast<std::ptrdiff_t>(row) * w * 4);
    }
    return out;
}

namespace {

constexpr std::size_t kAtlasBytes = static_cast<std::size_t>(kAtlasStride) * kAtlasSize;

}  // namespace

NimbraFonts::NimbraFonts(ImageId atlas_image) : atlas_pixels_(kAtlasBytes), atlas_image_(atlas_image) {}
NimbraFonts::~NimbraFonts() = default;
NimbraFonts::NimbraFonts(NimbraFonts&&) noexcept = default;
NimbraFonts& NimbraFonts::operator=(NimbraFonts&&) noexcept = default;

tl::expected<FontId, NimbraError> NimbraFonts::add_font(std::string name, std::vector<std::uint8_t> bytes) {
    auto font = FontFile::parse(std::move(bytes));
    if (!font) {
        return tl::make_unexpected(NimbraError::font("Incorrect font data format"));
    }
    // The id is the font's index in the store. Reusing a name points it at the new font and leaves
    // the earlier one under its old id.
    const FontId id = font_store_.size();
    font_store_.push_back(std::move(font));
    font_names_[std::move(name)] = id;
    return id;
}

Status NimbraFonts::empty_atlas(NimbraRenderer& renderer) {
    // Everything recorded so far still samples the old atlas contents: draw it first.
    if (Status flushed = renderer.flush(); !flushed) {
        return flushed;
    }
    // Reached only after a successful flush; on failure the cache, packer and pixels still agree
    // with each other.
    glyph_cache_.clear();
    packer_.reset();
    atlas_pixels_ = support::ZeroedBytes(kAtlasBytes);
    ++atlas_generation_;
    return {};
}

tl::expected<std::optional<AtlasGlyph>, NimbraError> NimbraFonts::place_glyph(NimbraRenderer& renderer,
                                                                              const GlyphKey& key) {
    if (key.font >= font_store_.size() || !font_store_[key.font]) {
        return tl::make_unexpected(NimbraError::font(fmt::format("Font {} not found", key.font)));
    }
    const FontFile& font = *font_store_[key.font];
    // Size and offset come from the key and not from the caller's exact values, so glyphs that
    // share a key share the same pixels.
    const float pixel_size = static_cast<float>(key.size) / 64.0f;
    const float ox = static_cast<float>(key.subpixel_x) / 4.0f;
    const float oy = static_cast<float>(key.subpixel_y) / 4.0f;

    RasterizedGlyph glyph;
    bool color = false;
    if (auto layered = rasterize_color_glyph(font, key.glyph, pixel_size, ox, oy)) {
        glyph = std::move(*layered);
        color = true;
    } else {
        const auto outline = font.outline(key.glyph, pixel_size);
        if (!outline || outline->empty()) {
            // Success without a glyph, as for a space. It isn't cached, so the next use comes
            // through here again.
            return std::optional<AtlasGlyph>{};
        }
        const CoverageMask mask = rasterize_coverage(*outline, ox, oy);
        if (mask.oversized) {
            return tl::make_unexpected(NimbraError::font("Glyph too large for atlas"));
        }
        if (mask.width == 0 || mask.height == 0) {
            return std::optional<AtlasGlyph>{};
        }
        glyph.width = mask.width;
        glyph.height = mask.height;
        glyph.left = mask.left;
        glyph.top = mask.top;
        glyph.pixels.resize(mask.coverage.size() * 4);
        for (std::size_t i = 0; i < mask.coverage.size(); ++i) {
            // Coverage goes into all four channels, which is white with premultiplied alpha: 128
            // becomes 128, 128, 128, 128.
            std::fill_n(glyph.pixels.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, mask.coverage[i]);
        }
    }

    auto place = packer_.alloc(glyph.width, glyph.height);
    if (!place) {
        if (Status emptied = empty_atlas(renderer); !emptied) {
            return tl::make_unexpected(emptied.error());
        }
        // The atlas is empty now, so a second refusal means that the glyph alone doesn't fit.
        place = packer_.alloc(glyph.width, glyph.height);
        if (!place) {
            return tl::make_unexpected(NimbraError::font("Glyph too large for atlas"));
        }
    }
    const auto [ax, ay] = *place;
    for (std::uint32_t row = 0; row < glyph.height; ++row) {
        std::copy_n(glyph.pixels.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width * 4,
                    glyph.width * 4,
                    atlas_pixels_.data() + static_cast<std::ptrdiff_t>((ay + row) * kAtlasStride + ax * 4));
    }
    const std::vector<std::uint8_t> region =
        GlyphAtlas::copy_region(std::as_const(atlas_pixels_).span(), ax, ay, glyph.width, glyph.height);
    if (Status uploaded = renderer.update_texture(atlas_image_, ax, ay, glyph.width, glyph.height, region);
        !uploaded) {
        return tl::make_unexpected(NimbraError::texture(uploaded.error().debug_form()));
    }
    const AtlasGlyph placed{ax, ay, glyph.width, glyph.height, glyph.left, glyph.top, color};
    // Cached only once the upload has succeeded, so a failed glyph is tried again. The space it
    // took stays used until the atlas is emptied.
    glyph_cache_.emplace(key, placed);
    return std::optional<AtlasGlyph>{placed};
}

Status NimbraFonts::render_glyphs(NimbraRenderer& renderer, FontId font, float pixel_size,
                                  std::span<const PositionedGlyph> glyphs, std::vector<GlyphQuad>& quads) {
    const std::uint32_t size = size_key(pixel_size);
    std::uint64_t generation = atlas_generation_;
    quads.clear();
    // A run restarts when the atlas was emptied under it. After one restart the atlas holds only
    // this run's glyphs, so emptying it again means the run can never fit: fail instead of looping.
    bool restarted = false;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        const PositionedGlyph& g = glyphs[i];
        const GlyphKey key{font, size, static_cast<std::uint16_t>(g.id & 0xFFFF), subpixel(g.x),
                           subpixel(g.y)};
        std::optional<AtlasGlyph> placed;
        if (auto hit = glyph_cache_.find(key); hit != glyph_cache_.end()) {
            placed = hit->second;
        } else {
            auto made = place_glyph(renderer, key);
            if (!made) {
                return tl::make_unexpected(made.error());
            }
            placed = *made;
        }
        // The atlas was emptied while this glyph was placed, so the quads so far have stale
        // texture coordinates. The run starts over, and glyphs placed since then are found in the
        // cache.
        if (atlas_generation_ != generation) {
            if (restarted) {
                quads.clear();
                return tl::make_unexpected(NimbraError::font("Glyph run too large for atlas"));
            }
            restarted = true;
            generation = atlas_generation_;
            quads.clear();
            i = 0;
            continue;
        }
        ++i;
        if (!placed) {
            continue;
        }
        // Only whole pixels count here, because the fraction is already drawn into the bitmap: x
        // 10.6 with left 1 gives 11, using the variant shifted by 0.5.
        const float x0 = static_cast<float>(floor_saturating(g.x)) + static_cast<float>(placed->left);
        const float y0 = static_cast<float>(floor_saturating(g.y)) + static_cast<float>(placed->top);
        const float atlas = static_cast<float>(kAtlasSize);
        quads.push_back({static_cast<float>(placed->x) / atlas, static_cast<float>(placed->y) / atlas,
                         static_cast<float>(placed->x + placed->width) / atlas,
                         static_cast<float>(placed->y + placed->height) / atlas, x0, y0,
                         x0 + static_cast<float>(placed->width), y0 + static_cast<float>(placed->height),
                         placed->color});
    }
    return {};
}

}  // namespace nimbra

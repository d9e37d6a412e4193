// One face loaded for shaping: its bytes, HarfBuzz face and fonts, and its metrics in font units.
// Loaded faces live in the source cache and are shared with the builds that use them.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <rich_text/font_collection.hpp>
#include <rich_text/font_reader.hpp>

#include "hb_font_data.hpp"

namespace rich_text::detail {

struct LoadedFace {
    FontData data;
    HbBlob blob;
    HbFace face;
    HbFont unit_font;
    float upem = 1000;
    FontMetrics unit_metrics;  // at size = upem, so in font units

    static std::shared_ptr<LoadedFace> load(FontData data);
    bool has_glyph(char32_t c) const {
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(unit_font.get(), c, &g) && g != 0;
    }
    // A font at unit scale with the variations applied (cached per distinct setting).
    hb_font_t* font_for(std::span<const FontVariation> variations);
    std::vector<std::int16_t> coords_for(std::span<const FontVariation> variations);

  private:
    std::vector<std::pair<std::vector<FontVariation>, HbFont>> varied_;
};

struct SourceCacheAccess {
    static std::shared_ptr<LoadedFace> get(FontContext& context, FaceId face);
};

// False when the character map recorded for the face when it was listed or registered lacks the
// character: that answer needs no read of the face's file.
bool may_have_glyph(const FontCollection& collection, FaceId face, char32_t c);

}  // namespace rich_text::detail

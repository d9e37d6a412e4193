// One face loaded for shaping: its bytes, HarfBuzz face and fonts, and its metrics in font units.
// Loaded faces live in the source cache and are shared with the builds that use them.
#pragma once

#include <bitset>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <rich_text/font_collection.hpp>
#include <rich_text/font_reader.hpp>

#include "hb_font_data.hpp"
#include "shape_cache.hpp"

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
    // Where text in a script and direction may be cut beside a space and its pieces shaped alone,
    // with the face's default features: no rule of the face takes the space as context, none
    // joins it to the characters around it into something larger, and an ASCII character next
    // to the space shapes as it does alone (`clean_before`: the character followed by a space;
    // `clean_after`: a space followed by the character). `apart` false: never cut.
    struct SpaceRules {
        hb_script_t script = HB_SCRIPT_INVALID;
        bool rtl = false;
        bool apart = false;
        std::bitset<128> clean_before;
        std::bitset<128> clean_after;
    };
    const SpaceRules& space_rules(hb_script_t script, bool rtl);

    ShapeCache shapes;

  private:
    std::vector<std::pair<std::vector<FontVariation>, HbFont>> varied_;
    std::vector<SpaceRules> space_rules_;
};

struct SourceCacheAccess {
    static std::shared_ptr<LoadedFace> get(FontContext& context, FaceId face);
};

// False when the character map recorded for the face when it was listed or registered lacks the
// character: that answer needs no read of the face's file.
bool may_have_glyph(const FontCollection& collection, FaceId face, char32_t c);

// Changes whenever the collection's faces do, and differs between collections: what was worked
// out from the faces under one revision holds while the revision stays.
std::uint64_t collection_revision(const FontCollection& collection);

}  // namespace rich_text::detail

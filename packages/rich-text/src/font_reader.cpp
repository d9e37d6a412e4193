/*
 * Answers glyph lookups, advances and font-wide metrics for one face through HarfBuzz. Opening
 * builds the blob, then the face over it, and caches the units per em. A query makes a short-lived
 * font at units-per-em scale, with any variations applied, so HarfBuzz reports design units that
 * are then multiplied by size / upem.
 */
#include <rich_text/font_reader.hpp>

#include "hb_font_data.hpp"

namespace rich_text {

struct FontReader::Impl {
    detail::HbBlob blob;
    detail::HbFace face;
    float upem = 0;
};

std::optional<FontReader> FontReader::open(const FontData& font) {
    auto blob = detail::make_blob(font.data);
    auto face = detail::make_face(blob.get(), font.index);
    // Refusing here means a reader is built over a face whose units per em is not zero, which the
    // divisions below rely on.
    if (!face) {
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    impl->upem = float(hb_face_get_upem(face.get()));
    impl->blob = std::move(blob);
    impl->face = std::move(face);
    return FontReader(std::move(impl));
}

FontReader::FontReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the class because unique_ptr needs the complete Impl to destroy
// it.
FontReader::FontReader(FontReader&&) noexcept = default;
FontReader& FontReader::operator=(FontReader&&) noexcept = default;
FontReader::~FontReader() = default;

std::optional<std::uint32_t> FontReader::glyph_for(char32_t c) const {
    auto font = detail::make_unit_font(impl_->face.get(), {});
    hb_codepoint_t glyph = 0;
    // Glyph 0 is .notdef, so a character mapped to it counts as missing.
    if (!hb_font_get_nominal_glyph(font.get(), c, &glyph) || glyph == 0) {
        return std::nullopt;
    }
    return glyph;
}

std::uint32_t FontReader::units_per_em() const {
    return std::uint32_t(impl_->upem);
}

float FontReader::glyph_advance(std::uint32_t glyph, float size,
                                std::span<const FontVariation> variations) const {
    auto font = detail::make_unit_font(impl_->face.get(), variations);
    // An advance of 600 units at size 16 with 1000 units per em gives 9.6.
    return float(hb_font_get_glyph_h_advance(font.get(), glyph)) * size / impl_->upem;
}

FontMetrics FontReader::metrics(float size, std::span<const FontVariation> variations) const {
    auto font = detail::make_unit_font(impl_->face.get(), variations);
    float k = size / impl_->upem;
    auto get = [&](hb_ot_metrics_tag_t tag) -> std::optional<float> {
        hb_position_t v = 0;
        if (!hb_ot_metrics_get_position(font.get(), tag, &v)) {
            return std::nullopt;
        }
        return float(v) * k;
    };
    auto with_fallback = [&](hb_ot_metrics_tag_t tag) {
        hb_position_t v = 0;
        hb_ot_metrics_get_position_with_fallback(font.get(), tag, &v);
        return float(v) * k;
    };
    FontMetrics m;
    m.units_per_em = impl_->upem;
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font.get(), &extents);
    m.ascent = float(extents.ascender) * k;
    // HarfBuzz gives the descender as negative below the baseline; the sign is turned so that -200
    // units at k = 0.016 becomes a descent of 3.2.
    m.descent = -float(extents.descender) * k;
    m.leading = float(extents.line_gap) * k;
    // Left empty when the font does not state it, whereas the line positions below take HarfBuzz's
    // substitute values.
    m.cap_height = get(HB_OT_METRICS_TAG_CAP_HEIGHT);
    m.x_height = get(HB_OT_METRICS_TAG_X_HEIGHT);
    m.underline_offset = with_fallback(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    m.underline_size = with_fallback(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
    m.strikeout_offset = with_fallback(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
    m.strikeout_size = with_fallback(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
    return m;
}

}  // namespace rich_text

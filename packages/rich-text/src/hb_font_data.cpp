/*
 * Wraps shared font bytes as a HarfBuzz blob, opens a face in it, and derives fonts scaled to the
 * face's units per em.
 */
#include "hb_font_data.hpp"

namespace rich_text::detail {

HbBlob make_blob(const support::SharedBytes& bytes) {
    // This heap-held handle keeps the bytes alive until HarfBuzz drops the blob and runs the
    // callback that deletes it.
    auto* keep = new support::SharedBytes(bytes);
    return HbBlob(hb_blob_create(reinterpret_cast<const char*>(keep->data()), unsigned(keep->size()),
                                 HB_MEMORY_MODE_READONLY, keep,
                                 [](void* p) { delete static_cast<support::SharedBytes*>(p); }));
}

HbFace make_face(hb_blob_t* blob, std::uint32_t index) {
    if (index >= hb_face_count(blob)) {
        return nullptr;
    }
    HbFace face(hb_face_create(blob, index));
    // HarfBuzz returns an empty face rather than null on bad data, so failure shows as a glyph
    // count of zero.
    if (hb_face_get_glyph_count(face.get()) == 0 || hb_face_get_upem(face.get()) == 0) {
        return nullptr;
    }
    return face;
}

HbFont make_unit_font(hb_face_t* face, std::span<const FontVariation> variations) {
    HbFont font(hb_font_create(face));
    int upem = int(hb_face_get_upem(face));
    hb_font_set_scale(font.get(), upem, upem);
    if (!variations.empty()) {
        auto hb = to_hb(variations);
        hb_font_set_variations(font.get(), hb.data(), unsigned(hb.size()));
    }
    return font;
}

}  // namespace rich_text::detail

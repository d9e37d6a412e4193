// HarfBuzz objects over shared font bytes, owned RAII-style. The blob keeps its own handle on the
// bytes, so faces outlive the caller's copy.
#pragma once

#include <hb-ot.h>
#include <hb.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <rich_text/font_data.hpp>
#include <rich_text/text_style.hpp>

namespace rich_text::detail {

struct HbBlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct HbFaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbBlobDeleter>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using HbFont = std::unique_ptr<hb_font_t, HbFontDeleter>;

HbBlob make_blob(const support::SharedBytes& bytes);
// A face that has glyphs, or nothing.
HbFace make_face(hb_blob_t* blob, std::uint32_t index);
// A font at the face's own units-per-em scale (results are then scaled by size / upem).
HbFont make_unit_font(hb_face_t* face, std::span<const FontVariation> variations);

inline std::vector<hb_variation_t> to_hb(std::span<const FontVariation> variations) {
    std::vector<hb_variation_t> out;
    out.reserve(variations.size());
    for (const auto& v : variations) {
        out.push_back({hb_tag_t(v.tag), v.value});
    }
    return out;
}

}  // namespace rich_text::detail

/*
 * Keeps a list of font faces to be found by family, weight and style, and loads their bytes on
 * demand. add_font_data reads the description of each face in a font file with HarfBuzz and
 * registers it through add_face, whose returned id is the position in the list. match picks the id
 * of the closest face in a family, and load turns an id into font data, running the face's loader
 * at most once.
 */
#include "svg_tree/font_database.hpp"

#include <algorithm>
#include <cmath>

#include <hb-ot.h>
#include <hb.h>

namespace svg_tree {

// The mutex guards both other fields. tried is separate from data so that a loader that returned
// nothing is not run again.
struct FaceCache {
    std::mutex mutex;
    bool tried = false;
    std::optional<support::FontData> data;
};

namespace {

// Folds ASCII letters only; other bytes must be equal. The size test comes first because
// std::equal reads as many characters from b as a has.
bool same_family(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return fold(x) == fold(y);
           });
}

// Asks for the length first, then fetches the text. The buffer has one extra byte for the
// terminator HarfBuzz writes, and the final resize cuts it off.
std::string name_of(hb_face_t* face, hb_ot_name_id_t id) {
    unsigned length = 0;
    length = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &length, nullptr);
    if (length == 0) {
        return {};
    }
    std::string out(length + 1, '\0');
    unsigned size = length + 1;
    hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, out.data());
    out.resize(size);
    return out;
}

}  // namespace

// The copied faces point to the same FaceCache objects, so a font loaded through one database is
// ready in the other.
FontDatabase::FontDatabase(const FontDatabase& other) : faces_(other.faces_), generics_(other.generics_) {}

std::size_t FontDatabase::add_font_data(const support::SharedBytes& bytes) {
    // The blob borrows the bytes without copying them. It is released before this function
    // returns, while the caller's bytes still exist.
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    const unsigned count = hb_face_count(blob);
    std::size_t added = 0;
    for (unsigned index = 0; index < count; ++index) {
        hb_face_t* face = hb_face_create(blob, index);
        // Data that HarfBuzz cannot read as a font shows up as a face without glyphs.
        if (hb_face_get_glyph_count(face) == 0) {
            hb_face_destroy(face);
            continue;
        }
        hb_font_t* font = hb_font_create(face);
        FaceDescription description;
        // The typographic family groups all weights under one name, where the plain family name
        // may hold a part of the style, so it is preferred.
        description.family = name_of(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
        if (description.family.empty()) {
            description.family = name_of(face, HB_OT_NAME_ID_FONT_FAMILY);
        }
        description.weight = static_cast<int>(std::lround(hb_style_get_value(font, HB_STYLE_TAG_WEIGHT)));
        description.italic = hb_style_get_value(font, HB_STYLE_TAG_ITALIC) > 0.5f;
        // HarfBuzz gives width in percent; 75 becomes 0.75, and 1.0 is the normal width that match
        // compares with.
        description.stretch = hb_style_get_value(font, HB_STYLE_TAG_WIDTH) / 100.0f;
        hb_font_destroy(font);
        hb_face_destroy(face);
        if (description.family.empty()) {
            continue;
        }
        // The loader captures its own SharedBytes, so it does not depend on the caller's
        // reference.
        add_face(std::move(description), [bytes, index]() -> std::optional<support::FontData> {
            return support::FontData{bytes, index};
        });
        ++added;
    }
    hb_blob_destroy(blob);
    return added;
}

FaceId FontDatabase::add_face(FaceDescription description, Loader loader) {
    faces_.push_back({std::move(description), std::move(loader), std::make_shared<FaceCache>()});
    return static_cast<FaceId>(faces_.size() - 1);
}

void FontDatabase::set_generic_family(std::string_view generic, std::string family) {
    for (auto& [name, value] : generics_) {
        if (name == generic) {
            value = std::move(family);
            return;
        }
    }
    generics_.emplace_back(std::string(generic), std::move(family));
}

// Generic names are compared without regard to case, and an unknown name comes back unchanged. The
// result is not looked up again.
std::string FontDatabase::resolve_family(std::string_view name) const {
    for (const auto& [generic, family] : generics_) {
        if (same_family(generic, name)) {
            return family;
        }
    }
    return std::string(name);
}

bool FontDatabase::has_family(std::string_view family) const {
    return std::any_of(faces_.begin(), faces_.end(),
                       [&](const Face& f) { return same_family(f.description.family, family); });
}

// The lowest score wins. A weight unit costs 10, so the 5 for the less favoured side only settles
// equal distances: for 600, a 500 face scores 1000 + 5 and a 700 face 1000, so 700 is chosen. A
// width of 0.75 costs 250, as much as 25 weight units.
std::optional<FaceId> FontDatabase::match(std::string_view family, int weight, bool italic) const {
    std::optional<FaceId> best;
    int best_score = 0;
    for (FaceId id = 0; id < faces_.size(); ++id) {
        const FaceDescription& d = faces_[id].description;
        if (!same_family(d.family, family)) {
            continue;
        }
        // Style first, then the weight distance with CSS's preference for the lighter side
        // below 400 and the heavier side above 500; normal width before other widths.
        int score = (d.italic == italic ? 0 : 100000) + std::abs(d.weight - weight) * 10 +
                    (d.weight < weight ? (weight > 500 ? 5 : 0) : (weight < 400 ? 5 : 0)) +
                    static_cast<int>(std::abs(d.stretch - 1.0f) * 1000);
        // The strict comparison keeps the face added first when scores are equal.
        if (!best || score < best_score) {
            best = id;
            best_score = score;
        }
    }
    return best;
}

std::optional<support::FontData> FontDatabase::load(FaceId id) const {
    if (id >= faces_.size()) {
        return std::nullopt;
    }
    const Face& face = faces_[id];
    // Held while the loader runs, so other threads asking for this face wait and then get the same
    // result. A loader must not load its own face.
    std::lock_guard lock(face.cache->mutex);
    if (!face.cache->tried) {
        face.cache->tried = true;
        if (face.loader) {
            face.cache->data = face.loader();
        }
    }
    return face.cache->data;
}

}  // namespace svg_tree

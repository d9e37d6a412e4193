/*
 * Gathers system and registered font faces into families, matches them to CSS attributes and loads
 * their data on demand. A FaceId is an index into one vector in which system faces come first, and
 * the families, the fallback cache and the source cache refer to faces by it. A query resolves
 * family names against the collection, then asks the context for glyphs, which fetches the loaded
 * face through the source cache. Registering fonts changes the revision and drops cached
 * fallbacks, while loaded faces age out through prune.
 */
#include <rich_text/font_collection.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <unordered_map>
#include <variant>

#include <support/stop.hpp>

#include "hb_font_data.hpp"
#include "loaded_face.hpp"
#include "system_fonts.hpp"

namespace rich_text {

namespace {

// Lowers ASCII letters only, so the key does not depend on the locale and other UTF-8 bytes pass
// unchanged.
std::string fold(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

struct HbSetDeleter {
    void operator()(hb_set_t* s) const { hb_set_destroy(s); }
};

// Measures first, then fills a buffer of len + 1 bytes, since HarfBuzz counts the terminating NUL
// in the size it is given but not in the size it reports back. Empty when the face has no such
// name.
std::string name_string(hb_face_t* face, hb_ot_name_id_t id) {
    unsigned len = hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), nullptr, nullptr);
    if (len == 0) {
        len = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
    }
    if (len == 0) {
        return {};
    }
    std::string out(len + 1, '\0');
    unsigned size = len + 1;
    if (hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), &size, out.data()) == 0) {
        size = len + 1;
        hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, out.data());
    }
    out.resize(size);
    return out;
}

}  // namespace

// A system face fills in info alone, because its bytes and coverage come from SystemFonts;
// info.registered tells the two kinds apart.
struct FaceRecord {
    FaceInfo info;
    // Registered faces: the bytes, the face's index in them and its characters.
    support::SharedBytes bytes;
    std::uint32_t index = 0;
    std::unique_ptr<hb_set_t, HbSetDeleter> unicodes;
};

// name keeps the spelling added first, while the map key is folded. One FaceId may stand in two
// families, under its typographic and its legacy name.
struct Family {
    std::string name;
    std::vector<FaceId> faces;
};

// Collection revisions are unique in the process, so that a revision names one collection as it
// stood: no two collections, and no two states of one, share a number.
namespace {
std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
}  // namespace

struct FontCollection::Impl {
    std::uint64_t revision = next_revision();
    // System faces come first, so a system face's number is its FaceId.
    std::unique_ptr<detail::SystemFonts> system;
    // Indexed by FaceId and only ever appended to, so an id keeps naming the same face.
    std::vector<FaceRecord> faces;
    std::map<std::string, Family> registered;  // by folded name
    std::map<std::string, Family> system_families;
    // Holds names of system faces only, so registering fonts does not have to clear it.
    std::map<GenericFamily, std::vector<std::string>> generic_cache;
    // By character and the attributes it was asked for: a bold run may fall back to a bold face.
    std::unordered_map<std::uint64_t, std::optional<FaceId>> fallback_cache;

    // A registered family hides the system family of the same folded name; their faces are not
    // merged.
    const Family* family(std::string_view name) const {
        auto key = fold(name);
        if (auto it = registered.find(key); it != registered.end()) {
            return &it->second;
        }
        if (auto it = system_families.find(key); it != system_families.end()) {
            return &it->second;
        }
        return nullptr;
    }

    void add_to_family(std::map<std::string, Family>& families, const std::string& name, FaceId id) {
        auto& fam = families[fold(name)];
        if (fam.name.empty()) {
            fam.name = name;
        }
        fam.faces.push_back(id);
    }

    // A registered face answers from the set gathered at registration. system is non-null whenever
    // an unregistered face exists, as only enumerate_system adds those.
    bool covers(FaceId face, char32_t c) const {
        const FaceRecord& record = faces.at(face);
        if (!record.info.registered) {
            return system->covers(face, c);
        }
        return record.unicodes && hb_set_has(record.unicodes.get(), c);
    }

    // Must run while faces is still empty, because SystemFonts numbers its faces from 0 and its
    // other calls trade in those same numbers. Each face needs at least one family name; the first
    // becomes info.family.
    void enumerate_system() {
        system = std::make_unique<detail::SystemFonts>();
        for (const detail::SystemFace& face : system->faces()) {
            FaceRecord rec;
            rec.info.family = face.families.front();
            rec.info.attributes = face.attributes;
            FaceId id = FaceId(faces.size());
            faces.push_back(std::move(rec));
            for (const auto& name : face.families) {
                add_to_family(system_families, name, id);
            }
        }
    }
};

namespace {

// CSS Fonts 4 font matching over one family's faces: width first, then style, then weight.
FaceId match_faces(const std::vector<FaceRecord>& all, const std::vector<FaceId>& faces,
                   const FontAttributes& want) {
    std::vector<FaceId> cands = faces;
    auto width_of = [&](FaceId f) { return all[f].info.attributes.width; };
    {
        float w = want.width;
        std::optional<float> pick;
        auto consider = [&](auto pred, bool take_max) {
            for (FaceId f : cands) {
                float fw = width_of(f);
                if (pred(fw) && (!pick || (take_max ? fw > *pick : fw < *pick))) {
                    pick = fw;
                }
            }
        };
        consider([&](float fw) { return fw == w; }, false);
        if (!pick) {
            // At normal width or below, narrower faces are tried before wider ones; above it, the
            // reverse. Wanting 0.85 from widths 0.75 and 0.875 picks 0.75, though 0.875 is nearer.
            if (w <= 1.0f) {
                consider([&](float fw) { return fw < w; }, true);
                if (!pick) {
                    consider([&](float fw) { return fw > w; }, false);
                }
            } else {
                consider([&](float fw) { return fw > w; }, false);
                if (!pick) {
                    consider([&](float fw) { return fw < w; }, true);
                }
            }
        }
        // Exact float comparison works because pick was copied from one of these widths, so at
        // least one face stays.
        std::erase_if(cands, [&](FaceId f) { return width_of(f) != *pick; });
    }
    {
        using K = FontStyle::Kind;
        // Only the first style in this order that some candidate has is kept. The oblique angle
        // plays no part.
        std::array<K, 3> order = want.style.kind == K::Italic ? std::array{K::Italic, K::Oblique, K::Normal}
                                 : want.style.kind == K::Oblique
                                     ? std::array{K::Oblique, K::Italic, K::Normal}
                                     : std::array{K::Normal, K::Oblique, K::Italic};
        for (K k : order) {
            if (std::any_of(cands.begin(), cands.end(),
                            [&](FaceId f) { return all[f].info.attributes.style.kind == k; })) {
                std::erase_if(cands, [&](FaceId f) { return all[f].info.attributes.style.kind != k; });
                break;
            }
        }
    }
    float d = want.weight;
    auto weight_of = [&](FaceId f) { return all[f].info.attributes.weight; };
    // Lower rank wins: the bands of the CSS weight-matching order, closest first inside each band.
    auto rank = [&](FaceId f) -> std::pair<int, float> {
        float w = weight_of(f);
        if (w == d) {
            return {0, 0};
        }
        // Wanting 450 from weights 400, 500 and 700 ranks them {2, 50}, {1, 50} and {3, 250}, so
        // 500 wins: heavier up to 500, then lighter, then above 500.
        if (d >= 400 && d <= 500) {
            if (w > d && w <= 500)
                return {1, w - d};
            if (w < d)
                return {2, d - w};
            return {3, w - d};
        }
        // Outside that band the direction counts before the distance: 300 prefers 100 to 400, and
        // 600 prefers 900 to 500.
        if (d < 400) {
            if (w < d)
                return {1, d - w};
            return {2, w - d};
        }
        if (w > d)
            return {1, w - d};
        return {2, d - w};
    };
    return *std::min_element(cands.begin(), cands.end(),
                             [&](FaceId a, FaceId b) { return rank(a) < rank(b); });
}

}  // namespace

FontCollection::FontCollection() : FontCollection(Options{}) {}

FontCollection::FontCollection(Options options) : impl_(std::make_unique<Impl>()) {
    if (options.system_fonts) {
        impl_->enumerate_system();
    }
}

FontCollection::FontCollection(FontCollection&&) noexcept = default;
FontCollection& FontCollection::operator=(FontCollection&&) noexcept = default;
FontCollection::~FontCollection() = default;

// Returns the primary family name of each face it adds, so four faces of one family yield that
// name four times. Unusable faces are skipped one by one; if none is left, the collection and its
// revision stay as they were.
std::vector<std::string> FontCollection::register_fonts(const support::SharedBytes& bytes) {
    std::vector<std::string> families;
    if (bytes.empty()) {
        return families;
    }
    auto blob = detail::make_blob(bytes);
    unsigned count = hb_face_count(blob.get());
    for (unsigned i = 0; i < count; ++i) {
        auto face = detail::make_face(blob.get(), i);
        if (!face) {
            continue;
        }
        std::unique_ptr<hb_set_t, HbSetDeleter> unicodes(hb_set_create());
        hb_face_collect_unicodes(face.get(), unicodes.get());
        if (hb_set_is_empty(unicodes.get())) {
            continue;  // no usable character map
        }
        std::string typographic = name_string(face.get(), HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
        std::string legacy = name_string(face.get(), HB_OT_NAME_ID_FONT_FAMILY);
        std::string primary = !typographic.empty() ? typographic : legacy;
        if (primary.empty()) {
            continue;
        }
        detail::HbFont font(hb_font_create(face.get()));
        FaceRecord rec;
        rec.info.family = primary;
        rec.info.registered = true;
        rec.info.attributes.weight = hb_style_get_value(font.get(), HB_STYLE_TAG_WEIGHT);
        rec.info.attributes.width = hb_style_get_value(font.get(), HB_STYLE_TAG_WIDTH) / 100.0f;
        float italic = hb_style_get_value(font.get(), HB_STYLE_TAG_ITALIC);
        float slant = hb_style_get_value(font.get(), HB_STYLE_TAG_SLANT_ANGLE);
        // The slant angle is negative for text leaning right, hence the sign change: -12 becomes
        // oblique(12). A nonzero italic value wins over slant.
        rec.info.attributes.style = italic != 0  ? FontStyle::italic()
                                    : slant != 0 ? FontStyle::oblique(-slant)
                                                 : FontStyle::normal();
        rec.bytes = bytes;
        rec.index = i;
        rec.unicodes = std::move(unicodes);
        FaceId id = FaceId(impl_->faces.size());
        impl_->faces.push_back(std::move(rec));
        impl_->add_to_family(impl_->registered, primary, id);
        families.push_back(primary);
        // The face also answers to its legacy name, though the returned list omits it. Names
        // differing just in ASCII case share a key, and adding both would list the face twice.
        if (!legacy.empty() && fold(legacy) != fold(primary)) {
            impl_->add_to_family(impl_->registered, legacy, id);
        }
    }
    // A new face may cover a character whose cached answer is a system face or none, so those
    // answers must go.
    if (!families.empty()) {
        impl_->fallback_cache.clear();
        impl_->revision = next_revision();
    }
    return families;
}

bool FontCollection::has_family(std::string_view name) const {
    return impl_->family(name) != nullptr;
}

// Computed once per generic and cached, even when empty. A const call may therefore write the
// cache, so use from several threads needs a lock.
std::vector<std::string> FontCollection::generic_families(GenericFamily generic) const {
    auto it = impl_->generic_cache.find(generic);
    if (it == impl_->generic_cache.end()) {
        std::vector<std::string> names;
        std::vector<std::size_t> system_faces;
        if (impl_->system) {
            system_faces = impl_->system->generic_faces(generic);
        }
        for (std::size_t f : system_faces) {
            const auto& name = impl_->faces[f].info.family;
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
        it = impl_->generic_cache.emplace(generic, std::move(names)).first;
    }
    return it->second;
}

std::vector<FaceId> FontCollection::family_faces(std::string_view name) const {
    const Family* fam = impl_->family(name);
    return fam ? fam->faces : std::vector<FaceId>{};
}

std::optional<FaceId> FontCollection::match(std::string_view family, const FontAttributes& attributes) const {
    const Family* fam = impl_->family(family);
    if (!fam || fam->faces.empty()) {
        return std::nullopt;
    }
    return match_faces(impl_->faces, fam->faces, attributes);
}

std::optional<FaceId> FontCollection::fallback_for(char32_t c, const FontAttributes& attributes) {
    // Packs the key into separate bit ranges: the character in bits 0 to 20, weight from 21, style
    // from 32 and width in thousandths from 34, so 0.75 is stored as 750. Weight has 11 bits,
    // enough for the CSS maximum of 1000. The oblique angle is left out, as match_faces ignores
    // it.
    std::uint64_t key = std::uint64_t(c) | (std::uint64_t(std::lround(attributes.weight)) << 21) |
                        (std::uint64_t(attributes.style.kind) << 32) |
                        (std::uint64_t(std::lround(attributes.width * 1000)) << 34);
    auto cached = impl_->fallback_cache.find(key);
    if (cached != impl_->fallback_cache.end()) {
        return cached->second;
    }
    std::optional<FaceId> found;
    // Registered faces first, then the face the system picks.
    for (const auto& [key, fam] : impl_->registered) {
        // Families come in the order of their folded names, not of registration. Once a face has
        // c, its family is matched against the attributes: a bold request gets the bold face if
        // that covers c too, otherwise the face found first.
        for (FaceId f : fam.faces) {
            if (impl_->covers(f, c)) {
                found = match_faces(impl_->faces, fam.faces, attributes);
                if (!impl_->covers(*found, c)) {
                    found = f;
                }
                break;
            }
        }
        if (found) {
            break;
        }
    }
    if (!found && impl_->system) {
        if (auto picked = impl_->system->fallback_for(c, attributes)) {
            // Prefer the face of that family that suits the attributes, when it also covers c.
            FaceId best = FaceId(*picked);
            if (const Family* fam = impl_->family(impl_->faces[best].info.family)) {
                FaceId m = match_faces(impl_->faces, fam->faces, attributes);
                if (impl_->covers(m, c)) {
                    best = m;
                }
            }
            found = best;
        }
    }
    // A miss is cached as well, so a character without a face is searched for once until fonts are
    // registered.
    impl_->fallback_cache.emplace(key, found);
    return found;
}

std::size_t FontCollection::face_count() const {
    return impl_->faces.size();
}

const FaceInfo& FontCollection::face_info(FaceId id) const {
    if (id >= impl_->faces.size()) {
        support::stop("invalid font face id");
    }
    return impl_->faces[id].info;
}

// ---- source cache ----

struct SourceCache::Impl {
    struct Entry {
        std::shared_ptr<detail::LoadedFace> face;  // null when the face could not be loaded
        std::uint64_t last_used = 0;
    };
    std::unordered_map<FaceId, Entry> entries;
    std::uint64_t epoch = 0;
};

SourceCache::SourceCache() : impl_(std::make_unique<Impl>()) {}
SourceCache::SourceCache(SourceCache&&) noexcept = default;
SourceCache& SourceCache::operator=(SourceCache&&) noexcept = default;
SourceCache::~SourceCache() = default;

// Ages are counted in prunes, not time. If kMaxUnusedPrunes were 2, a face last fetched at epoch 5
// would stay through 6 and 7 and go at 8. Holders of the shared pointer keep their face alive past
// its removal.
void SourceCache::prune() {
    ++impl_->epoch;
    std::erase_if(impl_->entries,
                  [&](const auto& kv) { return impl_->epoch - kv.second.last_used > kMaxUnusedPrunes; });
}

std::size_t SourceCache::size() const {
    return impl_->entries.size();
}

namespace detail {

// Returns null when no face can be made from the data. The order matters: the unit font is built
// from face before face is moved into out, and the reader opens out->data, so data must be moved
// there first.
std::shared_ptr<LoadedFace> LoadedFace::load(FontData data) {
    auto blob = make_blob(data.data);
    auto face = make_face(blob.get(), data.index);
    if (!face) {
        return nullptr;
    }
    auto out = std::make_shared<LoadedFace>();
    out->upem = float(hb_face_get_upem(face.get()));
    out->unit_font = make_unit_font(face.get(), {});
    out->data = std::move(data);
    out->blob = std::move(blob);
    out->face = std::move(face);
    if (auto reader = FontReader::open(out->data)) {
        // Measured at a size equal to the units per em, the metrics are in font units; for upem
        // 1000, text at 16 px scales them by 0.016.
        out->unit_metrics = reader->metrics(out->upem);
    }
    return out;
}

// The face owns the returned font. Varied fonts are made on first use and found again by comparing
// the lists in order, so the same settings in another order make a second font.
hb_font_t* LoadedFace::font_for(std::span<const FontVariation> variations) {
    if (variations.empty()) {
        return unit_font.get();
    }
    for (auto& [key, font] : varied_) {
        if (std::equal(key.begin(), key.end(), variations.begin(), variations.end())) {
            return font.get();
        }
    }
    varied_.emplace_back(std::vector<FontVariation>(variations.begin(), variations.end()),
                         make_unit_font(face.get(), variations));
    return varied_.back().second.get();
}

namespace {

bool has_table(hb_face_t* face, hb_tag_t tag) {
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    return present;
}

bool has_feature(hb_face_t* face, hb_tag_t table, hb_tag_t feature) {
    hb_tag_t tags[64];
    // Reads the tags in pages of 64; count is the capacity going in and the number written coming
    // out. 130 tags take pages of 64, 64 and 2, and exactly 64 take a second, empty page.
    for (unsigned start = 0;; start += 64) {
        unsigned count = 64;
        hb_ot_layout_table_get_feature_tags(face, table, start, &count, tags);
        if (std::find(tags, tags + count, feature) != tags + count) {
            return true;
        }
        if (count < 64) {
            return false;
        }
    }
}

// The lookups of a table whose glyphs include the glyph: in their input (first), and whether any
// has it as context before or after the input.
std::pair<std::vector<unsigned>, bool> lookups_reaching(hb_face_t* face, hb_tag_t table,
                                                        hb_codepoint_t glyph) {
    hb_set_t* context = hb_set_create();
    hb_set_t* input = hb_set_create();
    std::vector<unsigned> reaching;
    bool as_context = false;
    unsigned count = hb_ot_layout_table_get_lookup_count(face, table);
    // Stops at the first lookup that has the glyph as context. The list is then incomplete, but
    // the caller gives up without using it.
    for (unsigned i = 0; i < count && !as_context; ++i) {
        hb_set_clear(context);
        hb_set_clear(input);
        // One set takes the glyphs before and after, the other both input and output, so a lookup
        // that produces the glyph counts as reaching it.
        hb_ot_layout_lookup_collect_glyphs(face, table, i, context, input, context, input);
        as_context = hb_set_has(context, glyph);
        if (hb_set_has(input, glyph)) {
            reaching.push_back(i);
        }
    }
    hb_set_destroy(context);
    hb_set_destroy(input);
    return {std::move(reaching), as_context};
}

// Shapes short texts with one font, script and direction, reusing one buffer. It owns the buffer
// but not the font, so it must not be copied.
struct ShapeProbe {
    hb_font_t* font;
    hb_script_t script;
    bool rtl;
    hb_buffer_t* buffer = hb_buffer_create();
    ~ShapeProbe() { hb_buffer_destroy(buffer); }

    struct Out {
        hb_codepoint_t id;
        std::uint32_t cluster;
        hb_position_t x_offset, y_offset, x_advance, y_advance;
        friend bool operator==(const Out&, const Out&) = default;
    };
    // Clearing the buffer resets its segment properties, so direction and script are set again
    // each time; guessing then fills in only what is unset, such as the language.
    std::vector<Out> shape(const char* text, unsigned length) const {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text, int(length), 0, int(length));
        hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, script);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        std::vector<Out> out;
        for (unsigned i = 0; i < count; ++i) {
            out.push_back({infos[i].codepoint, infos[i].cluster, pos[i].x_offset, pos[i].y_offset,
                           pos[i].x_advance, pos[i].y_advance});
        }
        return out;
    }
    // Whether two one-byte characters shape together as each does alone.
    bool apart(char a, char b) const {
        const char pair[2] = {a, b};
        std::vector<Out> first = shape(&pair[0], 1);
        std::vector<Out> second = shape(&pair[1], 1);
        // Shaped alone, the second character has cluster 0, but in the pair its byte offset is 1.
        for (Out& o : second) {
            o.cluster += 1;
        }
        // Right-to-left glyphs come out in visual order, so the second character's glyphs go
        // first, with clusters 1, 0 instead of 0, 1.
        std::vector<Out> expected = rtl ? second : first;
        const std::vector<Out>& rest = rtl ? first : second;
        expected.insert(expected.end(), rest.begin(), rest.end());
        return shape(pair, 2) == expected;
    }
};

// Works out whether the space shapes independently of its neighbours, and beside which ASCII
// characters. Each early return leaves apart at its default, so only a font that passes all the
// checks gets rules.apart = true.
LoadedFace::SpaceRules find_space_rules(hb_face_t* face, hb_font_t* font, hb_script_t script, bool rtl) {
    LoadedFace::SpaceRules rules;
    rules.script = script;
    rules.rtl = rtl;
    hb_codepoint_t space = 0;
    if (!hb_font_get_nominal_glyph(font, ' ', &space)) {
        return rules;
    }
    // Tables whose rules the glyph sets below do not show: apple-style layout, and the legacy
    // kerning table where the positioning table does not take its place.
    for (hb_tag_t tag :
         {HB_TAG('m', 'o', 'r', 'x'), HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x')}) {
        if (has_table(face, tag)) {
            return rules;
        }
    }
    if (has_table(face, HB_TAG('k', 'e', 'r', 'n')) &&
        !has_feature(face, HB_OT_TAG_GPOS, HB_TAG('k', 'e', 'r', 'n'))) {
        return rules;
    }
    auto [substitutions, substitution_context] = lookups_reaching(face, HB_OT_TAG_GSUB, space);
    auto [positionings, positioning_context] = lookups_reaching(face, HB_OT_TAG_GPOS, space);
    // The probes below shape only two characters, so a rule with the space as context in a longer
    // run could slip past them.
    if (substitution_context || positioning_context) {
        return rules;
    }
    constexpr char kFirst = 0x20, kLast = 0x7E;
    std::vector<hb_codepoint_t> glyph(128, 0);
    for (char c = kFirst; c <= kLast; ++c) {
        hb_font_get_nominal_glyph(font, hb_codepoint_t(c), &glyph[std::size_t(c)]);
    }
    // A substitution of three or more glyphs with the space inside (a pair shows in the probes).
    for (unsigned lookup : substitutions) {
        for (char a = kFirst; a <= kLast; ++a) {
            for (char b = kFirst; b <= kLast; ++b) {
                const hb_codepoint_t three[3] = {glyph[std::size_t(a)], space, glyph[std::size_t(b)]};
                if (three[0] && three[2] &&
                    hb_ot_layout_lookup_would_substitute(face, lookup, three, 3, false)) {
                    return rules;
                }
            }
        }
    }
    ShapeProbe probe{font, script, rtl};
    // The two orders are probed separately, as kerning may touch just one: clean_before is for c
    // then space, clean_after for space then c.
    for (char c = kFirst; c <= kLast; ++c) {
        if (glyph[std::size_t(c)]) {
            rules.clean_before[std::size_t(c)] = probe.apart(c, ' ');
            rules.clean_after[std::size_t(c)] = probe.apart(' ', c);
        }
    }
    rules.apart = true;
    return rules;
}

}  // namespace

// Probes once per script and direction, then reuses the result. The unit font is used, so
// variations do not enter the answer.
const LoadedFace::SpaceRules& LoadedFace::space_rules(hb_script_t script, bool rtl) {
    for (const SpaceRules& r : space_rules_) {
        if (r.script == script && r.rtl == rtl) {
            return r;
        }
    }
    space_rules_.push_back(find_space_rules(face.get(), unit_font.get(), script, rtl));
    return space_rules_.back();
}

// Normalized coordinates are 2.14 fixed point, -16384 to 16384 for -1 to 1, so they fit in 16
// bits. Without coordinates the vector is empty.
std::vector<std::int16_t> LoadedFace::coords_for(std::span<const FontVariation> variations) {
    unsigned length = 0;
    const int* coords = hb_font_get_var_coords_normalized(font_for(variations), &length);
    return std::vector<std::int16_t>(coords, coords + length);
}

bool may_have_glyph(const FontCollection& collection, FaceId face, char32_t c) {
    return collection.impl().covers(face, c);
}

std::uint64_t collection_revision(const FontCollection& collection) {
    return collection.impl().revision;
}

// Loads the face on a miss and marks it as used in the current epoch, which restarts its age for
// prune. A failed load is stored as null, so it is not retried while the entry lasts; callers must
// check for null.
std::shared_ptr<LoadedFace> SourceCacheAccess::get(FontContext& context, FaceId face) {
    auto& cache = context.source_cache.impl();
    auto it = cache.entries.find(face);
    if (it == cache.entries.end()) {
        const auto& collection = context.collection.impl();
        const FaceRecord& rec = collection.faces.at(face);
        std::optional<FontData> data;
        if (rec.info.registered) {
            data = FontData{rec.bytes, rec.index};
        } else {
            data = collection.system->load(face);
        }
        std::shared_ptr<LoadedFace> loaded;
        if (data) {
            loaded = LoadedFace::load(std::move(*data));
        }
        it = cache.entries.emplace(face, SourceCache::Impl::Entry{std::move(loaded), cache.epoch}).first;
    }
    it->second.last_used = cache.epoch;
    return it->second.face;
}

}  // namespace detail

std::optional<FontData> FontContext::load(FaceId face) {
    auto loaded = detail::SourceCacheAccess::get(*this, face);
    if (!loaded) {
        return std::nullopt;
    }
    return loaded->data;
}

bool FontContext::has_glyph(FaceId face, char32_t c) {
    // Asking a face that lacks the character must not read the whole file: looking for one rare
    // character across the system's faces would otherwise hold every one of them in memory.
    if (!detail::may_have_glyph(collection, face, c)) {
        return false;
    }
    auto loaded = detail::SourceCacheAccess::get(*this, face);
    return loaded && loaded->has_glyph(c);
}

// ---- shared context ----

struct SharedFontContext::State {
    explicit State(FontContext c) : context(std::move(c)) {}
    std::mutex mutex;
    FontContext context;
};

SharedFontContext::SharedFontContext(FontContext context)
    : state_(std::make_shared<State>(std::move(context))) {}

// The guard carries the lock and a raw pointer to the context, which must not be used once the
// guard is gone. The mutex is not recursive.
SharedFontContext::Guard SharedFontContext::lock() const {
    return Guard(std::unique_lock<std::mutex>(state_->mutex), &state_->context);
}

// ---- query ----

void FontQuery::set_families(std::span<const FamilyName> families) {
    // Names are resolved here, once: one that is unknown now is dropped, even if its font is
    // registered later. Generic families expand in place, which keeps the order of preference.
    names_.clear();
    for (const auto& f : families) {
        if (auto* name = std::get_if<std::string>(&f)) {
            if (context_.collection.has_family(*name)) {
                names_.push_back(*name);
            }
        } else {
            for (auto& n : context_.collection.generic_families(std::get<GenericFamily>(f))) {
                names_.push_back(std::move(n));
            }
        }
    }
}

std::vector<FaceId> FontQuery::faces() const {
    std::vector<FaceId> out;
    for (const auto& name : names_) {
        if (auto f = context_.collection.match(name, attributes_)) {
            out.push_back(*f);
        }
    }
    return out;
}

// Tests only the best match of each family, in order, and does not turn to fallback_for, so
// nullopt does not mean that the collection lacks c.
std::optional<FaceId> FontQuery::first_with_char(char32_t c) const {
    for (FaceId f : faces()) {
        if (context_.has_glyph(f, c)) {
            return f;
        }
    }
    return std::nullopt;
}

}  // namespace rich_text

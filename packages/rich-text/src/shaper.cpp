#include "shaper.hpp"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>

#include "layout_data.hpp"
#include "loaded_face.hpp"

namespace rich_text::detail {

namespace {

struct UBiDiDeleter {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};
struct UTextDeleter {
    void operator()(UText* t) const { utext_close(t); }
};

bool affects_bidi(UChar32 c) {
    if (c < 0x590 && c != 0x2028) {
        return false;
    }
    switch (u_charDirection(c)) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            return true;
        default:
            return false;
    }
}

// Characters that belong with whatever font shapes the character before them.
bool follows_previous_font(UChar32 c) {
    if (c >= 0 && c < 0x300) {
        return false;  // no joiner, selector or combining mark lies below U+0300
    }
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) {
        return true;
    }
    return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

// ASCII letters are Latin and every other ASCII character is common to all scripts; the look-up
// is left for the rest, since most text is ASCII and this runs for every character.
UScriptCode script_of(UChar32 c) {
    if (c >= 0 && c < 128) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        return letter ? USCRIPT_LATIN : USCRIPT_COMMON;
    }
    UErrorCode err = U_ZERO_ERROR;
    return uscript_getScript(c, &err);
}

bool is_letter_or_number(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The faces of a style's families, best first. Each is loaded when first consulted, so that a
// family list ending in a generic family does not read every face of it for text that one face
// covers.
struct StyleFonts {
    std::span<const FaceId> ids;  // the scratch's, which holds still while one build runs
    struct Face {
        std::shared_ptr<LoadedFace> face;  // null until loaded, or when it cannot be read
        bool tried = false;
    };
    std::vector<Face> faces;  // by ids' index
    FontAttributes attributes;
    // The font slot and synthesis chosen for each ASCII character so far (slot -2: not yet asked);
    // within one build the choice depends on the families, attributes and character only.
    std::array<std::int32_t, 128> ascii_font;
    std::array<Synthesis, 128> ascii_synthesis;
    std::size_t memo = 0;  // the scratch's StyleFaces for this family list and these attributes
};

constexpr std::size_t kMaxStyleFaces = 64;

}  // namespace

ShaperScratch::ShaperScratch() : buffer(hb_buffer_create()) {
    UErrorCode err = U_ZERO_ERROR;
    line_breaks = ubrk_open(UBRK_LINE, "", nullptr, 0, &err);
    if (U_FAILURE(err)) {
        line_breaks = nullptr;
    }
}
ShaperScratch::~ShaperScratch() {
    hb_buffer_destroy(buffer);
    if (line_breaks) {
        ubrk_close(line_breaks);
    }
}

namespace {

class Shaper {
  public:
    Shaper(FontContext& fonts, ShaperScratch& scratch, TextLayout::Data& d)
        : fonts_(fonts), scratch_(scratch), d_(d) {}

    // The entry of the scratch for a family list and attributes, made when missing.
    std::size_t style_faces_for(const std::vector<FamilyName>& families, const FontAttributes& attributes) {
        const std::uint64_t revision = collection_revision(fonts_.collection);
        auto& memo = scratch_.style_faces;
        for (std::size_t i = memo.size(); i-- > 0;) {
            if (memo[i].revision == revision && memo[i].attributes == attributes &&
                memo[i].families == families) {
                return i;
            }
        }
        StyleFaces made;
        made.revision = revision;
        made.families = families;
        made.attributes = attributes;
        FontQuery query(fonts_);
        query.set_families(families);
        query.set_attributes(attributes);
        made.ids = query.faces();
        made.ascii_face.fill(-1);
        memo.push_back(std::move(made));
        return memo.size() - 1;
    }

    void resolve_styles(std::vector<TextStyle> styles) {
        // Entries are looked up by index during the build, so the list starts over only here.
        if (scratch_.style_faces.size() + styles.size() > kMaxStyleFaces) {
            scratch_.style_faces.clear();
        }
        d_.style_infos.reserve(styles.size());
        d_.styles.reserve(styles.size());
        style_font_index_.reserve(styles.size());
        // Styles of the same families and attributes choose the same fonts, whatever their size or
        // brush: they share one entry, as a paragraph may hold a style per element. A style with
        // variation settings has font slots, and so an entry, of its own.
        std::unordered_map<std::size_t, std::uint32_t> shared;  // by memo entry
        for (auto& style : styles) {
            ResolvedStyle rs;
            rs.font_size = style.font_size * d_.scale;
            rs.letter_spacing = style.letter_spacing * d_.scale;
            rs.word_spacing = style.word_spacing * d_.scale;
            d_.style_infos.push_back({style.brush, rs.font_size, style.underline, style.strikethrough});
            FontAttributes attributes{style.font_weight, style.font_style, style.font_width};
            std::size_t memo = style_faces_for(style.font_family, attributes);
            const bool own = !style.font_variations.empty();
            if (auto found = own ? shared.end() : shared.find(memo); found != shared.end()) {
                style_font_index_.push_back(found->second);
            } else {
                StyleFonts sf;
                sf.attributes = attributes;
                sf.memo = memo;
                sf.ascii_font.fill(-2);
                auto index = std::uint32_t(style_fonts_.size());
                style_fonts_.push_back(std::move(sf));
                style_font_index_.push_back(index);
                if (!own) {
                    shared.emplace(memo, index);
                }
            }
            rs.style = std::move(style);
            d_.styles.push_back(std::move(rs));
        }
        // Only now: the memo entries above may still have moved while the list grew.
        for (StyleFonts& sf : style_fonts_) {
            sf.ids = scratch_.style_faces[sf.memo].ids;
            sf.faces.resize(sf.ids.size());
        }
    }

    void run(const BuildInput& input) {
        const std::string& text = d_.text;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        std::int32_t n = std::int32_t(text.size());
        compute_levels();
        d_.clusters.reserve(text.size() + input.boxes.size());
        d_.glyphs.reserve(text.size());

        std::size_t style_run = 0;
        std::size_t box = 0;
        std::int32_t i = 0;
        std::uint32_t u16 = 0;
        auto style_at = [&](std::size_t pos) {
            while (style_run + 1 < input.style_runs.size() && input.style_runs[style_run + 1].first <= pos) {
                ++style_run;
            }
            return input.style_runs.empty() ? 0u : input.style_runs[style_run].second;
        };
        auto emit_boxes = [&](std::size_t pos) {
            while (box < input.boxes.size() && input.boxes[box].index <= pos) {
                close_item();
                Cluster c;
                c.text_start = c.text_end = std::uint32_t(pos);
                c.box = std::int32_t(box);
                c.style = input.box_styles[box];
                d_.clusters.push_back(c);
                ++box;
            }
        };
        while (i < n) {
            if (open_ && levels_.empty()) {
                std::size_t limit = std::size_t(n);
                if (box < input.boxes.size()) {
                    limit = std::min(limit, input.boxes[box].index);
                }
                if (style_run + 1 < input.style_runs.size()) {
                    limit = std::min(limit, input.style_runs[style_run + 1].first);
                }
                const std::int32_t end = ascii_run_end(bytes, i, limit);
                u16 += std::uint32_t(end - i);
                if (end > i) {
                    i = end;
                    cur_.text_end = std::size_t(i);
                    if (i >= n) {
                        break;
                    }
                }
            }
            emit_boxes(std::size_t(i));
            std::int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(bytes, i, n, c);
            std::uint8_t level = levels_.empty() ? 0 : levels_[u16];
            u16 += U16_LENGTH(c < 0 ? 0xFFFD : c);
            std::uint32_t style = style_at(std::size_t(start));
            if (c == '\n') {
                close_item();
                Cluster nl;
                nl.text_start = std::uint32_t(start);
                nl.text_end = std::uint32_t(i);
                nl.style = style;
                nl.flags = kNewline;
                d_.clusters.push_back(nl);
                continue;
            }
            UScriptCode script = script_of(c);
            bool weak_script = script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
            std::int32_t font = -1;
            Synthesis synthesis;
            if (open_ && follows_previous_font(c) && cur_.style == style) {
                font = cur_.font;
                synthesis = cur_.synthesis;
            } else if (c >= 0 && c < 128) {
                StyleFonts& sf = fonts_for(style);
                if (sf.ascii_font[std::size_t(c)] == -2) {
                    choose_ascii_font(style, c, sf.ascii_font[std::size_t(c)],
                                      sf.ascii_synthesis[std::size_t(c)]);
                }
                font = sf.ascii_font[std::size_t(c)];
                synthesis = sf.ascii_synthesis[std::size_t(c)];
            } else {
                choose_font(style, c, font, synthesis);
            }
            if (open_) {
                bool script_clash = !weak_script && cur_script_ != USCRIPT_COMMON && cur_script_ != script;
                if (cur_.style != style || cur_.font != font || cur_.level != level || script_clash ||
                    !(cur_.synthesis == synthesis)) {
                    close_item();
                }
            }
            if (!open_) {
                open_ = true;
                cur_ = Item{};
                cur_.text_start = std::size_t(start);
                cur_.style = style;
                cur_.font = font;
                cur_.level = level;
                cur_.synthesis = synthesis;
                cur_script_ = weak_script ? USCRIPT_COMMON : script;
            } else if (cur_script_ == USCRIPT_COMMON && !weak_script) {
                cur_script_ = script;
            }
            cur_.text_end = std::size_t(i);
        }
        emit_boxes(std::size_t(n));
        close_item();
        set_tab_stops();
        mark_breaks(input);
        compute_strut();
    }

  private:
    // Where ASCII text from `i` stops continuing the open item, taken without the look-ups each
    // other character needs: before `limit` (the next style run or box) its style is the item's,
    // without bidi levels its level is 0, and its font and synthesis are those chosen for it
    // before. Most text is such, and a character not given a font yet ends the stretch.
    std::int32_t ascii_run_end(const std::uint8_t* bytes, std::int32_t i, std::size_t limit) {
        const StyleFonts& sf = fonts_for(cur_.style);
        while (std::size_t(i) < limit && bytes[i] < 0x80 && bytes[i] != '\n') {
            const std::uint8_t b = bytes[i];
            if (sf.ascii_font[b] != cur_.font || !(sf.ascii_synthesis[b] == cur_.synthesis)) {
                break;
            }
            if (script_of(b) == USCRIPT_LATIN) {
                if (cur_script_ == USCRIPT_COMMON) {
                    cur_script_ = USCRIPT_LATIN;
                } else if (cur_script_ != USCRIPT_LATIN) {
                    break;  // the letter starts an item of its own script
                }
            }
            ++i;
        }
        return i;
    }

    FontContext& fonts_;
    ShaperScratch& scratch_;
    TextLayout::Data& d_;
    std::vector<StyleFonts> style_fonts_;
    std::vector<std::uint32_t> style_font_index_;  // each style's entry of style_fonts_
    StyleFonts& fonts_for(std::uint32_t style) { return style_fonts_[style_font_index_[style]]; }
    std::vector<std::uint8_t> levels_;  // per UTF-16 unit; empty when all text is level 0
    bool open_ = false;
    Item cur_;
    UScriptCode cur_script_ = USCRIPT_COMMON;
    // Slots by face, and for a style with variations by face and style: a paragraph whose spans
    // each set variations has a slot per span.
    using SlotKey = std::pair<const LoadedFace*, std::uint32_t>;
    struct SlotKeyHash {
        std::size_t operator()(const SlotKey& k) const {
            return std::hash<const LoadedFace*>{}(k.first) ^ (std::size_t(k.second) * 0x9e3779b97f4a7c15ull);
        }
    };
    std::unordered_map<SlotKey, std::int32_t, SlotKeyHash> slot_of_;
    hb_script_t script_ = HB_SCRIPT_INVALID;
    hb_language_t language_ = HB_LANGUAGE_INVALID;
    std::vector<hb_feature_t> features_;
    std::size_t key_prefix_ = 0;
    std::vector<std::shared_ptr<LoadedFace>> slot_faces_;

    std::int32_t slot_for(const std::shared_ptr<LoadedFace>& face, std::uint32_t style_index) {
        // Slots are per face; a style with variations has slots of its own, one per face.
        const TextStyle& style = d_.styles[style_index].style;
        const SlotKey key{face.get(), style.font_variations.empty() ? 0 : style_index + 1};
        if (auto known = slot_of_.find(key); known != slot_of_.end()) {
            return known->second;
        }
        FontSlot slot;
        slot.data = face->data;
        slot.upem = face->upem;
        slot.unit_metrics = face->unit_metrics;
        if (!style.font_variations.empty()) {
            slot.coords = face->coords_for(style.font_variations);
            if (auto reader = FontReader::open(face->data)) {
                slot.unit_metrics = reader->metrics(face->upem, style.font_variations);
            }
        }
        std::int32_t id = std::int32_t(d_.fonts.size());
        d_.fonts.push_back(std::move(slot));
        slot_faces_.push_back(face);
        slot_of_.emplace(key, id);
        return id;
    }

    const std::shared_ptr<LoadedFace>& face_of(StyleFonts& sf, std::size_t k) {
        StyleFonts::Face& f = sf.faces[k];
        if (!f.tried) {
            f.tried = true;
            f.face = SourceCacheAccess::get(fonts_, sf.ids[k]);
        }
        return f.face;
    }

    // The first of the style's faces that can be read.
    std::optional<std::size_t> first_face(StyleFonts& sf) {
        for (std::size_t k = 0; k < sf.ids.size(); ++k) {
            if (face_of(sf, k)) {
                return k;
            }
        }
        return std::nullopt;
    }

    // An ASCII character's font as an earlier build chose it for the same family list and
    // attributes, or chosen now and kept for the next build.
    void choose_ascii_font(std::uint32_t style, UChar32 c, std::int32_t& font, Synthesis& synthesis) {
        StyleFonts& sf = fonts_for(style);
        StyleFaces& memo = scratch_.style_faces[sf.memo];
        if (const std::int64_t known = memo.ascii_face[std::size_t(c)]; known >= 0) {
            std::shared_ptr<LoadedFace> face;
            for (std::size_t k = 0; k < sf.ids.size() && !face; ++k) {
                if (sf.ids[k] == FaceId(known)) {
                    face = face_of(sf, k);
                }
            }
            if (!face) {
                face = SourceCacheAccess::get(fonts_, FaceId(known));
            }
            if (face) {
                font = slot_for(face, style);
                synthesis = memo.ascii_synthesis[std::size_t(c)];
                return;
            }
        }
        std::optional<FaceId> chosen = choose_font(style, c, font, synthesis);
        if (chosen) {
            memo.ascii_face[std::size_t(c)] = *chosen;
            memo.ascii_synthesis[std::size_t(c)] = synthesis;
        }
    }

    // Sets the font slot and synthesis for the character. Returns the face chosen when the choice
    // depended on no face that could not be read (so that it holds for the next build too).
    std::optional<FaceId> choose_font(std::uint32_t style, UChar32 c, std::int32_t& font,
                                      Synthesis& synthesis) {
        StyleFonts& sf = fonts_for(style);
        const TextStyle& ts = d_.styles[style].style;
        std::shared_ptr<LoadedFace> chosen;
        std::optional<FaceId> chosen_id;
        bool stable = true;
        for (std::size_t k = 0; k < sf.ids.size(); ++k) {
            if (c >= 0 && !may_have_glyph(fonts_.collection, sf.ids[k], char32_t(c))) {
                continue;
            }
            const std::shared_ptr<LoadedFace>& face = face_of(sf, k);
            stable = stable && face != nullptr;
            if (face && face->has_glyph(UChar32(c))) {
                chosen = face;
                chosen_id = sf.ids[k];
                break;
            }
        }
        if (!chosen && c >= 0) {
            if (auto id = fonts_.collection.fallback_for(char32_t(c), sf.attributes)) {
                if (auto loaded = SourceCacheAccess::get(fonts_, *id)) {
                    chosen = std::move(loaded);
                    chosen_id = id;
                } else {
                    stable = false;
                }
            }
        }
        if (!chosen) {
            stable = false;
            if (const auto k = first_face(sf)) {
                chosen = sf.faces[*k].face;
                chosen_id = sf.ids[*k];
            }
        }
        if (!chosen) {
            font = -1;
            return std::nullopt;
        }
        font = slot_for(chosen, style);
        const FontAttributes& have = fonts_.collection.face_info(*chosen_id).attributes;
        if (ts.font_style.kind != FontStyle::Kind::Normal && have.style.kind == FontStyle::Kind::Normal) {
            float angle =
                ts.font_style.kind == FontStyle::Kind::Italic ? 14.0f : ts.font_style.oblique_degrees;
            synthesis.skew_degrees = std::int8_t(std::clamp(std::lround(angle), -90L, 90L));
        }
        synthesis.embolden = ts.font_weight >= 600 && have.weight <= 500;
        return stable ? chosen_id : std::nullopt;
    }

    // Each bidi paragraph takes its direction from its own first strong character and, where it has
    // none, is left to right: a paragraph never borrows a direction from the one before it. So a
    // paragraph's levels depend on its text alone, and an editor that lays out only the hard lines
    // an edit touched gets what a layout of the whole text gets.
    void compute_levels() {
        const std::string& text = d_.text;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        std::int32_t n = std::int32_t(text.size());
        d_.paragraphs.push_back({0, 0});
        if (!needs_bidi(text)) {
            return;
        }
        // The text in UTF-16, cut into paragraphs after each block separator (a carriage return
        // and the line feed after it end one paragraph together).
        struct Span {
            std::size_t u16_start, byte_start;
            bool needs_bidi;
        };
        std::vector<Span> spans{{0, 0, false}};
        auto& u = scratch_.utf16;
        u.clear();
        UChar32 previous = 0;
        bool after_separator = false;
        for (std::int32_t i = 0; i < n;) {
            std::int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(bytes, i, n, c);
            if (c < 0) {
                c = 0xFFFD;
            }
            if (after_separator && !(previous == '\r' && c == '\n')) {
                spans.push_back({u.size(), std::size_t(start), false});
            }
            spans.back().needs_bidi = spans.back().needs_bidi || affects_bidi(c);
            if (c > 0xFFFF) {
                u.push_back(char16_t(U16_LEAD(c)));
                u.push_back(char16_t(U16_TRAIL(c)));
            } else {
                u.push_back(char16_t(c));
            }
            after_separator = u_charDirection(c) == U_BLOCK_SEPARATOR;
            previous = c;
        }
        levels_.assign(u.size(), 0);
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<UBiDi, UBiDiDeleter> bidi(ubidi_openSized(std::int32_t(u.size()), 0, &err));
        if (U_FAILURE(err)) {
            levels_.clear();
            return;
        }
        for (std::size_t s = 0; s < spans.size(); ++s) {
            std::uint8_t level = 0;
            if (spans[s].needs_bidi) {
                const std::size_t begin = spans[s].u16_start;
                const std::size_t end = s + 1 < spans.size() ? spans[s + 1].u16_start : u.size();
                ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(u.data() + begin),
                              std::int32_t(end - begin), UBIDI_DEFAULT_LTR, nullptr, &err);
                const UBiDiLevel* lv = U_SUCCESS(err) ? ubidi_getLevels(bidi.get(), &err) : nullptr;
                if (U_SUCCESS(err) && lv) {
                    std::copy(lv, lv + (end - begin), levels_.begin() + std::ptrdiff_t(begin));
                    level = ubidi_getParaLevel(bidi.get()) & 1;
                }
                err = U_ZERO_ERROR;
            }
            Paragraph& last = d_.paragraphs.back();
            if (last.text_start == spans[s].byte_start) {
                last.level = level;
            } else if (last.level != level) {
                d_.paragraphs.push_back({spans[s].byte_start, level});
            }
        }
    }

    void close_item() {
        if (!open_) {
            return;
        }
        open_ = false;
        Item item = cur_;
        std::uint32_t index = std::uint32_t(d_.items.size());
        const ResolvedStyle& rs = d_.styles[item.style];
        if (item.font >= 0) {
            const FontSlot& slot = d_.fonts[std::size_t(item.font)];
            float k = rs.font_size / slot.upem;
            const FontMetrics& m = slot.unit_metrics;
            item.metrics = RunMetrics{m.ascent * k,           m.descent * k,        m.leading * k,
                                      m.underline_offset * k, m.underline_size * k, m.strikeout_offset * k,
                                      m.strikeout_size * k};
            shape(item, index, rs, slot);
        } else {
            unshaped(item, index);
        }
        d_.items.push_back(item);
    }

    void unshaped(const Item& item, std::uint32_t index) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(d_.text.data());
        std::int32_t i = std::int32_t(item.text_start);
        std::int32_t end = std::int32_t(item.text_end);
        while (i < end) {
            Cluster c;
            c.text_start = std::uint32_t(i);
            U8_FWD_1(bytes, i, end);
            c.text_end = std::uint32_t(i);
            c.item = index;
            c.style = item.style;
            c.glyph_start = std::uint32_t(d_.glyphs.size());
            classify(c);
            d_.clusters.push_back(c);
        }
    }

    void classify(Cluster& c) const {
        std::string_view t(d_.text.data() + c.text_start, c.text_end - c.text_start);
        if (t.size() == 1) {  // most clusters: one ASCII character
            if (t[0] == ' ') {
                c.flags |= kWhitespace | kWordSeparator;
            } else if (t[0] == '\t') {
                c.flags |= kWhitespace;
            }
            return;
        }
        bool all_space =
            !t.empty() && std::all_of(t.begin(), t.end(), [](char ch) { return ch == ' ' || ch == '\t'; });
        if (all_space) {
            c.flags |= kWhitespace;
        }
        if (t == " " || t == "\xC2\xA0") {
            c.flags |= kWordSeparator;
        }
    }

    // Whether the text may be cut at q (beside a space) with each side shaped alone.
    bool may_cut(std::size_t q, const LoadedFace::SpaceRules& rules) const {
        const auto before = static_cast<unsigned char>(d_.text[q - 1]);
        const auto after = static_cast<unsigned char>(d_.text[q]);
        if (after == ' ' && before < 0x80) {
            return rules.clean_before[before];
        }
        if (before == ' ' && after < 0x80) {
            return rules.clean_after[after];
        }
        return false;
    }

    // Where the piece of an item's text starting at `s` ends: at the next place beside a space
    // where it may be cut, or at the item's end.
    std::size_t segment_end(std::size_t s, std::size_t end, const LoadedFace::SpaceRules& rules) const {
        for (std::size_t q = s + 1; q < end; ++q) {
            if ((d_.text[q] == ' ' || d_.text[q - 1] == ' ') && may_cut(q, rules)) {
                return q;
            }
        }
        return end;
    }

    // The glyphs of text [s, e) of an item in its font, clusters relative to s. A piece whose
    // ends are cuts, ends of the text, ends of the item beside a space, or ends of the item where
    // the face's rules let a cut fall (a word and its space in a span of its own) shapes alone as
    // it does in its run, so it is kept in the face's cache under its text and everything else
    // that decides the shaping (the key's prefix); any other piece is shaped with its neighbours
    // as context.
    const std::vector<ShapedGlyph>& shaped(LoadedFace& face, hb_font_t* font, std::size_t s, std::size_t e,
                                           const Item& item, const ResolvedStyle& rs,
                                           const LoadedFace::SpaceRules* rules) {
        constexpr std::size_t kLongestCached = 64;
        const std::string& text = d_.text;
        auto clean_end = [&](std::size_t q) {
            return q == 0 || q == text.size() || (q == item.text_start ? text[q - 1] : text[q]) == ' ' ||
                   (rules && may_cut(q, *rules));
        };
        bool cacheable = e - s <= kLongestCached && (s > item.text_start || clean_end(s)) &&
                         (e < item.text_end || clean_end(e));
        std::string& key = scratch_.shape_key;
        if (cacheable) {
            key.resize(key_prefix_);
            key.append(text, s, e - s);
            if (const auto* hit = face.shapes.find(key)) {
                return *hit;
            }
        }
        hb_buffer_t* buf = scratch_.buffer;
        hb_buffer_clear_contents(buf);
        if (cacheable) {
            hb_buffer_add_utf8(buf, text.data() + s, int(e - s), 0, int(e - s));
        } else {
            hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(s), int(e - s));
        }
        hb_buffer_set_direction(buf, (item.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, script_);
        if (!rs.style.locale.empty()) {
            hb_buffer_set_language(buf, language_);
        }
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, features_.data(), unsigned(features_.size()));
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        std::uint32_t base = cacheable ? 0 : std::uint32_t(s);
        auto& out = scratch_.shaped;
        out.clear();
        for (unsigned g = 0; g < count; ++g) {
            out.push_back({infos[g].codepoint, infos[g].cluster - base, pos[g].x_offset, pos[g].y_offset,
                           pos[g].x_advance,
                           (hb_glyph_info_get_glyph_flags(&infos[g]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0});
        }
        return cacheable ? face.shapes.insert(key, out) : out;
    }

    // What besides the text decides how an item shapes: direction, script, language, variations
    // and features. Sets the key's prefix and the features to shape with.
    void prepare_item(const Item& item, const ResolvedStyle& rs) {
        script_ = hb_script_from_string(uscript_getShortName(cur_script_), -1);
        language_ = rs.style.locale.empty() ? HB_LANGUAGE_INVALID
                                            : hb_language_from_string(rs.style.locale.c_str(), -1);
        features_.clear();
        for (const auto& f : rs.style.font_features) {
            features_.push_back({hb_tag_t(f.tag), f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
        }
        if (rs.letter_spacing != 0) {
            // Spaced-out letters must not fuse into ligatures.
            for (hb_tag_t tag :
                 {HB_TAG('l', 'i', 'g', 'a'), HB_TAG('c', 'l', 'i', 'g'), HB_TAG('d', 'l', 'i', 'g')}) {
                features_.push_back({tag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
            }
        }
        std::string& key = scratch_.shape_key;
        key.clear();
        auto put = [&key](const auto& value) {
            key.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        put(std::uint8_t(item.level & 1));
        put(script_);
        put(language_);
        put(std::uint32_t(rs.style.font_variations.size()));
        for (const auto& v : rs.style.font_variations) {
            put(v.tag);
            put(v.value);
        }
        put(std::uint32_t(features_.size()));
        for (const auto& f : features_) {
            put(f.tag);
            put(f.value);
        }
        key_prefix_ = key.size();
    }

    void shape(const Item& item, std::uint32_t index, const ResolvedStyle& rs, const FontSlot& slot) {
        LoadedFace& face = *slot_faces_[std::size_t(item.font)];
        hb_font_t* font = face.font_for(rs.style.font_variations);
        prepare_item(item, rs);
        float k = rs.font_size / slot.upem;
        auto emit = [&](const std::vector<ShapedGlyph>& glyphs, unsigned g0, unsigned g1, std::size_t start,
                        std::size_t end) {
            Cluster c;
            c.text_start = std::uint32_t(start);
            c.text_end = std::uint32_t(end);
            c.item = index;
            c.style = item.style;
            c.glyph_start = std::uint32_t(d_.glyphs.size());
            c.glyph_count = g1 - g0;
            float advance = 0;
            for (unsigned g = g0; g < g1; ++g) {
                if (glyphs[g].unsafe_to_break) {
                    c.flags |= kUnsafeBreakBefore;
                }
                ClusterGlyph glyph{glyphs[g].id, float(glyphs[g].x_offset) * k, float(glyphs[g].y_offset) * k,
                                   float(glyphs[g].x_advance) * k};
                advance += glyph.advance;
                d_.glyphs.push_back(glyph);
            }
            if (end - start != 1) {
                classify(c);
            } else if (d_.text[start] == ' ') {  // most clusters are one ASCII character
                c.flags |= kWhitespace | kWordSeparator;
            } else if (d_.text[start] == '\t') {
                // Fonts rarely map the tab; it shows as blank space up to the next stop, stops being
                // eight spaces apart.
                hb_codepoint_t space = 0;
                hb_font_get_nominal_glyph(font, ' ', &space);
                float space_advance = float(hb_font_get_glyph_h_advance(font, space)) * k;
                d_.glyphs.resize(c.glyph_start);
                d_.glyphs.push_back(ClusterGlyph{space, 0, 0, 8 * space_advance});
                c.glyph_count = 1;
                c.flags |= kWhitespace | kTab;
                advance = 8 * space_advance;  // the tab interval; set_tab_stops narrows it
            }
            advance += rs.letter_spacing;
            if (c.flags & kWordSeparator) {
                advance += rs.word_spacing;
            }
            c.advance = advance;
            d_.clusters.push_back(c);
        };
        // Clusters go out in text order whatever the direction; glyphs of one cluster stay in the
        // shaper's order.
        auto emit_all = [&](const std::vector<ShapedGlyph>& glyphs, std::size_t base, std::size_t end) {
            unsigned count = unsigned(glyphs.size());
            if (!(item.level & 1)) {
                unsigned g = 0;
                while (g < count) {
                    unsigned h = g + 1;
                    while (h < count && glyphs[h].cluster == glyphs[g].cluster) {
                        ++h;
                    }
                    emit(glyphs, g, h, base + glyphs[g].cluster, h < count ? base + glyphs[h].cluster : end);
                    g = h;
                }
            } else {
                unsigned h = count;
                while (h > 0) {
                    unsigned g = h - 1;
                    while (g > 0 && glyphs[g - 1].cluster == glyphs[h - 1].cluster) {
                        --g;
                    }
                    emit(glyphs, g, h, base + glyphs[g].cluster, g > 0 ? base + glyphs[g - 1].cluster : end);
                    h = g;
                }
            }
        };
        // Rules of the face's default features only: an item with features of its own (or with
        // variations) is shaped whole.
        const LoadedFace::SpaceRules* rules = nullptr;
        if (features_.empty() && rs.style.font_variations.empty()) {
            const LoadedFace::SpaceRules& r = face.space_rules(script_, item.level & 1);
            rules = r.apart ? &r : nullptr;
        }
        for (std::size_t s = item.text_start; s < item.text_end;) {
            std::size_t e = rules ? segment_end(s, item.text_end, *rules) : item.text_end;
            emit_all(shaped(face, font, s, e, item, rs, rules), s, e);
            s = e;
        }
    }

    void set_tab_stops() {
        for (std::uint32_t i = 0; i < d_.clusters.size(); ++i) {
            if (d_.clusters[i].flags & kTab) {
                d_.tabs.emplace_back(i, d_.glyphs[d_.clusters[i].glyph_start].advance);
            }
        }
        d_.update_tab_stops();
    }

    void mark_breaks(const BuildInput& input) {
        auto& clusters = d_.clusters;
        const std::string& text = d_.text;
        if (breaks_only_after_spaces(text)) {
            // As below, only the first cluster at a break's offset is marked.
            for (std::size_t i = 0; i < clusters.size(); ++i) {
                std::uint32_t at = clusters[i].text_start;
                bool first_at = i == 0 || clusters[i - 1].text_start != at;
                if (first_at && at > 0 && at < text.size() && text[at - 1] == ' ' && text[at] != ' ') {
                    clusters[i].flags |= kSoftBreakBefore;
                }
            }
        } else if (!text.empty()) {
            UErrorCode err = U_ZERO_ERROR;
            UText local = UTEXT_INITIALIZER;
            std::unique_ptr<UText, UTextDeleter> ut(
                utext_openUTF8(&local, text.data(), std::int64_t(text.size()), &err));
            UBreakIterator* bi = scratch_.line_breaks;
            if (bi && U_SUCCESS(err)) {
                ubrk_setUText(bi, ut.get(), &err);
            }
            if (bi && U_SUCCESS(err)) {
                std::size_t ci = 0;
                for (std::int32_t b = ubrk_following(bi, 0); b != UBRK_DONE && std::size_t(b) < text.size();
                     b = ubrk_next(bi)) {
                    while (ci < clusters.size() && clusters[ci].text_start < std::uint32_t(b)) {
                        ++ci;
                    }
                    if (ci < clusters.size() && clusters[ci].text_start == std::uint32_t(b)) {
                        clusters[ci].flags |= kSoftBreakBefore;
                    }
                }
            }
        }
        (void)input;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            if (clusters[i].box >= 0) {
                clusters[i].flags |= kSoftBreakBefore;
                if (i + 1 < clusters.size()) {
                    clusters[i + 1].flags |= kSoftBreakBefore;
                }
            }
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        auto first_char = [&](const Cluster& c) -> UChar32 {
            if (c.text_end <= c.text_start) {
                return -1;
            }
            std::int32_t i = std::int32_t(c.text_start);
            UChar32 ch = 0;
            U8_NEXT(bytes, i, std::int32_t(c.text_end), ch);
            return ch;
        };
        clusters.empty() ? void() : void(clusters[0].flags &= std::uint8_t(~kSoftBreakBefore));
        // Under the default word-break, wrapping and overflow-wrap the pass below changes nothing.
        const bool plain = std::all_of(d_.styles.begin(), d_.styles.end(), [](const ResolvedStyle& rs) {
            return rs.style.word_break == WordBreak::Normal &&
                   rs.style.text_wrap_mode == TextWrapMode::Wrap &&
                   rs.style.overflow_wrap == OverflowWrap::Normal;
        });
        for (std::size_t i = 1; i < clusters.size() && !plain; ++i) {
            Cluster& b = clusters[i];
            const Cluster& a = clusters[i - 1];
            const TextStyle& sa = d_.styles[a.style].style;
            const TextStyle& sb = d_.styles[b.style].style;
            bool ws_a = a.flags & kWhitespace;
            bool ws_b = b.flags & kWhitespace;
            bool text_pair = a.box < 0 && b.box < 0 && !(a.flags & kNewline) && !(b.flags & kNewline);
            if (text_pair && !ws_a && !ws_b &&
                (sa.word_break == WordBreak::BreakAll || sb.word_break == WordBreak::BreakAll)) {
                b.flags |= kSoftBreakBefore;
            }
            if (text_pair && sa.word_break == WordBreak::KeepAll && is_letter_or_number(first_char(a)) &&
                is_letter_or_number(first_char(b))) {
                b.flags &= std::uint8_t(~kSoftBreakBefore);
            }
            bool nowrap = sa.text_wrap_mode == TextWrapMode::NoWrap ||
                          (sb.text_wrap_mode == TextWrapMode::NoWrap && !ws_a);
            if (nowrap) {
                b.flags &= std::uint8_t(~kSoftBreakBefore);
            } else if (sa.overflow_wrap != OverflowWrap::Normal && !(a.flags & kNewline)) {
                b.flags |= kEmergencyBefore;
                if (sa.overflow_wrap == OverflowWrap::Anywhere) {
                    b.flags |= kAnywhereBefore;
                }
            }
        }
    }

    void compute_strut() {
        if (d_.styles.empty()) {
            return;
        }
        const ResolvedStyle& root = d_.styles[0];
        StyleFonts& sf = fonts_for(0);
        if (const auto first = first_face(sf)) {
            const auto& face = *sf.faces[*first].face;
            float k = root.font_size / face.upem;
            const FontMetrics& m = face.unit_metrics;
            d_.strut = RunMetrics{m.ascent * k,           m.descent * k,        m.leading * k,
                                  m.underline_offset * k, m.underline_size * k, m.strikeout_offset * k,
                                  m.strikeout_size * k};
        }
    }
};

}  // namespace

bool breaks_only_after_spaces(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool needs_bidi(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::int32_t n = std::int32_t(utf8.size());
    for (std::int32_t i = 0; i < n;) {
        if (bytes[i] < 0x80) {
            ++i;  // nothing below U+0590 takes part
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, n, c);
        if (c >= 0 && affects_bidi(c)) {
            return true;
        }
    }
    return false;
}

TextLayout shape_layout(FontContext& fonts, ShaperScratch& scratch, float scale,
                        std::vector<TextStyle> styles, BuildInput input) {
    TextLayout layout;
    auto& d = layout.data();
    d.text = std::move(input.text);
    d.scale = scale;
    d.boxes = input.boxes;
    Shaper shaper(fonts, scratch, d);
    shaper.resolve_styles(std::move(styles));
    shaper.run(input);
    return layout;
}

}  // namespace rich_text::detail

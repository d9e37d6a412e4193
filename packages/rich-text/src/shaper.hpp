// Turns built text into shaped clusters: bidi levels, scripts and fonts itemise the text, each
// item is shaped with HarfBuzz, and line-break opportunities are marked on the clusters.
#pragma once

#include <hb.h>
#include <unicode/ubrk.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rich_text/font_collection.hpp>
#include <rich_text/text_layout.hpp>

#include "shape_cache.hpp"

namespace rich_text::detail {

struct BuildInput {
    std::string text;
    std::vector<std::pair<std::size_t, std::uint32_t>> style_runs;  // (start, style) in text order
    std::vector<InlineBox> boxes;
    std::vector<std::uint32_t> box_styles;
};

// What a family list gives for some font attributes under one revision of the collection: its
// faces, best first, and the face and synthesis chosen so far for each ASCII character. A page
// uses few family lists over many paragraphs, and each build worked these out afresh.
struct StyleFaces {
    std::uint64_t revision = 0;
    std::vector<FamilyName> families;
    FontAttributes attributes;
    std::vector<FaceId> ids;
    std::array<std::int64_t, 128> ascii_face;  // -1 until chosen
    std::array<Synthesis, 128> ascii_synthesis;
};

struct ShaperScratch {
    ShaperScratch();
    ~ShaperScratch();
    ShaperScratch(const ShaperScratch&) = delete;
    ShaperScratch& operator=(const ShaperScratch&) = delete;
    hb_buffer_t* buffer = nullptr;
    UBreakIterator* line_breaks = nullptr;  // opened once; reset onto each build's text
    std::vector<char16_t> utf16;
    std::string shape_key;
    std::vector<ShapedGlyph> shaped;
    // Kept across builds; bounded by starting over when full.
    std::vector<StyleFaces> style_faces;
};

// Whether any character could give the text a bidi level other than 0: letters written right to
// left and the explicit direction controls.
bool needs_bidi(std::string_view utf8);

// Whether the line-break rules let a line start only after each run of spaces, as they do in
// text of ASCII letters, digits and spaces alone (labels and plain sentences without marks).
// Such text is broken without the full rules, which cost most of a short text's build.
bool breaks_only_after_spaces(std::string_view text);

TextLayout shape_layout(FontContext& fonts, ShaperScratch& scratch, float scale,
                        std::vector<TextStyle> styles, BuildInput input);

}  // namespace rich_text::detail

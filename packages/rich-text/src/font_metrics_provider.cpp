/*
 * Measures the font values that relative CSS lengths need: the advances of '0' and U+6C34, ascent,
 * cap height and x-height at a given size. It turns a computed font into a query while holding the
 * shared context's lock, lets each character pick its face, and leaves a value unset when no face
 * can be found or read.
 */
#include <rich_text/font_metrics_provider.hpp>

#include <rich_text/font_reader.hpp>

namespace rich_text {

namespace {

FontQuery make_query(FontContext& context, const ComputedFont& font) {
    FontQuery query(context);
    query.set_families(font.families);
    query.set_attributes(FontAttributes{font.weight, font.style, font.stretch_percent / 100.0f});
    return query;
}

// The face is chosen per character, so '0' and U+6C34 may be measured in different fonts. Only the
// query's families count; the collection's fallback is not asked.
std::optional<float> measure_char_advance(FontContext& context, const FontQuery& query, char32_t c,
                                          float size, const std::vector<FontVariation>& variations) {
    auto face = query.first_with_char(c);
    if (!face) {
        return std::nullopt;
    }
    auto data = context.load(*face);
    if (!data) {
        return std::nullopt;
    }
    auto reader = FontReader::open(*data);
    if (!reader) {
        return std::nullopt;
    }
    auto glyph = reader->glyph_for(c);
    if (!glyph) {
        return std::nullopt;
    }
    return reader->glyph_advance(*glyph, size, variations);
}

}  // namespace

QueryFontMetrics VantorFontMetricsProvider::query_metrics(bool, const ComputedFont& font,
                                                          float base_size) const {
    auto guard = context_.lock();
    FontContext& context = *guard;
    FontQuery query = make_query(context, font);
    QueryFontMetrics out;
    out.zero_advance_measure = measure_char_advance(context, query, U'0', base_size, font.variations);
    out.ic_width = measure_char_advance(context, query, U'\u6C34', base_size, font.variations);
    auto primary = query.first_with_char(U' ');
    std::optional<FontReader> reader;
    if (primary) {
        if (auto data = context.load(*primary)) {
            reader = FontReader::open(*data);
        }
    }
    if (!reader) {
        return out;
    }
    FontMetrics m = reader->metrics(base_size, font.variations);
    out.ascent = m.ascent;
    out.cap_height = m.cap_height;
    // An x-height of 0 counts as missing, so x_height stays as it was.
    if (m.x_height && *m.x_height != 0) {
        out.x_height = m.x_height;
    }
    return out;
}

// 780 / 60 gives 13 px for monospace; everything else, no generic included, gets 16.
float VantorFontMetricsProvider::default_font_size(std::optional<GenericFamily> generic) {
    return generic == GenericFamily::Monospace ? 780 / 60.0f : 960 / 60.0f;
}

}  // namespace rich_text

/*
 * Turns the style engine's fonts into the text engine's and remembers recent metrics. A query
 * looks through the kept answers under a mutex, and only on a miss converts the font and asks the
 * provider.
 */
#include "style_font_metrics.hpp"

#include "vantor_dom/layout/text_style.hpp"

namespace vantor_dom {

namespace {

using Generic = css_engine::FontFamily::Generic;

// Only oblique carries an angle.
rich_text::FontStyle to_text_style(const css_engine::FontGroup& font) {
    switch (font.style) {
        case css_engine::FontStyleKind::Italic:
            return rich_text::FontStyle::italic();
        case css_engine::FontStyleKind::Oblique:
            return rich_text::FontStyle::oblique(font.oblique_angle);
        case css_engine::FontStyleKind::Normal:
            break;
    }
    return rich_text::FontStyle::normal();
}

}  // namespace

// Families keep their order, which is the order of fallback; generic ones are mapped and the
// others go by name.
rich_text::ComputedFont to_text_font(const css_engine::FontGroup& font) {
    rich_text::ComputedFont out;
    out.families.reserve(font.family.size());
    for (const auto& family : font.family) {
        if (family.generic == Generic::None) {
            out.families.emplace_back(family.name);
        } else {
            out.families.emplace_back(text_generic_family(family.generic));
        }
    }
    out.weight = font.weight;
    out.style = to_text_style(font);
    out.stretch_percent = font.stretch;
    for (const auto& v : font.variation_settings) {
        // A tag is built from exactly four characters: "wght" passes, while a shorter or longer
        // one is dropped.
        if (v.tag.size() == 4) {
            out.variations.push_back({rich_text::make_tag(v.tag[0], v.tag[1], v.tag[2], v.tag[3]), v.value});
        }
    }
    return out;
}

css_engine::FontMetrics StyleFontMetrics::query_metrics(const css_engine::FontGroup& font, float size) const {
    // Registering a font can change which face answers; fonts are only ever added.
    std::size_t faces = fonts_.lock()->collection.face_count();
    // Taken after the statement that locks the fonts has ended, and held through the provider
    // call, so threads asking for the same font do not compute it twice.
    std::lock_guard guard(mutex_);
    for (const Answer& a : answers_) {
        // The face count is part of the match, so an answer made before a font was added is not
        // used again.
        if (a.size == size && a.faces == faces && a.font == font) {
            return a.metrics;
        }
    }
    auto m = provider_.query_metrics(false, to_text_font(font), size);
    css_engine::FontMetrics out;
    out.ascent = m.ascent;
    out.x_height = m.x_height;
    out.zero_advance = m.zero_advance_measure;
    out.cap_height = m.cap_height;
    out.ic_advance = m.ic_width;
    // An animated font size would make a new answer every frame.
    constexpr std::size_t kMostAnswers = 64;
    // The whole list is dropped when full, so it never holds more than 64 answers and the search
    // above stays short.
    if (answers_.size() >= kMostAnswers) {
        answers_.clear();
    }
    answers_.push_back({font, size, faces, out});
    return out;
}

// None is passed on as an empty optional, leaving the choice to the provider.
float StyleFontMetrics::default_font_size(Generic generic) const {
    std::optional<rich_text::GenericFamily> text_generic;
    if (generic != Generic::None) {
        text_generic = text_generic_family(generic);
    }
    return rich_text::VantorFontMetricsProvider::default_font_size(text_generic);
}

}  // namespace vantor_dom

/*
 * Translates computed CSS font and text values into the style struct that the rich_text library
 * takes. The main conversion reads the font and inherited text groups of one computed style,
 * passing family keywords, variation tags and spacing through small helpers on the way. Line
 * height can also be had as a plain pixel number, and a fixed style can be built with no computed
 * style at all. The functions keep no state between calls, but those taking a computed style
 * dereference its groups unchecked, so both groups must be present.
 */
#include "vantor_dom/layout/text_style.hpp"

#include <cmath>

namespace vantor_dom {

namespace css = css_engine;
namespace rt = rich_text;

namespace {

// Builds a four-character tag, padding short text with spaces and ignoring anything past the
// fourth character: "ab" becomes 'a', 'b', ' ', ' '.
rt::Tag tag_of(const std::string& text) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
        c[i] = text[i];
    }
    return rt::make_tag(c[0], c[1], c[2], c[3]);
}

// letter-spacing and word-spacing: a length, or a fraction of the font size.
float spacing(const css::LengthPctNormal& v, float font_size) {
    if (v.is_normal) {
        return 0;
    }
    float px = v.value.resolve(font_size);
    // A NaN would spread through any later arithmetic, so it counts as no extra spacing.
    return std::isnan(px) ? 0.0f : px;
}

}  // namespace

rt::GenericFamily text_generic_family(css::FontFamily::Generic g) {
    using G = css::FontFamily::Generic;
    switch (g) {
        // Mathematical text is set in serif faces.
        case G::Serif:
        case G::UiSerif:
        case G::Math:
            return rt::GenericFamily::Serif;
        case G::Monospace:
        case G::UiMonospace:
            return rt::GenericFamily::Monospace;
        case G::Cursive:
            return rt::GenericFamily::Cursive;
        case G::Fantasy:
            return rt::GenericFamily::Fantasy;
        case G::SystemUi:
            return rt::GenericFamily::SystemUi;
        case G::None:
        case G::SansSerif:
        case G::UiSansSerif:
        case G::UiRounded:
            // None lands here too, so a family entry with neither a name nor a keyword still
            // yields a usable face.
            break;
    }
    return rt::GenericFamily::SansSerif;
}

// Multiplies unitless values by the font size, so 1.5 at 20px gives 30, and returns lengths as
// they are. Normal is a flat 1.2 times the size (19.2 at 16px) and does not consult the font,
// unlike the metrics-relative value set in text_style_from_computed.
float line_height_px(const css::ComputedStyle& style) {
    const css::LineHeight& lh = style.text->line_height;
    switch (lh.kind) {
        case css::LineHeight::Kind::Normal:
            return 1.2f * style.font->size;
        case css::LineHeight::Kind::Number:
            return lh.value * style.font->size;
        case css::LineHeight::Kind::Length:
            return lh.value;
    }
    return 1.2f * style.font->size;
}

rt::TextStyle text_style_from_computed(const css::ComputedStyle& style, std::uint64_t brush) {
    rt::TextStyle out;
    const css::FontGroup& font = *style.font;
    const css::InheritedTextGroup& text = *style.text;
    // Drops whatever families a new TextStyle starts with, so that the list holds just the
    // computed ones, in their CSS order of preference.
    out.font_family.clear();
    for (const css::FontFamily& f : font.family) {
        // A name counts only when no generic keyword is set; with a keyword present, the keyword
        // wins.
        if (f.generic == css::FontFamily::Generic::None && !f.name.empty()) {
            out.font_family.emplace_back(f.name);
        } else {
            out.font_family.emplace_back(text_generic_family(f.generic));
        }
    }
    out.font_size = font.size;
    out.font_weight = font.weight;
    switch (font.style) {
        case css::FontStyleKind::Normal:
            out.font_style = rt::FontStyle::normal();
            break;
        case css::FontStyleKind::Italic:
            out.font_style = rt::FontStyle::italic();
            break;
        case css::FontStyleKind::Oblique:
            out.font_style = rt::FontStyle::oblique(font.oblique_angle);
            break;
    }
    // Stretch is a percentage while the target takes a ratio: 75 becomes 0.75.
    out.font_width = font.stretch / 100.0f;
    for (const css::FontVariation& v : font.variation_settings) {
        out.font_variations.push_back({tag_of(v.tag), v.value});
    }
    switch (text.line_height.kind) {
        case css::LineHeight::Kind::Normal:
            // Lines as tall as the font says, as browsers lay out normal line heights.
            out.line_height = rt::LineHeight::metrics_relative(1.0f);
            break;
        case css::LineHeight::Kind::Number:
            out.line_height = rt::LineHeight::font_size_relative(text.line_height.value);
            break;
        case css::LineHeight::Kind::Length:
            out.line_height = rt::LineHeight::absolute(text.line_height.value);
            break;
    }
    out.letter_spacing = spacing(text.letter_spacing, font.size);
    out.word_spacing = spacing(text.word_spacing, font.size);
    switch (text.word_break) {
        case css::WordBreak::Normal:
            out.word_break = rt::WordBreak::Normal;
            break;
        case css::WordBreak::BreakAll:
            out.word_break = rt::WordBreak::BreakAll;
            break;
        case css::WordBreak::KeepAll:
            out.word_break = rt::WordBreak::KeepAll;
            break;
        case css::WordBreak::BreakWord:  // the legacy keyword breaks words as overflow-wrap: anywhere
            out.word_break = rt::WordBreak::Normal;
            out.overflow_wrap = rt::OverflowWrap::Anywhere;
            break;
    }
    switch (text.overflow_wrap) {
        // Writes nothing, so that the Anywhere set by the word-break switch above survives; that
        // switch has to run first.
        case css::OverflowWrap::Normal:
            break;
        case css::OverflowWrap::BreakWord:
            out.overflow_wrap = rt::OverflowWrap::BreakWord;
            break;
        case css::OverflowWrap::Anywhere:
            out.overflow_wrap = rt::OverflowWrap::Anywhere;
            break;
    }
    out.text_wrap_mode =
        text.text_wrap_mode == css::TextWrapMode::Nowrap ? rt::TextWrapMode::NoWrap : rt::TextWrapMode::Wrap;
    out.brush = brush;
    return out;
}

// Fields not set here keep the defaults of rt::TextStyle; the line height matches what
// text_style_from_computed gives for a normal one.
rt::TextStyle default_text_style() {
    rt::TextStyle out;
    out.font_family = {rt::GenericFamily::SansSerif};
    out.font_size = 16;
    out.line_height = rt::LineHeight::metrics_relative(1.0f);
    return out;
}

}  // namespace vantor_dom

// The style of a run of text: which fonts, at what size and attributes, how lines are measured and
// broken, and the brush (an opaque id the caller uses to colour the run).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace rich_text {

enum class GenericFamily : std::uint8_t { Serif, SansSerif, Monospace, Cursive, Fantasy, SystemUi };

// One entry of a font-family list: a family name, or a generic family.
using FamilyName = std::variant<std::string, GenericFamily>;

struct FontStyle {
    enum class Kind : std::uint8_t { Normal, Italic, Oblique };
    Kind kind = Kind::Normal;
    float oblique_degrees = 14.0f;  // used for Oblique only

    static FontStyle normal() { return {}; }
    static FontStyle italic() { return {Kind::Italic, 14.0f}; }
    static FontStyle oblique(float degrees) { return {Kind::Oblique, degrees}; }
    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

// An OpenType tag ('wght', 'liga') packed big-endian.
using Tag = std::uint32_t;
constexpr Tag make_tag(char a, char b, char c, char d) {
    return (Tag(std::uint8_t(a)) << 24) | (Tag(std::uint8_t(b)) << 16) | (Tag(std::uint8_t(c)) << 8) |
           Tag(std::uint8_t(d));
}

struct FontVariation {
    Tag tag = 0;
    float value = 0;
    friend bool operator==(const FontVariation&, const FontVariation&) = default;
};

struct FontFeature {
    Tag tag = 0;
    std::uint32_t value = 1;
    friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

struct LineHeight {
    enum class Kind : std::uint8_t {
        Absolute,          // value is a length in CSS px
        FontSizeRelative,  // value times the font size
        MetricsRelative,   // value times the font's own ascent + descent + line gap
    };
    Kind kind = Kind::MetricsRelative;
    float value = 1.0f;

    static LineHeight absolute(float px) { return {Kind::Absolute, px}; }
    static LineHeight font_size_relative(float factor) { return {Kind::FontSizeRelative, factor}; }
    static LineHeight metrics_relative(float factor) { return {Kind::MetricsRelative, factor}; }
    friend bool operator==(const LineHeight&, const LineHeight&) = default;
};

enum class WordBreak : std::uint8_t { Normal, BreakAll, KeepAll };
enum class OverflowWrap : std::uint8_t { Normal, Anywhere, BreakWord };
enum class TextWrapMode : std::uint8_t { Wrap, NoWrap };
// PreserveBreaks collapses spaces and tabs but keeps line feeds (CSS white-space: pre-line).
enum class WhiteSpaceMode : std::uint8_t { Collapse, Preserve, PreserveBreaks };

struct TextStyle {
    std::vector<FamilyName> font_family{GenericFamily::SansSerif};
    float font_size = 16.0f;  // CSS px
    float font_weight = 400.0f;
    FontStyle font_style;
    float font_width = 1.0f;  // stretch factor: 1.0 is normal, 0.75 condensed
    std::vector<FontVariation> font_variations;
    std::vector<FontFeature> font_features;
    std::string locale;  // BCP 47; empty for none
    LineHeight line_height;
    float letter_spacing = 0;  // CSS px
    float word_spacing = 0;    // CSS px
    WordBreak word_break = WordBreak::Normal;
    OverflowWrap overflow_wrap = OverflowWrap::Normal;
    TextWrapMode text_wrap_mode = TextWrapMode::Wrap;
    bool underline = false;
    bool strikethrough = false;
    std::uint64_t brush = 0;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

}  // namespace rich_text

// Reads what layout and style resolution need from one font face: its character map, glyph
// advances and font-wide metrics, at a size and a variation location.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <rich_text/font_data.hpp>
#include <rich_text/text_style.hpp>

namespace rich_text {

// Font-wide metrics scaled to a size. Offsets follow OpenType: positive is above the baseline,
// so an underline usually has a negative offset. Descent is positive below the baseline.
struct FontMetrics {
    float units_per_em = 0;
    float ascent = 0;
    float descent = 0;
    float leading = 0;  // line gap
    std::optional<float> cap_height;
    std::optional<float> x_height;
    float underline_offset = 0;
    float underline_size = 0;
    float strikeout_offset = 0;
    float strikeout_size = 0;
};

class FontReader {
  public:
    // Nothing when the bytes hold no usable face at that index.
    static std::optional<FontReader> open(const FontData& font);

    FontReader(FontReader&&) noexcept;
    FontReader& operator=(FontReader&&) noexcept;
    ~FontReader();

    std::optional<std::uint32_t> glyph_for(char32_t c) const;
    std::uint32_t units_per_em() const;
    float glyph_advance(std::uint32_t glyph, float size,
                        std::span<const FontVariation> variations = {}) const;
    FontMetrics metrics(float size, std::span<const FontVariation> variations = {}) const;

  private:
    struct Impl;
    explicit FontReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace rich_text

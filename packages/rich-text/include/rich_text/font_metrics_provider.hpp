// Answers the style engine's font questions for one document: the metrics of the first available
// font of a font list, which font-relative units (ex, cap, ch, ic) resolve against, and the default
// font size of a generic family.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <rich_text/font_collection.hpp>
#include <rich_text/text_style.hpp>

namespace rich_text {

struct QueryFontMetrics {
    std::optional<float> x_height;
    std::optional<float> zero_advance_measure;
    std::optional<float> cap_height;
    std::optional<float> ic_width;
    float ascent = 0;
    std::optional<float> script_percent_scale_down;
    std::optional<float> script_script_percent_scale_down;
};

// The parts of an element's computed font that the metrics depend on.
struct ComputedFont {
    std::vector<FamilyName> families;
    float weight = 400.0f;
    FontStyle style;
    float stretch_percent = 100.0f;
    std::vector<FontVariation> variations;
};

class VantorFontMetricsProvider {
  public:
    explicit VantorFontMetricsProvider(SharedFontContext context) : context_(std::move(context)) {}

    static constexpr std::string_view debug_name() { return "VantorFontMetricsProvider"; }
    // Lengths in CSS px at the base size. The vertical flag does not change the answer.
    QueryFontMetrics query_metrics(bool vertical, const ComputedFont& font, float base_size) const;
    // 13 px for monospace, 16 px for every other generic and for none.
    static float default_font_size(std::optional<GenericFamily> generic);

  private:
    SharedFontContext context_;
};

}  // namespace rich_text

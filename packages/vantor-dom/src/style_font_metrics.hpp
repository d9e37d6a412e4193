// The style engine's font questions answered from the document's fonts: the engine's computed
// font is turned into the text engine's and asked of the document's font context.
#pragma once

#include <mutex>
#include <vector>

#include "css_engine/device.hpp"
#include "rich_text/font_metrics_provider.hpp"

namespace vantor_dom {

rich_text::ComputedFont to_text_font(const css_engine::FontGroup& font);

class StyleFontMetrics final : public css_engine::FontMetricsProvider {
  public:
    explicit StyleFontMetrics(rich_text::SharedFontContext fonts)
        : fonts_(fonts), provider_(std::move(fonts)) {}
    css_engine::FontMetrics query_metrics(const css_engine::FontGroup& font, float size) const override;
    float default_font_size(css_engine::FontFamily::Generic generic) const override;

  private:
    // The engine asks for every element it styles, and a page uses few fonts: answers are kept
    // while the fonts registered stay the same.
    struct Answer {
        css_engine::FontGroup font;
        float size = 0;
        std::size_t faces = 0;
        css_engine::FontMetrics metrics;
    };
    rich_text::SharedFontContext fonts_;
    rich_text::VantorFontMetricsProvider provider_;
    mutable std::mutex mutex_;
    mutable std::vector<Answer> answers_;
};

}  // namespace vantor_dom

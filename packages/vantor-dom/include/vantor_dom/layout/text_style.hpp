// The text engine's style of a run, made from an element's computed style. Inline text, list
// markers and the editors of form controls all style their text through it.
#pragma once

#include <cstdint>

#include "css_engine/computed_style.hpp"
#include "rich_text/text_style.hpp"

namespace vantor_dom {

// `brush` is the id of the node whose colours paint the run.
rich_text::TextStyle text_style_from_computed(const css_engine::ComputedStyle& style, std::uint64_t brush);

// The text engine knows six generic families; the newer ui-* and math generics take the nearest of
// them. Shaping and the font-relative units both ask this, so that text and its units come from
// one face. No generic (an unnamed family) is sans-serif.
rich_text::GenericFamily text_generic_family(css_engine::FontFamily::Generic generic);

// For text whose element and parent have no styles: sans-serif at 16 px, lines as tall as the
// font's own line metrics.
rich_text::TextStyle default_text_style();

// The used line height in CSS px: normal is 1.2 times the font size.
float line_height_px(const css_engine::ComputedStyle& style);

}  // namespace vantor_dom

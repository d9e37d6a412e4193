// The glyphs of one draw: a list of positioned glyphs, or a glyph run of the text layout whose
// glyphs the painter reads for itself. Handed over by reference for the duration of one call.
#pragma once

#include <span>
#include <vector>

#include "pictorel/glyphs.hpp"

namespace rich_text {
struct GlyphRun;
}

namespace pictorel {

class GlyphsRef {
  public:
    GlyphsRef(std::span<const PositionedGlyph> glyphs) : list_(glyphs) {}     // NOLINT: implicit on purpose
    GlyphsRef(const std::vector<PositionedGlyph>& glyphs) : list_(glyphs) {}  // NOLINT
    GlyphsRef(const rich_text::GlyphRun& run) : run_(&run) {}                 // NOLINT

    // The run, when the glyphs come as one; else the list holds them.
    const rich_text::GlyphRun* run() const { return run_; }
    std::span<const PositionedGlyph> list() const { return list_; }

  private:
    const rich_text::GlyphRun* run_ = nullptr;
    std::span<const PositionedGlyph> list_;
};

}  // namespace pictorel

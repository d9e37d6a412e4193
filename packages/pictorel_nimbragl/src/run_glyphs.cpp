/*
 * Copies a run's glyphs in stored order into the painter's narrower form.
 */
#include "pictorel_nimbragl/run_glyphs.hpp"

#include <cstdint>
#include <limits>

namespace pictorel_nimbragl {

std::vector<pictorel::PositionedGlyph> collect_run_glyphs(const rich_text::GlyphRun& run) {
    std::vector<pictorel::PositionedGlyph> glyphs;
    glyphs.reserve(run.glyphs.size());
    for (const rich_text::Glyph& g : run.glyphs) {
        // Tested before the cast, which would wrap 65,537 round to glyph 1.
        const bool fits = g.id <= std::numeric_limits<std::uint16_t>::max();
        glyphs.push_back({g.x, g.y, fits ? static_cast<std::uint16_t>(g.id) : std::uint16_t{0}});
    }
    return glyphs;
}

}  // namespace pictorel_nimbragl

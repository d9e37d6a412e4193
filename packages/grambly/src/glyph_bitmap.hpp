// The rasteriser's coverage bitmap as an atlas image: white, with the coverage in alpha.
#pragma once

#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "grambly/image.hpp"

namespace grambly {

// Nothing for a bitmap with a side past 16 bits, which no image can hold.
std::optional<FrameworkImage> glyph_image(const FT_Bitmap& bitmap);

}  // namespace grambly

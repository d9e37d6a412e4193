// Rasterises a filled path (non-zero rule) into an 8-bit coverage mask.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/bezier_path.hpp"

namespace nimbra {

// `coverage` holds width × height bytes, rows top-down. The mask's top-left pixel is (left, top) in
// the path's pixel grid: left = floor of the smallest x, width = ceil of the largest x − left.
struct CoverageMask {
    std::vector<std::uint8_t> coverage;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    // Set (with an empty mask) when the path is too large for any mask to be made of it.
    bool oversized = false;
};

// Every subpath is filled as if closed. The path is moved by (offset_x, offset_y) first, which is how
// sub-pixel variants of one glyph are made.
CoverageMask rasterize_coverage(const geometry::BezierPath& path, double offset_x, double offset_y);

}  // namespace nimbra

// Frames compared pixel by pixel with a reference screenshot. Differences are allowed on edge
// pixels (within a pixel of a colour change in the reference, where rasterisers' coverage rules
// differ) only as far as coverage explains them: the reference's pixel must lie within the range
// of the drawn colours within a pixel of it, and the drawn pixel near the range of the reference's.
// So an edge drawn a pixel off, or blended otherwise, passes, and a missing one-pixel line of a
// colour of its own does not. Inside glyph boxes (where font rasterisers differ) the amount of ink
// is compared instead. Text decorations are judged on their own: rasterisers place and thicken a
// thin line differently, but both frames must show it, in its colour, in the same columns.
// Failing frames are written as PNG files for a person to look at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/rect.hpp"

namespace paint_test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first, straight alpha

    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// An underline or line-through: the band of rows where it may lie, over its run's columns.
struct Decoration {
    geometry::Rect band;
    std::array<std::uint8_t, 3> color{};
};

Image read_png(const std::string& path);
void write_png(const std::string& path, const Image& image);

struct Thresholds {
    int interior = 4;  // per channel, on pixels away from edges and glyphs
    // How far an edge pixel may differ before coverage must explain it, and how far it may go past
    // the nearby colours: as far as `interior` unless a page's soft edges are drawn otherwise.
    std::optional<int> edge;
    // A reference neighbour this different makes a pixel an edge pixel: as much as `interior`, so a
    // faint edge's blended pixels are judged by coverage too.
    int edge_contrast = 4;
    double edge_share = 0.25;  // at most this share of edge pixels may differ by more than `interior`
    // At most this share of edge pixels may differ beyond what coverage explains (see above).
    double unexplained_share = 0.0;
    double ink = 0.2;  // glyph boxes: the drawn ink may differ by this share of the reference's
    // Decorations: at most this share of a band's judged columns may show the line in one frame only.
    double decoration_share = 0.1;
};

struct Comparison {
    int interior_mismatches = 0;
    int edge_pixels = 0;
    int edge_mismatches = 0;
    int edges_unexplained = 0;  // differing edge pixels that no coverage of the nearby colours gives
    int worst_edge_excess = 0;  // how far beyond the nearby colours an edge pixel went, at worst
    int worst_interior = 0;     // the largest channel difference away from edges and glyphs
    double worst_ink = 0;       // the largest relative ink difference over the glyph boxes
    geometry::Rect worst_ink_box;
    // Over the decoration bands: the worst share of judged columns showing the line in one frame
    // only, and how many bands had no column clear of glyphs to judge by.
    double worst_decoration = 0;
    int decorations_unjudged = 0;
    Image diff;  // red where interior or unexplained edge pixels differ, yellow on other differing edges

    bool passes(const Thresholds& t) const {
        return interior_mismatches == 0 && edges_unexplained <= edge_pixels * t.unexplained_share &&
               edge_mismatches <= std::max(20.0, edge_pixels * t.edge_share) && worst_ink <= t.ink &&
               worst_decoration <= t.decoration_share && decorations_unjudged == 0;
    }
};

// `glyph_boxes` and decoration bands are device-pixel rectangles; ink is measured from the colour
// at a box's corner.
Comparison compare_frames(const Image& drawn, const Image& reference,
                          const std::vector<geometry::Rect>& glyph_boxes, const Thresholds& thresholds,
                          const std::vector<Decoration>& decorations = {});

// Writes the drawn frame and the comparison's difference beside the reference screenshot at
// `reference_path` (NAME.png): NAME-ours.png and NAME-diff.png. Returns what a person should open.
std::string write_frames_beside(const std::string& reference_path, const Image& drawn, const Comparison& c);

}  // namespace paint_test

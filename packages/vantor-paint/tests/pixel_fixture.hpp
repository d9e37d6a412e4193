// Painter fixtures of absolutely placed boxes, built into documents by hand: each box's layout is
// its fixture rectangle, its computed style the style engine's for its CSS text (with the page's
// own rules), and its text an inline layout in the Outfit faces. The same fixture gives the page
// that tools/paint/capture.mjs draws in Chromium.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/rect.hpp"
#include "pixel_compare.hpp"
#include "test_document.hpp"

namespace paint_test {

struct PixelFixture {
    std::string name;
    int width = 0;  // viewport, CSS pixels
    int height = 0;
    std::vector<double> scales;
    std::unique_ptr<TestDocument> document;
    // Where glyphs are drawn, in CSS pixels: pixels there may differ as rasterisers differ.
    std::vector<geometry::Rect> glyph_boxes;
    // Where underlines and line-throughs may lie, in CSS pixels: each line as the painter strokes
    // it, widened by two pixels above and below for the reference's own placement rule.
    std::vector<Decoration> decorations;
};

// Reads NAME.json of the fixture folder and builds its document with text laid out at `scale`.
PixelFixture load_pixel_fixture(const std::string& path, double scale);

// The same from the fixture's text, as if it had been read from `path`.
PixelFixture parse_pixel_fixture(const std::string& json_text, const std::string& path, double scale);

// The fixture files of the folder (NAME.json), sorted.
std::vector<std::string> pixel_fixture_files(const std::string& folder);

}  // namespace paint_test

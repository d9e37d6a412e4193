// The SVG corpus of the pixel tests (tests/svg/NAME.svg) and its reference renderings, which come
// from rsvg-convert, an independent implementation. Where it runs, it draws them live; elsewhere
// they are read from its renderings captured beside the files (tests/svg/NAME.png).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "decoders/image.hpp"
#include "support/path_text.hpp"

namespace svg_pixels {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct Corpus {
    const char* name;
    double allowed;           // share of all pixels, away from edges, that may differ beyond the tolerance
    double allowed_on_edges;  // and on edges, where anti-aliasing may disagree
    const char* why;
};

inline const Corpus kCorpus[] = {
    {"shapes", 0.002, 0.025, "basic shapes, fills and a stroked polyline"},
    {"paths", 0.002, 0.025, "arcs, smooth curves, relative commands, even-odd holes"},
    {"strokes", 0.002, 0.025, "joins and caps"},
    {"transforms", 0.002, 0.025, "nested, rotated, skewed and matrix transforms"},
    {"use", 0.002, 0.025, "symbols with viewBox and reused paths"},
    {"viewbox", 0.002, 0.025, "a viewBox letterboxed into its viewport; element opacity"},
    {"clips", 0.005, 0.025, "a clip path and a nested viewport, both rectangles where the renderer clips"},
    {"text", 0.005, 0.03, "glyph runs: rasterisation and hinting differ a little from the reference's"},
    {"gradients", 0.002, 0.025, "linear and radial gradients of two stops in bounding-box units"},
    {"dashes", 0.02, 0.08, "the renderer does not draw dash patterns yet: dashed strokes come out solid"},
    {"gradient_units", 0.002, 0.025, "a linear and a radial gradient in bounding-box units"},
    {"clip_shapes", 0.002, 0.025, "a circular clip path, and a rounded one holding another"},
    {"group_opacity", 0.002, 0.025,
     "overlapping shapes in a translucent group; opacity nested in opacity, around one shape and around a "
     "group"},
    {"multistop", 0.05, 0.03,
     "every stop is drawn; between the half-transparent stop and the next the ramp mixes colour and opacity "
     "a little apart from the reference"},
};

inline std::string svg_path(const Corpus& file) {
    return std::string(PICTOREL_SVG_CORPUS) + "/" + file.name + ".svg";
}
inline std::string captured_reference_path(const Corpus& file) {
    return std::string(PICTOREL_SVG_CORPUS) + "/" + file.name + ".png";
}

// Why the references cannot be had here, or nothing when they can.
std::string references_missing();
// The file's reference rendering: kWidth by kHeight over white.
tl::expected<decoders::RgbaImage, std::string> svg_reference(const Corpus& file);

// The bytes of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(support::utf8_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
inline tl::expected<decoders::RgbaImage, std::string> read_png(const std::string& path) {
    const std::string png = read_file(path);
    auto image =
        decoders::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    if (image && (image->width != kWidth || image->height != kHeight)) {
        return tl::unexpected(path + " is not " + std::to_string(kWidth) + " by " + std::to_string(kHeight));
    }
    return image;
}

}  // namespace svg_pixels

// Paints an SVG render tree through the scene-painting interface: groups with opacity, blending
// or a clip path become layers, paths become fills and strokes, raster images image fills, simple
// text glyph runs (other text its outlines), nested SVG images are walked in place.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include <tl/expected.hpp>

#include "decoders/image.hpp"
#include "geometry/affine.hpp"
#include "geometry/bezier_path.hpp"
#include "pictorel/brush.hpp"
#include "pictorel/glyphs.hpp"
#include "pictorel/scene_painter.hpp"
#include "pictorel/stroke_style.hpp"
#include "svg_tree/font_database.hpp"
#include "svg_tree/tree.hpp"

namespace pictorel_svg {

// The fonts of one paint call, by face of the tree's font database; a face that cannot be
// loaded is remembered as missing.
using SvgFontCache = std::unordered_map<svg_tree::FaceId, std::optional<pictorel::FontData>>;

// Paints every child of the group. `inner` maps the group's children's absolute transforms
// further (a nested tree's placement; the identity for a document's own root), `outer` maps the
// result onto the page.
void render_svg_group(pictorel::ScenePainter& painter, const svg_tree::Group& group,
                      const geometry::Affine2D& inner, const geometry::Affine2D& outer,
                      const svg_tree::FontDatabase* fonts, SvgFontCache& cache);

void fill_svg_path(pictorel::ScenePainter& painter, const svg_tree::Path& path,
                   const geometry::Affine2D& transform, const geometry::BezierPath& bezier,
                   const svg_tree::Node& node);
void stroke_svg_path(pictorel::ScenePainter& painter, const svg_tree::Path& path,
                     const geometry::Affine2D& transform, const geometry::BezierPath& bezier,
                     const svg_tree::Node& node);

geometry::Affine2D svg_transform_to_affine(const svg_tree::Transform& t);
geometry::BezierPath svg_path_to_bezier_path(const svg_tree::PathData& data);

// A brush the caller owns (gradients are held by value) and the transform that places it.
struct SvgBrush {
    std::variant<pictorel::RgbaColor, pictorel::Gradient> brush;
    geometry::Affine2D transform;

    pictorel::BrushRef ref() const;
};
// Nothing for pattern paints, which the painter does not draw.
std::optional<SvgBrush> svg_paint_to_brush(const svg_tree::Paint& paint, float opacity);
pictorel::StrokeStyle svg_stroke_to_stroke_style(const svg_tree::Stroke& stroke);

tl::expected<decoders::RgbaImage, std::string> decode_svg_raster_image(const svg_tree::RasterImage& image);
pictorel::ImagePaint rgba_image_to_paint(decoders::RgbaImage image);

}  // namespace pictorel_svg

/*
 * Holds a list of named drawings for a ScenePainter and judges a frame drawn from one of them
 * against a reference image. A scene's name leads to its reference PNG, which read_scene_png
 * loads, and expect_matches_except_on_edges then compares the two frames pixel by pixel. Flat
 * areas must agree within the scene's tolerance, while pixels beside a colour change may differ up
 * to a share of their number. All frames are RGBA of one fixed size, and a reference that cannot
 * be used arrives as an empty image, which the size check reports. On a mismatch the two frames
 * and a map of their differences are written as PNG files.
 */
#include "pixel_scenes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "decoders/image.hpp"
#include "pixel_images.hpp"
#include "rich_text/layout_context.hpp"
#include "support/path_text.hpp"

namespace pixel_test {

namespace {

using geometry::Affine2D;
using geometry::BezierPath;
using geometry::Rect;
using pictorel::RgbaColor;
using pictorel::ScenePainter;

constexpr int kWidth = kSceneWidth;
constexpr int kHeight = kSceneHeight;
// is_edge asks for more than this, so neighbours 8 apart are still flat and 9 apart make an edge.
// A ramp from 0 to 255 over 110 pixels steps about 2.3 a pixel and is judged as interior.
constexpr int kEdgeContrast = 8;  // per channel, between neighbours

// The first point finds the path empty and starts the contour, the others add lines. Closing draws
// the last side, so callers do not repeat the first point.
BezierPath polygon(std::initializer_list<geometry::Point> points) {
    BezierPath path;
    for (const auto& p : points) {
        if (path.empty()) {
            path.move_to(p);
        } else {
            path.line_to(p);
        }
    }
    path.close_path();
    return path;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(support::utf8_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reorders the arguments of ScenePainter::fill so that scenes can leave out the rule and both
// transforms.
void fill(ScenePainter& p, pictorel::BrushRef brush, pictorel::ShapeRef shape,
          pictorel::FillRule rule = pictorel::FillRule::NonZero, std::optional<Affine2D> brush_transform = {},
          const Affine2D& transform = Affine2D::identity()) {
    p.fill(rule, transform, brush, brush_transform, shape);
}

struct Difference {
    int interior = 0;  // pixels away from edges that differ beyond the tolerance
    // Edge pixels beyond the tolerance; some of these are accepted.
    int edge = 0;
    // Counts edge pixels whether they differ or not, as the base for the share that may differ.
    int edge_pixels = 0;
};

// Red, green, blue and white texels in two rows, so that where each is sampled shows.
pictorel::ImagePaint four_texels() {
    return {support::SharedBytes(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255,  //
                                                           0, 0, 255, 255, 255, 255, 255, 255}),
            2, 2};
}

// Both images must hold kWidth * kHeight * 4 bytes, since they are indexed without a check;
// expect_matches_except_on_edges asserts this before it calls. Whatever diff held is replaced, and
// it stays black where the images agree.
Difference compare(const std::vector<std::uint8_t>& gl, const std::vector<std::uint8_t>& reference,
                   int tolerance, std::vector<std::uint8_t>& diff) {
    Difference d;
    diff.assign(gl.size(), 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>((y * kWidth + x) * 4);
            // An edge in either image is enough. A thin line drawn in only one of them is an edge
            // there while the other image is flat, and its pixels then count towards the edge
            // share, not as interior faults.
            const bool edge = is_edge(reference, kWidth, kHeight, x, y, kEdgeContrast) ||
                              is_edge(gl, kWidth, kHeight, x, y, kEdgeContrast);
            d.edge_pixels += edge ? 1 : 0;
            diff[i + 3] = 255;
            // A difference equal to the tolerance passes: with 3, a channel of 103 against 100 is
            // accepted and 104 is not.
            if (channel_distance(&gl[i], &reference[i]) > tolerance) {
                (edge ? d.edge : d.interior) += 1;
                diff[i + (edge ? 1 : 0)] = 255;  // red: interior fault, green: edge disagreement
            }
        }
    }
    return d;
}

}  // namespace

// Builds the list anew on each call. The drawing functions capture nothing, so a scene does not
// depend on those before it. The number after a function, where there is one, is the scene's
// tolerance. Renaming a scene also means renaming its reference file.
std::vector<Scene> scenes() {
    std::vector<Scene> out;
    out.push_back(
        {"rectangles", [](ScenePainter& p) {
             fill(p, RgbaColor{0.9f, 0.2f, 0.1f, 1}, Rect{10, 10, 110, 60});
             fill(p, RgbaColor{0.1f, 0.8f, 0.3f, 1},
                  geometry::RoundedRect{{130, 10, 246, 80}, geometry::RoundedRectRadii::uniform(18)});
             fill(p, RgbaColor{1, 1, 1, 0.5f}, Rect{60, 40, 180, 120});  // translucent over both
             // Drawn last, the circle hides the white box's corner at (60, 120), which lies 20
             // from its centre and so within the radius of 28.
             fill(p, RgbaColor{0.2f, 0.4f, 1, 1}, geometry::Circle{{40, 120}, 28});
         }});
    // Alike draws recorded apart share draws; those that overlap something between them keep their order.
    out.push_back(
        {"alike_draws_in_order", [](ScenePainter& p) {
             // Opaque blue and translucent red make a wrong order visible. If both red boxes were
             // drawn before the blue one, it would hide the second where they overlap, from 70 to
             // 100; if both were drawn after it, the first would tint it from 40 to 70.
             const RgbaColor red{0.9f, 0.1f, 0.1f, 0.6f}, blue{0.1f, 0.3f, 0.9f, 1};
             fill(p, red, Rect{10, 10, 70, 70});
             fill(p, blue, Rect{40, 40, 100, 100});
             fill(p, red, Rect{70, 70, 130, 130});  // over the blue
             fill(p, blue, Rect{100, 100, 160, 150});
             pictorel::StrokeStyle border;
             border.width = 2;
             for (int i = 0; i < 4; ++i) {
                 // The integer division and remainder lay out two columns and two rows: i = 3
                 // gives 210 to 240 across and 50 to 80 down. Boxes stand 10 apart and a border
                 // reaches only 1 past its box, so fills and borders of different boxes do not
                 // meet.
                 const geometry::RoundedRect box{
                     {170.0 + (i % 2) * 40, 10.0 + (i / 2) * 40, 200.0 + (i % 2) * 40, 40.0 + (i / 2) * 40},
                     geometry::RoundedRectRadii::uniform(6)};
                 fill(p, RgbaColor{0.2f, 0.8f, 0.3f, 1}, box);
                 p.stroke(border, Affine2D::identity(), RgbaColor{1, 1, 1, 0.5f}, std::nullopt, box);
             }
             // A concave shape on top of the row, then more of the same below it.
             fill(p, RgbaColor{1, 0.8f, 0.1f, 0.7f},
                  polygon({{165, 30}, {250, 30}, {250, 60}, {207, 40}, {165, 60}}));
             // Overlaps nothing drawn before it, so joining it to the earlier green fills changes
             // no pixel.
             fill(p, RgbaColor{0.2f, 0.8f, 0.3f, 1}, Rect{170, 100, 250, 150});
         }});
    out.push_back({"concave_and_self_intersecting", [](ScenePainter& p) {
                       // The notch reaches from the bottom up to (60, 40), so a plain fan of
                       // triangles from (10, 10) would also paint space outside the shape.
                       fill(p, RgbaColor{1, 0.8f, 0.1f, 1},
                            polygon({{10, 10}, {110, 10}, {110, 150}, {60, 40}, {10, 150}}));
                       // A five-pointed star drawn in one stroke: under the non-zero rule its centre is
                       // filled.
                       BezierPath star;
                       for (int i = 0; i < 5; ++i) {
                           // Starts at the top, (185, 20), as y grows downwards. Steps of 144
                           // degrees skip one point each time, so i = 1 lands near (223, 138).
                           // Five steps make two full turns, which gives the centre a winding of
                           // 2.
                           const double a = -M_PI / 2 + i * 4 * M_PI / 5;
                           const geometry::Point q{185 + 65 * std::cos(a), 85 + 65 * std::sin(a)};
                           if (i == 0) {
                               star.move_to(q);
                           } else {
                               star.line_to(q);
                           }
                       }
                       star.close_path();
                       fill(p, RgbaColor{0.8f, 0.3f, 0.9f, 1}, star);
                   }});
    out.push_back({"ring_with_hole", [](ScenePainter& p) {
                       // Outer contour clockwise, inner anticlockwise, as the document painter draws rings.
                       BezierPath ring = polygon({{20, 20}, {140, 20}, {140, 140}, {20, 140}});
                       // The opposite direction cancels the outer contour's winding to 0 inside
                       // the inner box, so the default non-zero rule leaves it open.
                       ring.extend(polygon({{50, 50}, {50, 110}, {110, 110}, {110, 50}}));
                       fill(p, RgbaColor{0.9f, 0.9f, 0.2f, 1}, ring);
                       // The same shape with both contours clockwise is a hole only under even-odd.
                       BezierPath twice = polygon({{160, 20}, {240, 20}, {240, 140}, {160, 140}});
                       twice.extend(polygon({{180, 50}, {220, 50}, {220, 110}, {180, 110}}));
                       // Both contours turn the same way, so the inner box has a winding of 2:
                       // even, hence a hole here, where the non-zero rule would fill it.
                       fill(p, RgbaColor{0.3f, 0.9f, 0.9f, 1}, twice, pictorel::FillRule::EvenOdd);
                   }});
    out.push_back(
        {"translucent_stroke", [](ScenePainter& p) {
             pictorel::StrokeStyle style;
             style.width = 16;
             style.join = pictorel::Join::Round;
             style.start_cap = style.end_cap = pictorel::Cap::Butt;
             BezierPath folded;
             folded.move_to({20, 40});
             folded.line_to({230, 40});
             folded.line_to({40, 60});  // folds back over the first segment
             // Where the stroke crosses itself, a pixel painted once is half covered, but one
             // painted twice would be covered by 0.75, so double painting shows.
             p.stroke(style, Affine2D::identity(), RgbaColor{0.2f, 0.5f, 1, 0.5f}, std::nullopt, folded);
             pictorel::StrokeStyle square = style;
             square.width = 10;
             // The outline is closed, so the copied butt caps have no ends to apply to and only
             // the joins matter.
             square.join = pictorel::Join::Miter;
             p.stroke(square, Affine2D::identity(), RgbaColor{1, 0.4f, 0.2f, 0.5f}, std::nullopt,
                      polygon({{40, 90}, {200, 90}, {200, 140}, {40, 140}}));
         }});
    out.push_back({"scissor", [](ScenePainter& p) {
                       p.push_clip_layer(Affine2D::identity(), Rect{30, 20, 150, 100});
                       // The circle spans 20 to 160 across and -10 to 130 down, so the clip cuts
                       // it on all four sides. The clip's corners lie about 72 from its centre,
                       // just outside the radius of 70, and stay bare.
                       fill(p, RgbaColor{0.9f, 0.5f, 0.1f, 1}, geometry::Circle{{90, 60}, 70});
                       p.pop_layer();
                       // The translation puts the layer's bounds at 140 to 240 across and 60 to
                       // 140 down. The clip before it has been popped, so the two do not combine.
                       p.push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::translate(140, 60),
                                    Rect{0, 0, 100, 80});
                       fill(p, RgbaColor{0.2f, 0.9f, 0.4f, 1}, Rect{120, 40, 250, 155});
                       p.pop_layer();
                   }});
    out.push_back({"gradients",
                   [](ScenePainter& p) {
                       const pictorel::Gradient linear{pictorel::LinearGradient{{10, 0}, {120, 0}},
                                                       {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}};
                       // The box runs 10 past each end of the gradient line, so the colours beyond
                       // the first and last stop are drawn too.
                       fill(p, std::cref(linear), Rect{0, 10, 130, 70});
                       const pictorel::Gradient vertical{pictorel::LinearGradient{{0, 90}, {0, 150}},
                                                         {{0, {1, 1, 1, 1}}, {1, {0, 0.5f, 0, 1}}}};
                       fill(p, std::cref(vertical), Rect{0, 90, 130, 150});
                       // Radial gradients come as a unit circle placed by the brush transform.
                       const pictorel::Gradient radial{pictorel::RadialGradient{{0, 0}, 0, {0, 0}, 1},
                                                       {{0, {1, 1, 0, 1}}, {1, {0.5f, 0, 0.5f, 1}}}};
                       // The brush transform stretches the unit circle into an ellipse about (195,
                       // 80), reaching 50 to each side and 60 up and down. The box is a little
                       // larger, so its rim lies outside the gradient.
                       fill(p, std::cref(radial), Rect{140, 10, 250, 150}, pictorel::FillRule::NonZero,
                            Affine2D{{50, 0, 0, 60, 195, 80}});
                   },
                   3});
    // Every stop counts: a middle stop, stops within the line, a hard stop, and all under a layer's alpha.
    out.push_back(
        {"gradients_of_many_stops",
         [](ScenePainter& p) {
             // The green stop falls at x = 10 + 0.3 * 110 = 43, well off the middle, so a blend of
             // the two end colours alone would not pass.
             const pictorel::Gradient three{pictorel::LinearGradient{{10, 0}, {120, 0}},
                                            {{0, {1, 0, 0, 1}}, {0.3f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}}};
             fill(p, std::cref(three), Rect{0, 10, 130, 70});
             // On a line from 90 to 150 the stops fall at y = 102, 120, 120 and 138. The two at
             // 120 make the colour jump from orange to blue without a blend, and 12 pixels at each
             // end of the box lie outside the stops.
             const pictorel::Gradient hard{pictorel::LinearGradient{{0, 90}, {0, 150}},
                                           {{0.2f, {1, 1, 0, 1}},
                                            {0.5f, {1, 0.5f, 0, 1}},
                                            {0.5f, {0, 0.2f, 0.8f, 1}},
                                            {0.8f, {1, 1, 1, 1}}}};
             fill(p, std::cref(hard), Rect{0, 90, 130, 150});
             const pictorel::Gradient radial{
                 pictorel::RadialGradient{{0, 0}, 0, {0, 0}, 1},
                 {{0, {1, 1, 0, 1}}, {0.5f, {1, 0, 0, 1}}, {1, {0.5f, 0, 0.5f, 1}}}};
             // The stops are opaque, so the half strength comes from the layer alone. Its bounds
             // equal the filled box and cut nothing off.
             p.push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), Rect{140, 10, 250, 150});
             fill(p, std::cref(radial), Rect{140, 10, 250, 150}, pictorel::FillRule::NonZero,
                  Affine2D{{50, 0, 0, 60, 195, 80}});
             p.pop_layer();
         },
         3});
    // Repeating gradients start over past their ends: a sawtooth, hard-edged stripes, rings that
    // start half a repeat out from the centre.
    out.push_back({"repeating_gradients",
                   [](ScenePainter& p) {
                       // The line is 20 long, so the box holds six and a half repeats and starts
                       // in mid-ramp: x = 0 lies at -0.5, which wraps to 0.5. The ramp steps about
                       // 12.8 a pixel, more than kEdgeContrast, so these pixels are judged as
                       // edges.
                       const pictorel::Gradient saw{pictorel::LinearGradient{{10, 0}, {30, 0}},
                                                    {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}},
                                                    pictorel::Extend::Repeat};
                       fill(p, std::cref(saw), Rect{0, 10, 130, 70});
                       // Pairs of equal stops keep each stripe flat, 10 pixels high. The box
                       // starts at y = 90, a quarter of a repeat before the line, so the first 5
                       // rows show the end of the blue-green stripe and yellow begins at 95.
                       const pictorel::Gradient stripes{pictorel::LinearGradient{{0, 95}, {0, 115}},
                                                        {{0, {1, 1, 0, 1}},
                                                         {0.5f, {1, 1, 0, 1}},
                                                         {0.5f, {0, 0.5f, 0.5f, 1}},
                                                         {1, {0, 0.5f, 0.5f, 1}}},
                                                        pictorel::Extend::Repeat};
                       fill(p, std::cref(stripes), Rect{0, 90, 130, 150});
                       // Scaled by 20, the ramp runs from radius 10 to 30 and then repeats every
                       // 20. The centre lies at -0.5, which wraps to the middle of the ramp.
                       const pictorel::Gradient rings{pictorel::RadialGradient{{0, 0}, 0.5f, {0, 0}, 1.5f},
                                                      {{0, {1, 1, 0, 1}}, {1, {0.5f, 0, 0.5f, 1}}},
                                                      pictorel::Extend::Repeat};
                       fill(p, std::cref(rings), Rect{140, 10, 250, 150}, pictorel::FillRule::NonZero,
                            Affine2D{{20, 0, 0, 20, 195, 80}});
                   },
                   3});
    out.push_back({"image_paint",
                   [](ScenePainter& p) {
                       static const pictorel::ImagePaint image = four_texels();
                       // The box is as large as the image, 2 by 2, and the transform scales both
                       // by 60: it covers 20 to 140 each way and a texel spans 60 pixels.
                       fill(p, std::cref(image), Rect{0, 0, 2, 2}, pictorel::FillRule::NonZero, std::nullopt,
                            Affine2D{{60, 0, 0, 60, 20, 20}});
                   },
                   4});
    // A repeating image brush tiles the whole shape; nearest sampling keeps its pixels square.
    out.push_back({"image_paint_repeating",
                   [](ScenePainter& p) {
                       static const pictorel::ImagePaint image = [] {
                           pictorel::ImagePaint tile = four_texels();
                           tile.x_extend = tile.y_extend = pictorel::Extend::Repeat;
                           tile.quality = pictorel::ImageQuality::Nearest;
                           return tile;
                       }();
                       // Eleven by seven units hold five and a half tiles across and three and a
                       // half down, so the last tile is cut on both axes. At 10 pixels a unit the
                       // box covers 20 to 130 across and 20 to 90 down.
                       fill(p, std::cref(image), Rect{0, 0, 11, 7}, pictorel::FillRule::NonZero, std::nullopt,
                            Affine2D{{10, 0, 0, 10, 20, 20}});
                   },
                   4});
    // Paints that read their position or a texture, drawn right after shaders that read neither, and
    // as stencilled concave fills: each must still get its own vertex attributes and texture.
    out.push_back({"paints_after_other_shaders",
                   [](ScenePainter& p) {
                       const pictorel::Gradient ramp{pictorel::LinearGradient{{60, 0}, {130, 0}},
                                                     {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}};
                       fill(p, RgbaColor{0, 1, 0, 1}, Rect{40, 10, 70, 70});
                       fill(p, std::cref(ramp), Rect{60, 10, 130, 70});  // over the solid box
                       const BezierPath notch = polygon(
                           {{140, 10}, {180, 10}, {190, 40}, {200, 10}, {240, 10}, {240, 70}, {140, 70}});
                       // The ramp spans the shape's whole width, so the parts left and right of
                       // the notch get different colours.
                       const pictorel::Gradient across{pictorel::LinearGradient{{140, 0}, {240, 0}},
                                                       {{0, {1, 1, 0, 1}}, {1, {0, 0.6f, 1, 1}}}};
                       fill(p, std::cref(across), notch);
                       // Both rows are red then blue, so the colour changes only across the image
                       // and a wrong horizontal position shows.
                       static const pictorel::ImagePaint columns{
                           support::SharedBytes(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255,  //
                                                                          255, 0, 0, 255, 0, 0, 255, 255}),
                           2, 2};
                       // Given in the image's own units. The transform below puts the notch's tip,
                       // (1, 0.6), at (60, 106), on the border between the red and blue columns.
                       const BezierPath notched_square =
                           polygon({{0, 0}, {0.8, 0}, {1, 0.6}, {1.2, 0}, {2, 0}, {2, 2}, {0, 2}});
                       fill(p, std::cref(columns), notched_square, pictorel::FillRule::NonZero, std::nullopt,
                            Affine2D{{40, 0, 0, 35, 20, 85}});
                   },
                   4});
    out.push_back(
        {"glyph_run", [](ScenePainter& p) {
             static const pictorel::FontData font{
                 support::SharedBytes(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")), 0};
             FT_Library library;
             FT_Init_FreeType(&library);
             FT_Face face;
             // FreeType reads the font from these bytes without copying them, so font must outlive
             // the face; being static, it does.
             FT_New_Memory_Face(library, font.data.data(), static_cast<FT_Long>(font.data.size()), 0, &face);
             std::vector<pictorel::PositionedGlyph> glyphs;
             float x = 12;
             for (char c : std::string("Korvane")) {
                 const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
                 glyphs.push_back({x, 100, static_cast<std::uint16_t>(index)});
                 // Unscaled loading gives the advance in font units, so it is scaled by hand: at
                 // size 48, an advance of 1024 in a font of 2048 units to the em is 24 pixels. The
                 // 48 must match the size passed to draw_glyphs. The glyph must be loaded before
                 // its advance is read, and it is placed before x moves on.
                 FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE);
                 x += static_cast<float>(face->glyph->advance.x) * 48.0f / face->units_per_EM;
             }
             // The face goes before the library, which would otherwise free it first. The glyph
             // list holds plain numbers and needs neither.
             FT_Done_Face(face);
             FT_Done_FreeType(library);
             p.draw_glyphs(font, 48, false, {}, pictorel::GlyphStyle::Fill, RgbaColor{1, 1, 1, 1}, 1,
                           Affine2D::identity(), std::nullopt, glyphs);
         }});
    // A run as the text layout shapes it, kerning and all; the painter reads its glyphs itself.
    out.push_back({"text_layout_run", [](ScenePainter& p) {
                       // Built on the first run and kept, as run and font below refer into it.
                       static const rich_text::TextLayout layout = [] {
                           rich_text::FontContext fonts{rich_text::FontCollection({false})};
                           fonts.collection.register_fonts(support::SharedBytes(
                               read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")));
                           rich_text::LayoutContext context;
                           rich_text::TextStyle style;
                           style.font_family = {rich_text::FamilyName{std::string("DejaVu Serif")}};
                           style.font_size = 40;
                           // AV, Wa and Ty are pairs that fonts often kern, so plain advances
                           // would put these letters elsewhere.
                           return rich_text::layout_plain_text(fonts, context, "AVoWaTy", style, 1.0f);
                       }();
                       // Throws when the first line has no items or its first item is not a glyph
                       // run, so a failed layout does not pass as an empty drawing.
                       const auto& run = std::get<rich_text::GlyphRun>(layout.lines()[0].items.at(0));
                       const pictorel::FontData& font = run.font;
                       p.draw_glyphs(font, run.font_size, false, {}, pictorel::GlyphStyle::Fill,
                                     RgbaColor{1, 0.9f, 0.6f, 1}, 1, Affine2D{{1, 0, 0, 1, 10, 10}},
                                     std::nullopt, run);
                   }});
    return out;
}

// The name is the whole file name, so two scenes of one name would share a reference.
std::string captured_reference_path(const Scene& scene) {
    return std::string(PICTOREL_NIMBRAGL_SCENES) + "/" + scene.name + ".png";
}

SceneImage read_scene_png(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    auto image = decoders::decode_image_as(decoders::ImageFormat::Png, bytes);
    // Data that cannot be decoded and an image of another size both give an empty result, which
    // callers must check for. A missing file ends here too, as it reaches the decoder as no bytes.
    if (!image || image->width != kWidth || image->height != kHeight) {
        return {};
    }
    return std::move(image->pixels);
}

// The size comes from the constants, not from the vector, so rgba must hold a full frame.
bool write_scene_png(const std::string& path, const SceneImage& rgba) {
    return write_png(path, kWidth, kHeight, rgba, PngAlpha::Drop);
}

// The size assertions stand first because the comparison relies on them. A failed ASSERT leaves
// only this function, so the caller carries on after it.
void expect_matches_except_on_edges(const Scene& scene, const SceneImage& drawn,
                                    const SceneImage& reference) {
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight * 4;
    ASSERT_EQ(drawn.size(), size);
    ASSERT_EQ(reference.size(), size) << "no reference for " << scene.name;
    // A scene that paints nothing would match anything.
    std::size_t painted = 0;
    // The top left pixel stands for the background, and more than 100 pixels must differ from it
    // in red, green or blue. Looking at the reference is enough, since the drawn frame is held to
    // it below.
    for (std::size_t i = 0; i + 3 < reference.size(); i += 4) {
        painted += reference[i] != reference[0] || reference[i + 1] != reference[1] ||
                   reference[i + 2] != reference[2];
    }
    EXPECT_GT(painted, 100u);

    std::vector<std::uint8_t> diff;
    const Difference d = compare(drawn, reference, scene.tolerance, diff);
    EXPECT_EQ(d.interior, 0) << d.edge << " of " << d.edge_pixels << " edge pixels differ too";
    // Edges may disagree pixel by pixel, but a shape drawn in the wrong place disagrees on most of them.
    EXPECT_LT(d.edge, std::max(40, d.edge_pixels / 3));
    // EXPECT does not return, so a failed comparison still gets here. This condition must mirror
    // the two expectations above, or a failure would leave no pictures. The names carry no folder,
    // so the files land in the working directory.
    if (d.interior != 0 || d.edge >= std::max(40, d.edge_pixels / 3)) {
        write_scene_png(scene.name + "-gl.png", drawn);
        write_scene_png(scene.name + "-reference.png", reference);
        write_scene_png(scene.name + "-diff.png", diff);
    }
}

}  // namespace pixel_test

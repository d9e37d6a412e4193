// The SVG painter against a painter that records every operation, on trees read from SVG text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictorel_svg/svg_painter.hpp"
#include "svg_tree/parse.hpp"

namespace pictorel_svg {
namespace {

using geometry::Affine2D;

// One flat record for all operations: fields that do not apply to a kind keep their defaults, so a
// test must check the kind before it reads anything into them.
struct Op {
    Op(std::string k, Affine2D t = Affine2D::identity()) : kind(std::move(k)), transform(t) {}
    std::string kind;  // "layer", "clip", "pop", "fill", "stroke", "glyphs"
    Affine2D transform;
    float alpha = 1;
    pictorel::BlendMode blend = pictorel::BlendMode::Normal;
    // take_brush sets one of these three, according to the brush's type; for an image only the
    // fact is kept, not its pixels.
    std::optional<pictorel::RgbaColor> colour;
    std::optional<pictorel::Gradient> gradient;
    bool image = false;
    geometry::Rect bounds;  // of the shape, in its own coordinates
    // Filled only when the shape arrived as a Bezier path. Rectangles, such as failure boxes and
    // image areas, leave it empty and are judged by bounds.
    std::vector<geometry::PathElement> elements;
    float font_size = 0;
    std::vector<pictorel::PositionedGlyph> glyphs;
    pictorel::StrokeStyle stroke;
};

// Draws nothing and appends one Op per call, so the order of ops is the order of painting.
// Everything is copied, because the shapes and brushes it receives are references that need not
// outlive the call.
class Recorder : public pictorel::ScenePainter {
  public:
    std::vector<Op> ops;

    void push_layer(pictorel::BlendMode blend, float alpha, const Affine2D& t,
                    pictorel::ShapeRef clip) override {
        Op op = shape_op("layer", t, clip);
        op.alpha = alpha;
        op.blend = blend;
        ops.push_back(std::move(op));
    }
    void push_clip_layer(const Affine2D& t, pictorel::ShapeRef clip) override {
        ops.push_back(shape_op("clip", t, clip));
    }
    void pop_layer() override { ops.push_back(Op("pop")); }
    // The fill rule and the brush's transform are dropped, so no test here can tell whether they
    // are right; the stroke below drops its brush transform too.
    void fill(pictorel::FillRule, const Affine2D& t, pictorel::BrushRef brush, const std::optional<Affine2D>&,
              pictorel::ShapeRef shape) override {
        Op op = shape_op("fill", t, shape);
        take_brush(op, brush);
        ops.push_back(std::move(op));
    }
    void stroke(const pictorel::StrokeStyle& style, const Affine2D& t, pictorel::BrushRef brush,
                const std::optional<Affine2D>&, pictorel::ShapeRef shape) override {
        Op op = shape_op("stroke", t, shape);
        op.stroke = style;
        take_brush(op, brush);
        ops.push_back(std::move(op));
    }
    // Of the run, size, positions and brush are kept; the font is not, so tests cannot tell which
    // face was used.
    void draw_glyphs(const pictorel::FontData&, float size, bool, std::span<const float>,
                     pictorel::GlyphStyle, pictorel::BrushRef brush, float, const Affine2D& t,
                     const std::optional<Affine2D>&, pictorel::GlyphsRef glyphs) override {
        Op op("glyphs", t);
        op.font_size = size;
        op.glyphs.assign(glyphs.list().begin(), glyphs.list().end());
        take_brush(op, brush);
        ops.push_back(std::move(op));
    }
    // Shadows leave no record, so a test would not notice one being drawn.
    void draw_box_shadow(const Affine2D&, const geometry::Rect&, pictorel::RgbaColor, double,
                         double) override {}

    // Reduces the recording to its sequence of names, so one comparison checks count, order and
    // the pairing of layers with pops.
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const Op& op : ops) {
            out.push_back(op.kind);
        }
        return out;
    }

  private:
    // The bounds come from the shape before its transform, so tests check geometry and placement
    // separately.
    static Op shape_op(const char* kind, const Affine2D& t, pictorel::ShapeRef shape) {
        Op op(kind, t);
        op.bounds = shape.visit([](const auto& s) { return s.bounding_box(); });
        if (const auto* path = shape.get_if<geometry::BezierPath>()) {
            op.elements = path->elements();
        }
        return op;
    }
    // Copies the gradient out of its reference: it belongs to a local brush in the fill or stroke
    // function and is gone by the time a test looks.
    static void take_brush(Op& op, pictorel::BrushRef brush) {
        if (const auto* c = std::get_if<pictorel::RgbaColor>(&brush)) {
            op.colour = *c;
        } else if (const auto* g = std::get_if<std::reference_wrapper<const pictorel::Gradient>>(&brush)) {
            op.gradient = g->get();
        } else {
            op.image = std::holds_alternative<std::reference_wrapper<const pictorel::ImagePaint>>(brush);
        }
    }
};

// Wraps the body in a 100 by 100 document. The wrapper quotes its attributes with single quotes;
// the body may use either kind. Fonts are read only on request, as most tests draw no text.
std::shared_ptr<const svg_tree::Tree> tree_of(const std::string& body, bool with_fonts = false) {
    svg_tree::Options options;
    if (with_fonts) {
        auto db = std::make_shared<svg_tree::FontDatabase>();
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        db->add_font_data(
            support::SharedBytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})));
        options.fonts = db;
        options.default_font_family = "DejaVu Sans";
    }
    auto tree = svg_tree::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + body + "</svg>", options);
    EXPECT_TRUE(tree) << (tree ? "" : tree.error());
    return *tree;
}

// Runs the painter as for a document's own root, with the identity as inner mapping. The recording
// holds copies, so it stays valid after the tree and the font cache are destroyed here.
Recorder paint(const std::string& body, const Affine2D& outer = Affine2D::identity(),
               bool with_fonts = false) {
    const auto tree = tree_of(body, with_fonts);
    Recorder recorder;
    SvgFontCache cache;
    render_svg_group(recorder, tree->root, Affine2D::identity(), outer, tree->fonts.get(), cache);
    return recorder;
}

// Shows the translation of the recorded transform alone, since scale and rotation leave the origin
// where it is.
geometry::Point origin_of(const Op& op) {
    return op.transform.apply({0, 0});
}

// The expected alpha and blend are read only if the first operation is a layer, so in the cases
// that expect a lone fill they are placeholders. The last case has both a clip and an opacity and
// must still give a single layer.
TEST(SvgPainter, GroupsBecomeLayersOnlyWhenTheyNeedOne) {
    struct Case {
        const char* body;
        std::vector<std::string> kinds;
        float alpha;
        pictorel::BlendMode blend;
    } cases[] = {
        {"<g opacity='0.5'><rect x='10' y='20' width='30' height='40'/></g>",
         {"layer", "fill", "pop"},
         0.5f,
         pictorel::BlendMode::Normal},
        {"<g><rect width='30' height='40'/></g>", {"fill"}, 1, pictorel::BlendMode::Normal},
        {"<g style='mix-blend-mode: multiply'><rect width='30' height='40'/></g>",
         {"layer", "fill", "pop"},
         1,
         pictorel::BlendMode::Multiply},
        // A clip path whose first child is a group (here a use) clips nothing.
        {"<clipPath id='c'><use href='#r'/></clipPath><rect id='r' width='5' height='5' fill='none'/>"
         "<g clip-path='url(#c)'><rect width='30' height='40'/></g>",
         {"fill"},
         1,
         pictorel::BlendMode::Normal},
        {"<clipPath id='c'><circle cx='5' cy='5' r='5'/></clipPath><g clip-path='url(#c)' opacity='0.25'>"
         "<rect width='30' height='40'/></g>",
         {"layer", "fill", "pop"},
         0.25f,
         pictorel::BlendMode::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Recorder r = paint(c.body);
        EXPECT_EQ(r.kinds(), c.kinds);
        if (!r.ops.empty() && r.ops[0].kind == "layer") {
            EXPECT_FLOAT_EQ(r.ops[0].alpha, c.alpha);
            EXPECT_EQ(r.ops[0].blend, c.blend);
        }
    }
    // The opacity layer clips to the group's painted box; the clip layer to the clip path.
    EXPECT_EQ(paint(cases[0].body).ops[0].bounds, (geometry::Rect{10, 20, 40, 60}));
    // A circle of radius 5 around (5, 5) spans 0 to 10 each way, although the rectangle inside the
    // group is larger.
    EXPECT_EQ(paint(cases[4].body).ops[0].bounds, (geometry::Rect{0, 0, 10, 10}));
}

TEST(SvgPainter, PathsPaintsAndStrokes) {
    // Stroke first with paint-order; fill opacity into the colour's alpha byte.
    Recorder r = paint(
        "<path d='M 0 0 L 10 0 Z L 10 10' fill='#ff8000' fill-opacity='0.5' stroke='blue' "
        "stroke-width='3' stroke-linejoin='miter-clip' stroke-linecap='round' stroke-dasharray='4 2' "
        "paint-order='stroke'/>");
    // SVG's usual order is fill, then stroke; paint-order reverses it, so the stroke is ops[0] and
    // the fill ops[1] below.
    ASSERT_EQ(r.kinds(), (std::vector<std::string>{"stroke", "fill"}));
    // Hex 80 is 128, the green channel. The alpha is 0.5 * 255 + 0.5 = 128 as a byte, so both
    // fractions have to be written over 255 to match exactly.
    const pictorel::RgbaColor want{1.0f, 128 / 255.0f, 0.0f, 128 / 255.0f};
    EXPECT_EQ(*r.ops[1].colour, want);
    using K = geometry::PathElement::Kind;
    std::vector<K> kinds;
    for (const auto& e : r.ops[1].elements) {
        kinds.push_back(e.kind);
    }
    // The path has four segments but five elements: the fourth is the move that
    // svg_path_to_bezier_path adds after the close.
    EXPECT_EQ(kinds, (std::vector<K>{K::MoveTo, K::LineTo, K::ClosePath, K::MoveTo, K::LineTo}));
    EXPECT_EQ(r.ops[1].elements[3].points[0], (geometry::Point{0, 0}));
    const pictorel::StrokeStyle& s = r.ops[0].stroke;
    EXPECT_EQ(s.width, 3);
    // Miter-clip has no counterpart in the painter's joins and arrives as a plain miter.
    EXPECT_EQ(s.join, pictorel::Join::Miter);
    EXPECT_EQ(s.start_cap, pictorel::Cap::Round);
    EXPECT_EQ(s.end_cap, pictorel::Cap::Round);
    EXPECT_EQ(s.dash_pattern, (std::vector<double>{4, 2}));

    // A radial gradient with its focus on its centre; stops take the paint's opacity.
    r = paint(
        "<radialGradient id='g' cx='50' cy='40' r='30' gradientUnits='userSpaceOnUse'>"
        "<stop offset='0' stop-color='red' stop-opacity='0.5'/><stop offset='1' stop-color='blue'/>"
        "</radialGradient><rect width='100' height='100' fill='url(#g)' fill-opacity='0.5'/>");
    ASSERT_EQ(r.ops.size(), 1u);
    ASSERT_TRUE(r.ops[0].gradient);
    const auto& radial = std::get<pictorel::RadialGradient>(r.ops[0].gradient->kind);
    EXPECT_EQ(radial.start_center, (geometry::Point{50, 40}));
    EXPECT_EQ(radial.end_center, (geometry::Point{50, 40}));
    EXPECT_EQ(radial.start_radius, 0);
    EXPECT_EQ(radial.end_radius, 30);
    // First stop: 0.5 * 0.5 = 0.25, and 0.25 * 255 + 0.5 = 64.25, cut to 64. The second has full
    // opacity, so only the paint's 0.5 counts and gives 128.
    EXPECT_FLOAT_EQ(r.ops[0].gradient->stops[0].color.a, 64 / 255.0f);
    EXPECT_FLOAT_EQ(r.ops[0].gradient->stops[1].color.a, 128 / 255.0f);
}

TEST(SvgPainter, FailureFillsSitWhereTheNodeIs) {
    // A pattern paint draws the node's box in half-transparent red, under the node's own transform.
    const Recorder r = paint(
        "<pattern id='p' width='4' height='4' patternUnits='userSpaceOnUse'>"
        "<rect width='2' height='2'/></pattern>"
        "<rect x='10' y='10' width='20' height='10' fill='url(#p)' transform='translate(30 40)'/>",
        Affine2D::scale(2));
    // One operation, because the rectangle has a fill but no stroke; each of the two would draw
    // its own box.
    ASSERT_EQ(r.ops.size(), 1u);
    EXPECT_EQ(*r.ops[0].colour, (pictorel::RgbaColor{1, 0, 0, 0.5f}));
    // From (10, 10) with size 20 by 10, before the translation: the box is in the node's own
    // coordinates, and the transform is checked on its own.
    EXPECT_EQ(r.ops[0].bounds, (geometry::Rect{10, 10, 30, 20}));
    // The node's translation comes first and the page's scale second: (30, 40) doubled is (60,
    // 80). The other order would give (30, 40).
    EXPECT_EQ(origin_of(r.ops[0]), (geometry::Point{60, 80}));
}

TEST(SvgPainter, NestedImagesKeepTheirPlacement) {
    // An SVG image whose content sits in a group: the image's placement reaches every level of it,
    // its raster images included.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    // The two empty-handed groups are there for depth: a placement applied once per level instead
    // of passed down unchanged would show as a wrong scale in both fills.
    const std::string inner =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><g><g>"
        "<rect x='1' y='1' width='2' height='2'/>"
        "<image x='5' y='5' width='1' height='1' href='data:image/png;base64," +
        png + "'/></g></g></svg>";
    std::string encoded;
    for (char c : inner) {
        // A '#' would start the URL's fragment and cut the document short, and a bare '<' is not
        // allowed inside an XML attribute. Quotes need no escape, since the inner document uses
        // single ones and the attribute double ones.
        encoded += c == '<' ? "%3C" : c == '>' ? "%3E" : c == '#' ? "%23" : std::string(1, c);
    }
    const Recorder r =
        paint("<image x='20' y='30' width='40' height='40' href=\"data:image/svg+xml," + encoded + "\"/>");
    ASSERT_EQ(r.kinds(), (std::vector<std::string>{"fill", "fill"}));
    // 10 x 10 shown at 40 x 40 from (20, 30): scale 4.
    EXPECT_EQ(r.ops[0].transform.apply({1, 1}), (geometry::Point{24, 34}));
    EXPECT_TRUE(r.ops[1].image);
    // The raster image sits at (5, 5) in the nested document: 5 * 4 + 20 = 40 and 5 * 4 + 30 = 50.
    // Its single pixel then covers 4 by 4 on the page, hence (44, 54) for the far corner.
    EXPECT_EQ(r.ops[1].transform.apply({0, 0}), (geometry::Point{40, 50}));
    EXPECT_EQ(r.ops[1].transform.apply({1, 1}), (geometry::Point{44, 54}));
}

// The outer scale of 2 tells page space from the text's own: glyph runs carry doubled sizes and
// positions, while outlines keep their coordinates and carry the scale in their transform.
TEST(SvgPainter, TextAsGlyphRunsOrOutlines) {
    const Affine2D outer = Affine2D::scale(2);
    Recorder r = paint("<text x='10' y='50' font-size='10' fill='green'>Hello</text>", outer, true);
    ASSERT_EQ(r.kinds(), (std::vector<std::string>{"glyphs"}));
    // Size 10 times the length of the scaled x axis, 2.
    EXPECT_FLOAT_EQ(r.ops[0].font_size, 20);
    ASSERT_EQ(r.ops[0].glyphs.size(), 5u);
    // The text starts at (10, 50), which the scale takes to (20, 100); the glyphs are recorded in
    // page coordinates.
    EXPECT_FLOAT_EQ(r.ops[0].glyphs[0].x, 20);
    EXPECT_FLOAT_EQ(r.ops[0].glyphs[0].y, 100);
    EXPECT_EQ(*r.ops[0].colour, (pictorel::RgbaColor{0, 128 / 255.0f, 0, 1}));

    // Underlined text, and text under a transform that flattens it, take the outline path.
    r = paint("<text x='10' y='50' font-size='10' text-decoration='underline'>Hello</text>", outer, true);
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"fill", "fill"}));
    // The text has no transform of its own, so the flattened group's content is placed by the
    // outer mapping alone.
    EXPECT_EQ(r.ops[0].transform, outer);
    // The x axis collapses to length 0, so text_fast_path refuses the text although its only span
    // is a plain solid fill.
    r = paint("<text x='10' y='50' transform='scale(0 1)'>Hi</text>", outer, true);
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"fill"}));
}

}  // namespace
}  // namespace pictorel_svg

/*
 * Checks the SVG reader from markup to finished tree: path data, the style cascade, transforms,
 * references, limits, images and text. Most tests pass a fragment to read(), which wraps it in a
 * 200 x 100 root, and then pick nodes of one kind with all<T>() in document order, so the indices
 * in the checks follow the order of the markup. Expected positions are found by sending a point
 * through a node's transform, which already includes its ancestors. The path data tests call the
 * internal parser directly, and the text test loads a font from the system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "path_data.hpp"
#include "svg_tree/font_database.hpp"
#include "svg_tree/parse.hpp"

namespace svg_tree {
namespace {

using Kind = PathSegment::Kind;

// The root has no viewBox, so user units map to the page one to one. A failed parse is reported
// here and returns null, which is why callers assert on the tree before using it.
std::shared_ptr<const Tree> read(std::string_view body, Options options = {}) {
    const std::string text =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='200' height='100'>" +
        std::string(body) + "</svg>";
    auto tree = parse(text, options);
    EXPECT_TRUE(tree) << (tree ? "" : tree.error());
    return tree ? *tree : nullptr;
}

// Depth-first list of the nodes of one kind.
template <class T>
void collect(const Group& g, std::vector<const Node*>& out) {
    for (const Node& n : g.children) {
        if (std::holds_alternative<T>(n.kind)) {
            out.push_back(&n);
        }
        // Only children of groups are followed. Shapes inside clip paths, flattened text and
        // nested image trees are not counted, which the expected numbers below rely on.
        if (const auto* child = std::get_if<Group>(&n.kind)) {
            collect<T>(*child, out);
        }
    }
}
// The pointers lead into the tree, so the caller has to keep the tree alive while using them.
template <class T>
std::vector<const Node*> all(const Tree& tree) {
    std::vector<const Node*> out;
    collect<T>(tree.root, out);
    return out;
}

// std::get throws if the node holds another kind, which fails the test at that point.
const Path& path_of(const Node* n) {
    return std::get<Path>(n->kind);
}
Color color_of(const Paint& p) {
    return std::get<Color>(p);
}

// Needs DejaVu Sans at this path; a missing file leaves the byte vector empty. Mapping
// "sans-serif" to the family lets the text test go through the lookup of generic names.
std::shared_ptr<const FontDatabase> dejavu() {
    auto db = std::make_shared<FontDatabase>();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    db->add_font_data(support::SharedBytes(std::move(bytes)));
    db->set_generic_family("sans-serif", "DejaVu Sans");
    return db;
}

TEST(PathData, CommandsBecomeAbsoluteSegments) {
    // Among the cases: a line after a close starts again from the subpath's start, and extra pairs
    // after a relative move are relative lines, so "m10,10 5,0" reaches (15, 10).
    struct Case {
        const char* d;
        std::vector<std::pair<Kind, std::pair<float, float>>> want;  // kind and end point
    } cases[] = {
        {"M 0 0 L 10 0 Z L 10 10",
         {{Kind::MoveTo, {0, 0}}, {Kind::LineTo, {10, 0}}, {Kind::Close, {0, 0}}, {Kind::LineTo, {10, 10}}}},
        {"m10,10 5,0 v5 h-5z",
         {{Kind::MoveTo, {10, 10}},
          {Kind::LineTo, {15, 10}},
          {Kind::LineTo, {15, 15}},
          {Kind::LineTo, {10, 15}},
          {Kind::Close, {10, 10}}}},
        {"M0 0Q5 5 10 0T20 0", {{Kind::MoveTo, {0, 0}}, {Kind::QuadTo, {10, 0}}, {Kind::QuadTo, {20, 0}}}},
        {"M0,0 C0,5 5,5 5,0 S10,-5 10,0",
         {{Kind::MoveTo, {0, 0}}, {Kind::CubicTo, {5, 0}}, {Kind::CubicTo, {10, 0}}}},
        {"M1.5.5-2e1", {{Kind::MoveTo, {1.5f, 0.5f}}}},  // numbers run together; "-2e1" lacks a partner
        {"M 0 0 L 10 0 L 20 oops L 30 0", {{Kind::MoveTo, {0, 0}}, {Kind::LineTo, {10, 0}}}},
        {"L 10 10", {}},  // must begin with a move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const PathData p = detail::parse_path_data(c.d);
        // Has to be an ASSERT, because the loop below indexes both lists up to the wanted size.
        ASSERT_EQ(p.segments.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(p.segments[i].kind, c.want[i].first) << i;
            EXPECT_FLOAT_EQ(p.segments[i].x, c.want[i].second.first) << i;
            EXPECT_FLOAT_EQ(p.segments[i].y, c.want[i].second.second) << i;
        }
    }
    // The smooth quadratic reflects the previous control point.
    const PathData q = detail::parse_path_data("M0 0Q5 5 10 0T20 0");
    // Reflecting (5, 5) about the joint (10, 0) gives (2 * 10 - 5, 2 * 0 - 5).
    EXPECT_FLOAT_EQ(q.segments[2].x1, 15);
    EXPECT_FLOAT_EQ(q.segments[2].y1, -5);
}

TEST(PathData, ArcsEndExactlyAndStayOnTheEllipse) {
    struct Case {
        const char* d;
        // The first two arcs run between the same points on the same circle: flags 0 1 take the
        // quarter, flags 1 0 the other three quarters. In the last case the ends are 40 apart, so
        // a radius of 1 has to grow to 20, with its centre halfway at (20, 0).
        float cx, cy, rx, ry;  // the ellipse the arc must follow
    } cases[] = {
        {"M 10 0 A 10 10 0 0 1 0 10", 0, 0, 10, 10},
        {"M 10 0 A 10 10 0 1 0 0 10", 0, 0, 10, 10},   // the long way round
        {"M -20 0 A 20 10 0 0 0 20 0", 0, 0, 20, 10},  // half an ellipse
        {"M 0 0 A 1 1 0 0 1 40 0", 20, 0, 20, 20},     // radii too small: scaled up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const PathData p = detail::parse_path_data(c.d);
        ASSERT_GE(p.segments.size(), 2u);
        const PathSegment& last = p.segments.back();
        float ex = 0, ey = 0;
        std::string_view d(c.d);
        // The inner rfind finds the last space and the outer one the space before it, so what is
        // left is the last two numbers, such as " 0 10".
        sscanf(std::string(d.substr(d.rfind(' ', d.rfind(' ') - 1))).c_str(), "%f %f", &ex, &ey);
        // Compared exactly, not nearly: whatever follows an arc starts from its end point, so
        // rounding there would leave a gap.
        EXPECT_EQ(last.x, ex);
        EXPECT_EQ(last.y, ey);
        float x0 = p.segments[0].x, y0 = p.segments[0].y;
        for (std::size_t i = 1; i < p.segments.size(); ++i) {
            const PathSegment& s = p.segments[i];
            ASSERT_EQ(s.kind, Kind::CubicTo);
            // Evaluates the cubic at three inner points. Scaled by the radii, each must lie at
            // distance 1 from the centre; the tolerance is there because a cubic only approximates
            // an ellipse.
            for (float t : {0.25f, 0.5f, 0.75f}) {
                const float u = 1 - t;
                const float x =
                    u * u * u * x0 + 3 * u * u * t * s.x1 + 3 * u * t * t * s.x2 + t * t * t * s.x;
                const float y =
                    u * u * u * y0 + 3 * u * u * t * s.y1 + 3 * u * t * t * s.y2 + t * t * t * s.y;
                const float dx = (x - c.cx) / c.rx, dy = (y - c.cy) / c.ry;
                EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.0f, 0.002f);
            }
            // A segment stores no start point, so the end of this one is carried over to the next.
            x0 = s.x;
            y0 = s.y;
        }
    }
}

TEST(Styles, CascadeInheritanceAndColours) {
    // The sheet also has rules that must not apply. Were rect:hover taken as matching, its
    // specificity would beat .warn and turn the first rect red.
    auto tree = read(R"svg(
        <style>
          rect { fill: blue; stroke: black }
          .warn { fill: orange }
          #one { stroke-width: 3 }
          g > .deep { fill: green !important }
          @media print { rect { fill: red } }
          rect:hover, a[href|=x] { fill: red }
        </style>
        <g fill="purple" stroke-width="2" color="#102030">
          <rect id="one" class="warn" width="10" height="10" fill="red" style="fill-opacity: 50%"/>
          <rect class="deep" width="10" height="10" style="fill: red"/>
          <circle r="5" stroke="currentColor" fill="rgba(255, 0, 0, 0.25)" fill-opacity="0.5"/>
          <circle r="5" style="fill:inherit" fill="yellow"/>
        </g>)svg");
    ASSERT_TRUE(tree);
    const auto paths = all<Path>(*tree);
    ASSERT_EQ(paths.size(), 4u);
    // Sheet beats presentation attribute; class beats type; inline style beats the sheet.
    EXPECT_EQ(color_of(path_of(paths[0]).fill->paint), (Color{255, 165, 0}));
    // The 50% from the inline fill-opacity, read as a fraction.
    EXPECT_FLOAT_EQ(path_of(paths[0]).fill->opacity, 0.5f);
    // The #one rule beats the 2 that the group would pass down.
    EXPECT_FLOAT_EQ(path_of(paths[0]).stroke->width, 3);
    // !important in the sheet beats the style attribute.
    EXPECT_EQ(color_of(path_of(paths[1]).fill->paint), (Color{0, 128, 0}));
    EXPECT_FLOAT_EQ(path_of(paths[1]).stroke->width, 2);  // inherited from the group
    // currentColor takes the inherited colour; a colour's alpha folds into the opacity.
    EXPECT_EQ(color_of(path_of(paths[2]).stroke->paint), (Color{0x10, 0x20, 0x30}));
    // The colour's alpha 0.25 times the fill-opacity 0.5.
    EXPECT_FLOAT_EQ(path_of(paths[2]).fill->opacity, 0.125f);
    // inherit names the parent's value.
    EXPECT_EQ(color_of(path_of(paths[3]).fill->paint), (Color{128, 0, 128}));
}

TEST(Geometry, TransformsViewBoxesAndNestedViewports) {
    // Calls parse directly because the test needs a root with a viewBox of its own.
    auto tree = parse(
        std::string_view(
            R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 100 100">
        <g transform="translate(10 20) scale(2)">
          <rect x="1" y="2" width="3" height="4" transform="rotate(90)"/>
        </g>
        <svg x="50" y="0" width="50" height="50" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>
      </svg>)svg"),
        Options{});
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_FLOAT_EQ((*tree)->width, 200);
    const auto paths = all<Path>(**tree);
    ASSERT_EQ(paths.size(), 2u);
    // The root maps 100 x 100 into 200 x 100, centred: scale 1, shifted by 50.
    float x = 1, y = 2;
    paths[0]->transform.apply(x, y);
    // Traced from the inside out: rotating (1, 2) by 90 degrees gives (-2, 1), scaling by 2 gives
    // (-4, 2), the translation gives (6, 22), and the root's shift of 50 ends at (56, 22).
    EXPECT_NEAR(x, 50 + 10 - 2 * 2, 1e-4);
    EXPECT_NEAR(y, 20 + 2 * 1, 1e-4);
    float x2 = 10, y2 = 10;
    paths[1]->transform.apply(x2, y2);
    // The inner viewBox of 10 units fills 50, a scale of 5, so (10, 10) becomes (50, 50); x = 50
    // and the root's shift then bring it to (150, 50).
    EXPECT_NEAR(x2, 50 + 100, 1e-4);
    EXPECT_NEAR(y2, 50, 1e-4);
    // The nested viewport clips to its own box.
    const auto groups = all<Group>(**tree);
    bool clipped = false;
    // Any group with a clip will do, so the test does not depend on how many groups the reader
    // builds or which of them carries it.
    for (const Node* g : groups) {
        clipped = clipped || std::get<Group>(g->kind).clip_path != nullptr;
    }
    EXPECT_TRUE(clipped);
}

TEST(References, UseGradientsAndClipPaths) {
    auto tree = read(R"svg(
        <defs>
          <linearGradient id="base" x1="0" x2="0" y2="1">
            <stop offset="0.2" stop-color="red"/><stop offset="10%" stop-color="blue" stop-opacity="0.5"/>
          </linearGradient>
          <linearGradient id="g" href="#base" gradientTransform="rotate(45)"/>
          <radialGradient id="one-stop"><stop stop-color="lime"/></radialGradient>
          <clipPath id="c"><circle cx="5" cy="5" r="5"/></clipPath>
          <rect id="r" width="10" height="20"/>
        </defs>
        <rect x="10" y="10" width="10" height="20" fill="url(#g)"/>
        <rect width="10" height="10" fill="url(#one-stop)"/>
        <rect width="10" height="10" fill="url(#missing) #00ff00"/>
        <use xlink:href="#r" x="5" y="6" clip-path="url(#c)"/>)svg");
    ASSERT_TRUE(tree);
    const auto paths = all<Path>(*tree);
    // Three rects and the copy made by the use. The rect in defs draws nothing where it stands,
    // and the clip's circle is not among the children that all<T>() follows.
    ASSERT_EQ(paths.size(), 4u);
    const auto& gradient = std::get<std::shared_ptr<const LinearGradient>>(path_of(paths[0]).fill->paint);
    // The gradient #g has no stops or end points of its own; these and y2 below come from #base
    // through its href.
    ASSERT_EQ(gradient->stops.size(), 2u);
    // The second stop says 10%, which is below the first one's 0.2 and is raised to it.
    EXPECT_FLOAT_EQ(gradient->stops[1].offset, 0.2f);  // offsets never go back
    EXPECT_FLOAT_EQ(gradient->stops[1].opacity, 0.5f);
    EXPECT_FLOAT_EQ(gradient->y2, 1);
    // Object-bounding-box units: the box mapping comes before the gradient's own transform.
    float x = 1, y = 0;
    gradient->transform.apply(x, y);
    // 0.785398 is 45 degrees in radians. The rotation takes (1, 0) to about (0.707, 0.707), and
    // the 10 x 20 box at (10, 10) then takes that to about (17.07, 24.14). In the other order the
    // result would differ, since the box is not square.
    EXPECT_NEAR(x, 10 + 10 * std::cos(0.785398f), 1e-4);
    EXPECT_NEAR(y, 10 + 20 * std::sin(0.785398f), 1e-4);
    // A gradient with a single stop paints as that stop's plain colour.
    EXPECT_EQ(color_of(path_of(paths[1]).fill->paint), (Color{0, 255, 0}));
    // The reference leads nowhere, so the colour written after it is used.
    EXPECT_EQ(color_of(path_of(paths[2]).fill->paint), (Color{0, 255, 0}));
    // The use places its copy at (5, 6) and clips it.
    float ux = 0, uy = 0;
    paths[3]->transform.apply(ux, uy);
    EXPECT_FLOAT_EQ(ux, 5);
    EXPECT_FLOAT_EQ(uy, 6);
    const auto groups = all<Group>(*tree);
    // Groups are listed parent first in document order and the use is the last element, so the
    // last group is the one made for it.
    const Group& use = std::get<Group>(groups.back()->kind);
    ASSERT_TRUE(use.clip_path);
    ASSERT_EQ(use.clip_path->root->children.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Path>(use.clip_path->root->children[0].kind));
}

TEST(References, CyclesAndMultiplyingUsesStayBounded) {
    auto cyclic =
        read(R"svg(<g id="a"><use href="#b"/></g><g id="b"><use href="#a"/><rect width="1" height="1"/></g>
                          <use id="self" href="#self"/>)svg");
    ASSERT_TRUE(cyclic);
    // Every use on a loop draws nothing; only b's own rect is left.
    EXPECT_EQ(all<Path>(*cyclic).size(), 1u);

    // Ten levels of ten uses each would be 10^10 rects.
    std::string body = "<defs><rect id='l0' width='1' height='1'/>";
    // Each level uses the one below ten times, so the markup grows by a few hundred bytes a level
    // while the drawing grows tenfold.
    for (int level = 1; level <= 10; ++level) {
        body += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i) {
            body += "<use href='#l" + std::to_string(level - 1) + "'/>";
        }
        body += "</g>";
    }
    body += "</defs><use href='#l10'/>";
    Options options;
    // A small limit keeps the test quick. Reaching it must not fail the document: the tree still
    // comes back, only with fewer nodes.
    options.max_nodes = 5000;
    auto bomb = read(body, options);
    ASSERT_TRUE(bomb);
    EXPECT_LE(all<Path>(*bomb).size(), 5000u);
}

TEST(Documents, ErrorsAndHostileMarkup) {
    // Neither broken XML nor a well-formed document with another root element yields a tree.
    EXPECT_FALSE(parse(std::string_view("not xml at all <"), Options{}));
    EXPECT_FALSE(parse(std::string_view("<html/>"), Options{}));
    // Entities of a DOCTYPE are not expanded, so they cannot multiply text.
    auto entities =
        parse(std::string_view(R"svg(<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>
        <svg xmlns="http://www.w3.org/2000/svg"><text>&b;&b;&b;</text></svg>)svg"),
              Options{});
    EXPECT_TRUE(entities);
    // Deep nesting neither overflows the stack nor renders past the limit.
    std::string deep = "<svg xmlns='http://www.w3.org/2000/svg'>";
    // Far deeper than a reader that recurses once per element could count on, given a usual stack
    // size.
    for (int i = 0; i < 100000; ++i) {
        deep += "<g>";
    }
    deep += "<rect width='1' height='1'/>";
    for (int i = 0; i < 100000; ++i) {
        deep += "</g>";
    }
    deep += "</svg>";
    auto tree = parse(deep, Options{});
    ASSERT_TRUE(tree);
    // The only shape sits below all the nesting, so an empty list shows that the depth limit cut
    // it off while the document was still accepted.
    EXPECT_TRUE(all<Path>(**tree).empty());
}

TEST(Images, DataUrlsOnly) {
    // A 1 x 1 PNG, and an SVG image in a percent-encoded URL.
    const char* png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    auto tree = read(
        std::string("<image x='10' y='10' width='20' height='20' href='data:image/png;base64,") + png +
        "'/><image width='50' height='50' href='data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/"
        "2000/svg%22 width=%2210%22 height=%2210%22%3E%3Crect width=%2210%22 height=%2210%22/%3E%3C/svg%3E'/>"
        "<image width='5' height='5' href='/etc/passwd'/>");
    ASSERT_TRUE(tree);
    const auto images = all<Image>(*tree);
    // Two of three: the image whose href is a plain file path yields no node.
    ASSERT_EQ(images.size(), 2u);
    const auto& raster = std::get<RasterImage>(std::get<Image>(images[0]->kind).kind);
    EXPECT_EQ(raster.width, 1u);
    EXPECT_EQ(raster.format, RasterFormat::Png);
    float x = 1, y = 1;
    images[0]->transform.apply(x, y);
    // The transform maps pixels to the page, so the far corner (1, 1) of the single pixel lands at
    // 10 + 20 = 30 on both axes.
    EXPECT_FLOAT_EQ(x, 30);
    EXPECT_FLOAT_EQ(y, 30);
    const auto& nested = std::get<std::shared_ptr<const Tree>>(std::get<Image>(images[1]->kind).kind);
    EXPECT_FLOAT_EQ(nested->width, 10);
    // The nested document is 10 wide and shown at 50, which makes a scale of 5.
    EXPECT_FLOAT_EQ(images[1]->transform.a, 5);
}

TEST(Text, ShapedGlyphsAnchorsAndOutlines) {
    Options options;
    options.fonts = dejavu();
    options.default_font_family = "DejaVu Sans";
    // The content starts with a line break and indentation. The given x and y fall on the first of
    // those spaces, and reach the H only because dropped spaces hand their position on.
    auto tree = read(R"svg(<text x="100" y="50" font-size="20" text-anchor="middle" font-family="sans-serif">
                          Hi  <tspan fill="red" text-decoration="underline">there</tspan></text>)svg",
                     options);
    ASSERT_TRUE(tree);
    const auto texts = all<Text>(*tree);
    ASSERT_EQ(texts.size(), 1u);
    const Text& text = std::get<Text>(texts[0]->kind);
    // The tspan's style splits the text into two runs, hence two spans; having no x or y of its
    // own, it stays in the same chunk.
    ASSERT_EQ(text.spans.size(), 2u);
    EXPECT_EQ(text.spans[0].glyphs.size(), 3u);  // "Hi " with one collapsed space
    EXPECT_EQ(text.spans[1].glyphs.size(), 5u);
    EXPECT_FLOAT_EQ(text.spans[0].font_size, 20);
    EXPECT_TRUE(text.spans[1].underline);
    // Centred on x = 100: the box straddles it.
    const Rect box = texts[0]->bounding_box;
    // Both spans are centred as one chunk; aligning each by itself would not put the middle of the
    // joint box at 100.
    EXPECT_NEAR((box.left + box.right) / 2, 100, 0.5);
    EXPECT_LT(box.top, 50);
    EXPECT_GT(box.bottom, 50);
    // The flattened form holds the glyph outlines and the underline.
    ASSERT_TRUE(text.flattened);
    // In order: the outline of "Hi ", the outline of "there", then its underline. Index 1 below is
    // therefore the red word.
    EXPECT_EQ(text.flattened->children.size(), 3u);
    EXPECT_EQ(color_of(std::get<Path>(text.flattened->children[1].kind).fill->paint), (Color{255, 0, 0}));
}

}  // namespace
}  // namespace svg_tree

// The simplified render tree an SVG document becomes: groups, paths, images and text, each with
// its absolute transform (from the node's own coordinates to the document's user space), so a
// painter walks it without resolving styles, units, references or inheritance itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/shared_bytes.hpp"

namespace svg_tree {

class FontDatabase;
struct Tree;

// Maps (x, y) to (a x + c y + e, b x + d y + f).
struct Transform {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // (outer * inner)(p) = outer(inner(p)).
    friend Transform operator*(const Transform& outer, const Transform& inner);
    void apply(float& x, float& y) const;
    static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Transform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    friend bool operator==(const Transform&, const Transform&) = default;
};

struct Rect {
    float left = 0, top = 0, right = 0, bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool is_empty() const { return !(right > left) || !(bottom > top); }
    // The smallest rectangle holding both; an empty side does not count.
    Rect united(const Rect& other) const;
    // The bounds of this rectangle's four corners mapped through the transform.
    Rect transformed(const Transform& t) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Stop {
    float offset = 0;
    Color color;
    float opacity = 1;
};

enum class SpreadMethod : std::uint8_t { Pad, Reflect, Repeat };

// Gradient coordinates are in user space of the painted node; `transform` maps them there
// (a gradient in object-bounding-box units carries the box mapping in it).
struct LinearGradient {
    float x1 = 0, y1 = 0, x2 = 1, y2 = 0;
    Transform transform;
    SpreadMethod spread = SpreadMethod::Pad;
    std::vector<Stop> stops;  // at least two
};

struct RadialGradient {
    float cx = 0.5f, cy = 0.5f, r = 0.5f, fx = 0.5f, fy = 0.5f;
    Transform transform;
    SpreadMethod spread = SpreadMethod::Pad;
    std::vector<Stop> stops;  // at least two
};

struct Group;
struct Pattern {
    Rect rect;  // one tile in the painted node's user space, before `transform`
    Transform transform;
    std::shared_ptr<const Group> root;
};

using Paint = std::variant<Color, std::shared_ptr<const LinearGradient>,
                           std::shared_ptr<const RadialGradient>, std::shared_ptr<const Pattern>>;

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

struct Fill {
    Paint paint = Color{};
    float opacity = 1;
    FillRule rule = FillRule::NonZero;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, MiterClip, Round, Bevel };

struct Stroke {
    Paint paint = Color{};
    float opacity = 1;
    float width = 1;
    float miter_limit = 4;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::optional<std::vector<float>> dash_array;  // an even number of non-negative lengths
    float dash_offset = 0;
};

enum class PaintOrder : std::uint8_t { FillAndStroke, StrokeAndFill };

struct PathSegment {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };
    Kind kind = Kind::MoveTo;
    // The end point is (x, y); QuadTo uses (x1, y1), CubicTo (x1, y1) and (x2, y2).
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
};

struct PathData {
    std::vector<PathSegment> segments;
    // The bounds of the end and control points.
    Rect bounds() const;
};

struct Path {
    bool visible = true;
    std::optional<Fill> fill;
    std::optional<Stroke> stroke;
    PaintOrder paint_order = PaintOrder::FillAndStroke;
    PathData data;
};

enum class RasterFormat : std::uint8_t { Png, Jpeg, Gif, WebP };

struct RasterImage {
    RasterFormat format = RasterFormat::Png;
    support::SharedBytes data;
    std::uint32_t width = 0, height = 0;  // decoded size, in pixels
};

// The node's transform maps the image's own pixel grid (or the nested tree's user space) onto
// the place the document gives it.
struct Image {
    bool visible = true;
    std::variant<RasterImage, std::shared_ptr<const Tree>> kind;
};

struct Node;

enum class BlendMode : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};

struct ClipPath {
    std::shared_ptr<const Group> root;
};

struct Mask {
    Rect rect;
    std::shared_ptr<const Group> root;
};

struct Group {
    float opacity = 1;
    BlendMode blend_mode = BlendMode::Normal;
    bool isolate = false;
    std::shared_ptr<const ClipPath> clip_path;
    std::shared_ptr<const Mask> mask;
    // What the children may paint, in the group's own coordinates.
    Rect layer_bounding_box;
    std::vector<Node> children;
};

struct PositionedGlyph {
    std::uint32_t face = 0;  // face id in the tree's font database
    std::uint32_t glyph = 0;
    // Maps the glyph's outline (in font units, y up) onto user space; its translation is the
    // glyph's origin on the baseline.
    Transform transform;
};

struct TextSpan {
    std::optional<Fill> fill;
    std::optional<Stroke> stroke;
    PaintOrder paint_order = PaintOrder::FillAndStroke;
    float font_size = 16;
    bool visible = true;
    std::vector<PositionedGlyph> glyphs;
    std::optional<PathData> underline, overline, line_through;
};

struct Text {
    std::vector<TextSpan> spans;
    // The same text as outlines, for painters that cannot draw glyph runs. Unlike every other
    // group, its nodes' transforms are relative to the text node (they are the identity).
    std::shared_ptr<const Group> flattened;
};

struct Node {
    std::string id;
    Transform transform;  // absolute
    Rect bounding_box;    // in the node's own coordinates (object bounding box, strokes excluded)
    std::variant<Group, Path, Image, Text> kind;
};

struct Tree {
    float width = 100, height = 100;  // the size the document asks for, in CSS pixels
    Rect view_box;
    Group root;
    std::shared_ptr<const FontDatabase> fonts;
};

}  // namespace svg_tree

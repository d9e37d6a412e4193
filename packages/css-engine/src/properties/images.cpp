// <image> values: url() and the gradient functions.
#include <cmath>

#include "css_engine/computed_style.hpp"
#include "keywords.hpp"
#include "properties/parsers.hpp"
#include "url/url.hpp"

namespace css_engine::props {
namespace {

// The computed value of url() is absolute, so that an image names one resource whichever sheet
// set it: a relative URL is resolved against the base of its declaration (a linked sheet's own
// URL, the document's for style elements and attributes). Text that does not resolve is kept as
// written; whoever loads images finds it does not parse and shows no image.
std::string resolve_image_url(std::string written, const ComputeContext& c) {
    // Validation asks only whether the grammar matches, so the text goes back without any URL
    // parsing.
    if (c.validating) {
        return written;
    }
    // The base stays empty when the context has none or when it does not parse. The written text
    // then has to stand as an absolute URL by itself.
    std::optional<url::Url> base;
    if (c.base_url != nullptr) {
        base = url::Url::parse(*c.base_url);
    }
    std::optional<url::Url> resolved = url::Url::parse(written, base ? &*base : nullptr);
    return resolved ? resolved->href() : written;
}

// Colour stops and hints: <color> <lp>{0,2} | <lp> (a hint between two stops).
bool color_stops(ValueReader& r, ComputeContext& c, std::vector<ColorStop>& out, bool angular) {
    // Starting as if a hint had just been read lets one flag reject a leading hint, two hints in a
    // row and a trailing hint. For red, 30%, blue the flag goes true, false, true, false, and the
    // list passes.
    bool last_was_hint = true;  // a hint may not come first
    for (;;) {
        ColorStop stop;
        // Reads one optional position. In a conic gradient an angle is tried first and stored as a
        // fraction of a full turn, so 90deg becomes 0.25 and shares the scale of percentages.
        auto read_pos = [&]() -> std::optional<LengthPct> {
            if (angular) {
                if (!r.at_end()) {
                    if (auto a = parse_angle(r.peek(), true)) {
                        r.next();
                        return LengthPct::from_fraction(*a / 360.0f);
                    }
                }
                // lp may consume a length before its kind is known. The saved position lets a
                // length such as 10px be put back, so that a conic stop takes nothing but an angle
                // or a plain percentage.
                std::size_t p = r.position();
                auto v = lp(r, c);
                if (v && !v->is_pure_percent()) {
                    r.rewind(p);
                    return std::nullopt;
                }
                return v;
            }
            return lp(r, c);
        };
        if (auto col = color(r)) {
            stop.color = *col;
            if (auto p1 = read_pos()) {
                stop.position = p1;
                // Two positions after one colour stand for two stops of that colour: red 10% 30%
                // pushes red at 10% here and red at 30% below.
                if (auto p2 = read_pos()) {
                    out.push_back(stop);
                    stop.position = p2;
                }
            }
            out.push_back(stop);
            last_was_hint = false;
        } else if (auto hint = read_pos()) {
            if (last_was_hint)
                return false;
            stop.is_hint = true;
            stop.position = hint;
            out.push_back(stop);
            last_was_hint = true;
        } else {
            return false;
        }
        if (r.at_end())
            break;
        if (!r.take_comma())
            return false;
    }
    // Hints do not count towards the two colours a gradient needs, so red, 50% fails on both parts
    // of the test.
    int colors = 0;
    for (const auto& s : out)
        colors += s.is_hint ? 0 : 1;
    return colors >= 2 && !last_was_hint;
}

std::optional<Gradient> linear(const ComponentValues& args, ComputeContext& c, bool repeating) {
    Gradient g;
    g.kind = Gradient::Kind::Linear;
    g.repeating = repeating;
    ValueReader r(args);
    bool had_direction = false;
    if (!r.at_end()) {
        if (auto a = parse_angle(r.peek(), true)) {
            r.next();
            g.angle_deg = *a;
            had_direction = true;
        } else if (r.take_ident("to")) {
            int x = 0, y = 0;
            // Two passes let the horizontal and vertical words come in either order, each axis
            // once. In "to left right" the second word is not taken, because x is already set, and
            // the comma check after the direction then fails.
            for (int k = 0; k < 2; ++k) {
                if (x == 0 && r.take_ident("left"))
                    x = -1;
                else if (x == 0 && r.take_ident("right"))
                    x = 1;
                else if (y == 0 && r.take_ident("top"))
                    y = -1;
                else if (y == 0 && r.take_ident("bottom"))
                    y = 1;
            }
            if (x == 0 && y == 0)
                return std::nullopt;
            g.to_x = static_cast<std::int8_t>(x);
            g.to_y = static_cast<std::int8_t>(y);
            // The angle towards a corner depends on the shape of the box, which is not known while
            // parsing. A corner therefore keeps just its signs in to_x and to_y, and angle_deg is
            // filled in for single sides alone.
            g.uses_corner = x != 0 && y != 0;
            g.uses_keyword = true;
            if (!g.uses_corner) {
                // CSS angles start at the top and run clockwise: to right is 90, to bottom 180, to
                // left 270 and to top 0.
                g.angle_deg = x == 1 ? 90.0f : x == -1 ? 270.0f : y == -1 ? 0.0f : 180.0f;
            }
            had_direction = true;
        }
    }
    // The comma belongs to the direction. Without a direction the arguments start with the first
    // colour stop, so asking for a comma would reject linear-gradient(red, blue).
    if (had_direction && !r.take_comma())
        return std::nullopt;
    if (!color_stops(r, c, g.stops, false))
        return std::nullopt;
    return g;
}

std::optional<Gradient> radial(const ComponentValues& args, ComputeContext& c, bool repeating) {
    Gradient g;
    g.kind = Gradient::Kind::Radial;
    g.repeating = repeating;
    ValueReader r(args);
    bool had_prelude = false;
    // Tells a written ellipse from a shape nobody named. A single radius is allowed in the second
    // case and refused in the first.
    bool shape_given = false;
    std::vector<LengthPct> sizes;
    // Shape, extent and size may come in any order, one per round. The two radii of an ellipse are
    // read in the same round, so three rounds cover the whole prelude before "at".
    for (int k = 0; k < 3 && !r.at_end(); ++k) {
        if (!shape_given && r.take_ident("circle")) {
            g.shape = Gradient::Shape::Circle;
            shape_given = true;
        } else if (!shape_given && r.take_ident("ellipse")) {
            shape_given = true;
        } else if (auto e = r.keyword<Gradient::Extent>(keywords::kGradientExtent)) {
            g.extent = *e;
        } else if (sizes.empty()) {
            // The first thing that is no shape, extent or size ends the prelude here. The break
            // skips had_prelude, so radial-gradient(red, blue) goes on to its stops without
            // needing a comma first.
            auto a = lp(r, c, true);
            if (!a)
                break;
            sizes.push_back(*a);
            if (auto b = lp(r, c, true)) {
                sizes.push_back(*b);
            }
        } else {
            break;
        }
        had_prelude = true;
    }
    if (!sizes.empty()) {
        g.extent = Gradient::Extent::Explicit;
        // One radius means a circle, which contradicts a written ellipse. It may not hold a
        // percentage either, as a circle gives no single axis to take it from.
        if (sizes.size() == 1) {
            if (shape_given && g.shape == Gradient::Shape::Ellipse)
                return std::nullopt;
            if (sizes[0].has_percent)
                return std::nullopt;
            g.shape = Gradient::Shape::Circle;
            g.radius_x = g.radius_y = sizes[0];
        } else {
            // Two radii describe an ellipse, so a written circle makes the value invalid.
            if (g.shape == Gradient::Shape::Circle)
                return std::nullopt;
            g.radius_x = sizes[0];
            g.radius_y = sizes[1];
        }
    }
    if (r.take_ident("at")) {
        auto p = position(r, c);
        if (!p)
            return std::nullopt;
        g.position = {p->first, p->second};
        had_prelude = true;
    }
    // The comma is due once for the whole prelude, whether it held a shape, a size, a position or
    // several of them.
    if (had_prelude && !r.take_comma())
        return std::nullopt;
    if (!color_stops(r, c, g.stops, false))
        return std::nullopt;
    return g;
}

std::optional<Gradient> conic(const ComponentValues& args, ComputeContext& c, bool repeating) {
    Gradient g;
    g.kind = Gradient::Kind::Conic;
    g.repeating = repeating;
    ValueReader r(args);
    bool had_prelude = false;
    // The order is fixed: "from" is looked for before "at", so a "from" written after the position
    // is left over and fails the comma check.
    if (r.take_ident("from")) {
        if (r.at_end())
            return std::nullopt;
        auto a = parse_angle(r.peek(), true);
        if (!a)
            return std::nullopt;
        r.next();
        g.from_deg = *a;
        had_prelude = true;
    }
    if (r.take_ident("at")) {
        auto p = position(r, c);
        if (!p)
            return std::nullopt;
        g.position = {p->first, p->second};
        had_prelude = true;
    }
    if (had_prelude && !r.take_comma())
        return std::nullopt;
    // The last argument makes the stops angular. Their positions are fractions of a turn and do
    // not include from_deg, which is kept apart.
    if (!color_stops(r, c, g.stops, true))
        return std::nullopt;
    return g;
}

}  // namespace

std::optional<Image> image(ValueReader& r, ComputeContext& c) {
    if (r.at_end())
        return std::nullopt;
    if (auto u = url(r)) {
        Image img;
        img.kind = Image::Kind::Url;
        img.url = resolve_image_url(std::move(*u), c);
        return img;
    }
    // The function is only peeked at here and its arguments go through a reader of their own. The
    // outer reader moves on after the gradient has parsed, so a failed gradient leaves it on the
    // function for a caller with other alternatives.
    const ComponentValue& v = r.peek();
    if (v.kind != ComponentValue::Kind::Function)
        return std::nullopt;
    std::optional<Gradient> g;
    if (v.is_function("linear-gradient"))
        g = linear(v.children, c, false);
    else if (v.is_function("repeating-linear-gradient"))
        g = linear(v.children, c, true);
    else if (v.is_function("radial-gradient"))
        g = radial(v.children, c, false);
    else if (v.is_function("repeating-radial-gradient"))
        g = radial(v.children, c, true);
    else if (v.is_function("conic-gradient"))
        g = conic(v.children, c, false);
    else if (v.is_function("repeating-conic-gradient"))
        g = conic(v.children, c, true);
    if (!g)
        return std::nullopt;
    r.next();
    Image img;
    img.kind = Image::Kind::Gradient;
    // The gradient is held as shared and const, so copies of the image point to one gradient
    // instead of duplicating its stops.
    img.gradient = std::make_shared<const Gradient>(std::move(*g));
    return img;
}

std::optional<std::vector<Image>> image_list(ValueReader& r, ComputeContext& c) {
    std::vector<Image> out;
    for (;;) {
        // A none in the list still takes up an entry, which keeps the later images at their own
        // layer index: none, url(a) gives two entries.
        if (r.take_ident("none")) {
            out.push_back(Image{});
        } else if (auto img = image(r, c)) {
            out.push_back(std::move(*img));
        } else {
            return std::nullopt;
        }
        if (r.at_end())
            return out;
        if (!r.take_comma())
            return std::nullopt;
    }
}

std::optional<std::vector<TransformFunction>> transform_list(ValueReader& r, ComputeContext& c) {
    std::vector<TransformFunction> out;
    // none succeeds with an empty list, unlike an empty optional, which means the value is
    // invalid. element_transform reads the empty list as no transform.
    if (r.take_ident("none"))
        return out;
    using K = TransformFunction::Kind;
    while (!r.at_end()) {
        const ComponentValue& f = r.peek();
        if (f.kind != ComponentValue::Kind::Function)
            return std::nullopt;
        TransformFunction t;
        std::vector<ComponentValues> args = split_commas(f.children);
        // Empty parentheses can come back from the split as one empty argument. Dropping it makes
        // the count zero, so the minimum checks below reject rotate().
        if (args.size() == 1 && args[0].empty())
            args.clear();
        // An argument must be exactly one component value. Two values without a comma between
        // them, as in scale(1 2), give null and fail the function.
        auto one = [&](const ComponentValues& a) -> const ComponentValue* {
            return a.size() == 1 ? &a[0] : nullptr;
        };
        // The count limits in these three helpers are what transform_to_matrix relies on when it
        // indexes lengths and numbers without checking their size.
        auto lengths = [&](std::size_t min, std::size_t max) {
            if (args.size() < min || args.size() > max)
                return false;
            for (const auto& a : args) {
                ValueReader ar(a);
                auto v = lp(ar, c);
                if (!v || !ar.at_end())
                    return false;
                t.lengths.push_back(*v);
            }
            return true;
        };
        auto numbers = [&](std::size_t min, std::size_t max, bool allow_percent) {
            if (args.size() < min || args.size() > max)
                return false;
            for (const auto& a : args) {
                const ComponentValue* v = one(a);
                if (!v)
                    return false;
                // Percentages are stored as plain factors, so scale(50%) and scale(0.5) both give
                // 0.5. matrix() passes false and takes numbers only.
                if (allow_percent && v->is_token(TokenType::Percentage)) {
                    t.numbers.push_back(static_cast<float>(v->token.number / 100.0));
                    continue;
                }
                auto n = parse_number(*v);
                if (!n)
                    return false;
                t.numbers.push_back(*n);
            }
            return true;
        };
        // Angles go into the same numbers vector, in degrees; transform_to_matrix turns them into
        // radians.
        auto angles = [&](std::size_t min, std::size_t max) {
            if (args.size() < min || args.size() > max)
                return false;
            for (const auto& a : args) {
                const ComponentValue* v = one(a);
                if (!v)
                    return false;
                auto n = parse_angle(*v, true);
                if (!n)
                    return false;
                t.numbers.push_back(*n);
            }
            return true;
        };
        // Stays false for a function name that matches no branch, so one unknown function
        // invalidates the whole list.
        bool ok = false;
        if (f.is_function("matrix")) {
            t.kind = K::Matrix;
            ok = numbers(6, 6, false);
        } else if (f.is_function("translate")) {
            t.kind = K::Translate;
            ok = lengths(1, 2);
        } else if (f.is_function("translatex")) {
            t.kind = K::TranslateX;
            ok = lengths(1, 1);
        } else if (f.is_function("translatey")) {
            t.kind = K::TranslateY;
            ok = lengths(1, 1);
        } else if (f.is_function("scale")) {
            t.kind = K::Scale;
            ok = numbers(1, 2, true);
        } else if (f.is_function("scalex")) {
            t.kind = K::ScaleX;
            ok = numbers(1, 1, true);
        } else if (f.is_function("scaley")) {
            t.kind = K::ScaleY;
            ok = numbers(1, 1, true);
        } else if (f.is_function("rotate") || f.is_function("rotatez")) {
            t.kind = K::Rotate;
            ok = angles(1, 1);
        } else if (f.is_function("skew")) {
            t.kind = K::Skew;
            ok = angles(1, 2);
        } else if (f.is_function("skewx")) {
            t.kind = K::SkewX;
            ok = angles(1, 1);
        } else if (f.is_function("skewy")) {
            t.kind = K::SkewY;
            ok = angles(1, 1);
        }
        if (!ok)
            return std::nullopt;
        r.next();
        out.push_back(std::move(t));
    }
    // An empty value is an error. The empty list that stands for none has already been returned at
    // the top.
    if (out.empty())
        return std::nullopt;
    return out;
}

}  // namespace css_engine::props

namespace css_engine {

// A point maps to (a*x + c*y + e, b*x + d*y + f), so order matters. Scaling by 2 and then moving
// by 10 leaves e at 10, while moving by 10 and then scaling by 2 gives 20.
Matrix2D Matrix2D::then(const Matrix2D& n) const {
    // Applying this first, then n: n × this.
    return Matrix2D{n.a * a + n.c * b, n.b * a + n.d * b,       n.a * c + n.c * d,
                    n.b * c + n.d * d, n.a * e + n.c * f + n.e, n.b * e + n.d * f + n.f};
}

std::optional<Matrix2D> Matrix2D::inverse() const {
    const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    // A matrix that flattens the plane, such as scale(0), has no inverse. The small threshold also
    // turns away determinants so near zero that the division would blow up.
    if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        return std::nullopt;
    }
    // The linear part is inverted first and then applied to the negated translation. For a scale
    // of 2 with e = 10, ia is 0.5 and the new e is -5, which takes 10 back to 0.
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return Matrix2D{static_cast<float>(ia),
                    static_cast<float>(ib),
                    static_cast<float>(ic),
                    static_cast<float>(id),
                    static_cast<float>(-(ia * e + ic * f)),
                    static_cast<float>(-(ib * e + id * f))};
}

std::optional<Matrix2D> element_transform(const EffectsGroup& effects, float w, float h) {
    // No value, rather than an identity matrix, lets the caller tell an element without a
    // transform from one whose transform happens to do nothing.
    if (effects.transform.empty()) {
        return std::nullopt;
    }
    // A NaN origin would spread into every point the matrix maps, so it falls back to 0.
    auto or_zero = [](float v) { return std::isnan(v) ? 0.0f : v; };
    const float ox = or_zero(effects.transform_origin_x.resolve(w));
    const float oy = or_zero(effects.transform_origin_y.resolve(h));
    // Moved so that the origin is the fixed point, and back: o + M (p - o).
    return Matrix2D{1, 0, 0, 1, -ox, -oy}
        .then(transform_to_matrix(effects.transform, w, h))
        .then({1, 0, 0, 1, ox, oy});
}

namespace {

// A 2D matrix as translation, rotation (degrees), skew factor and scale: the linear part is
// rotate(angle) * [[sx, skew * sy], [0, sy]].
struct DecomposedMatrix {
    // The defaults describe the identity: no movement, no turn, no skew and a scale of 1 on both
    // axes.
    double tx = 0, ty = 0, angle = 0, skew = 0, sx = 1, sy = 1;
};

// Splits a matrix into parts that can be mixed one by one; recompose puts them together again. sx
// is a length and so never negative, which leaves any mirroring to the sign of sy.
DecomposedMatrix decompose(const Matrix2D& m) {
    DecomposedMatrix d;
    d.tx = m.e;
    d.ty = m.f;
    double ax = m.a, ay = m.b, cx = m.c, cy = m.d;
    d.sx = std::hypot(ax, ay);
    if (d.sx == 0) {
        // Degenerate first column: take the angle from the second one.
        d.sy = std::hypot(cx, cy);
        // The second column of a rotation is (-sin, cos) times sy, so atan2(-cx, cy) recovers the
        // angle. With both columns zero there is no direction, and 0 is used.
        d.angle = d.sy == 0 ? 0 : std::atan2(-cx, cy) * 180 / M_PI;
        return d;
    }
    double ux = ax / d.sx, uy = ay / d.sx;
    d.angle = std::atan2(uy, ux) * 180 / M_PI;
    double k = ux * cx + uy * cy;  // the second column along the first
    // What is left of the second column lies on the first one's normal; a mirror turns it over.
    d.sy = -uy * cx + ux * cy;
    // Stored relative to sy because recompose multiplies it by sy again; the test avoids dividing
    // by zero.
    d.skew = d.sy == 0 ? 0 : k / d.sy;
    return d;
}

Matrix2D recompose(const DecomposedMatrix& d) {
    double r = d.angle * M_PI / 180;
    double ux = std::cos(r), uy = std::sin(r);
    // v is u turned by a quarter, the normal on which sy is measured. The second column is sy *
    // (skew * u + v), matching the split made in decompose.
    double vx = -uy, vy = ux;
    Matrix2D m;
    m.a = static_cast<float>(d.sx * ux);
    m.b = static_cast<float>(d.sx * uy);
    m.c = static_cast<float>(d.skew * d.sy * ux + d.sy * vx);
    m.d = static_cast<float>(d.skew * d.sy * uy + d.sy * vy);
    m.e = static_cast<float>(d.tx);
    m.f = static_cast<float>(d.ty);
    return m;
}

}  // namespace

Matrix2D interpolate_matrices(const Matrix2D& from, const Matrix2D& to, float progress) {
    // Mixing parts instead of entries keeps a turn a turn: halfway between 0 and 180 degrees the
    // averaged entries would collapse to zero. Angles lie between -180 and 180, so from 170 to
    // -170 the start becomes -190 and the midpoint -180, a turn of 20 degrees instead of 340.
    DecomposedMatrix a = decompose(from), b = decompose(to);
    // Turning the short way round.
    if (a.angle - b.angle > 180)
        a.angle -= 360;
    else if (b.angle - a.angle > 180)
        b.angle -= 360;
    // Progress is not clamped, so a value beyond 0 to 1 carries on past the end matrices.
    auto mix = [&](double x, double y) { return x + (y - x) * progress; };
    DecomposedMatrix d{mix(a.tx, b.tx),     mix(a.ty, b.ty), mix(a.angle, b.angle),
                       mix(a.skew, b.skew), mix(a.sx, b.sx), mix(a.sy, b.sy)};
    return recompose(d);
}

Matrix2D transform_to_matrix(const std::vector<TransformFunction>& list, float w, float h) {
    using K = TransformFunction::Kind;
    constexpr float kRad = static_cast<float>(M_PI / 180.0);
    // Both m and each f below start as the identity, so a case sets just the entries its function
    // changes.
    Matrix2D m;
    // The list applies right to left to points: the leftmost function is outermost.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const TransformFunction& t = *it;
        Matrix2D f;
        switch (t.kind) {
            case K::Matrix:
                f = {t.numbers[0], t.numbers[1], t.numbers[2], t.numbers[3], t.numbers[4], t.numbers[5]};
                break;
            case K::Translate:
                f.e = t.lengths[0].resolve(w);
                // A missing second value means no vertical movement, whereas a missing second
                // scale factor below repeats the first.
                f.f = t.lengths.size() > 1 ? t.lengths[1].resolve(h) : 0;
                break;
            case K::TranslateX:
                f.e = t.lengths[0].resolve(w);
                break;
            case K::TranslateY:
                f.f = t.lengths[0].resolve(h);
                break;
            case K::Scale:
                f.a = t.numbers[0];
                f.d = t.numbers.size() > 1 ? t.numbers[1] : t.numbers[0];
                break;
            case K::ScaleX:
                f.a = t.numbers[0];
                break;
            case K::ScaleY:
                f.d = t.numbers[0];
                break;
            case K::Rotate: {
                float r = t.numbers[0] * kRad;
                f = {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
                break;
            }
            case K::Skew:
                f.c = std::tan(t.numbers[0] * kRad);
                f.b = t.numbers.size() > 1 ? std::tan(t.numbers[1] * kRad) : 0;
                break;
            case K::SkewX:
                f.c = std::tan(t.numbers[0] * kRad);
                break;
            case K::SkewY:
                f.b = std::tan(t.numbers[0] * kRad);
                break;
            case K::Blend:
                // transform_list never produces this kind. It holds two whole lists, each reduced
                // to a matrix for the same box, so their percentages resolve before the mixing.
                f = interpolate_matrices(transform_to_matrix(t.blend->from, w, h),
                                         transform_to_matrix(t.blend->to, w, h), t.blend->progress);
                break;
        }
        // With translate(10px) scale(2) the scale is taken first and the translation added after
        // it, so x = 1 becomes 2 and then 12.
        m = m.then(f);
    }
    return m;
}

}  // namespace css_engine

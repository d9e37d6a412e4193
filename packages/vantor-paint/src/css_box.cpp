/*
 * Derives the border, padding, content and outline geometry of a CSS box and turns it into Bezier
 * paths. The constructor scales the radii down to fit and computes the rectangles, and the path
 * builders work from that state. For each corner they check whether it is rounded in the wanted
 * area, then add either an elliptical arc, around a centre shared by the areas, or a plain corner
 * point. Border sides are cut apart at a split angle, passed around as a sine and cosine. Angles
 * grow clockwise on screen, as y points down.
 */
#include "vantor_paint/css_box.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "support/enum_table.hpp"
#include "support/stop.hpp"

namespace vantor_paint {
namespace {

using geometry::Arc;
using geometry::BezierPath;
using geometry::Point;
using geometry::Rect;

constexpr double kPi = std::numbers::pi;

// A side's length over the sum of the radii along it; a side without radii never limits them.
double side_ratio(double length, double radii_sum) {
    if (radii_sum == 0.0) {
        // An empty side without radii gives NaN, which the constructor skips. An empty side that
        // does have radii gives 0 below, which scales the radii to nothing.
        return length == 0.0 ? std::numeric_limits<double>::quiet_NaN()
                             : std::numeric_limits<double>::infinity();
    }
    return length / radii_sum;
}

// Left, top, right, bottom in order, a NaN coordinate yielding to the other one of its axis.
Rect normalized_edges(const Rect& r) {
    return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

// Sorts the edges first, so a reversed rectangle still shrinks inwards. The result is not clamped:
// a box 10 wide with borders of 8 on both sides gives left 8 and right 2, and a further call on
// that result sorts them to 2 and 8.
Rect shrunk(const Rect& r, const BoxSides& by) {
    const Rect n = normalized_edges(r);
    return {n.x0 + by.left, n.y0 + by.top, n.x1 - by.right, n.y1 - by.bottom};
}

bool is_left(BoxCorner c) {
    return c == BoxCorner::TopLeft || c == BoxCorner::BottomLeft;
}
bool is_top(BoxCorner c) {
    return c == BoxCorner::TopLeft || c == BoxCorner::TopRight;
}

// Lets the same corner code either start a path or continue one with a straight edge.
void point_to(BezierPath& path, Point p) {
    if (path.empty()) {
        path.move_to(p);
    } else {
        path.line_to(p);
    }
}

// An angle of the form q quarter turns plus sigma times the corner's split angle; its sine and
// cosine follow exactly from those of the split angle, so box outlines need no trigonometry of
// their own beyond the split.
struct AngleForm {
    int quarters = 0;
    int sigma = 0;
};

struct SinCos {
    double sin = 0.0;
    double cos = 1.0;
};

// Angle addition on exact quarter-turn values, so multiples of a right angle pick up no rounding
// error. sigma must be -1, 0 or 1: its sign flips the sine and leaves the cosine alone, which
// holds for no larger multiple.
SinCos trig_of(AngleForm a, SinCos theta) {
    static constexpr SinCos quarter[4] = {{0.0, 1.0}, {1.0, 0.0}, {0.0, -1.0}, {-1.0, 0.0}};
    // Anticlockwise sweeps have negative quarters: -1 % 4 is -1 in C++, and adding 4 before the
    // second remainder makes it 3.
    const SinCos q = quarter[((a.quarters % 4) + 4) % 4];
    const double ss = a.sigma * theta.sin;  // sin(sigma theta)
    const double cs = a.sigma == 0 ? 1.0 : theta.cos;
    return {q.sin * cs + q.cos * ss, q.cos * cs - q.sin * ss};
}

// The split angle itself, for the rare arcs that need the general path.
double angle_of(AngleForm a, SinCos theta) {
    return a.quarters * (kPi / 2) + a.sigma * std::atan2(theta.sin, theta.cos);
}

// Larger radii than this need more than one cubic per quarter turn to stay within the tolerance.
constexpr double kOneSegmentRadius = 370.0;

// Appends an axis-aligned elliptical arc of at most a quarter turn from `from` to `to`: its start
// point (MoveTo on an empty path, LineTo otherwise), then one cubic segment.
void append_corner_arc(BezierPath& path, Point center, Point radii, AngleForm from, AngleForm to,
                       SinCos theta) {
    // The negated comparison also sends a NaN horizontal radius down the general path; a radius of
    // exactly 370 still gets the single cubic.
    if (!(std::max(radii.x, radii.y) <= kOneSegmentRadius)) {
        const double start = angle_of(from, theta);
        append_elliptical_arc(path, Arc{center, radii, start, angle_of(to, theta) - start, 0.0});
        return;
    }
    const SinCos a = trig_of(from, theta);
    const SinCos b = trig_of(to, theta);
    const Point p0{center.x + radii.x * a.cos, center.y + radii.y * a.sin};
    point_to(path, p0);
    const SinCos sweep = trig_of({to.quarters - from.quarters, to.sigma - from.sigma}, theta);
    // A side that gets none of the corner has no sweep. Its start point is still needed to join
    // the outline, but a curve would have no length.
    if (sweep.sin == 0.0 && sweep.cos == 1.0) {
        return;
    }
    const Point p1{center.x + radii.x * b.cos, center.y + radii.y * b.sin};
    // Control arms of 4/3 tan(sweep / 4) along the tangents at both ends, the tangent of a quarter
    // of the sweep taken from its sine and cosine by halving twice.
    const double half = sweep.sin / (1.0 + sweep.cos);
    // For a quarter turn the sine is 1 and the cosine 0, so half is 1 and arm is 4/3 / (1 +
    // sqrt(2)), about 0.5523. A negative sweep makes arm negative, which turns the control points
    // the other way without a separate case. The limit of a quarter turn keeps 1 + cos at 1 or
    // above, so the division for half is well defined.
    const double arm = 4.0 / 3.0 * half / (1.0 + std::sqrt(1.0 + half * half));
    // The derivatives of the ellipse's point by its angle; they already carry the radii, so arm
    // needs no further scaling.
    const Point d0{-radii.x * a.sin, radii.y * a.cos};
    const Point d1{-radii.x * b.sin, radii.y * b.cos};
    path.curve_to(p0 + d0 * arm, p1 - d1 * arm, p1);
}

// The quarter arcs of the box outlines, by corner: clockwise from the side before the corner to
// the side after it.
struct QuarterArc {
    AngleForm from;
    AngleForm to;
};
constexpr QuarterArc quarter_arc(BoxCorner corner, bool clockwise) {
    // Clockwise starts: TopLeft pi, TopRight 3 pi / 2, BottomRight 2 pi, BottomLeft 5 pi / 2.
    int start = 0;
    // Counting on past 3 keeps the starts rising clockwise around the box. trig_of reduces them
    // modulo 4, so 4 points right just as 0 would.
    switch (corner) {
        case BoxCorner::TopLeft:
            start = 2;
            break;
        case BoxCorner::TopRight:
            start = 3;
            break;
        case BoxCorner::BottomRight:
            start = 4;
            break;
        case BoxCorner::BottomLeft:
            start = 5;
            break;
    }
    return clockwise ? QuarterArc{{start, 0}, {start + 1, 0}} : QuarterArc{{start + 1, 0}, {start, 0}};
}

}  // namespace

void append_elliptical_arc(BezierPath& path, const Arc& arc) {
    arc.append_to(path, kArcTolerance);
}

// One factor scales all the radii, so the corners keep their proportions. It comes from the
// tightest side: in a tall box 100 wide, top radii of 80 and 80 give 100 / 160 = 0.625 and become
// 50 each.
CssBox::CssBox(const Rect& border_box_in, const BoxSides& border, const BoxSides& padding, double outline,
               const CornerRadii& given)
    : radii(given),
      border_box(border_box_in),
      border_widths(border),
      padding_widths(padding),
      outline_width(outline) {
    const double w = border_box.width();
    const double h = border_box.height();
    const auto& [tl, tr, br, bl] = given;
    const double ratios[] = {
        side_ratio(w, tl.horizontal + tr.horizontal), side_ratio(w, bl.horizontal + br.horizontal),
        side_ratio(h, tl.vertical + bl.vertical), side_ratio(h, tr.vertical + br.vertical)};
    // NaN stands for "no side counted yet". It needs its own test in the loop, since r < t is
    // false while t is NaN.
    double t = std::numeric_limits<double>::quiet_NaN();
    for (const double r : ratios) {
        if (!std::isnan(r) && (std::isnan(t) || r < t)) {
            t = r;
        }
    }
    // Radii are only ever reduced. Without a usable ratio, as in an empty box with no radii, they
    // stay as given.
    t = std::isnan(t) ? 1.0 : std::min(t, 1.0);
    if (t < 1.0) {
        for (CornerRadius& r : radii) {
            r.horizontal *= t;
            r.vertical *= t;
        }
    }
    // The order matters: content_box is measured inwards from the finished padding_box.
    padding_box = shrunk(border_box, border_widths);
    content_box = shrunk(padding_box, padding_widths);
    outline_box = normalized_edges(border_box).inflate(outline_width, outline_width);
}

// The array order, clockwise from the top left, is the same one the constructor unpacks and
// area_radii fills.
const CornerRadius& CssBox::radius(BoxCorner corner) const {
    switch (corner) {
        case BoxCorner::TopLeft:
            return radii[0];
        case BoxCorner::TopRight:
            return radii[1];
        case BoxCorner::BottomRight:
            return radii[2];
        case BoxCorner::BottomLeft:
            return radii[3];
    }
    support::unreachable();
}

const Rect& CssBox::area_rect(CssBoxArea area) const {
    switch (area) {
        case CssBoxArea::Outline:
            return outline_box;
        case CssBoxArea::Border:
            return border_box;
        case CssBoxArea::Padding:
            return padding_box;
        case CssBoxArea::Content:
            return content_box;
    }
    support::unreachable();
}

Point CssBox::area_corner_point(BoxCorner corner, CssBoxArea area) const {
    const Rect& r = area_rect(area);
    return {is_left(corner) ? r.x0 : r.x1, is_top(corner) ? r.y0 : r.y1};
}

// The distance from the border box's corner to the area's corner, x from the left or right side
// and y from the top or bottom. Outline yields zero because corner_ellipse adds the outline width
// itself.
Point CssBox::corner_insets(BoxCorner corner, CssBoxArea area) const {
    const double side_border = is_left(corner) ? border_widths.left : border_widths.right;
    const double cap_border = is_top(corner) ? border_widths.top : border_widths.bottom;
    switch (area) {
        case CssBoxArea::Outline:
        case CssBoxArea::Border:
            return {0.0, 0.0};
        case CssBoxArea::Padding:
            return {side_border, cap_border};
        case CssBoxArea::Content:
            return {side_border + (is_left(corner) ? padding_widths.left : padding_widths.right),
                    cap_border + (is_top(corner) ? padding_widths.top : padding_widths.bottom)};
    }
    support::unreachable();
}

// The centre is that of the border box's own corner ellipse whatever the area, so the outlines
// stay concentric and only the radii change. With a radius of 20, a border of 5 and a padding of
// 3, the Padding radius is 15 and the Content radius 12. Where an inset exceeds the radius the
// absolute value is no real corner, so path builders ask corner_is_rounded first.
CornerEllipse CssBox::corner_ellipse(BoxCorner corner, CssBoxArea area) const {
    const auto [h, v] = radius(corner);
    const double w = border_box.width();
    const double ht = border_box.height();
    const Point center{border_box.x0 + (is_left(corner) ? h : w - h),
                       border_box.y0 + (is_top(corner) ? v : ht - v)};
    if (area == CssBoxArea::Outline) {
        return {center, {std::abs(h + outline_width), std::abs(v + outline_width)}};
    }
    const Point inset = corner_insets(corner, area);
    return {center, {std::abs(h - inset.x), std::abs(v - inset.y)}};
}

// One zero radius makes the corner square in each area, Outline included, however wide the outline
// is. Inside the border both insets must be strictly smaller than the radii: a border of 20 on a
// radius of 20 leaves a square Padding corner.
bool CssBox::corner_is_rounded(BoxCorner corner, CssBoxArea area) const {
    const auto [h, v] = radius(corner);
    if (h == 0.0 || v == 0.0) {
        return false;
    }
    if (area == CssBoxArea::Padding || area == CssBoxArea::Content) {
        const Point inset = corner_insets(corner, area);
        return inset.x < h && inset.y < v;
    }
    return true;
}

// The factor 0.125 averages eight values, two for each corner, after the constructor's scaling.
double CssBox::mean_radius() const {
    double sum = 0.0;
    for (const CornerRadius& r : radii) {
        sum += r.horizontal + r.vertical;
    }
    return sum * 0.125;
}

// Square corners keep the zeros from the initialisation, so corner_ellipse's absolute values never
// show up as false radii.
CornerRadii CssBox::area_radii(CssBoxArea area) const {
    static constexpr BoxCorner stored[] = {BoxCorner::TopLeft, BoxCorner::TopRight, BoxCorner::BottomRight,
                                           BoxCorner::BottomLeft};
    CornerRadii out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (corner_is_rounded(stored[i], area)) {
            const Point r = corner_ellipse(stored[i], area).radii;
            out[i] = {r.x, r.y};
        }
    }
    return out;
}

geometry::BezierPath CssBox::border_box_path() const {
    BezierPath path;
    // Four corners of at most a point and one cubic each, plus the close; radii above
    // kOneSegmentRadius may need more.
    path.reserve(9);
    box_path(path, CssBoxArea::Border, PathDirection::Clockwise);
    path.close_path();
    return path;
}

geometry::BezierPath CssBox::padding_box_path() const {
    BezierPath path;
    box_path(path, CssBoxArea::Padding, PathDirection::Clockwise);
    path.close_path();
    return path;
}

geometry::BezierPath CssBox::content_box_path() const {
    BezierPath path;
    box_path(path, CssBoxArea::Content, PathDirection::Clockwise);
    path.close_path();
    return path;
}

// Starts at the top left corner and leaves the path open, so closing it is up to the caller. On a
// path that already has elements the first point is joined by a line, not a move. The straight
// sides come from point_to linking each corner to the one before.
void CssBox::box_path(BezierPath& path, CssBoxArea area, PathDirection direction) const {
    static constexpr BoxCorner clockwise[] = {BoxCorner::TopLeft, BoxCorner::TopRight, BoxCorner::BottomRight,
                                              BoxCorner::BottomLeft};
    static constexpr BoxCorner anticlockwise[] = {BoxCorner::TopLeft, BoxCorner::BottomLeft,
                                                  BoxCorner::BottomRight, BoxCorner::TopRight};
    const bool cw = direction == PathDirection::Clockwise;
    for (const BoxCorner corner : cw ? clockwise : anticlockwise) {
        if (corner_is_rounded(corner, area)) {
            const CornerEllipse e = corner_ellipse(corner, area);
            const QuarterArc q = quarter_arc(corner, cw);
            append_corner_arc(path, e.center, e.radii, q.from, q.to, {});
        } else {
            point_to(path, area_corner_point(corner, area));
        }
    }
}

// The two outlines run in opposite directions, so under a non-zero fill their windings cancel
// inside the border box and only the ring between them is painted.
geometry::BezierPath CssBox::outline_path() const {
    BezierPath path;
    box_path(path, CssBoxArea::Outline, PathDirection::Clockwise);
    // Begins the second subpath. box_path then finds a non-empty path and draws a line from here
    // to its first point; without this move that line would come from the end of the outer
    // outline.
    path.move_to(border_box.origin());
    box_path(path, CssBoxArea::Border, PathDirection::Anticlockwise);
    return path;
}

// The bounds run clockwise and the border box against them, so with the non-zero rule the clip
// keeps what lies within the bounds but outside the border box.
geometry::BezierPath CssBox::shadow_clip_path(const Rect& bounds) const {
    BezierPath path;
    path.move_to({bounds.x0, bounds.y0});
    path.line_to({bounds.x1, bounds.y0});
    path.line_to({bounds.x1, bounds.y1});
    path.line_to({bounds.x0, bounds.y1});
    // The border box anticlockwise as a subpath of its own: built apart, its first point moves.
    BezierPath hole;
    box_path(hole, CssBoxArea::Border, PathDirection::Anticlockwise);
    path.extend(hole);
    return path;
}

// The angle between the horizontal axis and the split point, from 0, where the vertical side gets
// nothing, to a quarter turn, where it gets the whole arc.
double CssBox::corner_split_angle(BoxCorner corner, CssBoxArea area) const {
    const auto [sin, cos] = split_trig(corner, area);
    return std::atan2(sin, cos);
}

// theta = 2 atan(t) with t = sqrt(k) / (sqrt(k) + sqrt(2)): its sine and cosine follow from t alone.
std::pair<double, double> CssBox::split_trig(BoxCorner corner, CssBoxArea area) const {
    const CornerEllipse e = corner_ellipse(corner, area);
    const double w_side = is_left(corner) ? border_widths.left : border_widths.right;
    const double w_cap = is_top(corner) ? border_widths.top : border_widths.bottom;
    // Grows with the width of the vertical side, which then takes more of the arc. Equal radii and
    // widths give k = 1, t = 1 / (1 + sqrt(2)) = 0.414 and an angle of 45 degrees; a vertical side
    // four times as wide gives k = 4, t = 0.586 and about 61 degrees.
    const double k = (e.radii.y * w_side) / (e.radii.x * w_cap);
    double t = 0.0;
    // Must be caught before the general formula, where infinity over infinity would make t NaN.
    if (std::isinf(k)) {
        t = 1.0;  // no horizontal side: the whole arc goes to the vertical one
    } else if (std::isnan(k)) {
        t = std::numbers::sqrt2 - 1.0;  // neither side has a width: split evenly
    } else {
        const double root = std::sqrt(k);
        t = root / (root + std::numbers::sqrt2);
    }
    const double d = 1.0 + t * t;
    return {2.0 * t / d, (1.0 - t * t) / d};
}

namespace {

// The piece of a corner's arc that belongs to a side, for the Border area: from `from` to `to`.
QuarterArc side_piece(BoxCorner corner, BoxEdge edge) {
    // The split angle is measured from the horizontal axis, so its sign depends on the corner: the
    // split lies at pi + theta, 2 pi - theta, 2 pi + theta and 3 pi - theta, clockwise from the
    // top left. The two pieces of a corner meet there, and each runs clockwise.
    if (edge == BoxEdge::Top && corner == BoxCorner::TopLeft) {
        return {{2, 1}, {3, 0}};
    }
    if (edge == BoxEdge::Top && corner == BoxCorner::TopRight) {
        return {{3, 0}, {4, -1}};
    }
    if (edge == BoxEdge::Right && corner == BoxCorner::TopRight) {
        return {{4, -1}, {4, 0}};
    }
    if (edge == BoxEdge::Right && corner == BoxCorner::BottomRight) {
        return {{4, 0}, {4, 1}};
    }
    if (edge == BoxEdge::Bottom && corner == BoxCorner::BottomRight) {
        return {{4, 1}, {5, 0}};
    }
    if (edge == BoxEdge::Bottom && corner == BoxCorner::BottomLeft) {
        return {{5, 0}, {6, -1}};
    }
    if (edge == BoxEdge::Left && corner == BoxCorner::BottomLeft) {
        return {{6, -1}, {6, 0}};
    }
    // Counted from 6 rather than 2, so that the left side's angles run on from its piece at the
    // bottom left.
    if (edge == BoxEdge::Left && corner == BoxCorner::TopLeft) {
        return {{6, 0}, {6, 1}};
    }
    support::unreachable("internal error: entered unreachable code: Invalid edge/corner combination");
}

}  // namespace

// The sign of the sweep depends on `reversed` alone. A Border piece covers its own angles when it
// is false; a Padding piece, starting at the far end, does so when it is true.
geometry::Arc CssBox::corner_arc_segment(BoxCorner corner, CssBoxArea area, BoxEdge edge,
                                         bool reversed) const {
    const QuarterArc piece = side_piece(corner, edge);
    const auto [sin, cos] = split_trig(corner, area);
    const double start = angle_of(piece.from, {sin, cos});
    const double sweep = angle_of(piece.to, {sin, cos}) - start;
    const CornerEllipse e = corner_ellipse(corner, area);
    // Padding pieces start where the Border piece ends.
    return Arc{e.center, e.radii, area == CssBoxArea::Padding ? start + sweep : start,
               reversed ? -sweep : sweep, 0.0};
}

// The split is computed for the area at hand, because insetting can change the ratio of the radii;
// the Border and Padding ends of a joint may therefore lie at different angles.
void CssBox::append_side_piece(BezierPath& path, BoxCorner corner, CssBoxArea area, BoxEdge edge) const {
    const QuarterArc piece = side_piece(corner, edge);
    const auto [sin, cos] = split_trig(corner, area);
    const CornerEllipse e = corner_ellipse(corner, area);
    // Border pieces run along the side's direction, Padding pieces back over the same angles.
    if (area == CssBoxArea::Padding) {
        append_corner_arc(path, e.center, e.radii, piece.to, piece.from, {sin, cos});
    } else {
        append_corner_arc(path, e.center, e.radii, piece.from, piece.to, {sin, cos});
    }
}

// Traces one side as a band: the inner arc of the first corner back to the split, out to the
// border edge, along it to the second corner's split, then in and back along the inner arc. The
// path is left open, its missing edge being the straight inner one.
geometry::BezierPath CssBox::border_side_path(BoxEdge edge) const {
    // Both tables are indexed by edge, from Top clockwise to Left, and hold the corners where that
    // side begins and ends. They must agree with side_piece, which stops on a corner that does not
    // touch the edge.
    static constexpr support::EnumTable<BoxEdge::Left, BoxCorner> firsts{
        {BoxCorner::TopLeft, BoxCorner::TopRight, BoxCorner::BottomRight, BoxCorner::BottomLeft}};
    static constexpr support::EnumTable<BoxEdge::Left, BoxCorner> seconds{
        {BoxCorner::TopRight, BoxCorner::BottomRight, BoxCorner::BottomLeft, BoxCorner::TopLeft}};
    const BoxCorner c1 = firsts[edge];
    const BoxCorner c2 = seconds[edge];
    BezierPath path;
    path.reserve(8);
    // With a square border corner the padding corner is square too, so the joint is just the
    // diagonal between the two corner points.
    if (!corner_is_rounded(c1, CssBoxArea::Border)) {
        path.move_to(area_corner_point(c1, CssBoxArea::Padding));
        path.line_to(area_corner_point(c1, CssBoxArea::Border));
    } else {
        if (corner_is_rounded(c1, CssBoxArea::Padding)) {
            append_side_piece(path, c1, CssBoxArea::Padding, edge);
        } else {
            // The border is at least as thick as the radius here, so the inner corner is a point
            // while the outer one is still an arc.
            path.move_to(area_corner_point(c1, CssBoxArea::Padding));
        }
        append_side_piece(path, c1, CssBoxArea::Border, edge);
    }
    if (!corner_is_rounded(c2, CssBoxArea::Border)) {
        path.line_to(area_corner_point(c2, CssBoxArea::Border));
        path.line_to(area_corner_point(c2, CssBoxArea::Padding));
    } else {
        append_side_piece(path, c2, CssBoxArea::Border, edge);
        if (corner_is_rounded(c2, CssBoxArea::Padding)) {
            append_side_piece(path, c2, CssBoxArea::Padding, edge);
        } else {
            path.line_to(area_corner_point(c2, CssBoxArea::Padding));
        }
    }
    return path;
}

}  // namespace vantor_paint

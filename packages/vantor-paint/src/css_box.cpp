#include "vantor_paint/css_box.hpp"

#include <cmath>
#include <limits>
#include <numbers>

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
        return length == 0.0 ? std::numeric_limits<double>::quiet_NaN()
                             : std::numeric_limits<double>::infinity();
    }
    return length / radii_sum;
}

// Left, top, right, bottom in order, a NaN coordinate yielding to the other one of its axis.
Rect normalized_edges(const Rect& r) {
    return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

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

void point_to(BezierPath& path, Point p) {
    if (path.empty()) {
        path.move_to(p);
    } else {
        path.line_to(p);
    }
}

}  // namespace

void append_elliptical_arc(BezierPath& path, const Arc& arc) {
    arc.append_to(path, kArcTolerance);
}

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
    double t = std::numeric_limits<double>::quiet_NaN();
    for (const double r : ratios) {
        if (!std::isnan(r) && (std::isnan(t) || r < t)) {
            t = r;
        }
    }
    t = std::isnan(t) ? 1.0 : std::min(t, 1.0);
    if (t < 1.0) {
        for (CornerRadius& r : radii) {
            r.horizontal *= t;
            r.vertical *= t;
        }
    }
    padding_box = shrunk(border_box, border_widths);
    content_box = shrunk(padding_box, padding_widths);
    outline_box = normalized_edges(border_box).inflate(outline_width, outline_width);
}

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

double CssBox::mean_radius() const {
    double sum = 0.0;
    for (const CornerRadius& r : radii) {
        sum += r.horizontal + r.vertical;
    }
    return sum * 0.125;
}

geometry::BezierPath CssBox::border_box_path() const {
    BezierPath path;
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

void CssBox::box_path(BezierPath& path, CssBoxArea area, PathDirection direction) const {
    struct Step {
        BoxCorner corner;
        double start;
    };
    static constexpr Step clockwise[] = {{BoxCorner::TopLeft, kPi},
                                         {BoxCorner::TopRight, 1.5 * kPi},
                                         {BoxCorner::BottomRight, 2.0 * kPi},
                                         {BoxCorner::BottomLeft, 2.5 * kPi}};
    static constexpr Step anticlockwise[] = {{BoxCorner::TopLeft, 1.5 * kPi},
                                             {BoxCorner::BottomLeft, 3.0 * kPi},
                                             {BoxCorner::BottomRight, 2.5 * kPi},
                                             {BoxCorner::TopRight, 2.0 * kPi}};
    const bool cw = direction == PathDirection::Clockwise;
    for (const Step& step : cw ? clockwise : anticlockwise) {
        if (corner_is_rounded(step.corner, area)) {
            const CornerEllipse e = corner_ellipse(step.corner, area);
            append_elliptical_arc(path, Arc{e.center, e.radii, step.start, cw ? kPi / 2 : -kPi / 2, 0.0});
        } else {
            point_to(path, area_corner_point(step.corner, area));
        }
    }
}

geometry::BezierPath CssBox::outline_path() const {
    BezierPath path;
    box_path(path, CssBoxArea::Outline, PathDirection::Clockwise);
    path.move_to(border_box.origin());
    box_path(path, CssBoxArea::Border, PathDirection::Anticlockwise);
    return path;
}

geometry::BezierPath CssBox::shadow_clip_path(const Rect& bounds) const {
    BezierPath path;
    path.move_to({bounds.x0, bounds.y0});
    path.line_to({bounds.x1, bounds.y0});
    path.line_to({bounds.x1, bounds.y1});
    path.line_to({bounds.x0, bounds.y1});
    // The border box anticlockwise as a subpath of its own: its first point always moves.
    struct Step {
        BoxCorner corner;
        double start;
    };
    static constexpr Step steps[] = {{BoxCorner::TopLeft, 1.5 * kPi},
                                     {BoxCorner::BottomLeft, 3.0 * kPi},
                                     {BoxCorner::BottomRight, 2.5 * kPi},
                                     {BoxCorner::TopRight, 2.0 * kPi}};
    bool first = true;
    for (const Step& step : steps) {
        if (corner_is_rounded(step.corner, CssBoxArea::Border)) {
            const CornerEllipse e = corner_ellipse(step.corner, CssBoxArea::Border);
            const Arc arc{e.center, e.radii, step.start, -kPi / 2, 0.0};
            if (first) {
                path.move_to(arc.start_point());
                for (const auto& [c1, c2, p] : arc.cubic_segments(kArcTolerance)) {
                    path.curve_to(c1, c2, p);
                }
            } else {
                append_elliptical_arc(path, arc);
            }
        } else {
            const Point p = area_corner_point(step.corner, CssBoxArea::Border);
            if (first) {
                path.move_to(p);
            } else {
                path.line_to(p);
            }
        }
        first = false;
    }
    return path;
}

double CssBox::corner_split_angle(BoxCorner corner, CssBoxArea area) const {
    const CornerEllipse e = corner_ellipse(corner, area);
    const double w_side = is_left(corner) ? border_widths.left : border_widths.right;
    const double w_cap = is_top(corner) ? border_widths.top : border_widths.bottom;
    const double k = (e.radii.y * w_side) / (e.radii.x * w_cap);
    if (std::isinf(k)) {
        return kPi / 2;
    }
    if (std::isnan(k)) {
        return kPi / 4;  // neither side has a width: split evenly
    }
    const double root = std::sqrt(k);
    return 2.0 * std::atan(root / (root + std::numbers::sqrt2));
}

geometry::Arc CssBox::corner_arc_segment(BoxCorner corner, CssBoxArea area, BoxEdge edge,
                                         bool reversed) const {
    const double theta = corner_split_angle(corner, area);
    double start = 0.0;
    double sweep = 0.0;
    if (edge == BoxEdge::Top && corner == BoxCorner::TopLeft) {
        start = kPi + theta, sweep = kPi / 2 - theta;
    } else if (edge == BoxEdge::Top && corner == BoxCorner::TopRight) {
        start = 1.5 * kPi, sweep = kPi / 2 - theta;
    } else if (edge == BoxEdge::Right && corner == BoxCorner::TopRight) {
        start = 2.0 * kPi - theta, sweep = theta;
    } else if (edge == BoxEdge::Right && corner == BoxCorner::BottomRight) {
        start = 2.0 * kPi, sweep = theta;
    } else if (edge == BoxEdge::Bottom && corner == BoxCorner::BottomRight) {
        start = 2.0 * kPi + theta, sweep = kPi / 2 - theta;
    } else if (edge == BoxEdge::Bottom && corner == BoxCorner::BottomLeft) {
        start = 2.5 * kPi, sweep = kPi / 2 - theta;
    } else if (edge == BoxEdge::Left && corner == BoxCorner::BottomLeft) {
        start = 3.0 * kPi - theta, sweep = theta;
    } else if (edge == BoxEdge::Left && corner == BoxCorner::TopLeft) {
        start = 3.0 * kPi, sweep = theta;
    } else {
        support::unreachable("internal error: entered unreachable code: Invalid edge/corner combination");
    }
    if (area == CssBoxArea::Padding) {
        start += sweep;
    }
    const CornerEllipse e = corner_ellipse(corner, area);
    return Arc{e.center, e.radii, start, reversed ? -sweep : sweep, 0.0};
}

geometry::BezierPath CssBox::border_side_path(BoxEdge edge) const {
    static constexpr BoxCorner firsts[] = {BoxCorner::TopLeft, BoxCorner::TopRight, BoxCorner::BottomRight,
                                           BoxCorner::BottomLeft};
    static constexpr BoxCorner seconds[] = {BoxCorner::TopRight, BoxCorner::BottomRight,
                                            BoxCorner::BottomLeft, BoxCorner::TopLeft};
    const BoxCorner c1 = firsts[static_cast<int>(edge)];
    const BoxCorner c2 = seconds[static_cast<int>(edge)];
    BezierPath path;
    if (!corner_is_rounded(c1, CssBoxArea::Border)) {
        path.move_to(area_corner_point(c1, CssBoxArea::Padding));
        path.line_to(area_corner_point(c1, CssBoxArea::Border));
    } else {
        if (corner_is_rounded(c1, CssBoxArea::Padding)) {
            append_elliptical_arc(path, corner_arc_segment(c1, CssBoxArea::Padding, edge, true));
        } else {
            path.move_to(area_corner_point(c1, CssBoxArea::Padding));
        }
        append_elliptical_arc(path, corner_arc_segment(c1, CssBoxArea::Border, edge, false));
    }
    if (!corner_is_rounded(c2, CssBoxArea::Border)) {
        path.line_to(area_corner_point(c2, CssBoxArea::Border));
        path.line_to(area_corner_point(c2, CssBoxArea::Padding));
    } else {
        append_elliptical_arc(path, corner_arc_segment(c2, CssBoxArea::Border, edge, false));
        if (corner_is_rounded(c2, CssBoxArea::Padding)) {
            append_elliptical_arc(path, corner_arc_segment(c2, CssBoxArea::Padding, edge, true));
        } else {
            path.line_to(area_corner_point(c2, CssBoxArea::Padding));
        }
    }
    return path;
}

}  // namespace vantor_paint

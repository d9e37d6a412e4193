// The geometry of one element's box as the painter sees it, in device pixels in the element's own
// frame: the border, padding, content and outline rectangles, the border and padding widths, the
// outline width and the four elliptical corner radii, and the paths built from them.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "geometry/arc.hpp"
#include "geometry/bezier_path.hpp"
#include "geometry/point.hpp"
#include "geometry/rect.hpp"

namespace vantor_paint {

enum class CssBoxArea : std::uint8_t { Outline = 0, Border = 1, Padding = 2, Content = 3 };
// Note the order: it differs from the storage order of CssBox::radii.
enum class BoxCorner : std::uint8_t { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
// A side runs from its first corner to its second: Top from TopLeft to TopRight, Right from
// TopRight to BottomRight, Bottom from BottomRight to BottomLeft, Left from BottomLeft to TopLeft.
enum class BoxEdge : std::uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };
// On screen, with y growing downwards.
enum class PathDirection : std::uint8_t { Clockwise = 0, Anticlockwise = 1 };

struct BoxSides {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    friend constexpr bool operator==(const BoxSides&, const BoxSides&) = default;
};

struct CornerRadius {
    double horizontal = 0.0;
    double vertical = 0.0;
    friend constexpr bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

// Top-left, top-right, bottom-right, bottom-left.
using CornerRadii = std::array<CornerRadius, 4>;

struct CornerEllipse {
    geometry::Point center;
    geometry::Point radii;  // horizontal, vertical
};

// Arcs become cubic segments within this distance of their ellipse.
inline constexpr double kArcTolerance = 0.1;

class CssBox {
  public:
    // Radii that together exceed a side are scaled down, all eight by one factor; nothing else is
    // adjusted: inner boxes come out inverted when the widths exceed the box.
    CssBox(const geometry::Rect& border_box, const BoxSides& border_widths, const BoxSides& padding_widths,
           double outline_width, const CornerRadii& radii);

    CornerRadii radii;  // already scaled down
    geometry::Rect border_box;
    geometry::Rect padding_box;
    geometry::Rect content_box;
    geometry::Rect outline_box;
    BoxSides border_widths;
    BoxSides padding_widths;
    double outline_width = 0.0;

    // The area's rounded rectangle, clockwise and closed.
    geometry::BezierPath border_box_path() const;
    geometry::BezierPath padding_box_path() const;
    geometry::BezierPath content_box_path() const;
    // Appends the area's rectangle with its rounded corners, not closed.
    void box_path(geometry::BezierPath& path, CssBoxArea area, PathDirection direction) const;
    // The ring between the outline box and the rounded border box (non-zero rule).
    geometry::BezierPath outline_path() const;
    // The region of one border side; adjacent sides meet along a split line through each corner.
    geometry::BezierPath border_side_path(BoxEdge edge) const;
    // The bounds with the rounded border box cut out.
    geometry::BezierPath shadow_clip_path(const geometry::Rect& bounds) const;

    CornerEllipse corner_ellipse(BoxCorner corner, CssBoxArea area) const;
    // The piece of a corner's arc that belongs to `edge`; Border pieces run along the side's
    // direction, reversed ones back over the same angles.
    geometry::Arc corner_arc_segment(BoxCorner corner, CssBoxArea area, BoxEdge edge, bool reversed) const;
    // Whether the corner is drawn as an arc in that area.
    bool corner_is_rounded(BoxCorner corner, CssBoxArea area) const;
    // The mean of the eight radius components.
    double mean_radius() const;
    // The radii of the area's corners as its path draws them (0 where a corner is square), in the
    // order of `radii`.
    CornerRadii area_radii(CssBoxArea area) const;

  private:
    const CornerRadius& radius(BoxCorner corner) const;
    const geometry::Rect& area_rect(CssBoxArea area) const;
    geometry::Point area_corner_point(BoxCorner corner, CssBoxArea area) const;
    // The widths of the vertical and horizontal sides touching the corner, summed over the
    // layers between the border edge and the area.
    geometry::Point corner_insets(BoxCorner corner, CssBoxArea area) const;
    double corner_split_angle(BoxCorner corner, CssBoxArea area) const;
    // The sine and cosine of the split angle.
    std::pair<double, double> split_trig(BoxCorner corner, CssBoxArea area) const;
    // Appends the piece of the corner's arc that belongs to `edge`, as corner_arc_segment gives it.
    void append_side_piece(geometry::BezierPath& path, BoxCorner corner, CssBoxArea area, BoxEdge edge) const;
};

// Appends the arc: its start point (MoveTo on an empty path, LineTo otherwise) and its cubic segments.
void append_elliptical_arc(geometry::BezierPath& path, const geometry::Arc& arc);

}  // namespace vantor_paint

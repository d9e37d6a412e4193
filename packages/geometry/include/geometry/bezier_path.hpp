// Paths of straight, quadratic and cubic Bézier segments, built by appending elements in order.
//
// A drawing element with no open subpath starts one at the current point (the end of the last element,
// or the start of the subpath a ClosePath just closed; (0, 0) for a fresh path).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/affine.hpp"
#include "geometry/point.hpp"
#include "geometry/rect.hpp"

namespace geometry {

struct PathElement {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };

    Kind kind = Kind::ClosePath;
    // MoveTo and LineTo use points[0]; QuadTo the control point and the end point; CurveTo two
    // control points and the end point. Unused entries are (0, 0).
    std::array<Point, 3> points{};

    static constexpr PathElement move_to(Point p) { return {Kind::MoveTo, {p, {}, {}}}; }
    static constexpr PathElement line_to(Point p) { return {Kind::LineTo, {p, {}, {}}}; }
    static constexpr PathElement quad_to(Point c, Point p) { return {Kind::QuadTo, {c, p, {}}}; }
    static constexpr PathElement curve_to(Point c1, Point c2, Point p) {
        return {Kind::CurveTo, {c1, c2, p}};
    }
    static constexpr PathElement close_path() { return {Kind::ClosePath, {}}; }

    // How many of `points` the kind uses.
    constexpr int point_count() const {
        switch (kind) {
            case Kind::MoveTo:
            case Kind::LineTo:
                return 1;
            case Kind::QuadTo:
                return 2;
            case Kind::CurveTo:
                return 3;
            case Kind::ClosePath:
                return 0;
        }
        return 0;
    }
    friend constexpr bool operator==(const PathElement&, const PathElement&) = default;
};

class BezierPath {
  public:
    BezierPath() = default;
    explicit BezierPath(std::vector<PathElement> elements) : elements_(std::move(elements)) {}

    void move_to(Point p) { elements_.push_back(PathElement::move_to(p)); }
    void line_to(Point p) { elements_.push_back(PathElement::line_to(p)); }
    void quad_to(Point c, Point p) { elements_.push_back(PathElement::quad_to(c, p)); }
    void curve_to(Point c1, Point c2, Point p) { elements_.push_back(PathElement::curve_to(c1, c2, p)); }
    void close_path() { elements_.push_back(PathElement::close_path()); }
    void push(const PathElement& element) { elements_.push_back(element); }
    // Appends every element of `other` (its subpaths stay separate when it starts with a MoveTo).
    void extend(const BezierPath& other);
    void clear() { elements_.clear(); }
    void reserve(std::size_t count) { elements_.reserve(count); }

    const std::vector<PathElement>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    std::size_t size() const { return elements_.size(); }

    // The tight axis-aligned bounds of the curves (extrema, not control points); (0, 0, 0, 0) when empty.
    Rect bounding_box() const;
    // Maps every point through `transform` (exact for Bézier segments).
    void apply_affine(const Affine2D& transform);
    BezierPath transformed(const Affine2D& transform) const;

    friend bool operator==(const BezierPath&, const BezierPath&) = default;

  private:
    std::vector<PathElement> elements_;
};

}  // namespace geometry

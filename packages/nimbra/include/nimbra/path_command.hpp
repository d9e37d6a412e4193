// The commands a path is built from; points are stored already transformed to window pixels.
#pragma once

#include <array>
#include <cstdint>

#include "nimbra/transform.hpp"

namespace nimbra {

enum class PathWinding : std::uint8_t { Solid = 0, Hole = 1 };

struct PathCommand {
    enum class Kind : std::uint8_t { MoveTo = 0, LineTo = 1, BezierTo = 2, Close = 3, Winding = 4 };

    Kind kind = Kind::Close;
    // MoveTo and LineTo: points[0]. BezierTo: first control, second control, end point.
    std::array<Vec2f, 3> points{};
    PathWinding winding = PathWinding::Solid;

    static constexpr PathCommand move_to(float x, float y) { return {Kind::MoveTo, {Vec2f{x, y}, {}, {}}}; }
    static constexpr PathCommand line_to(float x, float y) { return {Kind::LineTo, {Vec2f{x, y}, {}, {}}}; }
    static constexpr PathCommand bezier_to(Vec2f c1, Vec2f c2, Vec2f p) {
        return {Kind::BezierTo, {c1, c2, p}};
    }
    static constexpr PathCommand close() { return {Kind::Close, {}}; }
    static constexpr PathCommand set_winding(PathWinding w) { return {Kind::Winding, {}, w}; }
    friend constexpr bool operator==(const PathCommand&, const PathCommand&) = default;
};

}  // namespace nimbra

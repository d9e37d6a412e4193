// Affine transforms of the plane: [a b c d e f] maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
#pragma once

#include <array>
#include <optional>

#include "geometry/point.hpp"

namespace geometry {

struct Affine2D {
    std::array<double, 6> c{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

    static constexpr Affine2D identity() { return {}; }
    static constexpr Affine2D translate(double tx, double ty) { return {{1.0, 0.0, 0.0, 1.0, tx, ty}}; }
    static constexpr Affine2D scale(double sx, double sy) { return {{sx, 0.0, 0.0, sy, 0.0, 0.0}}; }
    static constexpr Affine2D scale(double s) { return scale(s, s); }
    // Turns by `radians`; with y growing downwards a positive angle turns clockwise on screen.
    static Affine2D rotate(double radians);
    // Turns by `radians` about `center`.
    static Affine2D rotate_about(double radians, Point center);

    constexpr Point apply(Point p) const {
        return {c[0] * p.x + c[2] * p.y + c[4], c[1] * p.x + c[3] * p.y + c[5]};
    }
    constexpr double determinant() const { return c[0] * c[3] - c[1] * c[2]; }
    // None when the transform squeezes the plane onto a line or a point.
    std::optional<Affine2D> inverse() const;

    // (A * B) applies B first, then A.
    friend constexpr Affine2D operator*(const Affine2D& a, const Affine2D& b) {
        return {{a.c[0] * b.c[0] + a.c[2] * b.c[1], a.c[1] * b.c[0] + a.c[3] * b.c[1],
                 a.c[0] * b.c[2] + a.c[2] * b.c[3], a.c[1] * b.c[2] + a.c[3] * b.c[3],
                 a.c[0] * b.c[4] + a.c[2] * b.c[5] + a.c[4], a.c[1] * b.c[4] + a.c[3] * b.c[5] + a.c[5]}};
    }
    friend constexpr bool operator==(const Affine2D&, const Affine2D&) = default;
};

}  // namespace geometry

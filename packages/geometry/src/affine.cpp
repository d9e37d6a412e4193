/*
 * Builds rotations and inverses of matrices that apply x' = c[0]·x + c[2]·y + c[4] and y' = c[1]·x
 * + c[3]·y + c[5].
 */
#include "geometry/affine.hpp"

#include <cmath>

namespace geometry {

Affine2D Affine2D::rotate(double radians) {
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    return {{c, s, -s, c, 0.0, 0.0}};
}

Affine2D Affine2D::rotate_about(double radians, Point center) {
    // The rightmost factor applies first: center goes to the origin, the turn happens there, then
    // it moves back.
    return translate(center.x, center.y) * rotate(radians) * translate(-center.x, -center.y);
}

std::optional<Affine2D> Affine2D::inverse() const {
    const double det = determinant();
    if (det == 0.0 || !std::isfinite(det)) {
        return std::nullopt;
    }
    const double inv = 1.0 / det;
    const double a = c[3] * inv;
    const double b = -c[1] * inv;
    const double cc = -c[2] * inv;
    const double d = c[0] * inv;
    // The translation is the old one sent through the inverted linear part and negated.
    return Affine2D{{a, b, cc, d, -(a * c[4] + cc * c[5]), -(b * c[4] + d * c[5])}};
}

}  // namespace geometry

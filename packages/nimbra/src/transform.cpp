/*
 * Composes, inverts and measures 2D affine transforms held as six floats: (x, y) maps to (x·t[0] +
 * y·t[2] + t[4], x·t[1] + y·t[3] + t[5]).
 */
#include "nimbra/transform.hpp"

#include <cmath>

namespace nimbra {

void transform_premultiply(Transform& t, const Transform& s) {
    // The result applies t first, then s. Even entries wait in locals because the odd ones still
    // read their old values.
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

Transform transform_inverse(const Transform& t) {
    const float det = t[0] * t[3] - t[2] * t[1];
    // Scales of 1e-4 both ways give 1e-8 and count as singular.
    if (std::abs(det) < 1e-6f) {
        return identity_transform;
    }
    const float inv = 1.0f / det;
    return {t[3] * inv,
            -t[1] * inv,
            -t[2] * inv,
            t[0] * inv,
            (t[2] * t[5] - t[3] * t[4]) * inv,
            (t[1] * t[4] - t[0] * t[5]) * inv};
}

float transform_average_scale(const Transform& t) {
    const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

}  // namespace nimbra

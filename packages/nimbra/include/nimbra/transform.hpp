// The context's affine transforms: six floats [a b c d e f] mapping (x, y) to
// (a·x + c·y + e, b·x + d·y + f).
#pragma once

#include <array>

namespace nimbra {

using Transform = std::array<float, 6>;

inline constexpr Transform identity_transform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// t := t followed by s (s applied after t).
void transform_premultiply(Transform& t, const Transform& s);
// The inverse, or the identity when |det| < 1e-6 (a squeezed transform cannot be undone).
Transform transform_inverse(const Transform& t);
// Mean length of the images of the two unit axes: (√(a² + c²) + √(b² + d²)) / 2.
float transform_average_scale(const Transform& t);

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(Vec2f, Vec2f) = default;
};

constexpr Vec2f transform_point(const Transform& t, float x, float y) {
    return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

}  // namespace nimbra

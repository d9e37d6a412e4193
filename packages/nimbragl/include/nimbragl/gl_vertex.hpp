// One vertex as the vector shader reads it: the recorded vertex and where it lies in the space of
// its call's paint. The paint transform is affine, so the rasteriser's interpolation of the paint
// position gives each fragment exactly what transforming its window position would; calls that
// differ only in where their paint lies then share one uniform block and one draw.
#pragma once

#include "nimbra/vertex.hpp"

namespace nimbragl {

// A position in a paint's own space.
struct PaintPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const PaintPoint&, const PaintPoint&) = default;
};

struct GlVertex {
    nimbra::NimbraVertex vertex;
    PaintPoint paint;
    friend constexpr bool operator==(const GlVertex&, const GlVertex&) = default;
};
static_assert(sizeof(GlVertex) == 24, "the pipeline reads three packed float pairs");

}  // namespace nimbragl

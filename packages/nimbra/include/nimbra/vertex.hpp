// One vertex handed to the back end: window pixels (origin top left) and two coverage or texture values.
#pragma once

namespace nimbra {

struct NimbraVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    friend constexpr bool operator==(const NimbraVertex&, const NimbraVertex&) = default;
};

}  // namespace nimbra

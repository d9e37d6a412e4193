// The window renderer's caches that the scene painter fills: fonts, image textures, custom-paint
// textures and gradient ramps. They last as long as the window renderer.
#pragma once

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

#include "nimbra/paint.hpp"
#include "nimbra/renderer.hpp"
#include "nimbra/state.hpp"
#include "pictorel/brush.hpp"

namespace pictorel_nimbragl {

struct ImageTexture {
    nimbra::ImageId image = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    nimbra::ImageFlags flags = 0;  // repeat and sampling, which the texture is made with
};

struct RgbaFrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct CustomPaintTexture {
    nimbra::ImageId image = 0;
    std::variant<RgbaFrameSize, std::uint32_t> frame;  // the RGBA frame's size, or the GL name wrapped
};

// The colours of a gradient of more than two, as a ramp texture.
struct GradientRamp {
    std::vector<pictorel::GradientStop> stops;
    nimbra::ImageId image = 0;
    std::uint64_t frame = 0;  // the last frame that drew with it
};

// Ramps beyond this many are dropped once no longer drawn in the current frame, so that a gradient
// whose colours change every frame does not leave a texture behind each time.
inline constexpr std::size_t kKeptGradientRamps = 32;

struct PainterCaches {
    std::map<std::uint64_t, nimbra::FontId> fonts;       // by the font bytes' buffer id
    std::map<std::uint64_t, ImageTexture> images;        // by the pixel data's buffer id
    std::map<std::uint64_t, CustomPaintTexture> custom;  // by custom-paint source id
    std::vector<GradientRamp> ramps;                     // searched by their stops
    std::uint64_t frame = 0;                             // counts the painters made over them
};

}  // namespace pictorel_nimbragl

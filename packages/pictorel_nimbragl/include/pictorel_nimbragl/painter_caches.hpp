// The window renderer's caches that the scene painter fills: fonts, image textures and custom-paint
// textures. They last as long as the window renderer.
#pragma once

#include <cstdint>
#include <map>
#include <variant>

#include "nimbra/paint.hpp"
#include "nimbra/renderer.hpp"
#include "nimbra/state.hpp"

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

struct PainterCaches {
    std::map<std::uint64_t, nimbra::FontId> fonts;       // by the font bytes' buffer id
    std::map<std::uint64_t, ImageTexture> images;        // by the pixel data's buffer id
    std::map<std::uint64_t, CustomPaintTexture> custom;  // by custom-paint source id
};

}  // namespace pictorel_nimbragl

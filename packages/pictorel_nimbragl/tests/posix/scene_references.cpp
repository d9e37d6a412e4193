// Where Cairo exists, a scene's reference is Cairo's rendering drawn now, the stronger check: a
// changed scene needs no captured file to be judged.
#include <cairo.h>

#include "../cairo_scene_painter.hpp"
#include "../pixel_scenes.hpp"

namespace pixel_test {

namespace {

// Cairo's premultiplied BGRA words as RGBA bytes (the background is opaque, so alpha is 255).
SceneImage cairo_rgba(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    SceneImage out(static_cast<std::size_t>(kSceneWidth) * kSceneHeight * 4);
    for (int y = 0; y < kSceneHeight; ++y) {
        for (int x = 0; x < kSceneWidth; ++x) {
            const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            std::uint8_t* o = &out[static_cast<std::size_t>((y * kSceneWidth + x) * 4)];
            o[0] = (p >> 16) & 255;
            o[1] = (p >> 8) & 255;
            o[2] = p & 255;
            o[3] = (p >> 24) & 255;
        }
    }
    return out;
}

}  // namespace

SceneImage scene_reference(const Scene& scene) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSceneWidth, kSceneHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, kSceneBackground.r, kSceneBackground.g, kSceneBackground.b);
    cairo_paint(cr);
    {
        CairoScenePainter reference(cr);
        scene.paint(reference);
    }
    cairo_destroy(cr);
    SceneImage out = cairo_rgba(surface);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace pixel_test

/*
 * Builds the default styles of the toolkit's widgets from flat greys and two small generated
 * images. Most styles come straight from plain() and are then adjusted. The button and the edit
 * box go through InterfaceStyleBuilder, whose build() stores their images in the shared atlas and
 * puts the resulting keys in the style. The drawing code later looks images up by such keys, so a
 * skin belongs with the atlas it was built for.
 */
#include "ui/interface_skin.hpp"

#include <mutex>

namespace grambly {

// Takes the atlas lock itself, so the caller must not already hold it. The builder is left
// unchanged, and building again inserts the images again under new keys.
InterfaceStyle InterfaceStyleBuilder::build(SharedAtlas& atlas) const {
    InterfaceStyle out = style;
    const std::lock_guard lock(atlas.mutex);
    for (std::size_t i = 0; i < background_images.size(); ++i) {
        if (background_images[i]) {
            // Getting the id and inserting under one lock keeps two builders from being given the
            // same key.
            const AtlasKey key = atlas.atlas.next_id();
            atlas.atlas.insert(key, *background_images[i]);
            out.background_images[i] = key;
        }
    }
    return out;
}

namespace {

constexpr FrameworkColor white{1, 1, 1, 1};
constexpr FrameworkColor black{0, 0, 0, 1};

FrameworkColor grey(float v) {
    return FrameworkColor{v, v, v, 1};
}

// A w x h image with a one-pixel frame of `frame` around a `centre` fill.
FrameworkImage framed(std::uint16_t w, std::uint16_t h, std::uint8_t frame, std::uint8_t centre) {
    FrameworkImage image = FrameworkImage::filled(w, h, grey(centre / 255.0f));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Adding 1 to x instead of subtracting 1 from w avoids unsigned wrap-around if a size
            // is 0.
            if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) {
                image.write_pixel(x, y, grey(frame / 255.0f));
            }
        }
    }
    return image;
}

InterfaceStyle plain(const FrameworkFont& font, FrameworkColor background, Margins margins) {
    InterfaceStyle style;
    // All three states start alike; callers override the ones that should react to the pointer.
    style.background = style.background_hovered = style.background_clicked = background;
    style.text_color = style.text_color_hovered = style.text_color_clicked = black;
    style.margins = margins;
    style.font = font;
    return style;
}

}  // namespace

InterfaceSkin default_interface_skin(SharedAtlas& atlas, const FrameworkFont& font) {
    InterfaceSkin skin;
    skin.window = plain(font, grey(0.9333f), {});
    skin.window.color_stroke = grey(0.2667f);
    skin.title = plain(font, grey(0.8f), {4, 4, 2, 2});
    skin.label = plain(font, white, {2, 2, 2, 2});
    // Zero alpha leaves the label's background transparent.
    skin.label.background.a = 0;

    InterfaceStyleBuilder button;
    button.style = plain(font, white, {8, 8, 4, 4});
    button.style.background_hovered = FrameworkColor{0.8f, 0.8627f, 0.9216f, 1};
    button.style.background_clicked = grey(0.8f);
    // Matches the one-pixel frame of the image below, so the frame is not stretched with the
    // button.
    button.style.background_margins = {1, 1, 1, 1};
    button.background_images[0] = framed(16, 30, 0xA5, 0xFF);
    skin.button = button.build(atlas);

    skin.slider = plain(font, grey(0.8f), {2, 2, 2, 2});
    skin.slider.color_stroke = grey(0.4f);
    skin.slider_handle = plain(font, grey(0.4f), {});
    skin.slider_handle.background_hovered = grey(0.2667f);
    skin.slider_handle.background_clicked = grey(0.2667f);

    InterfaceStyleBuilder editbox;
    editbox.style = plain(font, grey(0.9333f), {4, 4, 2, 2});
    editbox.style.color_stroke = grey(0.2667f);
    editbox.style.color_caret = black;
    editbox.style.background_margins = {1, 1, 1, 1};
    editbox.background_images[0] = framed(3, 3, 0x44, 0xEE);
    skin.editbox = editbox.build(atlas);

    skin.title_bar_focused = FrameworkColor{0.8f, 0.8627f, 0.9216f, 1};
    skin.title_bar_unfocused = grey(0.9333f);
    skin.window_border = grey(0.2667f);
    return skin;
}

}  // namespace grambly

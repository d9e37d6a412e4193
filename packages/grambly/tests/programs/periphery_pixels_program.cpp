// The framework's periphery in a real window: a toolkit window with built-in-font text, a button and
// a slider, a quad and an image from the framework's atlas drawn through a moved camera, all into a
// render target of the window's size that is read back and checked against the expected pixels: the
// clear colour, the quad, the image pixel for pixel, the window's colours, the button's framed
// nine-patch and the slider's bar and handle painted again here from their rectangles, and each glyph
// against FreeType's own rendering of the font package's file blended over what lies beneath it. It
// exits with 0 when all of them match; a failing frame is written as a PNG beside the program.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H

#include "grambly/framework_context.hpp"
#include "grambly/framework_stage.hpp"

using namespace grambly;

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr std::uint8_t clear_rgb[3] = {10, 14, 22};

struct Frame {
    std::vector<std::uint8_t> rgba;  // rows top to bottom, as the window shows them
    std::array<std::uint8_t, 4> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

Frame frame;
std::vector<interface_command::Character> label_glyphs;  // what the label drew, window coordinates
std::string label_text = "Glyphs Ag@";
std::string button_text = "Press";
std::vector<InterfaceCommand> button_commands;  // what the button and the slider drew
std::vector<InterfaceCommand> slider_commands;
Vec2 window_position;
FrameworkImage checker;
std::vector<std::string> failures;
InterfaceSkin skin;

void check(bool ok, const std::string& what) {
    if (!ok) {
        failures.push_back(what);
    }
}

bool near(std::array<std::uint8_t, 4> got, std::array<int, 3> want, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - want[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string show(std::array<std::uint8_t, 4> p) {
    return fmt::format("({}, {}, {})", p[0], p[1], p[2]);
}

void read_back(zindle::RenderingBackend& backend, zindle::TextureId target) {
    std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(width) * height * 4);
    backend.read_pixels(target, bottom_up);
    // The pixel projection puts the top of the window at the top of the target, which GL reads last.
    frame.rgba.resize(bottom_up.size());
    for (int y = 0; y < height; ++y) {
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(height - 1 - y) * width * 4, width * 4,
                    frame.rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
}

void draw_quad(QuadGl& quad_gl, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
               std::array<std::uint8_t, 4> color) {
    const auto v = [&](float px, float py, float u, float t) {
        return QuadVertex{{px, py, 0}, {u, t}, {color[0], color[1], color[2], color[3]}, {0, 0, 0, 0}};
    };
    const QuadVertex vertices[] = {v(x, y, u0, v0), v(x + w, y, u1, v0), v(x + w, y + h, u1, v1),
                                   v(x, y + h, u0, v1)};
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    quad_gl.geometry(vertices, indices);
}

Task main_task() {
    GlAccess gl = gl_access();
    zindle::TextureParams params;
    params.width = width;
    params.height = height;
    params.min_filter = params.mag_filter = zindle::FilterMode::Nearest;
    const zindle::TextureId target = gl.backend.new_render_texture(params);
    const zindle::RenderPassId pass = gl.backend.new_render_pass(target, std::nullopt);

    checker = FrameworkImage::filled(32, 32, FrameworkColor{});
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            checker.write_pixel(x, y,
                                dark ? FrameworkColor{0.2f, 0.4f, 0.8f, 1} : FrameworkColor{1, 0.8f, 0, 1});
        }
    }
    FrameworkContext& ctx = get_context();
    const AtlasKey checker_key = ctx.texture_atlas.next_id();
    ctx.texture_atlas.insert(checker_key, checker);

    float slider_value = 0.5f;
    for (int step = 0; step < 4; ++step) {
        if (step == 3) {
            read_back(gl.backend, target);  // what the last frame drew
            break;
        }
        gl.quad_gl.state.render_pass = pass;
        clear_background(
            FrameworkColor{clear_rgb[0] / 255.0f, clear_rgb[1] / 255.0f, clear_rgb[2] / 255.0f, 1});

        // A camera moved to (1000, 500), one world unit per pixel, offset a quarter of the window
        // downwards: world (1000, 500) lands at (160, 180).
        SceneCamera camera;
        camera.zoom = Vec2{2.0f / width, 2.0f / height};
        camera.target = Vec2{1000, 500};
        camera.offset = Vec2{0, -0.5f};
        set_camera(camera);
        gl.quad_gl.state.render_pass = pass;
        set_texture(std::nullopt);
        draw_quad(gl.quad_gl, 1000 - 20, 500 - 20, 40, 40, 0, 0, 1, 1, {255, 0, 0, 255});
        const FrameworkRect r = ctx.texture_atlas.lookup(checker_key)->rect;
        const float aw = ctx.texture_atlas.width();
        const float ah = ctx.texture_atlas.height();
        set_texture(FrameworkTexture(ctx.texture_atlas.gpu_texture(gl.backend)));
        draw_quad(gl.quad_gl, 1000 + 60, 500 - 16, 32, 32, r.x / aw, r.y / ah, (r.x + r.w) / aw,
                  (r.y + r.h) / ah, {255, 255, 255, 255});
        set_texture(std::nullopt);

        {
            auto ui = ctx.ui.borrow_mut();
            ui->begin_window(1, Vec2{8, 8}, Vec2{200, 110}, "Periphery");
            const auto& commands = ui->window(1)->commands;
            const std::size_t before = commands.size();
            ui->label(label_text);
            label_glyphs.clear();
            for (std::size_t i = before; i < commands.size(); ++i) {
                if (const auto* c = std::get_if<interface_command::Character>(&commands[i])) {
                    label_glyphs.push_back(*c);
                }
            }
            const std::size_t before_button = commands.size();
            ui->button(10, button_text);
            button_commands.assign(commands.begin() + static_cast<std::ptrdiff_t>(before_button),
                                   commands.end());
            const std::size_t before_slider = commands.size();
            ui->slider(11, "Level", 0, 1, slider_value);
            slider_commands.assign(commands.begin() + static_cast<std::ptrdiff_t>(before_slider),
                                   commands.end());
            window_position = ui->window(1)->position;
            skin = ui->skin();
            ui->end_window();
        }
        co_await next_frame();
    }
    gl.quad_gl.state.render_pass.reset();
}

void write_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, frame.rgba.data(), 0, nullptr);
}

// FreeType's own coverage of one glyph at the toolkit's size.
struct Coverage {
    int w = 0, h = 0;
    std::vector<std::uint8_t> alpha;
};
Coverage freetype_glyph(char32_t c, int size) {
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    Coverage out;
    if (FT_New_Face(library, GRAMBLY_BUILTIN_FONT_PATH, 0, &face) == 0) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        const FT_Bitmap& b = face->glyph->bitmap;
        out.w = static_cast<int>(b.width);
        out.h = static_cast<int>(b.rows);
        for (unsigned y = 0; y < b.rows; ++y) {
            for (unsigned x = 0; x < b.width; ++x) {
                out.alpha.push_back(b.buffer[static_cast<int>(y) * b.pitch + static_cast<int>(x)]);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

std::array<int, 3> bytes(FrameworkColor c) {
    return std::array<int, 3>{color_to_byte(c.r), color_to_byte(c.g), color_to_byte(c.b)};
}

int wx() {
    return static_cast<int>(window_position.x);
}
int wy() {
    return static_cast<int>(window_position.y);
}

// The glyphs a text drew (its characters other than spaces, in order) against FreeType's coverage of
// black text over the given background.
void check_glyphs(const std::vector<interface_command::Character>& glyphs, const std::string& text, int size,
                  std::array<int, 3> background, const std::string& what) {
    std::u32string chars;
    for (const char ch : text) {
        if (ch != ' ') {
            chars.push_back(static_cast<unsigned char>(ch));
        }
    }
    check(glyphs.size() == chars.size(), fmt::format("the {} drew {} glyphs", what, glyphs.size()));
    int glyph_errors = 0;
    int max_error = 0;
    for (std::size_t g = 0; g < std::min(glyphs.size(), chars.size()); ++g) {
        const Coverage cov = freetype_glyph(chars[g], size);
        const interface_command::Character& c = glyphs[g];
        check(cov.w == static_cast<int>(c.rect.w) && cov.h == static_cast<int>(c.rect.h),
              fmt::format("{} glyph {} size", what, g));
        for (int y = 0; y < cov.h; ++y) {
            for (int x = 0; x < cov.w; ++x) {
                const float a = cov.alpha[static_cast<std::size_t>(y * cov.w + x)] / 255.0f;
                const auto got =
                    frame.at(wx() + static_cast<int>(c.rect.x) + x, wy() + static_cast<int>(c.rect.y) + y);
                for (int k = 0; k < 3; ++k) {
                    const int want = static_cast<int>(std::lround(background[k] * (1 - a)));
                    max_error = std::max(max_error, std::abs(got[k] - want));
                    glyph_errors += std::abs(got[k] - want) > 2;
                }
            }
        }
    }
    check(glyph_errors == 0, fmt::format("{}: {} glyph pixel channels off by more than 2 (largest {})", what,
                                         glyph_errors, max_error));
    std::printf("%s glyphs compared: %zu, largest channel difference %d\n", what.c_str(), glyphs.size(),
                max_error);
}

// Whole-pixel rectangles in window coordinates; the toolkit lays widgets out on whole pixels.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool on_border(int px, int py) const { return px == x || py == y || px == x + w - 1 || py == y + h - 1; }
};
std::optional<Box> box_of(const FrameworkRect& r, const std::string& what) {
    const bool whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.w == std::floor(r.w) &&
                       r.h == std::floor(r.h) && r.w >= 3 && r.h >= 3;
    check(whole, fmt::format("{} lies on whole pixels: ({}, {}, {}, {})", what, r.x, r.y, r.w, r.h));
    if (!whole) {
        return std::nullopt;
    }
    return Box{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
}

// Counts the pixels of a box that differ from what `want` says, skipping those it gives nothing for.
template <class Want>
void compare_box(const Box& box, Want want, const std::string& what) {
    int wrong = 0;
    int compared = 0;
    std::string first;
    for (int y = box.y; y < box.y + box.h; ++y) {
        for (int x = box.x; x < box.x + box.w; ++x) {
            const std::optional<std::array<int, 3>> expected = want(x, y);
            if (!expected) {
                continue;
            }
            ++compared;
            const auto got = frame.at(wx() + x, wy() + y);
            if (!near(got, *expected, 1)) {
                if (wrong++ == 0) {
                    first = fmt::format(" (first at ({}, {}): {} for ({}, {}, {}))", x, y, show(got),
                                        (*expected)[0], (*expected)[1], (*expected)[2]);
                }
            }
        }
    }
    check(compared > 0 && wrong == 0,
          fmt::format("{}: {} of {} pixels differ{}", what, wrong, compared, first));
}

std::array<int, 3> tinted(int grey, FrameworkColor tint) {
    const auto channel = [&](float c) { return static_cast<int>(std::lround(grey * c)); };
    return {channel(tint.r), channel(tint.g), channel(tint.b)};
}

// The button is its skin's 16x30 image (a one-pixel 0xA5 frame round a white centre) drawn as a
// nine-patch with one-pixel margins, so at any size it shows the frame on its outermost pixels and the
// centre inside, both times the sprite's colour; its text is checked glyph by glyph over the centre.
// The slider's bar is filled and framed with one-pixel lines; at 0.5 its handle stands in the middle.
void check_widgets() {
    const interface_command::Sprite* sprite = nullptr;
    std::vector<interface_command::Character> button_glyphs;
    for (const InterfaceCommand& command : button_commands) {
        if (const auto* s = std::get_if<interface_command::Sprite>(&command)) {
            sprite = s;
        } else if (const auto* c = std::get_if<interface_command::Character>(&command)) {
            button_glyphs.push_back(*c);
        }
    }
    check(sprite != nullptr, "the button drew no nine-patch");
    if (sprite != nullptr) {
        check(sprite->margins.left == 1 && sprite->margins.top == 1 && sprite->margins.right == 1 &&
                  sprite->margins.bottom == 1,
              "the button's nine-patch keeps one-pixel margins");
        if (const auto button = box_of(sprite->rect, "the button")) {
            const auto under_glyph = [&](int x, int y) {
                for (const auto& g : button_glyphs) {
                    if (x >= g.rect.x && x < g.rect.x + g.rect.w && y >= g.rect.y &&
                        y < g.rect.y + g.rect.h) {
                        return true;
                    }
                }
                return false;
            };
            compare_box(
                *button,
                [&](int x, int y) -> std::optional<std::array<int, 3>> {
                    if (under_glyph(x, y)) {
                        return std::nullopt;
                    }
                    return tinted(button->on_border(x, y) ? 0xA5 : 0xFF, sprite->color);
                },
                "the button's nine-patch");
            check_glyphs(button_glyphs, button_text, skin.button.font_size, tinted(0xFF, sprite->color),
                         "button");
        }
    }

    std::vector<const interface_command::Rectangle*> rects;
    for (const InterfaceCommand& command : slider_commands) {
        if (const auto* r = std::get_if<interface_command::Rectangle>(&command)) {
            rects.push_back(r);
        }
    }
    check(rects.size() == 2,
          fmt::format("the slider drew {} rectangles, not a bar and a handle", rects.size()));
    if (rects.size() != 2) {
        return;
    }
    const interface_command::Rectangle& bar_command = *rects[0];
    const interface_command::Rectangle& handle_command = *rects[1];
    check(bar_command.fill && bar_command.stroke && handle_command.fill && !handle_command.stroke,
          "a filled, framed bar and a filled handle");
    const auto bar = box_of(bar_command.rect, "the slider's bar");
    const auto handle = box_of(handle_command.rect, "the slider's handle");
    if (!bar || !handle || !bar_command.fill || !bar_command.stroke || !handle_command.fill) {
        return;
    }
    check(std::abs(2 * handle->x + handle->w - (2 * bar->x + bar->w)) <= 1 && handle->y == bar->y &&
              handle->h == bar->h,
          fmt::format("at 0.5 the handle ({}, {}, {}) stands in the middle of the bar ({}, {})", handle->x,
                      handle->w, handle->h, bar->x, bar->w));
    const std::array<int, 3> fill = bytes(*bar_command.fill);
    const std::array<int, 3> stroke = bytes(*bar_command.stroke);
    const std::array<int, 3> handle_fill = bytes(*handle_command.fill);
    check(fill != handle_fill && stroke != fill, "bar, frame and handle can be told apart");
    const auto in_handle = [&](int x, int y) {
        return x >= handle->x && x < handle->x + handle->w && y >= handle->y && y < handle->y + handle->h;
    };
    compare_box(
        *bar,
        [&](int x, int y) -> std::optional<std::array<int, 3>> {
            return in_handle(x, y) ? handle_fill : bar->on_border(x, y) ? stroke : fill;
        },
        "the slider");
}

void check_frame() {
    const std::array<int, 3> clear{clear_rgb[0], clear_rgb[1], clear_rgb[2]};
    check(near(frame.at(300, 230), clear, 1), "clear colour at (300, 230): " + show(frame.at(300, 230)));

    // The quad: world (980..1020, 480..520) through the camera is screen (140..180, 160..200).
    for (const auto& [x, y] : {std::pair{140, 160}, {179, 199}, {160, 180}}) {
        check(near(frame.at(x, y), {255, 0, 0}, 0),
              fmt::format("camera quad at ({}, {}): {}", x, y, show(frame.at(x, y))));
    }
    for (const auto& [x, y] : {std::pair{139, 180}, {180, 180}, {160, 159}, {160, 200}}) {
        check(near(frame.at(x, y), clear, 1),
              fmt::format("outside the camera quad at ({}, {}): {}", x, y, show(frame.at(x, y))));
    }
    // The atlas image, pixel for pixel, at screen (220, 164).
    int wrong = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            const std::size_t i = (y * 32 + x) * 4;
            wrong += !near(frame.at(220 + static_cast<int>(x), 164 + static_cast<int>(y)),
                           {checker.bytes[i], checker.bytes[i + 1], checker.bytes[i + 2]}, 1);
        }
    }
    check(wrong == 0, fmt::format("{} of the atlas image's 1024 pixels differ", wrong));

    // The toolkit window: its body, its title bar and the button's frame.
    check(near(frame.at(wx() + 190, wy() + 100), bytes(skin.window.background), 1),
          "window body: " + show(frame.at(wx() + 190, wy() + 100)));
    check(near(frame.at(wx() + 190, wy() + 10), bytes(skin.title_bar_focused), 1),
          "title bar: " + show(frame.at(wx() + 190, wy() + 10)));
    check(near(frame.at(wx(), wy() + 60), bytes(skin.window_border), 1),
          "window border: " + show(frame.at(wx(), wy() + 60)));

    // Every glyph of the label against FreeType's coverage over the window's background (black text).
    const std::array<int, 3> background = bytes(skin.window.background);
    check_glyphs(label_glyphs, label_text, skin.label.font_size, background, "label");
    check_widgets();
}

}  // namespace

int main() {
    FrameworkConf conf;
    conf.window.title = "grambly periphery pixels";
    conf.window.width = width;
    conf.window.height = height;
    conf.window.window_resizable = false;
    start(conf, [] { return main_task(); });
    if (frame.rgba.empty()) {
        std::fputs("no frame was read back\n", stderr);
        return 1;
    }
    check_frame();
    if (!failures.empty()) {
        for (const std::string& f : failures) {
            std::fprintf(stderr, "%s\n", f.c_str());
        }
        write_png("periphery_pixels_failed.png");
        std::fputs("wrote periphery_pixels_failed.png\n", stderr);
        return 1;
    }
    return 0;
}

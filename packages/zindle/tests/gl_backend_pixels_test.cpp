// The GL back end drawing real pixels in a real window's context (Xvfb with Mesa), read back through
// read_pixels. A rejected image is written as failed-<scene>.png beside the test binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "far_corner.hpp"
#include "gl_backend_png.hpp"
#include "graphics/gl/gl_backend.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/native_display.hpp"
#include "zindle/window_functions.hpp"

using namespace zindle;

namespace {

// Runs `scene` once in an early frame of a small window, then ends the loop. One window serves every
// scene, moved away from the screen's origin: windows of tests running side by side on one X server
// would disturb each other.
void run_in_window(const std::function<void(RenderingBackend&)>& scene) {
    WindowConf conf;
    conf.title = "gl backend pixels";
    conf.width = 64;
    conf.height = 64;
    // The handler counts draws: frame 0 asks for the move, frame 1 does nothing, and frame 2 runs
    // the scene and asks the loop to quit.
    struct Handler final : EventHandler {
        explicit Handler(const std::function<void(RenderingBackend&)>& s) : scene(s) {}
        void update() override {}
        void draw() override {
            // Out of the way first: other tests' windows on the same X server start at the origin.
            if (frame == 0) {
                // The size given here repeats conf.width and conf.height, so a change of the
                // window size has to be made in both places.
                const zindle_test::ScreenPoint corner = zindle_test::far_corner(64, 64);
                native_display()->request_sender.send(request::SetWindowPosition{corner.x, corner.y});
            } else if (frame == 2) {
                // The back end is local to this one draw. A scene therefore has to copy its pixels
                // into plain memory before it returns, since texture and pass ids mean nothing
                // without the back end that issued them.
                auto backend = new_rendering_backend();
                scene(*backend);
                order_quit();
            }
            // Counting on past 2 keeps the scene from running a second time if another draw
            // follows the quit request.
            ++frame;
        }
        // Held by reference, not copied: the function belongs to the caller of run_in_window and
        // has to outlive the handler.
        const std::function<void(RenderingBackend&)>& scene;
        int frame = 0;
    };
    // Set by the factory below, so that a loop which returns without ever building the handler is
    // reported as a failure of its own.
    bool ran = false;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        ran = true;
        return std::make_unique<Handler>(scene);
    });
    ASSERT_TRUE(ran);
}

// Positions pass through unchanged as clip coordinates, so corners at -1 and 1 cover the whole
// target whatever its size.
const char* vertex_shader = R"(#version 150
in vec2 position;
in vec2 texcoord;
out vec2 uv;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    uv = texcoord;
}
)";

// The texel is multiplied by tint: with a white texture the output is the tint itself, with an
// all-ones tint it is the texel itself. The names tex and tint have to agree with the ShaderMeta
// in make_quad.
const char* fragment_shader = R"(#version 150
in vec2 uv;
out vec4 frag;
uniform sampler2D tex;
uniform vec4 tint;
void main() {
    frag = texture(tex, uv) * tint;
}
)";

struct Quad {
    PipelineId pipeline;
    Bindings bindings;
};

// A textured full-target quad (or the lower-left triangle of it).
Quad make_quad(RenderingBackend& backend, TextureId texture, const PipelineParams& params,
               bool triangle_only = false) {
    auto shader = backend.new_shader(GlslSource{vertex_shader, fragment_shader},
                                     ShaderMeta{{UniformDesc::make("tint", UniformType::Float4)}, {"tex"}});
    EXPECT_TRUE(shader.has_value()) << (shader ? "" : to_string(shader.error()));
    const BufferLayout layout;
    // Two Float2 attributes make 16 bytes per vertex, x and y followed by u and v. The order here
    // has to stay the order in which the vertices array lists them.
    const VertexAttribute attributes[] = {VertexAttribute::make("position", VertexFormat::Float2),
                                          VertexAttribute::make("texcoord", VertexFormat::Float2)};
    Quad quad;
    quad.pipeline = backend.new_pipeline({&layout, 1}, attributes, *shader, params);
    // Corners run lower left, lower right, upper right, upper left. Texture coordinate (0, 0) sits
    // at the lower left, so the first row of a texture lands in the bottom rows of the target.
    const float vertices[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    const std::uint16_t quad_indices[] = {0, 1, 2, 0, 2, 3};
    // Lower left, lower right and upper left corner: the long edge falls from the upper left to
    // the lower right, and the upper right half keeps the clear colour. This buffer holds three
    // indices, so draw_quad must be given 3 elements for it.
    const std::uint16_t triangle_indices[] = {0, 1, 3};
    quad.bindings.vertex_buffers = {backend.new_buffer(BufferType::VertexBuffer, BufferUsage::Immutable,
                                                       BufferSource::slice<float>(vertices))};
    quad.bindings.index_buffer =
        backend.new_buffer(BufferType::IndexBuffer, BufferUsage::Immutable,
                           triangle_only ? BufferSource::slice<std::uint16_t>(triangle_indices)
                                         : BufferSource::slice<std::uint16_t>(quad_indices));
    quad.bindings.images = {texture};
    return quad;
}

// Called between begin_pass and end_render_pass. The pipeline goes first, because the bindings and
// uniforms are meant for its shader. The elements argument counts indices, 6 for the full quad.
void draw_quad(RenderingBackend& backend, const Quad& quad, const float tint[4], int elements = 6) {
    backend.apply_pipeline(quad.pipeline);
    backend.apply_bindings(quad.bindings);
    // 16 bytes are the four floats of tint, the one uniform declared in make_quad; another uniform
    // there would change this size.
    backend.apply_uniforms_from_bytes(tint, 16);
    backend.draw(0, elements, 1);
}

// Serves both as render target and as the 2 by 2 source texture. Nearest filtering keeps enlarged
// texels from mixing, which the exact colour comparisons rely on.
TextureParams target(std::uint32_t width, std::uint32_t height, TextureFormat format = TextureFormat::RGBA8) {
    TextureParams params;
    params.width = width;
    params.height = height;
    params.format = format;
    params.min_filter = FilterMode::Nearest;
    params.mag_filter = FilterMode::Nearest;
    return params;
}

// A single white texel samples as 1 in each channel at every coordinate, which leaves the colour
// to the tint alone.
TextureId white(RenderingBackend& backend) {
    const std::uint8_t pixel[4] = {255, 255, 255, 255};
    return backend.new_texture_from_rgba8(1, 1, pixel);
}

const float opaque[4] = {1, 1, 1, 1};

// An RGBA8 image read back from the GPU, rows bottom-up.
struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // Here y counts from the bottom row. In an image 8 wide, at(6, 1) starts at byte (1 * 8 + 6) *
    // 4 = 56. Nothing checks the range, so x and y must lie inside the image.
    std::array<int, 4> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// The buffer is sized at 4 bytes per pixel, so this suits RGBA8 textures; the RGB8 and Alpha scene
// calls read_pixels with buffers of its own.
Image read(RenderingBackend& backend, TextureId texture) {
    const auto [w, h] = backend.texture_size(texture);
    Image image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    backend.read_pixels(texture, image.rgba);
    return image;
}

void keep_if_failed(const std::string& scene, const Image& image) {
    // Has to come after the scene's expectations. HasFailure covers the whole test so far, so once
    // one scene has failed, the images checked after it are written as well.
    if (::testing::Test::HasFailure()) {
        png_out::write_rgba("failed-" + scene + ".png", image.width, image.height, image.rgba);
    }
}

MATCHER_P2(NearColor, expected, tolerance, "") {
    for (int c = 0; c < 4; ++c) {
        // The tolerance is inclusive: 128 with a tolerance of 2 accepts 126 to 130.
        if (std::abs(arg[c] - expected[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

using Rgba = std::array<int, 4>;

}  // namespace

TEST(GlBackendPixels, ScenesDrawAndReadBack) {
    // The scenes fill these inside the event loop, and the checks run after run_in_window has
    // returned, on plain memory.
    Image textured, blended, scissored, resolved;
    // The 8 extra bytes are a guard. Their filler 0xEE is 238, which differs from the expected 51,
    // 102 and 153, so a stray write of pixel data shows up.
    std::vector<std::uint8_t> rgb(13 * 7 * 3 + 8, 0xEE);
    std::vector<std::uint8_t> alpha(5 * 3 + 8, 0xEE);
    run_in_window([&](RenderingBackend& backend) {
        {
            // A 2 by 2 texture, rows bottom-up: red, green / blue, white.
            const std::uint8_t texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                             0,   0, 255, 255, 255, 255, 255, 255};
            const TextureId texture = backend.new_texture_from_data(texels, target(2, 2));
            const TextureId color = backend.new_render_texture(target(8, 8));
            const RenderPassId pass = backend.new_render_pass(color, std::nullopt);
            const Quad quad = make_quad(backend, texture, PipelineParams{});
            backend.begin_pass(pass, std::nullopt, std::nullopt, PassAction::clear(ClearColor{0, 0, 0, 1}));
            draw_quad(backend, quad, opaque);
            backend.end_render_pass();
            // Only this scene commits the frame before reading; the others read straight after
            // end_render_pass, so both orders are exercised.
            backend.commit_frame();
            textured = read(backend, color);
        }
        {
            // Rows of 39 and 5 bytes: no multiple of 4. The trailing 8 bytes of each buffer are not
            // handed over and must stay untouched.
            const TextureId rgb_target = backend.new_render_texture(target(13, 7, TextureFormat::RGB8));
            const TextureId alpha_target = backend.new_render_texture(target(5, 3, TextureFormat::Alpha));
            const RenderPassId rgb_pass = backend.new_render_pass(rgb_target, std::nullopt);
            const RenderPassId alpha_pass = backend.new_render_pass(alpha_target, std::nullopt);
            // The components scale by 255 to 51, 102 and 153, whole numbers that the checks can
            // compare exactly.
            backend.begin_pass(rgb_pass, std::nullopt, std::nullopt,
                               PassAction::clear(ClearColor{0.2f, 0.4f, 0.6f, 1}));
            backend.end_render_pass();
            // The Alpha target is expected to take its single channel from the red component: 0.6
            // gives 153, while the alpha of 1 would give 255.
            backend.begin_pass(alpha_pass, std::nullopt, std::nullopt,
                               PassAction::clear(ClearColor{0.6f, 0, 0, 1}));
            backend.end_render_pass();
            // The span is exactly 7 rows of 39 bytes. With GL's default pack alignment of 4, rows
            // would start 40 bytes apart, and the last would end at byte 279, 6 bytes into the
            // guard.
            backend.read_pixels(rgb_target, std::span(rgb).first(13 * 7 * 3));
            backend.read_pixels(alpha_target, std::span(alpha).first(5 * 3));
        }
        {
            const TextureId color = backend.new_render_texture(target(4, 4));
            const RenderPassId pass = backend.new_render_pass(color, std::nullopt);
            PipelineParams params;
            params.color_blend = PipelineBlend{BlendEquation::Add, BlendFactor::of(BlendValue::SourceAlpha),
                                               BlendFactor::one_minus(BlendValue::SourceAlpha)};
            const Quad quad = make_quad(backend, white(backend), params);
            backend.begin_pass(pass, std::nullopt, std::nullopt, PassAction::clear(ClearColor{0, 0, 1, 1}));
            const float half_red[4] = {1, 0, 0, 0.5f};
            draw_quad(backend, quad, half_red);
            backend.end_render_pass();
            blended = read(backend, color);
        }
        {
            const TextureId color = backend.new_render_texture(target(16, 16));
            const RenderPassId pass = backend.new_render_pass(color, std::nullopt);
            const Quad quad = make_quad(backend, white(backend), PipelineParams{});
            backend.begin_pass(pass, std::nullopt, std::nullopt, PassAction::clear(ClearColor{0, 0, 0, 1}));
            backend.apply_pipeline(quad.pipeline);  // switches the scissor test on
            // Covers columns and rows 4 to 11. draw_quad applies the pipeline once more, and the
            // rectangle has to survive that for the checks to hold.
            backend.apply_scissor_rect(4, 4, 8, 8);
            const float green[4] = {0, 1, 0, 1};
            draw_quad(backend, quad, green);
            backend.end_render_pass();
            // The pass's own scissor counts y from the top: the top four rows only.
            backend.begin_pass(pass, std::nullopt, PassRect{0, 0, 16, 4},
                               PassAction::clear(ClearColor{1, 0, 0, 1}));
            // Nothing is drawn in this pass: only its clear counts. The pixels outside the
            // rectangle keep what the first pass left.
            backend.end_render_pass();
            scissored = read(backend, color);
        }
        {
            TextureParams msaa = target(16, 16);
            msaa.sample_count = 4;
            const TextureId samples = backend.new_render_texture(msaa);
            // The resolve texture has one sample per pixel and the size of the multisampled one,
            // since GL cannot scale while it resolves.
            const TextureId resolve = backend.new_render_texture(target(16, 16));
            const RenderPassId pass = backend.new_render_pass_mrt(
                {&samples, 1}, std::span<const TextureId>(&resolve, 1), std::nullopt);
            const Quad triangle = make_quad(backend, white(backend), PipelineParams{}, true);
            backend.begin_pass(pass, std::nullopt, std::nullopt, PassAction::clear(ClearColor{0, 0, 0, 1}));
            draw_quad(backend, triangle, opaque, 3);
            backend.end_render_pass();
            // Reads the resolve texture, as glReadPixels refuses a multisampled framebuffer. The
            // samples must have been averaged by the end of the pass.
            resolved = read(backend, resolve);
        }
    });

    {
        SCOPED_TRACE("a textured quad shows each texel in its corner");
        // Each texel covers 4 by 4 pixels of the 8 by 8 target, so 1 and 6 lie well inside the
        // texels on either side of the middle.
        EXPECT_EQ(textured.at(1, 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(textured.at(6, 1), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(textured.at(1, 6), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(textured.at(6, 6), (Rgba{255, 255, 255, 255}));
        keep_if_failed("textured-quad", textured);
    }
    {
        SCOPED_TRACE("narrow RGB8 and Alpha targets read back tightly");
        for (std::size_t i = 0; i < 13 * 7; ++i) {
            // ASSERT stops the test at the first wrong pixel, so one bad clear does not print a
            // failure for each of the 91 pixels.
            ASSERT_EQ(rgb[i * 3], 51) << i;
            ASSERT_EQ(rgb[i * 3 + 1], 102) << i;
            ASSERT_EQ(rgb[i * 3 + 2], 153) << i;
        }
        for (std::size_t i = 0; i < 15; ++i) {
            ASSERT_EQ(alpha[i], 153) << i;
        }
        EXPECT_EQ(std::count(rgb.end() - 8, rgb.end(), 0xEE), 8);
        EXPECT_EQ(std::count(alpha.end() - 8, alpha.end(), 0xEE), 8);
    }
    {
        SCOPED_TRACE("blending mixes with the target");
        // Red is 1 * 0.5 and blue 1 * 0.5, both 127.5 of 255. Alpha goes through the same factors:
        // 0.5 * 0.5 + 1 * 0.5 = 0.75, or 191. The tolerance leaves room for rounding.
        EXPECT_THAT(blended.at(2, 2), NearColor(Rgba{128, 0, 128, 191}, 2));
        keep_if_failed("blending", blended);
    }
    {
        SCOPED_TRACE("the scissor limits drawing and pass clears");
        // The pairs sit on both sides of the rectangle's border: 4 and 11 are the outermost pixels
        // inside, 3 and 12 the nearest outside.
        EXPECT_EQ(scissored.at(4, 4), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(scissored.at(11, 11), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(scissored.at(3, 8), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(scissored.at(12, 8), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(scissored.at(8, 3), (Rgba{0, 0, 0, 255}));
        // Rows 0 to 3 from the top are rows 12 to 15 from the bottom, so row 12 is the lowest red
        // one and row 11 still shows the green quad.
        EXPECT_EQ(scissored.at(8, 12), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(scissored.at(0, 15), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(scissored.at(8, 11), (Rgba{0, 255, 0, 255}));
        keep_if_failed("scissor", scissored);
    }
    {
        SCOPED_TRACE("a multisampled pass is resolved into its texture");
        EXPECT_EQ(resolved.at(2, 2), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(resolved.at(13, 13), (Rgba{0, 0, 0, 255}));
        // Along the diagonal edge the samples of one pixel differ: the resolve averages them.
        int partial = 0;
        // The pixels (x, 15 - x) are the 16 that the triangle's long edge cuts in half. With one
        // sample each would be 0 or 255; with four, those covered in part land in between. More
        // than half of them must do so.
        for (std::uint32_t x = 0; x < 16; ++x) {
            const int value = resolved.at(x, 15 - x)[0];
            partial += value > 0 && value < 255;
        }
        EXPECT_GT(partial, 8);
        keep_if_failed("multisample-resolve", resolved);
    }
}

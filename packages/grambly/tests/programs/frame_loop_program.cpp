// A whole application on the framework: its main task registers two input subscribers, has input
// injected into its window through the X test extension, replays both queues every frame, and
// finishes after a fixed number of frames. The window then closes and the process must exit with 0
// once both subscribers saw the same events in the order they were injected.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "grambly/framework_context.hpp"
#include "grambly/framework_stage.hpp"

using namespace grambly;

namespace {

// Runs main_task inside start and judges the outcome only after start has returned. The coroutine
// hands its results out through the two globals below and through two logging views that main
// owns. main then checks the frame count, the pixel read back from the render target, the equality
// of both logs and finally the order of events, and returns 1 at the first check that fails.
constexpr int frame_count = 90;
// Also the search pattern given to xdotool, inside single quotes and between ^ and $, so it must
// hold no quote and no regular expression characters.
constexpr const char* title = "grambly frame loop program";

// Turns each event into one line of text, so two subscribers can be compared with a plain vector
// comparison. Key modifiers and the flag of key_down are not logged, so differences in them go
// unnoticed.
struct LoggingView {
    std::vector<std::string> log;
    // fmt prints a whole float without a decimal point, so 10.0f gives "10", as the expected list
    // in main has it.
    void mouse_motion(float x, float y) { log.push_back(fmt::format("motion {} {}", x, y)); }
    void mouse_leave() { log.push_back("leave"); }
    void mouse_wheel(float x, float y) { log.push_back(fmt::format("wheel {} {}", x, y)); }
    void mouse_button_down(zindle::MouseButton b, float x, float y) {
        log.push_back(fmt::format("down {} {} {}", static_cast<int>(b), x, y));
    }
    void mouse_button_up(zindle::MouseButton b, float x, float y) {
        log.push_back(fmt::format("up {} {} {}", static_cast<int>(b), x, y));
    }
    void char_event(char32_t c, zindle::KeyMods) {
        log.push_back(fmt::format("char {}", static_cast<int>(c)));
    }
    void key_down(zindle::KeyCode k, zindle::KeyMods, bool) {
        log.push_back(fmt::format("key_down {}", static_cast<int>(k)));
    }
    void key_up(zindle::KeyCode k, zindle::KeyMods) {
        log.push_back(fmt::format("key_up {}", static_cast<int>(k)));
    }
};

int frames_run = 0;
// Starts as zeros, which differ from the wanted red, so a draw that never ran fails the check.
std::array<int, 4> batched_pixel{};

// Draws one batched quad over a render target through the framework's renderer and reads it back.
void draw_batched_quad_into_target() {
    GlAccess gl = gl_access();
    zindle::TextureParams params;
    params.width = 32;
    params.height = 32;
    const zindle::TextureId target = gl.backend.new_render_texture(params);
    const zindle::RenderPassId pass = gl.backend.new_render_pass(target, std::nullopt);
    // Sends the following geometry to the target instead of the window, until the reset below.
    gl.quad_gl.state.render_pass = pass;
    const auto v = [](float x, float y) {
        return QuadVertex{{x, y, 0}, {0, 0}, {255, 0, 0, 255}, {0, 0, 0, 0}};
    };
    // Spans the 320x200 window set up in main, so the quad covers the whole target, its centre
    // included.
    const QuadVertex vertices[] = {v(0, 0), v(320, 0), v(320, 200), v(0, 200)};
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    gl.quad_gl.geometry(vertices, indices);
    // geometry only adds to the batch; without the flush, the read below would come before the
    // draw.
    gl.flush();
    gl.quad_gl.state.render_pass.reset();
    std::vector<std::uint8_t> pixels(32 * 32 * 4);
    gl.backend.read_pixels(target, pixels);
    // Byte offset of pixel (16, 16) at four bytes per pixel: (16 * 32 + 16) * 4 = 2112.
    const std::size_t centre = (16 * 32 + 16) * 4;
    batched_pixel = {pixels[centre], pixels[centre + 1], pixels[centre + 2], pixels[centre + 3]};
    gl.backend.delete_render_pass(pass);
}

Task main_task(LoggingView& first, LoggingView& second) {
    // Both register before the first frame, well ahead of the injection at frame 3, so neither
    // misses an event.
    const std::size_t a = register_input_subscriber();
    const std::size_t b = register_input_subscriber();
    for (int frame = 0; frame < frame_count; ++frame) {
        clear_background(FrameworkColor{0.04f, 0.05f, 0.09f, 1});
        if (frame == 3) {
            // %1 is xdotool's name for the first window the search found, which makes the
            // coordinates relative to that window.
            const std::string command = fmt::format(
                "xdotool search --sync --name '^{}$' windowraise windowfocus --sync mousemove --window %1 10 "
                "20 click 1 "
                "mousemove --window %1 30 40 key a",
                title);
            // Blocks this frame until xdotool exits; frames 4 to 89 then leave 86 more replays for
            // the events to arrive. A failure is only printed here, and the log checks in main
            // decide the result.
            if (std::system(command.c_str()) != 0) {
                std::fputs("xdotool failed\n", stderr);
            }
        }
        if (frame == 1) {
            draw_batched_quad_into_target();
        }
        replay_input_events(first, a);
        replay_input_events(second, b);
        ++frames_run;
        co_await next_frame();
    }
}

}  // namespace

int main() {
    FrameworkConf conf;
    conf.window.title = title;
    conf.window.width = 320;
    conf.window.height = 200;
    LoggingView first;
    LoggingView second;
    // The views are passed on by reference and live in main, so they outlast the coroutine.
    start(conf, [&] { return main_task(first, second); });

    // The X server may report one pointer move twice; typed characters depend on the input method.
    std::vector<std::string> without_chars;
    for (const std::string& entry : first.log) {
        std::printf("%s\n", entry.c_str());
        // Compares with the last entry kept, not the last one logged: "motion 10 20" twice in a
        // row counts once, even with a char entry between them.
        const bool repeated_motion =
            entry.starts_with("motion") && !without_chars.empty() && without_chars.back() == entry;
        if (!entry.starts_with("char") && !repeated_motion) {
            without_chars.push_back(entry);
        }
    }
    const std::vector<std::string> expected = {"motion 10 20", "down 0 10 20", "up 0 10 20",
                                               "motion 30 40", "key_down 65",  "key_up 65"};
    if (frames_run != frame_count) {
        std::fprintf(stderr, "ran %d frames, wanted %d\n", frames_run, frame_count);
        return 1;
    }
    if (batched_pixel != std::array<int, 4>{255, 0, 0, 255}) {
        std::fprintf(stderr, "the batched quad drew (%d, %d, %d, %d), wanted opaque red\n", batched_pixel[0],
                     batched_pixel[1], batched_pixel[2], batched_pixel[3]);
        return 1;
    }
    // Compares the unfiltered logs, because repeated moves and typed characters must also reach
    // both subscribers alike.
    if (first.log != second.log) {
        std::fputs("the two subscribers saw different events\n", stderr);
        return 1;
    }
    if (without_chars != expected) {
        std::fputs("the injected events did not arrive in order\n", stderr);
        return 1;
    }
    return 0;
}

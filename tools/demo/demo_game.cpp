// The demo release's game: a small window with the brand mark and a moving bar, so that a person
// running scripts/demo.sh sees the game start. It writes its arguments and working folder to
// standard output first, which the launcher sends to the game's launch log.
//
// KORVANE_DEMO_GAME_SECONDS: close the window after that many seconds (0: write the lines and end
// without a window). Without an X display (DISPLAY, on systems other than Windows) it ends after
// writing them too.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grambly/framework_context.hpp"
#include "grambly/framework_stage.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "platform/command_line.hpp"
#include "support/path_text.hpp"
#include "zindle/window_functions.hpp"

namespace {

using geometry::Affine2D;
using pictorel::RgbaColor;

// Channels run from 0 to 1, so each byte is divided by 255: 0x66 is 102 and becomes 0.4. The last
// value is full opacity.
constexpr RgbaColor kMarkFill{0x11 / 255.0f, 0x26 / 255.0f, 0x38 / 255.0f, 1};
constexpr RgbaColor kMarkBorder{0x66 / 255.0f, 0xd8 / 255.0f, 0xff / 255.0f, 1};
constexpr RgbaColor kLetter{0x76 / 255.0f, 0xdd / 255.0f, 0xff / 255.0f, 1};
constexpr RgbaColor kTrack{0x20 / 255.0f, 0x2a / 255.0f, 0x3a / 255.0f, 1};
constexpr RgbaColor kBar{0x5b / 255.0f, 0xd4 / 255.0f, 0xfa / 255.0f, 1};

// Keeps nothing between frames: all positions follow from the window's size and the elapsed
// seconds, so a resize or a dropped frame needs no special care. Later shapes cover earlier ones,
// which fixes the order of the calls.
void paint(pictorel::ScenePainter& painter, float width, float height, double seconds) {
    const Affine2D at = Affine2D::identity();
    // The mark is a square sized by the shorter side. At 640 by 360 the side is 144, with its
    // corner at x 248 and y 64.8.
    const double side = std::min(width, height) * 0.4;
    const double x0 = (width - side) / 2, y0 = height * 0.18;
    const geometry::Rect mark = geometry::Rect::from_origin_size({x0, y0}, side, side);
    painter.fill(pictorel::FillRule::NonZero, at, kMarkBorder, std::nullopt,
                 geometry::RoundedRect::from_rect(mark, side * 10 / 38));
    // The border is the rim of the larger shape left showing around this one. Reducing the corner
    // radius by the same b as the edges keeps the rim equally wide round the corners; at side 144,
    // b is about 5.7 and the radius goes from 37.9 to 32.2.
    const double b = side * 1.5 / 38;
    painter.fill(pictorel::FillRule::NonZero, at, kMarkFill, std::nullopt,
                 geometry::RoundedRect::from_rect({mark.x0 + b, mark.y0 + b, mark.x1 - b, mark.y1 - b},
                                                  side * 10 / 38 - b));
    pictorel::StrokeStyle letter;
    letter.width = side * 0.11;
    letter.start_cap = letter.end_cap = pictorel::Cap::Round;
    // Maps fractions of the mark to window coordinates, so the letter scales with it: (0.5, 0.5)
    // is the centre of the square.
    auto point = [&](double u, double v) { return geometry::Point{x0 + u * side, y0 + v * side}; };
    // Three strokes make a K: the upright, the arm to the upper right and the leg to the lower
    // right.
    for (const auto& [a, c] :
         {std::pair{point(0.36, 0.27), point(0.36, 0.73)}, std::pair{point(0.40, 0.53), point(0.66, 0.27)},
          std::pair{point(0.47, 0.46), point(0.67, 0.73)}}) {
        painter.stroke(letter, at, kLetter, std::nullopt, geometry::Line{a, c});
    }
    // An indeterminate progress bar under the mark, sweeping to and fro.
    const double track_y = y0 + side + height * 0.12;
    const geometry::Rect track{width * 0.2, track_y, width * 0.8, track_y + 6};
    painter.fill(pictorel::FillRule::NonZero, at, kTrack, std::nullopt,
                 geometry::RoundedRect::from_rect(track, 3));
    // Brings the sine from -1..1 to 0..1. One sweep there and back takes pi seconds, about 3.1.
    const double phase = (std::sin(seconds * 2.0) + 1) / 2;
    const double bar = track.width() * 0.3;
    // Only the track's free length is scaled by phase, so the bar stays inside. At width 640 the
    // track runs from 128 to 512 and the bar is 115.2 long; its left edge moves between 128 and
    // 396.8, where its right edge meets 512.
    const double bx = track.x0 + phase * (track.width() - bar);
    painter.fill(pictorel::FillRule::NonZero, at, kBar, std::nullopt,
                 geometry::RoundedRect::from_rect({bx, track.y0, bx + bar, track.y1}, 3));
}

// Takes the limit by value, so the coroutine has its own copy across suspensions. Without a limit
// the loop has no end of its own.
grambly::Task game_loop(std::optional<double> seconds) {
    const auto [width, height] = zindle::screen_size();
    auto renderer = pictorel_nimbragl::WindowRenderer::create(
        grambly::gl_access().backend, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Tested once per frame, so the window may stay open slightly longer than the limit.
        if (seconds && elapsed >= *seconds) {
            break;
        }
        grambly::clear_background({10 / 255.0f, 14 / 255.0f, 22 / 255.0f, 1});
        // Sends the clear on its way before the renderer draws through the same back end, so the
        // background comes before the scene.
        grambly::gl_access().flush();
        // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
        const std::pair<float, float> size = zindle::screen_size();
        const float w = size.first;
        const float h = size.second;
        // Repeated each frame so that the renderer follows a resized window.
        renderer.set_size(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        const nimbra::Status frame =
            renderer.render_with_ctx(grambly::gl_access().backend,
                                     [&](pictorel::ScenePainter& painter) { paint(painter, w, h, elapsed); });
        // A failed frame is reported and the loop goes on to try the next one.
        if (!frame) {
            std::fprintf(stderr, "a draw failed: %s\n", frame.error().debug_form().c_str());
        }
        // Hands control back to the framework until the next frame; without it the loop would
        // never give way.
        co_await grambly::next_frame();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Korvane World demo game\n");
    std::printf("working folder: %s\n",
                support::path_utf8_for_display(std::filesystem::current_path()).c_str());
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::printf("argument %zu: %s\n", i + 1, args[i].c_str());
    }
    // Standard output is normally buffered in full when it goes to a file, so without this the log
    // could stay empty while the window is open.
    std::fflush(stdout);

    std::optional<double> seconds;
    if (const char* limit = std::getenv("KORVANE_DEMO_GAME_SECONDS")) {
        // atof gives 0 for text that is not a number, so a value such as "abc", or a variable set
        // to nothing, also ends the program without a window.
        seconds = std::atof(limit);
    }
#ifdef _WIN32
    const bool have_display = true;
#else
    const char* display = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as no display.
    const bool have_display = display != nullptr && *display != '\0';
#endif
    // An unset limit passes this test and opens a window without a time limit; only a limit of
    // zero or less ends here.
    if ((seconds && *seconds <= 0) || !have_display) {
        return 0;
    }
    grambly::FrameworkConf conf;
    conf.window.title = "Korvane World";
    conf.window.width = 640;
    conf.window.height = 360;
    grambly::start(conf, [&] { return game_loop(seconds); });
    // _Exit ends the process without running destructors or exit handlers and need not flush
    // stdio, so the output is flushed first.
    std::fflush(stdout);
    std::_Exit(0);
}

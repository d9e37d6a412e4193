// Measures one frame of 1,000 quads batched by QuadGl and drawn through the GL back end: GL calls per
// frame (counted through the entry-point table) and CPU time per frame, with the back end's state
// cache on and off, for quads that share one texture and for quads that alternate two textures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "grambly/quad_gl.hpp"
#include "graphics/gl/gl_backend.hpp"
#include "zindle/clock.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/window_functions.hpp"

namespace {

// Counts GL calls by putting a wrapper in front of the entry points, then draws frames of 1,000
// quads and prints averages. The event loop calls Bench::draw(), which runs everything on its
// first call and then asks to quit. run() installs the wrappers before it creates the back end,
// and calls measure() for the four combinations of texture pattern and state cache. This counter
// only ever grows, so measure() works with differences.
std::uint64_t gl_calls = 0;
// The table as it was before the wrappers went in; they forward through it, so it must be filled
// before one of them is called.
zindle::gl::GlEntryPoints real_table;

template <auto Member, class Fn>
struct Counting;

// Splits a function pointer type into its result and arguments, so that call() has the very
// signature of the entry it replaces. Member is part of the type, which gives entries of equal
// signature separate wrappers, each forwarding to its own function.
template <auto Member, class R, class... A>
struct Counting<Member, R (*)(A...)> {
    static R call(A... args) {
        ++gl_calls;
        return (real_table.*Member)(args...);
    }
};

void install_counting_table() {
    real_table = zindle::gl::gl_entry_points();
    zindle::gl::GlEntryPoints counting = real_table;
// Expanded once for each entry in the list. An entry that is null stays null, so code that tests
// for its presence still gets the right answer.
#define COUNT_ENTRY(name, ...)      \
    if (real_table.name != nullptr) \
        counting.name = &Counting<&zindle::gl::GlEntryPoints::name, decltype(counting.name)>::call;
    ZINDLE_GL_ENTRY_POINTS(COUNT_ENTRY)
#undef COUNT_ENTRY
    zindle::gl::set_gl_entry_points(counting);
}

// Processor time of the whole process, not wall time.
double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct Result {
    double cpu_ms;
    double gl_calls;
    // Taken from the last frame, not averaged; the frames of one measurement are built alike.
    std::size_t draw_calls;
};

Result measure(zindle::GlBackend& backend, grambly::QuadGl& quad, zindle::TextureId a, zindle::TextureId b,
               bool alternate, int frames) {
    std::vector<grambly::QuadVertex> vertices(4);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    double cpu = 0;
    std::uint64_t calls = 0;
    std::size_t draws = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const double start = cpu_seconds();
        const std::uint64_t calls_before = gl_calls;
        backend.begin_default_pass(zindle::PassAction::clear(zindle::ClearColor{0, 0, 0, 1}, 1.0f, 0));
        backend.end_render_pass();
        // Drops the quads of the frame before, so that the batches hold this frame's 1,000 only.
        quad.reset();
        for (int i = 0; i < 1000; ++i) {
            // A grid of 40 columns and 25 rows. The last quad, i = 999, starts at (585, 288) and
            // ends at (595, 298), inside the 620 x 330 window.
            const float x = static_cast<float>(i % 40) * 15;
            const float y = static_cast<float>(i / 40) * 12;
            vertices[0] = {{x, y, 0}, {0, 0}, {255, 255, 255, 255}, {}};
            vertices[1] = {{x + 10, y, 0}, {1, 0}, {255, 255, 255, 255}, {}};
            vertices[2] = {{x + 10, y + 10, 0}, {1, 1}, {255, 255, 255, 255}, {}};
            vertices[3] = {{x, y + 10, 0}, {0, 1}, {255, 255, 255, 255}, {}};
            // When alternating, odd quads take b, so no two neighbours share a texture.
            quad.state.texture = alternate && i % 2 == 1 ? b : a;
            quad.geometry(vertices, indices);
        }
        draws = quad.calls_in_use();
        grambly::Mat4 projection = grambly::identity_matrix();
        // Maps window units with y pointing down to clip space: (0, 0) goes to (-1, 1), (310, 165)
        // to (0, 0) and (620, 330) to (1, -1). The divisors must match the window size set in
        // main().
        projection[0] = 2.0f / 620;
        projection[5] = -2.0f / 330;
        projection[12] = -1;
        projection[13] = 1;
        quad.draw_batches(backend, projection);
        backend.commit_frame();
        calls += gl_calls - calls_before;
        cpu += cpu_seconds() - start;
    }
    // Averages over the frames, so frames must be above zero: 0.4 s over 200 frames gives 2 ms.
    return {cpu / frames * 1000.0, static_cast<double>(calls) / frames, draws};
}

struct Bench final : zindle::EventHandler {
    void update() override {}
    void draw() override {
        // Keeps a further draw() that arrives before the loop ends from running the benchmark
        // again.
        if (!done) {
            run();
            done = true;
        }
        zindle::order_quit();
    }
    void run() {
        install_counting_table();
        zindle::GlBackend backend([] { return zindle::screen_size(); });
        grambly::QuadGl quad(backend, 10000, 5000,
                             grambly::QuadGlEnvironment{zindle::now_seconds,
                                                        zindle::screen_size,
                                                        [](zindle::RenderingBackend&, zindle::TextureId) {},
                                                        {}});
        const std::uint8_t white[4] = {255, 255, 255, 255};
        const std::uint8_t grey[4] = {128, 128, 128, 255};
        const zindle::TextureId a = backend.new_texture_from_rgba8(1, 1, white);
        const zindle::TextureId b = backend.new_texture_from_rgba8(1, 1, grey);
        constexpr int frames = 200;
        std::printf("%-22s %-6s %12s %14s %12s\n", "quads", "cache", "draw calls", "GL calls/frame",
                    "CPU ms/frame");
        for (const bool alternate : {false, true}) {
            for (const bool cached : {true, false}) {
                backend.set_state_cache_enabled(cached);
                measure(backend, quad, a, b, alternate, 10);  // warm-up: buffers and driver state
                const Result r = measure(backend, quad, a, b, alternate, frames);
                std::printf("%-22s %-6s %12zu %14.1f %12.3f\n",
                            alternate ? "1000, two textures" : "1000, one texture", cached ? "on" : "off",
                            r.draw_calls, r.gl_calls, r.cpu_ms);
            }
        }
        // The last round of the loop leaves the cache off.
        backend.set_state_cache_enabled(true);
    }
    bool done = false;
};

}  // namespace

int main() {
    zindle::WindowConf conf;
    conf.title = "grambly bench";
    conf.width = 620;
    conf.height = 330;
    // Asks for buffer swaps that do not wait for the display's refresh.
    conf.swap_interval = 0;
    zindle::start_event_loop(conf, [] { return std::make_unique<Bench>(); });
    return 0;
}

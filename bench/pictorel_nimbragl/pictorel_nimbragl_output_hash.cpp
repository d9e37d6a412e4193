// Fingerprints everything the rendering back end receives for the benchmark's frame: buffer
// contents, uniform blocks, pipelines, scissors, texture uploads and draws, three frames at each of
// the benchmark's sizes. A change that is meant to make our side of a frame cheaper without changing
// what it draws must leave every line of the output as it was. Run by hand; needs no display.
//
// With a width, a height and a frame count it only draws that many frames after a first one, for
// counting instructions under a profiler.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "launcher_scene.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"

namespace {

// 64-bit FNV-1a over the bytes of everything recorded.
struct Fingerprint {
    std::uint64_t hash = 1469598103934665603ull;
    std::uint64_t bytes = 0;
    void add(const void* data, std::size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash = (hash ^ b[i]) * 1099511628211ull;
        }
        bytes += size;
    }
    template <class T>
    void value(const T& v) {
        add(&v, sizeof v);
    }
};

class FingerprintBackend final : public launcher_bench::NullBackend {
  public:
    Fingerprint print;
    std::uint64_t draws = 0;

    BufferId new_buffer(BufferType type, BufferUsage usage, const BufferSource& source) override {
        source_of(1, source);
        return launcher_bench::NullBackend::new_buffer(type, usage, source);
    }
    void buffer_update(BufferId buffer, const BufferSource& source) override {
        print.value(buffer);
        source_of(2, source);
    }
    void apply_uniforms_from_bytes(const void* data, std::size_t size) override {
        print.value(3);
        print.add(data, size);
    }
    void draw(std::int32_t base, std::int32_t count, std::int32_t instances) override {
        ++draws;
        print.value(std::array<std::int32_t, 4>{5, base, count, instances});
    }
    void apply_scissor_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        print.value(std::array<std::int32_t, 5>{6, x, y, w, h});
    }
    void apply_pipeline(PipelineId pipeline) override {
        print.value(7);
        print.value(pipeline);
    }
    void update_texture_part(TextureId, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             std::span<const std::uint8_t> pixels) override {
        print.value(std::array<std::int32_t, 5>{8, x, y, w, h});
        print.add(pixels.data(), pixels.size());
    }

  private:
    void source_of(int tag, const BufferSource& source) {
        print.value(tag);
        if (source.is_slice()) {
            print.add(source.data, source.size);
        } else {
            print.value(source.size);
        }
    }
};

pictorel_nimbragl::WindowRenderer renderer_for(zindle::RenderingBackend& backend, int w, int h) {
    return pictorel_nimbragl::WindowRenderer::create(
        backend, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
        nimbragl::WindowMetrics{[w, h] {
                                    return std::pair{static_cast<float>(w), static_cast<float>(h)};
                                },
                                [] { return 1.0f; }});
}

// A frame that failed would hash what it skipped: stop instead of printing a figure.
void frame_or_stop(const nimbra::Status& status) {
    if (!status) {
        std::fprintf(stderr, "frame failed: %s\n", status.error().debug_form().c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), frames = std::atoi(argv[3]);
        const launcher_bench::LauncherScene scene(w, h);
        launcher_bench::NullBackend backend;
        auto renderer = renderer_for(backend, w, h);
        for (int i = 0; i <= frames; ++i) {
            frame_or_stop(
                renderer.render_with_ctx(backend, [&](pictorel::ScenePainter& p) { scene.paint(p); }));
        }
        return 0;
    }
    for (const auto& [w, h] : {std::pair{620, 330}, std::pair{1920, 1080}}) {
        const launcher_bench::LauncherScene scene(w, h);
        FingerprintBackend backend;
        auto renderer = renderer_for(backend, w, h);
        for (int frame = 0; frame < 3; ++frame) {
            backend.print = {};
            backend.draws = 0;
            frame_or_stop(
                renderer.render_with_ctx(backend, [&](pictorel::ScenePainter& p) { scene.paint(p); }));
            std::printf("%dx%d frame %d: %016llx, %llu bytes, %llu draws\n", w, h, frame,
                        static_cast<unsigned long long>(backend.print.hash),
                        static_cast<unsigned long long>(backend.print.bytes),
                        static_cast<unsigned long long>(backend.draws));
        }
    }
    return 0;
}

// A NimbraRenderer that records every call with copies of its data, for tests without a GPU.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nimbra/renderer.hpp"

namespace nimbra_test {

using namespace nimbra;

// Owns its vertices, so a test can still inspect a path after the renderer call has returned and
// the caller's geometry has changed or gone.
struct RecordedPath {
    std::vector<NimbraVertex> fill;
    std::vector<NimbraVertex> stroke;
    bool convex = false;
    bool closed = false;
};

// One struct serves every kind, and fields a kind does not set keep their defaults. A Stroke, for
// instance, leaves `bounds`, `rule` and `vertices` untouched, while Triangles fills `vertices` but
// leaves `paths` empty and `fringe` at 0.
struct RecordedCall {
    enum class Kind { Fill, Stroke, Triangles, Flush, UpdateTexture, Clear };
    Kind kind = Kind::Flush;
    NimbraPaint paint;
    BlendState composite;
    NimbraScissor scissor;
    float fringe = 0.0f;
    float stroke_width = 0.0f;
    PathBounds bounds;
    FillRule rule = FillRule::NonZero;
    std::vector<RecordedPath> paths;
    std::vector<NimbraVertex> vertices;
    // Written by UpdateTexture alone: the uploaded rectangle in pixels. The pixels themselves go
    // to `atlas`, not into the call.
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

class RecordingRenderer final : public NimbraRenderer {
  public:
    // Tests assign this directly to change what view_size() reports, since set_view_size() ignores
    // its arguments.
    Vec2f size{620.0f, 330.0f};
    float ratio = 1.0f;
    std::vector<RecordedCall> calls;
    // While set, every update_texture() returns this error; it stays in force until the test
    // resets it.
    std::optional<NimbraError> fail_updates;
    std::optional<NimbraError> fail_flush;
    std::vector<std::uint8_t> atlas;  // mirrors texture 0 as the uploads arrive (1024 × 1024 RGBA)

    RecordingRenderer() : atlas(1024 * 1024 * 4, 0) {}

    std::size_t count(RecordedCall::Kind kind) const {
        std::size_t n = 0;
        for (const auto& c : calls) {
            n += c.kind == kind ? 1 : 0;
        }
        return n;
    }
    // Searches from the newest call backwards and throws when none matches. The reference points
    // into `calls`, so recording another call may invalidate it; copy the result to keep it
    // longer.
    const RecordedCall& last(RecordedCall::Kind kind) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->kind == kind) {
                return *it;
            }
        }
        throw std::runtime_error("no such call");
    }

    Vec2f view_size() override { return size; }
    float device_pixel_ratio() override { return ratio; }
    void set_view_size(float, float) override {}
    // The colour is dropped: a test can see that a clear happened and where it falls in the order,
    // but not its colour.
    void clear(RgbaColor) override { calls.push_back(make(RecordedCall::Kind::Clear)); }
    // Leaves no entry in `calls`, and any initial pixels are ignored, so they never show up in
    // `atlas`.
    tl::expected<ImageId, NimbraError> create_texture(TextureType, std::uint32_t, std::uint32_t, ImageFlags,
                                                      std::optional<std::span<const std::uint8_t>>) override {
        return next_image_++;
    }
    Status update_texture(ImageId, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                          std::span<const std::uint8_t> pixels) override {
        // Returns before anything is recorded or copied, so a failed upload leaves both `calls`
        // and `atlas` as they were.
        if (fail_updates) {
            return tl::make_unexpected(*fail_updates);
        }
        RecordedCall call = make(RecordedCall::Kind::UpdateTexture);
        call.x = x;
        call.y = y;
        call.width = w;
        call.height = h;
        calls.push_back(call);
        for (std::uint32_t row = 0; row < h; ++row) {
            // Source rows are packed at w * 4 bytes, atlas rows lie 4096 bytes apart. With x = 10,
            // y = 2, w = 3, row 1 reads from byte 12 and writes from byte (3 * 1024 + 10) * 4 =
            // 12328. The rectangle must lie inside 1024 × 1024, and `pixels` must hold w * h * 4
            // bytes.
            std::copy_n(pixels.begin() + row * w * 4, w * 4, atlas.begin() + ((y + row) * 1024 + x) * 4);
        }
        return {};
    }
    Status delete_texture(ImageId) override { return {}; }
    ImageId register_gl_texture(std::uint32_t, ImageFlags) override { return next_image_++; }
    Status fill(const NimbraPaint& paint, BlendState composite, const NimbraScissor& scissor, float fringe,
                const PathBounds& bounds, std::span<const NimbraPath> paths, FillRule rule) override {
        RecordedCall call = make(RecordedCall::Kind::Fill, paint, composite, scissor);
        call.rule = rule;
        call.fringe = fringe;
        call.bounds = bounds;
        call.paths = copy_paths(paths);
        calls.push_back(std::move(call));
        return {};
    }
    Status stroke(const NimbraPaint& paint, BlendState composite, const NimbraScissor& scissor, float fringe,
                  float width, std::span<const NimbraPath> paths) override {
        RecordedCall call = make(RecordedCall::Kind::Stroke, paint, composite, scissor);
        call.fringe = fringe;
        call.stroke_width = width;
        call.paths = copy_paths(paths);
        calls.push_back(std::move(call));
        return {};
    }
    Status triangles(const NimbraPaint& paint, BlendState composite, const NimbraScissor& scissor,
                     std::span<const NimbraVertex> vertices) override {
        RecordedCall call = make(RecordedCall::Kind::Triangles, paint, composite, scissor);
        call.vertices.assign(vertices.begin(), vertices.end());
        calls.push_back(std::move(call));
        return {};
    }
    Status flush() override {
        if (fail_flush) {
            return tl::make_unexpected(*fail_flush);
        }
        // Earlier calls stay in the list, so it grows across flushes until a test clears it.
        calls.push_back(make(RecordedCall::Kind::Flush));
        return {};
    }

  private:
    static RecordedCall make(RecordedCall::Kind kind, const NimbraPaint& paint = {},
                             BlendState composite = {}, const NimbraScissor& scissor = {}) {
        RecordedCall call;
        call.kind = kind;
        call.paint = paint;
        call.composite = composite;
        call.scissor = scissor;
        return call;
    }
    static std::vector<RecordedPath> copy_paths(std::span<const NimbraPath> paths) {
        std::vector<RecordedPath> out;
        for (const NimbraPath& p : paths) {
            // Initialised by position, so the order must match RecordedPath's members; swapping
            // the two flags would still compile.
            out.push_back(
                {{p.fill.begin(), p.fill.end()}, {p.stroke.begin(), p.stroke.end()}, p.convex, p.closed});
        }
        return out;
    }
    // Shared by created and registered textures, so their ids never collide; deleting one does not
    // free its id.
    ImageId next_image_ = 1;
};

}  // namespace nimbra_test

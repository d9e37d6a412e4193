// A RenderingBackend that records what the vector back end asks of it, for tests without a GPU.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "nimbra/vertex.hpp"
#include "nimbragl/fragment_uniforms.hpp"
#include "nimbragl/gl_vertex.hpp"
#include "null_rendering_backend.hpp"

namespace nimbragl_test {

using namespace zindle;

// Snapshot of one new_pipeline call. The attributes arrive as a span, which owns nothing, so they
// are copied here to stay readable after the caller's array is gone.
struct RecordedPipeline {
    PipelineParams params;
    std::vector<VertexAttribute> attributes;
    // Key of the ShaderId passed in. Keys handed out by new_shader start at 1, so 0 matches none
    // of them.
    std::uint64_t shader = 0;
};

class RecordingBackend final : public zindle_test::NullRenderingBackend {
  public:
    // Entries keep call order and start with the method name. Tests match on this text, so
    // changing a format string below changes what count() and lines() find.
    std::vector<std::string> log;  // one line per call of interest
    // Set this before new_shader to make it fail. It is not cleared on use, so later calls fail
    // too until the test resets it.
    std::optional<ShaderError> shader_error;
    // Meta of the latest successful new_shader; a failed call leaves it as it was.
    std::optional<ShaderMeta> shader_meta;
    // Sizes given at creation, by buffer key. buffer_update and delete_buffer leave them alone.
    std::map<std::uint64_t, std::size_t> buffer_sizes;
    std::map<std::uint64_t, RecordedPipeline> pipelines;
    // delete_texture does not erase entries, since that would shift the indices of textures
    // already handed out.
    std::vector<TextureParams> textures;  // by managed index
    std::vector<nimbragl::FragmentUniforms> applied_uniforms;
    // Holds the latest index upload only; each new one replaces it.
    std::vector<std::uint16_t> uploaded_indices;
    std::size_t uploaded_vertex_bytes = 0;
    std::vector<nimbragl::GlVertex> uploaded_vertices;

    // Matches prefixes, not whole words: "new_texture" also counts new_texture_from_rgba8 lines,
    // while "new_texture " with a trailing space does not.
    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& line : log) {
            // Starting rfind at position 0 allows a match only at the start of the line, so the
            // rest is not searched.
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : log) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    tl::expected<ShaderId, ShaderError> new_shader(const ShaderSource&, const ShaderMeta& meta) override {
        log.push_back("new_shader");
        // The call is logged before this check, so failed attempts count too, but they use up no
        // key.
        if (shader_error) {
            return tl::make_unexpected(*shader_error);
        }
        shader_meta = meta;
        // Shaders, buffers and pipelines draw from one counter: a shader, a buffer and a pipeline
        // made in that order get 1, 2 and 3.
        return ShaderId{++next_key_};
    }
    TextureId new_texture(TextureAccess, const TextureSource& source, const TextureParams& params) override {
        std::size_t bytes = 0;
        bool all_zero = true;
        // A source other than TextureBytes skips this block and logs bytes=0 zero=true, the same
        // as an empty byte array.
        if (const auto* b = std::get_if<TextureBytes>(&source)) {
            bytes = b->bytes.size();
            for (auto v : b->bytes) {
                all_zero = all_zero && v == 0;
            }
        }
        log.push_back(
            fmt::format("new_texture {}x{} bytes={} zero={}", params.width, params.height, bytes, all_zero));
        textures.push_back(params);
        // The push comes first, so the index is the new entry's position: 0 for the first texture.
        return TextureId::managed(textures.size() - 1);
    }
    TextureId new_render_texture(const TextureParams& params) override {
        log.push_back(fmt::format("new_render_texture {}x{}", params.width, params.height));
        return TextureId::managed(0);
    }
    TextureId new_texture_from_data(std::span<const std::uint8_t>, const TextureParams&) override {
        return TextureId::managed(0);
    }
    TextureId new_texture_from_raw_id(std::uint32_t gl_name, const TextureParams&) override {
        return TextureId::raw(gl_name);
    }
    TextureId new_texture_from_rgba8(std::uint16_t width, std::uint16_t height,
                                     std::span<const std::uint8_t> bytes) override {
        log.push_back(fmt::format("new_texture_from_rgba8 {}x{} bytes={}", width, height, bytes.size()));
        // Only the size is known here; the other fields keep their TextureParams defaults.
        TextureParams params;
        params.width = width;
        params.height = height;
        textures.push_back(params);
        return TextureId::managed(textures.size() - 1);
    }
    TextureParams texture_params(TextureId texture) override { return textures.at(texture.index()); }
    void update_texture_part(TextureId texture, std::int32_t x, std::int32_t y, std::int32_t w,
                             std::int32_t h, std::span<const std::uint8_t> bytes) override {
        log.push_back(fmt::format("update_texture_part {} {} {} {} {} bytes={}", name(texture), x, y, w, h,
                                  bytes.size()));
    }
    TextureId render_pass_texture(RenderPassId) override { return TextureId::managed(0); }
    PipelineId new_pipeline(std::span<const BufferLayout>, std::span<const VertexAttribute> attributes,
                            ShaderId shader, const PipelineParams& params) override {
        const PipelineId id{++next_key_};
        // Braces fill RecordedPipeline in field order, so reordering its fields means changing
        // this line as well.
        pipelines[id.key] = {params, {attributes.begin(), attributes.end()}, shader.key};
        log.push_back(fmt::format("new_pipeline {}", id.key));
        return id;
    }
    void apply_pipeline(PipelineId pipeline) override {
        log.push_back(fmt::format("apply_pipeline {}", pipeline.key));
    }
    BufferId new_buffer(BufferType type, BufferUsage, const BufferSource& source) override {
        const BufferId id{++next_key_};
        buffer_sizes[id.key] = source.size;
        log.push_back(fmt::format("new_buffer {} {} bytes={} element={}", id.key,
                                  type == BufferType::VertexBuffer ? "vertex" : "index", source.size,
                                  source.element_size));
        return id;
    }
    void buffer_update(BufferId buffer, const BufferSource& source) override {
        log.push_back(fmt::format("buffer_update {} bytes={}", buffer.key, source.size));
        // Element size alone tells the uploads apart: 2 means 16-bit indices, anything else is
        // read as vertices. Twelve bytes of size 2 give six indices.
        if (source.element_size == 2) {
            uploaded_indices.resize(source.size / 2);
            std::memcpy(uploaded_indices.data(), source.data, source.size);
        } else {
            uploaded_vertex_bytes = source.size;
            // The division rounds down, so only whole vertices are copied. A leftover tail shows
            // up only in uploaded_vertex_bytes.
            uploaded_vertices.resize(source.size / sizeof(nimbragl::GlVertex));
            std::memcpy(uploaded_vertices.data(), source.data,
                        uploaded_vertices.size() * sizeof(nimbragl::GlVertex));
        }
    }
    std::size_t buffer_size(BufferId buffer) override { return buffer_sizes.at(buffer.key); }
    void delete_buffer(BufferId buffer) override {
        log.push_back(fmt::format("delete_buffer {}", buffer.key));
    }
    void delete_texture(TextureId texture) override { log.push_back("delete_texture " + name(texture)); }
    void apply_bindings(const Bindings& bindings) override {
        log.push_back("apply_bindings image=" + name(bindings.images.at(0)));
    }
    void apply_uniforms(const UniformsSource& uniforms) override {
        // Checked before the copy so that a block with a different layout size stops the test
        // instead of being misread.
        if (uniforms.size != sizeof(nimbragl::FragmentUniforms)) {
            throw std::runtime_error("uniform block of the wrong size");
        }
        nimbragl::FragmentUniforms block;
        std::memcpy(&block, uniforms.data, sizeof block);
        applied_uniforms.push_back(block);
        // The log rounds to four decimals; applied_uniforms keeps the exact values.
        log.push_back(fmt::format("apply_uniforms type={} thr={:.4f}", block.type, block.stroke_thr));
    }
    void clear(std::optional<ClearColor> color, std::optional<float> depth,
               std::optional<std::int32_t> stencil) override {
        // Logs only which values were given, not what they were.
        log.push_back(fmt::format("clear colour={} depth={} stencil={}", color.has_value(), depth.has_value(),
                                  stencil.has_value()));
    }
    void begin_default_pass(const PassAction& action) override {
        log.push_back(fmt::format("begin_default_pass clear={}", action.kind == PassAction::Kind::Clear));
    }
    void begin_pass(std::optional<RenderPassId>, std::optional<PassRect>, std::optional<PassRect> scissor,
                    const PassAction& action) override {
        // A scissor at 10,20 sized 300 by 200 reads "scissor=10,20 300x200"; without one it reads
        // "scissor=none".
        log.push_back(
            fmt::format("begin_pass clear={} scissor={}", action.kind == PassAction::Kind::Clear,
                        scissor ? fmt::format("{},{} {}x{}", scissor->x, scissor->y, scissor->w, scissor->h)
                                : std::string("none")));
    }
    void end_render_pass() override { log.push_back("end_render_pass"); }
    void flush_commands() override { log.push_back("flush_commands"); }
    void draw(std::int32_t base, std::int32_t count, std::int32_t instances) override {
        log.push_back(fmt::format("draw {} {} {}", base, count, instances));
    }

    // The prefix keeps GL names and managed indices apart in the log, as in raw:7 and tex:7.
    static std::string name(TextureId t) {
        return t.is_raw() ? fmt::format("raw:{}", t.raw_name()) : fmt::format("tex:{}", t.index());
    }

  private:
    std::uint64_t next_key_ = 0;
};

}  // namespace nimbragl_test

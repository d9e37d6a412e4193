// A RenderingBackend that records what it is asked to do, for testing the framework without a GPU.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "null_rendering_backend.hpp"

namespace grambly_test {

using namespace zindle;

// Takes the place of a GPU in tests: calls that would change GPU state append a line of text to a
// log, and data that tests want to inspect is copied into public members. Creation calls hand out
// handles from running counters, so the same sequence of calls gives the same handles each time.
// Related entry points funnel into one: the texture constructors end in new_texture, and both
// binding forms and both uniform forms share one implementation. Queries such as info() and
// texture_size() answer from stored values and leave no line in the log.
class RecordingBackend final : public zindle_test::NullRenderingBackend {
  public:
    // Tests clear this to look at one step alone. Clearing does not reset the handle counters, so
    // later handles keep counting up.
    std::vector<std::string> calls;
    // Filled by buffer_update alone; new_buffer logs a size but makes no entry here.
    std::map<std::uint64_t, std::vector<std::uint8_t>> buffer_contents;  // the last update of each buffer
    std::vector<TextureId> deleted_textures;
    // One entry per binding call, in slot order. The log line names only the buffers, so textures
    // have to be checked here.
    std::vector<std::vector<TextureId>> bound_images;
    std::vector<std::vector<std::uint8_t>> uniform_blocks;
    // delete_texture leaves the entry in place, so the size of a deleted texture can still be
    // asked for.
    std::map<std::size_t, TextureParams> texture_table;
    // Holds a copy of the bytes, since the caller's span need not outlive the call.
    struct Upload {
        std::size_t texture;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Upload> uploads;                // texture_update calls, in order
    std::map<std::size_t, FilterMode> filters;  // the last filter set on each texture
    // Set it before building the object that will read info(); a later change is seen only by code
    // that asks again.
    std::uint32_t max_texture_size = 16384;     // what info() reports

    void record(std::string call) { calls.push_back(std::move(call)); }
    // Matches by prefix, so "new_buffer" counts index and vertex buffers alike, and
    // "delete_texture 1" would also count texture 10.
    std::size_t count(std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& c : calls) {
            n += c.starts_with(prefix);
        }
        return n;
    }
    // Reads the last update of a buffer as values of T, which must be trivially copyable. Bytes
    // that do not fill a whole T are dropped: 7 bytes read as 16-bit values give 3. A buffer that
    // was never updated makes at() throw.
    template <class T>
    std::vector<T> buffer_as(BufferId id) const {
        const auto& bytes = buffer_contents.at(id.key);
        std::vector<T> out(bytes.size() / sizeof(T));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
        return out;
    }

    void reset_gl_state() override { record("reset_gl_state"); }
    ContextInfo info() override {
        ContextInfo info = context_info_from_version("3.2.0 recording");
        info.max_texture_size = max_texture_size;
        return info;
    }
    tl::expected<ShaderId, ShaderError> new_shader(const ShaderSource& source,
                                                   const ShaderMeta& meta) override {
        // A test provokes a compile failure by putting "syntax error" in a GLSL fragment source.
        // That path returns before anything is logged or numbered, and other source kinds are not
        // inspected.
        if (const auto* glsl = std::get_if<GlslSource>(&source);
            glsl && glsl->fragment.find("syntax error") != std::string::npos) {
            return tl::unexpected(ShaderError(ShaderCompilationError{ShaderType::Fragment, "syntax error"}));
        }
        record(fmt::format("new_shader images={} uniforms={}", meta.images.size(), meta.uniforms.size()));
        return ShaderId{next_++};
    }
    TextureId new_texture(TextureAccess, const TextureSource&, const TextureParams& params) override {
        // Textures have their own counter, so the first one is index 0 however many buffers or
        // pipelines came before it.
        const std::size_t index = next_texture_++;
        texture_table[index] = params;
        record(fmt::format("new_texture {}x{}", params.width, params.height));
        return TextureId::managed(index);
    }
    TextureId new_render_texture(const TextureParams& params) override {
        // Logged as a plain new_texture, so counting that prefix includes render targets.
        return new_texture(TextureAccess::RenderTarget, TextureEmpty{}, params);
    }
    TextureId new_texture_from_data(std::span<const std::uint8_t> bytes,
                                    const TextureParams& params) override {
        // The initial bytes are not kept; uploads lists texture_update calls only.
        return new_texture(TextureAccess::Static, TextureBytes{bytes}, params);
    }
    TextureId new_texture_from_raw_id(std::uint32_t, const TextureParams& params) override {
        // The raw id is ignored, and the texture gets the next managed index like the others.
        return new_texture(TextureAccess::Static, TextureEmpty{}, params);
    }
    TextureId new_texture_from_rgba8(std::uint16_t w, std::uint16_t h,
                                     std::span<const std::uint8_t> bytes) override {
        TextureParams params;
        params.width = w;
        params.height = h;
        return new_texture_from_data(bytes, params);
    }
    // Throws for a handle this back end did not hand out.
    TextureParams texture_params(TextureId t) override { return texture_table.at(t.index()); }
    std::pair<std::uint32_t, std::uint32_t> texture_size(TextureId t) override {
        return {texture_table.at(t.index()).width, texture_table.at(t.index()).height};
    }
    // Index 3 reports raw id 103, so code that mixes up the two gets a different number.
    std::uint32_t texture_raw_id(TextureId t) override { return static_cast<std::uint32_t>(t.index() + 100); }
    void texture_update(TextureId t, std::span<const std::uint8_t> bytes) override {
        uploads.push_back(Upload{t.index(), {bytes.begin(), bytes.end()}});
        // The line does not say which texture; uploads does.
        record("texture_update");
    }
    // The mipmap mode is dropped, and a filter other than Linear is logged as nearest.
    void texture_set_filter(TextureId t, FilterMode filter, MipmapFilterMode) override {
        filters[t.index()] = filter;
        record(fmt::format("texture_set_filter {} {}", t.index(),
                           filter == FilterMode::Linear ? "linear" : "nearest"));
    }
    RenderPassId new_render_pass(TextureId color, std::optional<TextureId>) override {
        // Stored under the number the return statement hands out, so next_ must not advance before
        // this line.
        pass_textures_.insert_or_assign(next_, color);
        record("new_render_pass");
        return RenderPassId{next_++};
    }
    RenderPassId new_render_pass_mrt(std::span<const TextureId> colors,
                                     std::optional<std::span<const TextureId>>,
                                     std::optional<TextureId> depth) override {
        // Only the first colour texture is remembered, and the list must not be empty because
        // front() needs an element.
        return new_render_pass(colors.front(), depth);
    }
    TextureId render_pass_texture(RenderPassId pass) override { return pass_textures_.at(pass.key); }
    std::vector<TextureId> render_pass_color_attachments(RenderPassId pass) override {
        return {pass_textures_.at(pass.key)};
    }
    void delete_render_pass(RenderPassId pass) override {
        record(fmt::format("delete_render_pass {}", pass.key));
    }
    PipelineId new_pipeline(std::span<const BufferLayout>, std::span<const VertexAttribute> attributes,
                            ShaderId, const PipelineParams&) override {
        // The number of attributes is the one detail logged, and tests use it to tell pipelines
        // apart.
        record(fmt::format("new_pipeline attributes={}", attributes.size()));
        return PipelineId{next_++};
    }
    void apply_pipeline(PipelineId p) override { record(fmt::format("apply_pipeline {}", p.key)); }
    void delete_pipeline(PipelineId p) override { record(fmt::format("delete_pipeline {}", p.key)); }
    BufferId new_buffer(BufferType type, BufferUsage, const BufferSource& source) override {
        record(fmt::format("new_buffer {} {}", type == BufferType::IndexBuffer ? "index" : "vertex",
                           source.size));
        return BufferId{next_++};
    }
    void buffer_update(BufferId buffer, const BufferSource& source) override {
        const auto* bytes = static_cast<const std::uint8_t*>(source.data);
        // The first update creates the entry. assign() replaces the whole content, so a shorter
        // update leaves no old bytes behind it.
        buffer_contents[buffer.key].assign(bytes, bytes + source.size);
        record(fmt::format("buffer_update {} {}", buffer.key, source.size));
    }
    void delete_buffer(BufferId b) override { record(fmt::format("delete_buffer {}", b.key)); }
    void delete_texture(TextureId t) override {
        deleted_textures.push_back(t);
        record(fmt::format("delete_texture {}", t.index()));
    }
    void apply_bindings_from_slice(std::span<const BufferId> vertex_buffers, BufferId index_buffer,
                                   std::span<const TextureId> textures) override {
        // At least one vertex buffer is required, since the log line below takes the first.
        bound_images.emplace_back(textures.begin(), textures.end());
        record(fmt::format("apply_bindings {} {}", vertex_buffers.front().key, index_buffer.key));
    }
    void apply_bindings(const Bindings& b) override {
        apply_bindings_from_slice(b.vertex_buffers, b.index_buffer, b.images);
    }
    void apply_uniforms(const UniformsSource& u) override { apply_uniforms_from_bytes(u.data, u.size); }
    void apply_uniforms_from_bytes(const void* start, std::size_t length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(start);
        uniform_blocks.emplace_back(bytes, bytes + length);
        record(fmt::format("apply_uniforms {}", length));
    }
    void clear(std::optional<ClearColor>, std::optional<float>, std::optional<std::int32_t>) override {
        record("clear");
    }
    void begin_default_pass(const PassAction& action) override {
        begin_pass(std::nullopt, std::nullopt, std::nullopt, action);
    }
    void begin_pass(std::optional<RenderPassId> pass, std::optional<PassRect>,
                    std::optional<PassRect> scissor, const PassAction& action) override {
        // A pass into a texture is logged by its key, one without a pass as "window". The viewport
        // rectangle is not logged.
        std::string text =
            fmt::format("begin_pass {}", pass ? std::to_string(pass->key) : std::string("window"));
        if (scissor) {
            text += fmt::format(" scissor={},{},{},{}", scissor->x, scissor->y, scissor->w, scissor->h);
        }
        // Other kinds of action add nothing. For the colour only its presence is shown, for depth
        // and stencil the value, as in "clear colour=true depth=1 stencil=none".
        if (action.kind == PassAction::Kind::Clear) {
            text += fmt::format(" clear colour={} depth={} stencil={}", action.color.has_value(),
                                action.depth ? fmt::format("{}", *action.depth) : "none",
                                action.stencil ? fmt::format("{}", *action.stencil) : "none");
        }
        record(text);
    }
    void end_render_pass() override { record("end_render_pass"); }
    void commit_frame() override { record("commit_frame"); }
    void flush_commands() override { record("flush_commands"); }
    void draw(std::int32_t base, std::int32_t count, std::int32_t instances) override {
        record(fmt::format("draw {} {} {}", base, count, instances));
    }

  private:
    // Shared by shaders, render passes, pipelines and buffers, so a key seen in the log belongs to
    // just one of them.
    std::uint64_t next_ = 0;
    std::size_t next_texture_ = 0;
    std::map<std::uint64_t, TextureId> pass_textures_;
};

}  // namespace grambly_test

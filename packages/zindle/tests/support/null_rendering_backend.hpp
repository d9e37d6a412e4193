// A rendering back end that draws nothing: it hands out fresh handles and ignores every other call.
// Tests and benchmarks of the code above the back end start from it and override what they watch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zindle/graphics/rendering_backend.hpp"

namespace zindle_test {

// Its only state is two counters. Shaders, pipelines and buffers take their numbers from key_,
// textures take theirs from textures_ through next_texture. Nothing is recorded about what was
// created, so the queries return fixed empty or zero values whatever came before. The counters are
// private: a subclass that overrides a creating method calls this class's version to get an id, or
// makes its own.
class NullRenderingBackend : public zindle::RenderingBackend {
  public:
    using ContextInfo = zindle::ContextInfo;
    using ShaderId = zindle::ShaderId;
    using ShaderError = zindle::ShaderError;
    using ShaderSource = zindle::ShaderSource;
    using ShaderMeta = zindle::ShaderMeta;
    using TextureId = zindle::TextureId;
    using TextureAccess = zindle::TextureAccess;
    using TextureSource = zindle::TextureSource;
    using TextureParams = zindle::TextureParams;
    using FilterMode = zindle::FilterMode;
    using MipmapFilterMode = zindle::MipmapFilterMode;
    using TextureWrap = zindle::TextureWrap;
    using RenderPassId = zindle::RenderPassId;
    using PipelineId = zindle::PipelineId;
    using BufferLayout = zindle::BufferLayout;
    using VertexAttribute = zindle::VertexAttribute;
    using PipelineParams = zindle::PipelineParams;
    using BufferId = zindle::BufferId;
    using BufferType = zindle::BufferType;
    using BufferUsage = zindle::BufferUsage;
    using BufferSource = zindle::BufferSource;
    using Bindings = zindle::Bindings;
    using UniformsSource = zindle::UniformsSource;
    using ClearColor = zindle::ClearColor;
    using PassAction = zindle::PassAction;
    using PassRect = zindle::PassRect;

    void reset_gl_state() override {}
    ContextInfo info() override { return {}; }
    // Succeeds for whatever source it is given and never produces a ShaderError. A test of the
    // failure path has to override it.
    tl::expected<ShaderId, ShaderError> new_shader(const ShaderSource&, const ShaderMeta&) override {
        return ShaderId{++key_};
    }
    // Access, source and parameters are dropped here as in the other texture constructors, so two
    // calls with equal arguments still give two different ids.
    TextureId new_texture(TextureAccess, const TextureSource&, const TextureParams&) override {
        return next_texture();
    }
    TextureId new_render_texture(const TextureParams&) override { return next_texture(); }
    TextureId new_texture_from_data(std::span<const std::uint8_t>, const TextureParams&) override {
        return next_texture();
    }
    // The raw id passed in is not kept, and texture_raw_id answers 0 for the result.
    TextureId new_texture_from_raw_id(std::uint32_t, const TextureParams&) override { return next_texture(); }
    TextureId new_texture_from_rgba8(std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) override {
        return next_texture();
    }
    // Returns value-initialised parameters, not those the texture was created with or later given
    // by the setters.
    TextureParams texture_params(TextureId) override { return {}; }
    // The size is 0 by 0 even after texture_resize. Code that divides by a texture's size, or
    // skips empty textures, needs an override here.
    std::pair<std::uint32_t, std::uint32_t> texture_size(TextureId) override { return {0, 0}; }
    std::uint32_t texture_raw_id(TextureId) override { return 0; }
    void texture_update(TextureId, std::span<const std::uint8_t>) override {}
    void texture_set_filter(TextureId, FilterMode, MipmapFilterMode) override {}
    void texture_set_min_filter(TextureId, FilterMode, MipmapFilterMode) override {}
    void texture_set_mag_filter(TextureId, FilterMode) override {}
    void texture_set_wrap(TextureId, TextureWrap, TextureWrap) override {}
    void texture_generate_mipmaps(TextureId) override {}
    void texture_resize(TextureId, std::uint32_t, std::uint32_t,
                        std::optional<std::span<const std::uint8_t>>) override {}
    // Leaves the caller's span untouched, so after the call it still holds what the caller put
    // there.
    void read_pixels(TextureId, std::span<std::uint8_t>) override {}
    void update_texture_part(TextureId, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::span<const std::uint8_t>) override {}
    // Render passes do not use a counter: each one gets the same value-initialised id. A test that
    // must tell passes apart overrides this and new_render_pass_mrt.
    RenderPassId new_render_pass(TextureId, std::optional<TextureId>) override { return {}; }
    RenderPassId new_render_pass_mrt(std::span<const TextureId>, std::optional<std::span<const TextureId>>,
                                     std::optional<TextureId>) override {
        return {};
    }
    // Each call makes a new texture id, even for the same pass, so asking twice gives two ids that
    // differ.
    TextureId render_pass_texture(RenderPassId) override { return next_texture(); }
    // Empty even for a pass made with colour attachments, since their ids are not stored.
    std::vector<TextureId> render_pass_color_attachments(RenderPassId) override { return {}; }
    void delete_render_pass(RenderPassId) override {}
    PipelineId new_pipeline(std::span<const BufferLayout>, std::span<const VertexAttribute>, ShaderId,
                            const PipelineParams&) override {
        return PipelineId{++key_};
    }
    void apply_pipeline(PipelineId) override {}
    void delete_pipeline(PipelineId) override {}
    // The source is not looked at, and buffer_size answers 0 for the new buffer whatever length it
    // had.
    BufferId new_buffer(BufferType, BufferUsage, const BufferSource&) override { return BufferId{++key_}; }
    void buffer_update(BufferId, const BufferSource&) override {}
    std::size_t buffer_size(BufferId) override { return 0; }
    void delete_buffer(BufferId) override {}
    void delete_texture(TextureId) override {}
    void delete_shader(ShaderId) override {}
    void apply_viewport(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void apply_scissor_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void apply_bindings_from_slice(std::span<const BufferId>, BufferId, std::span<const TextureId>) override {
    }
    void apply_bindings(const Bindings&) override {}
    void apply_uniforms(const UniformsSource&) override {}
    void apply_uniforms_from_bytes(const void*, std::size_t) override {}
    void clear(std::optional<ClearColor>, std::optional<float>, std::optional<std::int32_t>) override {}
    void begin_default_pass(const PassAction&) override {}
    void begin_pass(std::optional<RenderPassId>, std::optional<PassRect>, std::optional<PassRect>,
                    const PassAction&) override {}
    void end_render_pass() override {}
    void commit_frame() override {}
    void flush_commands() override {}
    void draw(std::int32_t, std::int32_t, std::int32_t) override {}

  private:
    // Counts up before use, so the first texture is number 1 and number 0 is not the first handed
    // out.
    TextureId next_texture() { return TextureId::managed(++textures_); }

    // Shared by three kinds of object: creating a shader, a buffer and a pipeline in that order
    // gives 1, 2 and 3. Deleting something does not give its number back, so an old id is not
    // mistaken for a new one.
    std::uint64_t key_ = 0;
    // Separate from key_, so texture numbers do not shift when a test creates more shaders or
    // buffers.
    std::size_t textures_ = 0;
};

}  // namespace zindle_test

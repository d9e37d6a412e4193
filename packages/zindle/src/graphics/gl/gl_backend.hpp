// The OpenGL implementation of RenderingBackend, with its record of GL bindings and pipeline state.
//
// The record lets consecutive draws skip rebinding the same buffers, textures and attribute layouts and
// re-sending the same blend, stencil, cull and colour-mask state. It is right only while nothing but this
// back end changes that GL state.
#pragma once

#include <GL/glcorearb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "zindle/graphics/gl/gl_state_cache.hpp"
#include "zindle/graphics/gl_backend.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace zindle {

// An attribute slot of a pipeline: the layout GL is given for one attribute location. It is the
// cache's attribute record without its buffer, which only the bindings supply (gl_vbuf stays 0).
using GlAttributeSlot = gl::CachedAttribute;

// The binding record, plus the pipeline-level state that apply_pipeline compares.
struct GlBackendStateCache {
    gl::GlStateCache bindings;
    std::optional<PipelineId> cur_pipeline;
    std::optional<RenderPassId> cur_pass;
    CullFace cull_face = CullFace::Nothing;
    std::optional<PipelineBlend> color_blend;
    std::optional<PipelineBlend> alpha_blend;
    std::optional<StencilState> stencil;
    ColorMask color_write;
    // GL's own start value; unknown after reset_gl_state, when other code may have used GL.
    std::optional<bool> depth_mask = true;
};

class GlBackend final : public RenderingBackend {
  public:
    explicit GlBackend(ScreenSizeSource screen_size);

    void reset_gl_state() override;
    ContextInfo info() override;
    tl::expected<ShaderId, ShaderError> new_shader(const ShaderSource& source,
                                                   const ShaderMeta& meta) override;
    TextureId new_texture(TextureAccess access, const TextureSource& source,
                          const TextureParams& params) override;
    TextureId new_render_texture(const TextureParams& params) override;
    TextureId new_texture_from_data(std::span<const std::uint8_t> bytes,
                                    const TextureParams& params) override;
    TextureId new_texture_from_raw_id(std::uint32_t gl_name, const TextureParams& params) override;
    TextureId new_texture_from_rgba8(std::uint16_t width, std::uint16_t height,
                                     std::span<const std::uint8_t> bytes) override;
    TextureParams texture_params(TextureId texture) override;
    std::pair<std::uint32_t, std::uint32_t> texture_size(TextureId texture) override;
    std::uint32_t texture_raw_id(TextureId texture) override;
    void texture_update(TextureId texture, std::span<const std::uint8_t> bytes) override;
    void texture_set_filter(TextureId texture, FilterMode filter, MipmapFilterMode mipmap_filter) override;
    void texture_set_min_filter(TextureId texture, FilterMode filter,
                                MipmapFilterMode mipmap_filter) override;
    void texture_set_mag_filter(TextureId texture, FilterMode filter) override;
    void texture_set_wrap(TextureId texture, TextureWrap wrap_x, TextureWrap wrap_y) override;
    void texture_generate_mipmaps(TextureId texture) override;
    void texture_resize(TextureId texture, std::uint32_t width, std::uint32_t height,
                        std::optional<std::span<const std::uint8_t>> bytes) override;
    void read_pixels(TextureId texture, std::span<std::uint8_t> destination) override;
    void update_texture_part(TextureId texture, std::int32_t x_offset, std::int32_t y_offset,
                             std::int32_t width, std::int32_t height,
                             std::span<const std::uint8_t> bytes) override;
    RenderPassId new_render_pass(TextureId color, std::optional<TextureId> depth) override;
    RenderPassId new_render_pass_mrt(std::span<const TextureId> colors,
                                     std::optional<std::span<const TextureId>> resolves,
                                     std::optional<TextureId> depth) override;
    TextureId render_pass_texture(RenderPassId pass) override;
    std::vector<TextureId> render_pass_color_attachments(RenderPassId pass) override;
    void delete_render_pass(RenderPassId pass) override;
    PipelineId new_pipeline(std::span<const BufferLayout> layouts,
                            std::span<const VertexAttribute> attributes, ShaderId shader,
                            const PipelineParams& params) override;
    void apply_pipeline(PipelineId pipeline) override;
    void delete_pipeline(PipelineId pipeline) override;
    BufferId new_buffer(BufferType type, BufferUsage usage, const BufferSource& source) override;
    void buffer_update(BufferId buffer, const BufferSource& source) override;
    std::size_t buffer_size(BufferId buffer) override;
    void delete_buffer(BufferId buffer) override;
    void delete_texture(TextureId texture) override;
    void delete_shader(ShaderId shader) override;
    void apply_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
    void apply_scissor_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
    void apply_bindings_from_slice(std::span<const BufferId> vertex_buffers, BufferId index_buffer,
                                   std::span<const TextureId> textures) override;
    void apply_bindings(const Bindings& bindings) override;
    void apply_uniforms(const UniformsSource& uniforms) override;
    void apply_uniforms_from_bytes(const void* start, std::size_t length) override;
    void clear(std::optional<ClearColor> color, std::optional<float> depth,
               std::optional<std::int32_t> stencil) override;
    void begin_default_pass(const PassAction& action) override;
    void begin_pass(std::optional<RenderPassId> pass, std::optional<PassRect> viewport,
                    std::optional<PassRect> scissor, const PassAction& action) override;
    void end_render_pass() override;
    void commit_frame() override;
    void flush_commands() override;
    void draw(std::int32_t base_element, std::int32_t num_elements, std::int32_t num_instances) override;

    const GlBackendStateCache& state_cache() const { return cache_; }

    // With the cache off every bind and pipeline state is sent again; for measuring what it saves.
    void set_state_cache_enabled(bool enabled) { cache_enabled_ = enabled; }

  private:
    struct TextureRecord {
        enum class Storage : std::uint8_t { Texture, RenderBuffer };
        Storage storage = Storage::Texture;
        GLuint gl_name = 0;
        TextureParams params;
    };
    struct UniformSlot {
        std::optional<GLint> location;
        std::int32_t array_count = 1;
        UniformType uniform_type = UniformType::Float1;
    };
    struct ShaderEntry {
        GLuint program = 0;
        std::vector<std::optional<GLint>> images;
        std::vector<UniformSlot> uniforms;
    };
    struct PipelineEntry {
        std::vector<std::optional<GlAttributeSlot>> slots;  // indexed by attribute location
        PipelineParams params;
        ShaderId shader;
    };
    struct BufferEntry {
        std::optional<std::uint32_t> index_type;
        std::size_t size = 0;
        GLuint gl_buffer = 0;
        BufferType buffer_type = BufferType::VertexBuffer;
    };
    struct RenderPassEntry {
        std::vector<TextureId> color_textures;
        std::optional<std::vector<std::pair<GLuint, TextureId>>> resolves;
        GLuint framebuffer = 0;
        std::optional<TextureId> depth_texture;
    };
    // What every texture operation needs to know about a texture, raw or managed.
    struct TextureView {
        TextureRecord::Storage storage;
        GLuint gl_name;
        TextureParams params;
        GLenum target;
    };

    TextureView texture_view(TextureId texture) const;
    TextureRecord& managed_record(TextureId texture);
    const TextureRecord& managed_record(TextureId texture) const;
    ShaderEntry& shader_entry(ShaderId shader);
    PipelineEntry& pipeline_entry(PipelineId pipeline);
    BufferEntry& buffer_entry(BufferId buffer);
    RenderPassEntry& pass_entry(RenderPassId pass);
    ShaderEntry& current_shader();

    void forget_texture(GLuint texture);
    // Makes every binding record differ from any real binding, so the next binds are all sent.
    void forget_bindings_when_cache_off();
    void delete_texture_object(const TextureView& view);

    // Binds the texture on unit 0, runs `work`, then gives unit 0 back its earlier texture.
    template <class Work>
    void with_texture_on_unit0(const TextureView& view, Work&& work);

    void attach_to_framebuffer(GLenum attachment, TextureId texture);
    void upload_levels(GLenum target, const TextureParams& params,
                       std::span<const std::span<const std::uint8_t>> levels);

    ScreenSizeSource screen_size_;
    bool cache_enabled_ = true;
    GlBackendStateCache cache_;
    ContextInfo info_;
    GLuint default_framebuffer_ = 0;
    std::vector<TextureRecord> textures_;
    std::map<std::uint64_t, ShaderEntry> shaders_;
    std::map<std::uint64_t, PipelineEntry> pipelines_;
    std::map<std::uint64_t, RenderPassEntry> passes_;
    std::map<std::uint64_t, BufferEntry> buffers_;
    std::uint64_t next_shader_ = 0;
    std::uint64_t next_pipeline_ = 0;
    std::uint64_t next_pass_ = 0;
    std::uint64_t next_buffer_ = 0;
};

// One stage compiled; ShaderError on failure (the shader object is left as it is).
tl::expected<GLuint, ShaderError> compile_shader(GLenum stage, std::string_view source);
std::optional<GLint> get_uniform_location(GLuint program, std::string_view name);

}  // namespace zindle

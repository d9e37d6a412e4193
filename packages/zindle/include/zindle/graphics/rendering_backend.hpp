// The GPU interface of the window layer: every shader, texture, buffer, pipeline and render pass is
// created, used and destroyed through it and named by a handle.
//
// A caller's mistake (an unknown key, mismatched sizes, an operation a multisampled texture cannot do)
// stops the program with a fixed text; only shader compilation and linking come back as ShaderError.
// Every texture operation works on texture unit 0 and leaves that unit's binding as it found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "zindle/graphics/buffer_desc.hpp"
#include "zindle/graphics/pipeline_desc.hpp"
#include "zindle/graphics/rendering_backend_handles.hpp"
#include "zindle/graphics/rendering_backend_info.hpp"
#include "zindle/graphics/shader_desc.hpp"
#include "zindle/graphics/texture_desc.hpp"

namespace zindle {

class RenderingBackend {
  public:
    virtual ~RenderingBackend() = default;

    // Forgets cached GL state after a caller has returned GL to its initial state itself.
    virtual void reset_gl_state() = 0;
    virtual ContextInfo info() = 0;
    virtual tl::expected<ShaderId, ShaderError> new_shader(const ShaderSource& source,
                                                           const ShaderMeta& meta) = 0;

    // Textures and render passes.
    virtual TextureId new_texture(TextureAccess access, const TextureSource& source,
                                  const TextureParams& params) = 0;
    virtual TextureId new_render_texture(const TextureParams& params) = 0;
    virtual TextureId new_texture_from_data(std::span<const std::uint8_t> bytes,
                                            const TextureParams& params) = 0;
    virtual TextureId new_texture_from_raw_id(std::uint32_t gl_name, const TextureParams& params) = 0;
    virtual TextureId new_texture_from_rgba8(std::uint16_t width, std::uint16_t height,
                                             std::span<const std::uint8_t> bytes) = 0;
    virtual TextureParams texture_params(TextureId texture) = 0;
    virtual std::pair<std::uint32_t, std::uint32_t> texture_size(TextureId texture) = 0;
    virtual std::uint32_t texture_raw_id(TextureId texture) = 0;
    virtual void texture_update(TextureId texture, std::span<const std::uint8_t> bytes) = 0;
    virtual void texture_set_filter(TextureId texture, FilterMode filter, MipmapFilterMode mipmap_filter) = 0;
    virtual void texture_set_min_filter(TextureId texture, FilterMode filter,
                                        MipmapFilterMode mipmap_filter) = 0;
    virtual void texture_set_mag_filter(TextureId texture, FilterMode filter) = 0;
    virtual void texture_set_wrap(TextureId texture, TextureWrap wrap_x, TextureWrap wrap_y) = 0;
    virtual void texture_generate_mipmaps(TextureId texture) = 0;
    virtual void texture_resize(TextureId texture, std::uint32_t width, std::uint32_t height,
                                std::optional<std::span<const std::uint8_t>> bytes) = 0;
    // The destination must hold exactly width x height x bytes per texel, rows tightly packed.
    virtual void read_pixels(TextureId texture, std::span<std::uint8_t> destination) = 0;
    virtual void update_texture_part(TextureId texture, std::int32_t x_offset, std::int32_t y_offset,
                                     std::int32_t width, std::int32_t height,
                                     std::span<const std::uint8_t> bytes) = 0;
    virtual RenderPassId new_render_pass(TextureId color, std::optional<TextureId> depth) = 0;
    virtual RenderPassId new_render_pass_mrt(std::span<const TextureId> colors,
                                             std::optional<std::span<const TextureId>> resolves,
                                             std::optional<TextureId> depth) = 0;
    virtual TextureId render_pass_texture(RenderPassId pass) = 0;
    virtual std::vector<TextureId> render_pass_color_attachments(RenderPassId pass) = 0;
    // Deletes the pass and the colour and depth textures it owns; resolve targets stay.
    virtual void delete_render_pass(RenderPassId pass) = 0;

    // Pipelines and buffers.
    virtual PipelineId new_pipeline(std::span<const BufferLayout> layouts,
                                    std::span<const VertexAttribute> attributes, ShaderId shader,
                                    const PipelineParams& params) = 0;
    virtual void apply_pipeline(PipelineId pipeline) = 0;
    virtual void delete_pipeline(PipelineId pipeline) = 0;
    virtual BufferId new_buffer(BufferType type, BufferUsage usage, const BufferSource& source) = 0;
    // Writes from the start of the buffer; a shorter update leaves the rest as it was.
    virtual void buffer_update(BufferId buffer, const BufferSource& source) = 0;
    virtual std::size_t buffer_size(BufferId buffer) = 0;
    virtual void delete_buffer(BufferId buffer) = 0;
    virtual void delete_texture(TextureId texture) = 0;
    virtual void delete_shader(ShaderId shader) = 0;

    // Passes and drawing. Rectangles given to apply_viewport and apply_scissor_rect use GL's
    // bottom-left origin; the scissor of begin_pass counts y from the top.
    virtual void apply_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
    virtual void apply_scissor_rect(std::int32_t x, std::int32_t y, std::int32_t width,
                                    std::int32_t height) = 0;
    virtual void apply_bindings_from_slice(std::span<const BufferId> vertex_buffers, BufferId index_buffer,
                                           std::span<const TextureId> textures) = 0;
    virtual void apply_bindings(const Bindings& bindings) = 0;
    virtual void apply_uniforms(const UniformsSource& uniforms) = 0;
    virtual void apply_uniforms_from_bytes(const void* start, std::size_t length) = 0;
    virtual void clear(std::optional<ClearColor> color, std::optional<float> depth,
                       std::optional<std::int32_t> stencil) = 0;
    virtual void begin_default_pass(const PassAction& action) = 0;
    virtual void begin_pass(std::optional<RenderPassId> pass, std::optional<PassRect> viewport,
                            std::optional<PassRect> scissor, const PassAction& action) = 0;
    virtual void end_render_pass() = 0;
    virtual void commit_frame() = 0;
    // Hands everything issued so far to the driver without waiting for it, so that the GPU (or a
    // software rasteriser's threads) works on it while the caller prepares the next part of a frame.
    virtual void flush_commands() = 0;
    virtual void draw(std::int32_t base_element, std::int32_t num_elements, std::int32_t num_instances) = 0;
};

}  // namespace zindle

// The framework's batching renderer: drawing code hands it triangles or lines with the current
// drawing state, and consecutive pieces with the same state share one draw call. Once per frame (and
// on a flush) the batches are uploaded and drawn through the RenderingBackend, each call with its
// own pair of stream buffers. It also owns the 32 pipeline slots: four defaults and the materials.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "grambly/framework_error.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace grambly {

using Mat4 = std::array<float, 16>;  // column-major

constexpr Mat4 identity_matrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// 40 bytes, laid out as the default pipelines read it.
struct QuadVertex {
    float position[3];
    float uv[2];
    std::uint8_t color[4];
    float normal[4];
};
static_assert(sizeof(QuadVertex) == 40);

enum class QuadPrimitive : std::uint8_t { Triangles, Lines };

// x, y, w, h in pixels of the target.
struct QuadRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const QuadRect&) const = default;
};

inline constexpr std::size_t quad_pipeline_slot_count = 32;

struct QuadDrawCall {
    std::optional<zindle::RenderPassId> render_pass;
    std::vector<zindle::TextureId> material_textures;
    std::optional<std::vector<std::uint8_t>> uniforms;
    std::optional<zindle::TextureId> texture;
    std::size_t vertices_count = 0;
    std::size_t indices_count = 0;
    std::size_t vertices_start = 0;
    std::size_t indices_start = 0;
    Mat4 model = identity_matrix();
    std::size_t pipeline = 0;
    std::optional<QuadRect> clip;
    std::optional<QuadRect> viewport;
    QuadPrimitive primitive = QuadPrimitive::Triangles;
    bool profiled = false;
};

// Copies the screen into a texture for materials that read "_ScreenTexture".
struct ScreenCopier {
    std::optional<zindle::RenderPassId> render_pass;
    std::optional<zindle::TextureId> render_pass_texture;
    zindle::Bindings bindings;
    std::optional<zindle::TextureId> screen_texture;
    zindle::PipelineId pipeline;
};

struct QuadState {
    std::optional<std::size_t> pipeline;  // none: a default pipeline
    ScreenCopier screen_copier;
    std::optional<zindle::RenderPassId> render_pass;
    std::vector<Mat4> model_matrices{identity_matrix()};  // never empty
    std::optional<zindle::TextureId> texture;
    std::optional<QuadRect> clip;
    std::optional<QuadRect> viewport;
    QuadPrimitive primitive = QuadPrimitive::Triangles;
    bool depth_test = false;
    bool force_new_call = false;
    bool profiled = false;
};

struct QuadUniform {
    std::string name;
    zindle::UniformType uniform_type;
    std::size_t byte_offset;
    std::size_t byte_size;
};

struct PipelineSlot {
    std::vector<QuadUniform> uniforms;
    std::vector<std::uint8_t> uniform_bytes;
    std::vector<std::string> textures;
    std::map<std::string, zindle::TextureId> textures_data;
    zindle::PipelineId pipeline;
    bool uses_screen_texture = false;
};

class QuadGl;

// The parameters of the default pipelines: alpha blending, no culling; depth tested and written only
// with `depth`.
zindle::PipelineParams default_pipeline_params(zindle::PrimitiveType primitive, bool depth);

// A shared handle to a material's pipeline slot; the slot is emptied when the last holder lets go.
class Material {
  public:
    std::size_t slot() const { return handle_->slot; }

  private:
    friend class QuadGl;
    struct Handle {
        Handle(QuadGl* o, std::size_t s) : owner(o), slot(s) {}
        QuadGl* owner;
        std::size_t slot;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle();
    };
    explicit Material(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<Handle> handle_;
};

struct MaterialParams {
    zindle::PipelineParams pipeline_params;
    std::vector<zindle::UniformDesc> uniforms;
    std::vector<std::string> textures;
};

// What the renderer needs of its surroundings.
struct QuadGlEnvironment {
    std::function<double()> clock;  // seconds; the shaders' "_Time" counts from the renderer's creation
    std::function<std::pair<float, float>()> screen_size;  // the window's client size in pixels
    // Copies the window's current image into the texture (for materials that read the screen).
    std::function<void(zindle::RenderingBackend&, zindle::TextureId)> grab_screen;
    // Receives every call drawn while `profiled` was set (pipeline, bindings, index count); may be empty.
    std::function<void(zindle::RenderingBackend&, zindle::PipelineId, const zindle::Bindings&, std::int32_t)>
        capture_draw_call;
};

class QuadGl {
  public:
    QuadGl(zindle::RenderingBackend& backend, std::size_t vertex_limit, std::size_t index_limit,
           QuadGlEnvironment environment);
    QuadGl(const QuadGl&) = delete;
    QuadGl& operator=(const QuadGl&) = delete;

    // Start-of-frame state: no clip, no texture, one identity model matrix, no draw calls in use.
    void reset();
    // Appends one piece of geometry; indices are relative to the piece's own vertices.
    void geometry(std::span<const QuadVertex> vertices, std::span<const std::uint16_t> indices);
    // Draws and empties the batches.
    void draw_batches(zindle::RenderingBackend& backend, const Mat4& projection);

    tl::expected<Material, FrameworkError> create_material(zindle::RenderingBackend& backend,
                                                           const zindle::ShaderSource& source,
                                                           const MaterialParams& params);
    void select_material(const Material& material);
    void select_default_material();
    void set_uniform(std::size_t slot, std::string_view name, std::span<const std::uint8_t> value);
    void release_pipeline_slot(std::size_t slot);

    // Discards the calls recorded so far this frame.
    void discard_calls() { calls_in_use_ = 0; }

    QuadState state;
    zindle::TextureId white_texture() const { return white_texture_; }
    std::size_t calls_in_use() const { return calls_in_use_; }
    const std::vector<QuadDrawCall>& draw_calls() const { return draw_calls_; }
    const std::vector<QuadVertex>& vertices() const { return vertices_; }
    const std::vector<std::uint16_t>& indices() const { return indices_; }
    const std::optional<PipelineSlot>& pipeline_slot(std::size_t slot) const { return pipelines_.at(slot); }

  private:
    std::size_t allocate_pipeline_slot(zindle::RenderingBackend& backend, zindle::ShaderId shader,
                                       const zindle::PipelineParams& params,
                                       const std::vector<zindle::UniformDesc>& uniforms,
                                       std::vector<std::string> textures, bool uses_screen_texture);
    void copy_screen(zindle::RenderingBackend& backend, const QuadDrawCall& call);
    bool continues_last_call(std::size_t pipeline, std::size_t vertex_count, std::size_t index_count) const;

    std::vector<QuadDrawCall> draw_calls_;
    std::vector<zindle::Bindings> draw_call_bindings_;
    std::vector<QuadVertex> vertices_;
    std::vector<std::uint16_t> indices_;
    std::array<std::optional<PipelineSlot>, quad_pipeline_slot_count> pipelines_{};
    zindle::TextureId white_texture_ = zindle::TextureId::raw(0);
    std::size_t calls_in_use_ = 0;
    QuadGlEnvironment environment_;
    double start_time_ = 0;
    std::size_t vertex_limit_;
    std::size_t index_limit_;
};

}  // namespace grambly

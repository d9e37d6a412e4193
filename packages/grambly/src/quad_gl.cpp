/*
 * Collects geometry on the CPU and joins it into fewer GPU draw calls. geometry() appends to two
 * shared arrays and extends the last call while its texture, clip, matrix, pipeline and other
 * state still match; draw_batches() then uploads and draws the calls in order and empties the
 * arrays. Pipelines live in a fixed table of slots: the first four serve the built-in shader, and
 * materials take free ones until their last copy is gone. Calls drawn with a material carry a
 * snapshot of its uniform bytes, because the slot's own bytes can change before drawing.
 */
#include "grambly/quad_gl.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "quad_gl_shaders.hpp"
#include "support/stop.hpp"
#include "zindle/log.hpp"

namespace grambly {

using namespace zindle;

namespace {

constexpr std::string_view log_target = "grambly::quad_gl";

void warn(std::string_view message) {
    log_message(message, LogLevel::Warn, log_target);
}

// The order here is relied on elsewhere: allocate_pipeline_slot lays these uniforms out first,
// ahead of a material's own, and draw_batches binds the call's texture as image 0 and the screen
// texture as image 1.
ShaderMeta default_meta() {
    return ShaderMeta{
        {UniformDesc::make("Projection", UniformType::Mat4), UniformDesc::make("Model", UniformType::Mat4),
         UniformDesc::make("_Time", UniformType::Float4)},
        {"Texture", "_ScreenTexture"}};
}

PipelineParams default_params(PrimitiveType primitive, bool depth) {
    PipelineParams params;
    params.cull_face = CullFace::Nothing;
    params.front_face_order = FrontFaceOrder::CounterClockwise;
    // Without depth, the test passes for every fragment and nothing is written, so later draws
    // cover earlier ones. With depth, LessOrEqual lets a fragment at equal depth replace the one
    // before it.
    params.depth_test = depth ? DepthComparison::LessOrEqual : DepthComparison::Always;
    params.depth_write = depth;
    params.color_blend = PipelineBlend{BlendEquation::Add, BlendFactor::of(BlendValue::SourceAlpha),
                                       BlendFactor::one_minus(BlendValue::SourceAlpha)};
    params.primitive_type = primitive;
    return params;
}

ShaderId compile_or_stop(RenderingBackend& backend, const char* vertex, const char* fragment,
                         const ShaderMeta& meta) {
    auto shader = backend.new_shader(GlslSource{vertex, fragment}, meta);
    // A built-in shader that fails to compile stops the program, whereas create_material hands the
    // error back to its caller.
    if (!shader) {
        support::stop("Failed to load shader: " + to_string(shader.error()));
    }
    return *shader;
}

std::optional<PassRect> to_pass_rect(const std::optional<QuadRect>& rect) {
    if (!rect) {
        return std::nullopt;
    }
    return PassRect{rect->x, rect->y, rect->w, rect->h};
}

template <class T>
std::span<const std::uint8_t> bytes_of(const T& value) {
    // The span only points at the value, which must outlive it. For an array T is the whole array,
    // so four floats give 16 bytes.
    return {reinterpret_cast<const std::uint8_t*>(&value), sizeof(T)};
}

}  // namespace

Material::Handle::~Handle() {
    // Runs when the last copy of a material goes, as the copies share one handle. The owner is
    // reached by pointer, so the renderer must outlive its materials.
    owner->release_pipeline_slot(slot);
}

QuadGl::QuadGl(RenderingBackend& backend, std::size_t vertex_limit, std::size_t index_limit,
               QuadGlEnvironment environment)
    : environment_(std::move(environment)), vertex_limit_(vertex_limit), index_limit_(index_limit) {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    white_texture_ = backend.new_texture_from_rgba8(1, 1, white);

    const ShaderId shader =
        compile_or_stop(backend, shaders::default_vertex, shaders::default_fragment, default_meta());
    const std::vector<UniformDesc> no_uniforms;
    const PrimitiveType primitives[] = {PrimitiveType::Triangles, PrimitiveType::Lines};
    // The slot number encodes two choices: the remainder by 2 picks triangles or lines, and 2 or
    // more turns depth on. Slot 3 is thus lines with depth. geometry() computes the same number,
    // so these four must be allocated before any material.
    for (std::size_t expected = 0; expected < 4; ++expected) {
        const std::size_t slot = allocate_pipeline_slot(
            backend, shader, default_params(primitives[expected % 2], expected >= 2), no_uniforms, {}, false);
        if (slot != expected) {
            support::stop("assertion failed: the default pipelines take the first four slots");
        }
    }

    ScreenCopier& copier = state.screen_copier;
    const ShaderId copy_shader =
        compile_or_stop(backend, shaders::copy_vertex, shaders::copy_fragment, {{}, {"Texture"}});
    const BufferLayout layout;
    const VertexAttribute copy_attributes[] = {VertexAttribute::make("position", VertexFormat::Float2),
                                               VertexAttribute::make("texcoord", VertexFormat::Float2)};
    PipelineParams copy_params;
    copy_params.depth_test = DepthComparison::Always;
    copier.pipeline = backend.new_pipeline({&layout, 1}, copy_attributes, copy_shader, copy_params);
    // Four corners, each as x, y, u, v. Positions from -1 to 1 cover the whole target, and texture
    // coordinates run from 0 to 1 along with them, so the copy is neither flipped nor scaled
    // within the quad.
    const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    const std::uint16_t quad_indices[] = {0, 1, 2, 0, 2, 3};
    copier.bindings.vertex_buffers = {backend.new_buffer(BufferType::VertexBuffer, BufferUsage::Immutable,
                                                         BufferSource::slice<float>(quad))};
    copier.bindings.index_buffer = backend.new_buffer(BufferType::IndexBuffer, BufferUsage::Immutable,
                                                      BufferSource::slice<std::uint16_t>(quad_indices));
    copier.bindings.images = {backend.new_texture_from_rgba8(1, 1, white)};

    draw_calls_.reserve(200);
    draw_call_bindings_.reserve(200);
    // The limits bound a single draw call; the arrays gather the geometry of all calls in a frame
    // and may grow past this first reservation.
    vertices_.reserve(vertex_limit);
    indices_.reserve(index_limit);
    start_time_ = environment_.clock();
}

std::size_t QuadGl::allocate_pipeline_slot(RenderingBackend& backend, ShaderId shader,
                                           const PipelineParams& params,
                                           const std::vector<UniformDesc>& uniforms,
                                           std::vector<std::string> textures, bool uses_screen_texture) {
    const BufferLayout layout;
    VertexAttribute color = VertexAttribute::make("color0", VertexFormat::Byte4);
    // The shader receives the colour bytes as floats from 0 to 255 and divides by 255 itself.
    color.pass_as_float = true;
    const VertexAttribute attributes[] = {VertexAttribute::make("position", VertexFormat::Float3),
                                          VertexAttribute::make("texcoord", VertexFormat::Float2), color,
                                          VertexAttribute::make("normal", VertexFormat::Float4)};
    const PipelineId pipeline = backend.new_pipeline({&layout, 1}, attributes, shader, params);
    // The first empty slot is taken, so numbers given up by released materials are used again.
    const auto free_slot =
        std::find_if(pipelines_.begin(), pipelines_.end(), [](const auto& s) { return !s; });
    if (free_slot == pipelines_.end()) {
        support::stop("Pipelines amount exceeded");
    }
    PipelineSlot slot;
    std::size_t offset = 0;
    // Packs uniforms one after another with no padding. A Mat4 is sixteen 4-byte words, so
    // Projection starts at byte 0, Model at 64, _Time at 128, and a material's first uniform at
    // 144. An array takes its element size times its count.
    const auto add_uniform = [&](const UniformDesc& desc) {
        const std::size_t size = uniform_type_words(desc.uniform_type) * 4 * desc.array_count;
        slot.uniforms.push_back(QuadUniform{desc.name, desc.uniform_type, offset, size});
        offset += size;
    };
    for (const UniformDesc& desc : default_meta().uniforms) {
        add_uniform(desc);
    }
    for (const UniformDesc& desc : uniforms) {
        add_uniform(desc);
    }
    // Uniforms read as zero until they are set.
    slot.uniform_bytes.assign(offset, 0);
    slot.textures = std::move(textures);
    slot.pipeline = pipeline;
    slot.uses_screen_texture = uses_screen_texture;
    *free_slot = std::move(slot);
    return static_cast<std::size_t>(free_slot - pipelines_.begin());
}

void QuadGl::reset() {
    state.clip.reset();
    state.texture.reset();
    // One identity matrix stays at the bottom of the stack, so that back() has something to return
    // in geometry().
    state.model_matrices.assign(1, identity_matrix());
    calls_in_use_ = 0;
}

// Tells whether new geometry may be appended to the last call, which needs all the state stored
// with that call to be unchanged. The sums must stay strictly below the limits: with a limit of
// 100 and 90 vertices in the call, 9 more are joined, while 10 more open a new call.
bool QuadGl::continues_last_call(std::size_t pipeline, std::size_t vertex_count,
                                 std::size_t index_count) const {
    if (calls_in_use_ == 0 || state.force_new_call) {
        return false;
    }
    const QuadDrawCall& last = draw_calls_[calls_in_use_ - 1];
    return last.texture == state.texture && last.clip == state.clip && last.viewport == state.viewport &&
           last.model == state.model_matrices.back() && last.pipeline == pipeline &&
           last.render_pass == state.render_pass && last.primitive == state.primitive &&
           last.vertices_count + vertex_count < vertex_limit_ &&
           last.indices_count + index_count < index_limit_ && last.profiled == state.profiled;
}

void QuadGl::geometry(std::span<const QuadVertex> vertices, std::span<const std::uint16_t> indices) {
    // Clamping keeps one piece of geometry within the size of a call's GPU buffers. With a limit
    // of 100, 150 vertices are cut to the first 100, and indices that named the other 50 are dealt
    // with below.
    if (vertices.size() >= vertex_limit_ || indices.size() >= index_limit_) {
        warn("geometry() exceeded max drawcall size, clamping");
        vertices = vertices.first(std::min(vertices.size(), vertex_limit_));
        indices = indices.first(std::min(indices.size(), index_limit_));
    }
    // A primitive that names a vertex past the kept ones would make the GPU read outside the upload:
    // drop it whole, so that no half primitive shifts the ones after it.
    std::vector<std::uint16_t> kept_indices;
    const bool reaches_past =
        std::any_of(indices.begin(), indices.end(), [&](std::uint16_t i) { return i >= vertices.size(); });
    if (reaches_past) {
        const std::size_t group = state.primitive == QuadPrimitive::Triangles ? 3 : 2;
        // With 100 vertices kept, triangle indices {0, 1, 2, 1, 2, 100} become {0, 1, 2}. An
        // incomplete group at the end is left out as well.
        for (std::size_t start = 0; start + group <= indices.size(); start += group) {
            const auto piece = indices.subspan(start, group);
            if (std::all_of(piece.begin(), piece.end(),
                            [&](std::uint16_t i) { return i < vertices.size(); })) {
                kept_indices.insert(kept_indices.end(), piece.begin(), piece.end());
            }
        }
        // The span now points into kept_indices, which is declared outside this block so that it
        // lives until the indices are copied.
        indices = kept_indices;
    }

    // A selected material's slot wins. Otherwise the number matches the constructor's order: depth
    // on with lines gives 2 + 1 = 3.
    const std::size_t pipeline = state.pipeline.value_or(2 * (state.depth_test ? 1 : 0) +
                                                         (state.primitive == QuadPrimitive::Lines ? 1 : 0));
    if (!continues_last_call(pipeline, vertices.size(), indices.size())) {
        // Entries of draw_calls_ stay allocated from frame to frame, and calls_in_use_ says how
        // many count. A reused entry still holds its old values, so each field must be set again
        // here.
        if (calls_in_use_ == draw_calls_.size()) {
            draw_calls_.emplace_back();
        }
        QuadDrawCall& call = draw_calls_[calls_in_use_];
        call.render_pass = state.render_pass;
        call.texture = state.texture;
        call.clip = state.clip;
        call.viewport = state.viewport;
        call.model = state.model_matrices.back();
        call.pipeline = pipeline;
        call.primitive = state.primitive;
        call.profiled = state.profiled;
        const PipelineSlot& slot = *pipelines_.at(pipeline);
        // The snapshot keeps this call's values when the same slot is given other uniforms for a
        // later call. Built-in pipelines need none, since their three uniforms are filled in by
        // draw_batches.
        call.uniforms = state.pipeline ? std::optional(slot.uniform_bytes) : std::nullopt;
        call.material_textures.clear();
        // The list keeps the order of slot.textures, which draw_batches relies on when it binds
        // them from image 2 on. A texture that was not set is replaced by white, so each name has
        // an image.
        for (const std::string& name : slot.textures) {
            const auto found = slot.textures_data.find(name);
            call.material_textures.push_back(found != slot.textures_data.end() ? found->second
                                                                               : white_texture_);
        }
        call.vertices_count = 0;
        call.indices_count = 0;
        call.vertices_start = vertices_.size();
        call.indices_start = indices_.size();
        ++calls_in_use_;
        state.force_new_call = false;
    }
    QuadDrawCall& call = draw_calls_[calls_in_use_ - 1];
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    for (const std::uint16_t index : indices) {
        // Indices are shifted past the vertices already in this call: if it holds 4, then 0, 1, 2
        // become 4, 5, 6. They count from the call's own start, not from that of vertices_,
        // because each call's slice is uploaded to its own buffer.
        indices_.push_back(static_cast<std::uint16_t>(index + call.vertices_count));
    }
    call.vertices_count += vertices.size();
    call.indices_count += indices.size();
    call.texture = state.texture;
}

// Makes what has been drawn so far available as screen_texture. For a render pass it draws the
// target's texture into a separate one, since a texture should not be sampled while it is being
// drawn to; for the screen it uses the environment's grab function. It may open a pass, so it must
// run before the call's own pass begins.
void QuadGl::copy_screen(RenderingBackend& backend, const QuadDrawCall& call) {
    ScreenCopier& copier = state.screen_copier;
    if (call.render_pass) {
        if (!copier.render_pass) {
            const TextureId source = backend.render_pass_texture(*call.render_pass);
            const TextureParams source_params = backend.texture_params(source);
            TextureParams params;
            params.width = source_params.width;
            params.height = source_params.height;
            params.format = source_params.format;
            copier.render_pass_texture = backend.new_render_texture(params);
            copier.render_pass = backend.new_render_pass(*copier.render_pass_texture, std::nullopt);
        }
        copier.bindings.images[0] = backend.render_pass_texture(*call.render_pass);
        copier.screen_texture = copier.render_pass_texture;
        backend.begin_pass(copier.render_pass, std::nullopt, std::nullopt,
                           PassAction::clear(ClearColor{1, 0, 1, 1}, 1.0f));
        backend.apply_pipeline(copier.pipeline);
        backend.apply_bindings(copier.bindings);
        backend.draw(0, 6, 1);
        backend.end_render_pass();
        return;
    }
    const auto [width, height] = environment_.screen_size();
    // Negative sizes are raised to 0 first, because converting a negative float to an unsigned
    // integer is undefined.
    const auto w = static_cast<std::uint32_t>(std::max(width, 0.0f));
    const auto h = static_cast<std::uint32_t>(std::max(height, 0.0f));
    if (!copier.screen_texture || backend.texture_size(*copier.screen_texture) != std::pair{w, h}) {
        if (copier.screen_texture) {
            backend.delete_texture(*copier.screen_texture);
        }
        TextureParams params;
        params.width = w;
        params.height = h;
        copier.screen_texture = backend.new_render_texture(params);
    }
    environment_.grab_screen(backend, *copier.screen_texture);
}

// Draws the collected calls in the order they were opened, then empties the arrays for the next
// round. Call i uses the buffers at index i, so no buffer is overwritten for a second call within
// one run.
void QuadGl::draw_batches(RenderingBackend& backend, const Mat4& projection) {
    // Buffers are created once per entry of draw_calls_ and kept. Each has room for a full call,
    // which is why geometry() and continues_last_call hold to the same limits.
    while (draw_call_bindings_.size() < draw_calls_.size()) {
        Bindings bindings;
        bindings.vertex_buffers = {backend.new_buffer(BufferType::VertexBuffer, BufferUsage::Stream,
                                                      BufferSource::empty<QuadVertex>(vertex_limit_))};
        bindings.index_buffer = backend.new_buffer(BufferType::IndexBuffer, BufferUsage::Stream,
                                                   BufferSource::empty<std::uint16_t>(index_limit_));
        bindings.images = {white_texture_, white_texture_};
        draw_call_bindings_.push_back(std::move(bindings));
    }
    const auto t = static_cast<float>(environment_.clock() - start_time_);
    // The shader gets the time with its sine and cosine ready made; at t = 0 this is {0, 0, 1, 0}.
    const float time[4] = {t, std::sin(t), std::cos(t), 0};

    for (std::size_t i = 0; i < calls_in_use_; ++i) {
        QuadDrawCall& call = draw_calls_[i];
        Bindings& bindings = draw_call_bindings_[i];
        PipelineSlot& slot =
            support::expect_value(pipelines_.at(call.pipeline), "draw call names an empty pipeline slot");
        // Copying here, between the calls, lets the material see what earlier calls drew but not
        // its own output.
        if (slot.uses_screen_texture) {
            copy_screen(backend, call);
        }
        // Nothing is cleared, as each call has its own pass and must keep what earlier ones left
        // in the target.
        backend.begin_pass(call.render_pass, to_pass_rect(call.viewport), to_pass_rect(call.clip),
                           PassAction::nothing());
        backend.buffer_update(bindings.vertex_buffers[0],
                              BufferSource::slice<QuadVertex>(
                                  std::span(vertices_).subspan(call.vertices_start, call.vertices_count)));
        backend.buffer_update(bindings.index_buffer,
                              BufferSource::slice<std::uint16_t>(
                                  std::span(indices_).subspan(call.indices_start, call.indices_count)));
        // Entry i may have served another material last time, so the list is rebuilt: the call's
        // texture, the screen texture, then the material's own. Two material textures make four
        // images.
        bindings.images.assign(2 + slot.textures.size(), white_texture_);
        bindings.images[0] = call.texture.value_or(white_texture_);
        bindings.images[1] = state.screen_copier.screen_texture.value_or(white_texture_);
        std::copy(call.material_textures.begin(), call.material_textures.end(), bindings.images.begin() + 2);
        backend.apply_pipeline(slot.pipeline);
        backend.apply_bindings(bindings);
        // The snapshot also contains old bytes for Projection, Model and _Time, so it must be
        // restored before these three are written, or it would overwrite them.
        if (call.uniforms) {
            std::copy(call.uniforms->begin(), call.uniforms->end(), slot.uniform_bytes.begin());
        }
        const std::size_t slot_index = call.pipeline;
        set_uniform(slot_index, "Projection", bytes_of(projection));
        set_uniform(slot_index, "Model", bytes_of(call.model));
        set_uniform(slot_index, "_Time", bytes_of(time));
        backend.apply_uniforms_from_bytes(slot.uniform_bytes.data(), slot.uniform_bytes.size());
        const auto index_count = static_cast<std::int32_t>(call.indices_count);
        backend.draw(0, index_count, 1);
        backend.end_render_pass();
        // The capture opens its own render pass and therefore has to wait until this one has
        // ended.
        if (call.profiled && environment_.capture_draw_call) {
            environment_.capture_draw_call(backend, slot.pipeline, bindings, index_count);
        }
        call.vertices_count = 0;
        call.indices_count = 0;
        call.vertices_start = 0;
        call.indices_start = 0;
    }
    calls_in_use_ = 0;
    vertices_.clear();
    indices_.clear();
}

// Compiles a material's shader and puts its pipeline in a free slot. Using a reserved texture name
// stops the program, while a shader that does not compile is returned as an error before a slot is
// taken.
tl::expected<Material, FrameworkError> QuadGl::create_material(RenderingBackend& backend,
                                                               const ShaderSource& source,
                                                               const MaterialParams& params) {
    ShaderMeta meta = default_meta();
    // The material's uniforms go after the built-in ones, the same order in which
    // allocate_pipeline_slot assigns the byte offsets.
    meta.uniforms.insert(meta.uniforms.end(), params.uniforms.begin(), params.uniforms.end());
    for (const std::string& name : params.textures) {
        if (name == "Texture") {
            support::stop(
                "you can't use name `Texture` for your texture. This name is reserved for the texture that "
                "will be drawn with that material");
        }
        if (name == "_ScreenTexture") {
            support::stop(
                "you can't use name `_ScreenTexture` for your texture in shaders. This name is reserved for "
                "screen texture");
        }
        meta.images.push_back(name);
    }
    const std::string_view text = std::holds_alternative<GlslSource>(source)
                                      ? std::string_view(std::get<GlslSource>(source).fragment)
                                      : std::string_view(std::get<MetalSource>(source).program);
    // This is a plain text search, so the name counts even inside a shader comment and then costs
    // a screen copy per draw call. For GLSL only the fragment source is searched.
    const bool uses_screen_texture = text.find("_ScreenTexture") != std::string_view::npos;
    auto shader = backend.new_shader(source, meta);
    if (!shader) {
        return tl::unexpected(FrameworkError(framework_error::ShaderError{shader.error()}));
    }
    const std::size_t slot = allocate_pipeline_slot(backend, *shader, params.pipeline_params, params.uniforms,
                                                    params.textures, uses_screen_texture);
    return Material(std::make_shared<Material::Handle>(this, slot));
}

// Stores just the slot number, without a share in the material. The material must therefore stay
// alive until draw_batches has run, as that looks the slot up again. Selecting the current
// material again does not break the batch.
void QuadGl::select_material(const Material& material) {
    if (state.pipeline != material.slot()) {
        state.pipeline = material.slot();
        state.force_new_call = true;
    }
}

void QuadGl::select_default_material() {
    if (state.pipeline) {
        // With no slot selected, geometry() goes back to choosing among the first four by depth
        // test and primitive.
        state.pipeline.reset();
        state.force_new_call = true;
    }
}

// Writes one value into the slot's bytes, where the next call opened with that slot picks it up in
// its snapshot. An unknown name, a wrong size or an array uniform gives a warning and leaves the
// bytes as they were.
void QuadGl::set_uniform(std::size_t slot, std::string_view name, std::span<const std::uint8_t> value) {
    PipelineSlot& pipeline =
        support::expect_value(pipelines_.at(slot), "set_uniform on an empty pipeline slot");
    const auto uniform = std::find_if(pipeline.uniforms.begin(), pipeline.uniforms.end(),
                                      [&](const QuadUniform& u) { return u.name == name; });
    if (uniform == pipeline.uniforms.end()) {
        warn(fmt::format("Trying to set non-existing uniform: {}", name));
        return;
    }
    const std::size_t type_size = uniform_type_words(uniform->uniform_type) * 4;
    if (value.size() != type_size) {
        warn(fmt::format("Trying to set uniform {} sized {} bytes value of {} bytes", name, type_size,
                         value.size()));
        return;
    }
    // The value was compared with the size of one element, so an array gets this far: two Float4
    // take 32 bytes against 16 for the type.
    if (uniform->byte_size != type_size) {
        warn("set_uniform do not support uniform arrays");
        return;
    }
    std::memcpy(pipeline.uniform_bytes.data() + uniform->byte_offset, value.data(), value.size());
}

void QuadGl::release_pipeline_slot(std::size_t slot) {
    if (slot >= quad_pipeline_slot_count) {
        support::stop(fmt::format("index out of bounds: the len is {} but the index is {}",
                                  quad_pipeline_slot_count, slot));
    }
    // Emptying the slot lets allocate_pipeline_slot give the same number to a later material.
    pipelines_[slot].reset();
}

PipelineParams default_pipeline_params(PrimitiveType primitive, bool depth) {
    return default_params(primitive, depth);
}

}  // namespace grambly

// The back end's creation, its binding cache and its table lookups.
#include "graphics/gl/gl_backend.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "support/stop.hpp"
#include "support/utf8.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/window_functions.hpp"

namespace zindle {

using namespace zindle::gl;

namespace {

// substr clamps its length, so a text shorter than the prefix compares unequal instead of reading
// past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Works from the version text alone, without calling GL. "3.3.0" sets glsl_330 and instancing,
// "2.1" leaves only glsl_100 set, and an empty text counts as a context without instancing.
ContextInfo context_info_from_version(std::string_view v) {
    ContextInfo info;
    info.gl_version = std::string(v);
    // The order matters: 3.2 and 3.3 must be tested before the plain "3", which would otherwise
    // take them as glsl_130. ES texts begin with "OpenGL ES", so they miss these branches and are
    // found by the search below.
    if (starts_with(v, "3.2")) {
        info.glsl.glsl_150 = true;
    } else if (starts_with(v, "4") || starts_with(v, "3.3")) {
        info.glsl.glsl_330 = true;
    } else if (starts_with(v, "3")) {
        info.glsl.glsl_130 = true;
    }
    info.glsl.glsl_300_es = v.find("OpenGL ES 3") != std::string_view::npos;
    info.glsl.glsl_100_with_extensions = false;
    info.glsl.glsl_100 = true;
    info.features.instancing = !(v.empty() || starts_with(v, "2") || starts_with(v, "OpenGL ES 2"));
    info.features.multisample_resolve = info.features.instancing && v != "WebGL 1.0";
    info.backend = BackendKind::OpenGl;
    return info;
}

// The GL context must already be current, because the constructor queries GL at once. The size
// source is only stored there, not called.
std::unique_ptr<RenderingBackend> new_gl_backend(ScreenSizeSource screen_size) {
    return std::make_unique<GlBackend>(std::move(screen_size));
}

std::unique_ptr<RenderingBackend> new_rendering_backend() {
    // With no parameter of that name here, screen_size is the window function, which needs the
    // native display state installed by the time it is called.
    return new_gl_backend(screen_size);
}

GlBackend::GlBackend(ScreenSizeSource screen_size) : screen_size_(std::move(screen_size)) {
    GLint framebuffer = 0;
    // Whatever framebuffer is bound at creation is taken as the default one, as some platforms
    // give the window a framebuffer other than 0.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    default_framebuffer_ = static_cast<GLuint>(framebuffer);
    // One vertex array object holds all attribute state for the life of the context. A 2.1 context
    // without vertex array objects keeps its attribute state in the context itself.
    if (gl_entry_points().glGenVertexArrays != nullptr) {
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
    }
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString returns null on failure; an empty view stands in, since building a string_view
    // from a null pointer is undefined.
    const std::string_view text = version != nullptr ? std::string_view(version) : std::string_view();
    if (!support::is_valid_utf8(text)) {
        support::stop("the GL version string is not valid UTF-8");
    }
    info_ = context_info_from_version(text);
    GLint max_texture_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    // Clamped at 0 first, because a negative value would turn into a huge unsigned size.
    info_.max_texture_size = static_cast<std::uint32_t>(std::max(max_texture_size, 0));
}

ContextInfo GlBackend::info() {
    return info_;
}

// ---- lookups -------------------------------------------------------------------------------------------

namespace {

template <class Map>
auto& entry_or_stop(Map& map, std::uint64_t key) {
    // Uses find rather than operator[], which would quietly add an empty entry for an unknown id.
    // The returned reference stays valid while other entries come and go, as std::map does not
    // move its elements, but ends when this entry is erased.
    auto it = map.find(key);
    if (it == map.end()) {
        support::stop("no entry found for key");
    }
    return it->second;
}

}  // namespace

// Each kind of object has its own map and key counter, so shader 0 and pipeline 0 are unrelated. A
// deleted id stops the program here.
GlBackend::ShaderEntry& GlBackend::shader_entry(ShaderId shader) {
    return entry_or_stop(shaders_, shader.key);
}
GlBackend::PipelineEntry& GlBackend::pipeline_entry(PipelineId pipeline) {
    return entry_or_stop(pipelines_, pipeline.key);
}
GlBackend::BufferEntry& GlBackend::buffer_entry(BufferId buffer) {
    return entry_or_stop(buffers_, buffer.key);
}
GlBackend::RenderPassEntry& GlBackend::pass_entry(RenderPassId pass) {
    return entry_or_stop(passes_, pass.key);
}

// Goes from the applied pipeline to its entry and on to that entry's shader, so the pipeline and
// the shader must both still exist.
GlBackend::ShaderEntry& GlBackend::current_shader() {
    const PipelineId pipeline = support::expect_value(cache_.cur_pipeline, "no pipeline has been applied");
    return shader_entry(pipeline_entry(pipeline).shader);
}

// GL unbinds a deleted texture from every unit; the records must say so too, or a later texture that
// receives the recycled name would be taken as already bound and never bound at all.
void GlBackend::forget_texture(GLuint texture) {
    for (gl::CachedTexture& record : cache_.bindings.textures) {
        if (record.texture == texture) {
            record = {};
        }
    }
    if (cache_.bindings.stored_texture.texture == texture) {
        cache_.bindings.stored_texture = {};
    }
}

void GlBackend::forget_bindings_when_cache_off() {
    if (cache_enabled_) {
        return;
    }
    // 0 would not do as the marker: it is the real state of nothing bound, so a request to bind 0
    // would look already done.
    constexpr GLuint never_bound = 0xFFFFFFFF;
    gl::GlStateCache& bindings = cache_.bindings;
    bindings.vertex_buffer = never_bound;
    bindings.index_buffer = never_bound;
    for (gl::CachedTexture& unit : bindings.textures) {
        unit = {GL_TEXTURE_2D, never_bound};
    }
    bindings.attributes = {};
}

// ---- shaders -------------------------------------------------------------------------------------------

namespace {

std::string read_info_log(GLuint object, bool program) {
    GLint length = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // GL's length counts the closing NUL, while the written count does not. For the log "bad\n"
    // the length is 5, the buffer 6 bytes, written 4, and the result "bad". The extra byte keeps
    // the buffer non-empty at length 0.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    GLsizei written = 0;
    if (program) {
        glGetProgramInfoLog(object, length, &written, buffer.data());
    } else {
        glGetShaderInfoLog(object, length, &written, buffer.data());
    }
    // With nothing written, written - 1 would become an enormous size, so an empty log stops the
    // program.
    if (written < 1) {
        support::stop("assertion failed: max_length >= 1");
    }
    // The written length counts the log's last character (as a rule its closing line feed), which is
    // not part of the message.
    return support::utf8_with_replacement(
        std::string_view(buffer.data(), static_cast<std::size_t>(written - 1)));
}

// A NUL would cut the C string short, and GL would look up a different name. Unlike
// compile_shader, which returns the error, this stops the program.
std::string nul_free_copy_or_stop(std::string_view text) {
    if (const auto position = text.find('\0'); position != std::string_view::npos) {
        support::stop(to_string(ShaderError(ShaderNulError{position})));
    }
    return std::string(text);
}

}  // namespace

// On success the caller owns the returned shader object and must delete it.
tl::expected<GLuint, ShaderError> compile_shader(GLenum stage, std::string_view source) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        support::stop("assertion failed: shader != 0");
    }
    if (const auto position = source.find('\0'); position != std::string_view::npos) {
        return tl::unexpected(ShaderError(ShaderNulError{position}));
    }
    const std::string text(source);
    const GLchar* pointer = text.c_str();
    // The null length array makes GL read up to the terminating NUL, hence the terminated copy and
    // the earlier search for embedded ones.
    glShaderSource(shader, 1, &pointer, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) {
        return shader;
    }
    std::string message = read_info_log(shader, false);
    if (!message.empty() && message.back() == '\0') {
        message.pop_back();
    }
    const ShaderType type = stage == GL_VERTEX_SHADER ? ShaderType::Vertex : ShaderType::Fragment;
    return tl::unexpected(ShaderError(ShaderCompilationError{type, std::move(message)}));
}

std::optional<GLint> get_uniform_location(GLuint program, std::string_view name) {
    const std::string text = nul_free_copy_or_stop(name);
    const GLint location = glGetUniformLocation(program, text.c_str());
    // -1 also comes back for a uniform that is declared but unused, which the GLSL compiler may
    // drop, so absence is not treated as an error.
    if (location == -1) {
        return std::nullopt;
    }
    return location;
}

std::string to_string(const ShaderError& error) {
    if (const auto* compile = std::get_if<ShaderCompilationError>(&error)) {
        return fmt::format("{} shader error:\n{}",
                           compile->shader_type == ShaderType::Vertex ? "Vertex" : "Fragment",
                           compile->error_message);
    }
    if (const auto* link = std::get_if<ShaderLinkError>(&error)) {
        return fmt::format("Link shader error:\n{}", link->message);
    }
    // Only the NUL error is left here, so std::get cannot throw. The position counts bytes from 0.
    return fmt::format("nul byte found in provided data at position: {}",
                       std::get<ShaderNulError>(error).position);
}

tl::expected<ShaderId, ShaderError> GlBackend::new_shader(const ShaderSource& source,
                                                          const ShaderMeta& meta) {
    const auto* glsl = std::get_if<GlslSource>(&source);
    if (glsl == nullptr) {
        support::stop("Metal source on OpenGl context");
    }
    auto vertex = compile_shader(GL_VERTEX_SHADER, glsl->vertex);
    if (!vertex) {
        return tl::unexpected(vertex.error());
    }
    auto fragment = compile_shader(GL_FRAGMENT_SHADER, glsl->fragment);
    if (!fragment) {
        return tl::unexpected(fragment.error());
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, *vertex);
    glAttachShader(program, *fragment);
    glLinkProgram(program);
    // The detached vertex shader is freed by its delete call. The fragment shader is still
    // attached, so GL only marks it and frees it along with the program.
    glDetachShader(program, *vertex);
    glDeleteShader(*vertex);
    glDeleteShader(*fragment);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0) {
        return tl::unexpected(ShaderError(ShaderLinkError{read_info_log(program, true)}));
    }
    glUseProgram(program);
    ShaderEntry entry;
    entry.program = program;
    // An image the program lacks still gets an empty entry, so the index remains the texture unit:
    // if the first of two names is missing, the second keeps unit 1.
    for (const std::string& image : meta.images) {
        entry.images.push_back(get_uniform_location(program, image));
    }
    // Slots follow the packed block's order and keep type and count even without a location, so an
    // absent uniform does not shift those after it.
    for (const UniformDesc& uniform : meta.uniforms) {
        entry.uniforms.push_back(UniformSlot{get_uniform_location(program, uniform.name),
                                             static_cast<std::int32_t>(uniform.array_count),
                                             uniform.uniform_type});
    }
    // The counter only goes up, so a deleted shader's id never comes to mean a newer shader.
    const ShaderId id{next_shader_++};
    shaders_.emplace(id.key, std::move(entry));
    // Linking made the new program current, but the pipeline applied before is still the one in
    // force: uniforms and draws that follow go to its program, so it is made current again.
    if (cache_.cur_pipeline) {
        // Searched with find, not pipeline_entry, so a recorded pipeline that no longer has an
        // entry is passed over instead of stopping the program.
        if (const auto found = pipelines_.find(cache_.cur_pipeline->key); found != pipelines_.end()) {
            glUseProgram(shader_entry(found->second.shader).program);
        }
    }
    return id;
}

void GlBackend::delete_shader(ShaderId shader) {
    glDeleteProgram(shader_entry(shader).program);
    shaders_.erase(shader.key);
    // Cleared whichever shader the pipeline uses, so a pipeline must be applied again before
    // current_shader can succeed.
    cache_.cur_pipeline.reset();
}

}  // namespace zindle

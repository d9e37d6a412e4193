/*
 * Keeps a copy of the window's last drawn picture in a texture and draws it back when the same
 * scene comes again. keep() copies the bound draw frame buffer into the texture and then stores
 * the scene, shows() compares a new scene and size with the stored ones, and present() draws the
 * texture over the window. The stored scene is the mark of a valid picture, so present() may run
 * only after shows() has returned true. A change of backend or size makes the GL objects anew.
 */
#include "kept_frame.hpp"

#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace vantor_shell_zindle {

namespace gl = zindle::gl;

namespace {

// A copy between two frame buffers (from a multisampled one it resolves the samples) that leaves
// the GL state as it found it, the rendering back end's cached state included: the scissor test
// would clip the copy.
void copy_pixels(GLuint from, GLuint to, std::uint32_t width, std::uint32_t height) {
    GLint read = 0;
    GLint draw = 0;
    GLint scissor = 0;
    gl::glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl::glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    if (scissor != 0) {
        gl::glDisable(GL_SCISSOR_TEST);
    }
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    const auto w = static_cast<GLint>(width);
    const auto h = static_cast<GLint>(height);
    // Source and target rectangles are equal, which GL demands when the source is multisampled, so
    // nothing is scaled.
    gl::glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    if (scissor != 0) {
        gl::glEnable(GL_SCISSOR_TEST);
    }
}

// Corner (0, 0) lands at (-1, -1) and corner (1, 1) at (1, 1), so the unit square fills the
// viewport and doubles as the texture coordinates.
constexpr const char* kVertexShader = R"(#version 100
attribute vec2 corner;
varying vec2 uv;
void main(void) {
    uv = corner;
    gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 100
precision highp float;
uniform sampler2D frame;
varying vec2 uv;
void main(void) {
    gl_FragColor = texture2D(frame, uv);
}
)";

GLuint bound_draw_framebuffer() {
    GLint draw = 0;
    gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    return static_cast<GLuint>(draw);
}

}  // namespace

KeptFrame::~KeptFrame() {
    release();
}

// Stores the presenter only once its four objects have been asked for; when the shader cannot be
// made it returns false and presenter_ stays empty.
bool KeptFrame::make_presenter(zindle::RenderingBackend& backend) {
    auto shader = backend.new_shader(zindle::GlslSource{kVertexShader, kFragmentShader},
                                     zindle::ShaderMeta{{}, {"frame"}});
    if (!shader) {
        return false;
    }
    const zindle::BufferLayout layout;
    const zindle::VertexAttribute corner =
        zindle::VertexAttribute::make("corner", zindle::VertexFormat::Float2);
    zindle::PipelineParams params;
    const zindle::PipelineId pipeline = backend.new_pipeline({&layout, 1}, {&corner, 1}, *shader, params);
    static constexpr float corners[] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles along the diagonal from corner 0 to corner 2; present() draws these six
    // indices.
    static constexpr std::uint16_t triangles[] = {0, 1, 2, 0, 2, 3};
    const zindle::BufferId vertices =
        backend.new_buffer(zindle::BufferType::VertexBuffer, zindle::BufferUsage::Immutable,
                           zindle::BufferSource::slice(std::span<const float>(corners)));
    const zindle::BufferId indices =
        backend.new_buffer(zindle::BufferType::IndexBuffer, zindle::BufferUsage::Immutable,
                           zindle::BufferSource::slice(std::span<const std::uint16_t>(triangles)));
    presenter_ = Presenter{*shader, pipeline, vertices, indices};
    return true;
}

// Works from any half-finished setup, since each object is tested before it is deleted and cleared
// afterwards. The deletes go through backend_, so that backend must still exist, also when the
// destructor calls this.
void KeptFrame::release() {
    if (presenter_) {
        backend_->delete_pipeline(presenter_->pipeline);
        backend_->delete_buffer(presenter_->vertices);
        backend_->delete_buffer(presenter_->indices);
        backend_->delete_shader(presenter_->shader);
        presenter_.reset();
    }
    if (framebuffer_ != 0) {
        gl::glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    if (texture_) {
        backend_->delete_texture(*texture_);
        texture_.reset();
    }
    scene_.reset();
}

bool KeptFrame::shows(const SceneRecord& scene, std::uint32_t width, std::uint32_t height) const {
    return scene_ && width == width_ && height == height_ && scene_->same_picture(scene);
}

void KeptFrame::present() const {
    zindle::RenderingBackend& backend = *backend_;
    backend.begin_default_pass(zindle::PassAction::nothing());
    backend.apply_viewport(0, 0, static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_));
    backend.apply_pipeline(presenter_->pipeline);
    backend.apply_bindings(zindle::Bindings{{presenter_->vertices}, presenter_->indices, {*texture_}});
    backend.draw(0, 6, 1);
    backend.end_render_pass();
}

void KeptFrame::keep(zindle::RenderingBackend& backend, SceneRecord scene, std::uint32_t width,
                     std::uint32_t height) {
    // Dropped before anything can fail, so that each early return leaves no picture that shows()
    // would accept.
    scene_.reset();
    if (width == 0 || height == 0) {
        return;
    }
    const GLuint window = bound_draw_framebuffer();
    if (!texture_ || &backend != backend_ || width != width_ || height != height_) {
        // The old objects go back to the old backend, so the release comes before backend_ is
        // replaced.
        release();
        backend_ = &backend;
        if (!make_presenter(backend)) {
            return;
        }
        zindle::TextureParams params;
        params.width = width;
        params.height = height;
        params.format = zindle::TextureFormat::RGBA8;
        params.min_filter = zindle::FilterMode::Nearest;
        params.mag_filter = zindle::FilterMode::Nearest;
        texture_ = backend.new_render_texture(params);
        gl::glGenFramebuffers(1, &framebuffer_);
        GLint draw = 0;
        gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        gl::glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   backend.texture_raw_id(*texture_), 0);
        const bool complete = gl::glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        // With texture_ empty again, the next call starts the setup over.
        if (!complete) {
            release();
            return;
        }
        width_ = width;
        height_ = height;
    }
    copy_pixels(window, framebuffer_, width, height);
    // Stored last, because its presence tells shows() that the copy has been made.
    scene_ = std::move(scene);
}

}  // namespace vantor_shell_zindle
